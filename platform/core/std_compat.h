// Standard library pieces of C++20 that not every library the project builds with has: libc++ 13
// (the WebAssembly compiler's) lacks std::bit_cast, floating-point std::to_chars and
// std::atomic<std::shared_ptr>. Each is the standard one where it exists.
#pragma once

#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace sb {

template <class To, class From>
To BitCast(const From& from) {
  static_assert(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<From> && std::is_trivially_copyable_v<To>);
#if defined(__cpp_lib_bit_cast)
  return std::bit_cast<To>(from);
#else
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
#endif
}

namespace compat {
// The fallbacks, compiled everywhere so that they are tested everywhere.
inline int ShortestFloatTextPortable(float f, char (&buf)[32]) {
  // %.9g always reads back as the same float; the first shorter precision that does wins, unless
  // plain notation with the fewest decimals that reads back is shorter still ("100", not "1e+02").
  const double d = f;
  int n = 0;
  for (int precision = 1; precision <= 9; ++precision) {
    n = std::snprintf(buf, sizeof buf, "%.*g", precision, d);
    if (std::strtof(buf, nullptr) == f || f != f) break;
  }
  char plain[64];
  for (int decimals = 0; decimals <= 9 && f == f; ++decimals) {
    const int m = std::snprintf(plain, sizeof plain, "%.*f", decimals, d);
    if (m >= n) break;
    if (std::strtof(plain, nullptr) == f) {
      std::memcpy(buf, plain, static_cast<size_t>(m) + 1);
      n = m;
      break;
    }
  }
  return n;
}

template <class T>
std::from_chars_result FromCharsPortable(const char* first, const char* last, T& value) {
  static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>);
  std::string_view text(first, static_cast<size_t>(last - first));
  const size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
  const std::string_view digits = text.substr(sign);
  if (digits.empty() || digits[0] == '+' || digits[0] == '-' || digits[0] == ' ' || digits[0] == '\t' ||
      digits[0] == '\n' || digits[0] == '\r' || digits[0] == '\f' || digits[0] == '\v')
    return {first, std::errc::invalid_argument};
  // No hex floats in the general format: "0x10" is the number 0 followed by "x10".
  if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) text = text.substr(0, sign + 1);
  const std::string s(text);
  char* end = nullptr;
  errno = 0;
  const T v = std::is_same_v<T, float> ? static_cast<T>(std::strtof(s.c_str(), &end)) : static_cast<T>(std::strtod(s.c_str(), &end));
  if (end == s.c_str()) return {first, std::errc::invalid_argument};
  const char* ptr = first + (end - s.c_str());
  if (errno == ERANGE) return {ptr, std::errc::result_out_of_range};
  value = v;
  return {ptr, std::errc()};
}
}  // namespace compat

// The shortest decimal text that reads back as exactly f, NUL-terminated, into buf (32 bytes
// are enough); returns its length.
inline int ShortestFloatText(float f, char (&buf)[32]) {
#if defined(__cpp_lib_to_chars)
  auto r = std::to_chars(buf, buf + sizeof buf - 1, f);
  *r.ptr = '\0';
  return static_cast<int>(r.ptr - buf);
#else
  return compat::ShortestFloatTextPortable(f, buf);
#endif
}

// std::from_chars for float and double (general format, C locale): no leading space or '+', no
// hex prefix; out of range leaves value untouched and says result_out_of_range.
template <class T>
std::from_chars_result FromChars(const char* first, const char* last, T& value) {
#if defined(__cpp_lib_to_chars)
  return std::from_chars(first, last, value);
#else
  return compat::FromCharsPortable(first, last, value);
#endif
}

// Reads all of text as one float the way std::from_chars does; false, with *out untouched, for
// anything else or a value out of range.
inline bool ParseFloatText(std::string_view text, float* out) {
  float v = 0;
  auto r = FromChars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
  *out = v;
  return true;
}

// A shared pointer read and replaced atomically across threads.
template <class T>
class AtomicSharedPtr {
 public:
  AtomicSharedPtr() = default;
  explicit AtomicSharedPtr(std::shared_ptr<T> p) : p_(std::move(p)) {}
#if defined(__cpp_lib_atomic_shared_ptr)
  std::shared_ptr<T> load() const { return p_.load(); }
  void store(std::shared_ptr<T> p) { p_.store(std::move(p)); }
  bool compare_exchange_weak(std::shared_ptr<T>& expected, std::shared_ptr<T> desired) {
    return p_.compare_exchange_weak(expected, std::move(desired));
  }

 private:
  std::atomic<std::shared_ptr<T>> p_;
#else
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdeprecated-declarations"
  std::shared_ptr<T> load() const { return std::atomic_load(&p_); }
  void store(std::shared_ptr<T> p) { std::atomic_store(&p_, std::move(p)); }
  bool compare_exchange_weak(std::shared_ptr<T>& expected, std::shared_ptr<T> desired) {
    return std::atomic_compare_exchange_weak(&p_, &expected, std::move(desired));
  }
#pragma clang diagnostic pop

 private:
  std::shared_ptr<T> p_;
#endif
};

}  // namespace sb
