#include "platform/core/number_text.h"

#include <charconv>

namespace sb {

bool ParseTypedInt(std::string_view text, int* out) {
  constexpr std::string_view kSpace = " \t\r\n";
  const size_t b = text.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return false;
  text = text.substr(b, text.find_last_not_of(kSpace) + 1 - b);
  // from_chars takes a '-' but no '+'; a '+' must be followed by a digit ("+-5" is no number).
  const bool plus = text.front() == '+';
  if (plus) text.remove_prefix(1);
  if (text.empty() || (plus && text.front() == '-')) return false;
  int v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size()) return false;
  *out = v;
  return true;
}

}  // namespace sb
