#include "platform/core/json_text.h"

#include <charconv>
#include <set>
#include <vector>

#include "platform/core/std_compat.h"

namespace sb {

std::string TextPlace(std::string_view text, size_t byte) {
  size_t line = 1, col = 1;
  for (size_t i = 0; i < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

namespace {

bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// True when a JSON number token is beyond the range of a double. Tokens that are not numbers at
// all are left to the parser, which names them better.
bool Overflows(std::string_view tok) {
  double d = 0;
  auto r = FromChars(tok.data(), tok.data() + tok.size(), d);
  if (r.ec != std::errc::result_out_of_range) return false;
  // Out of range either way: too large (overflow, refused) or too small (underflow, which reads
  // as zero or a denormal and is kept). The decimal exponent of the leading digit tells which.
  size_t i = tok[0] == '-' ? 1 : 0;
  long lead = 0;  // the power of ten of the first nonzero digit
  bool seen = false, point = false;
  long intDigits = 0, zerosAfterPoint = 0;
  for (; i < tok.size() && tok[i] != 'e' && tok[i] != 'E'; ++i) {
    if (tok[i] == '.') {
      point = true;
      continue;
    }
    if (!seen && tok[i] == '0') {
      if (point) ++zerosAfterPoint;
      continue;
    }
    if (!seen) seen = true;
    if (!point) ++intDigits;
  }
  lead = intDigits > 0 ? intDigits - 1 : -(zerosAfterPoint + 1);
  long exp = 0;
  if (i < tok.size()) {
    std::string_view e = tok.substr(i + 1);
    bool neg = !e.empty() && e[0] == '-';
    if (!e.empty() && (e[0] == '-' || e[0] == '+')) e.remove_prefix(1);
    for (char c : e) exp = exp > 100000 ? exp : exp * 10 + (c - '0');
    if (neg) exp = -exp;
  }
  return lead + exp > 0;
}

// One pass over the text for what the parser would accept too readily or crash on: nesting depth
// and numbers beyond a double. The first byte to blame, or npos.
size_t PreScan(std::string_view text, std::string* reason) {
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
      continue;
    }
    if (c == '{' || c == '[') {
      if (++depth > kMaxJsonDepth) {
        *reason = "values nest deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return i;
      }
    } else if (c == '}' || c == ']') {
      --depth;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      size_t j = i;
      while (j < text.size() && IsNumberChar(text[j])) ++j;
      if (Overflows(text.substr(i, j - i))) {
        *reason = "the number " + std::string(text.substr(i, std::min<size_t>(j - i, 40))) + " is too large";
        return i;
      }
      i = j - 1;
    }
  }
  return std::string_view::npos;
}

template <class Json>
bool Parse(std::string_view text, Json* out, JsonFault* fault) {
  std::string reason;
  if (size_t at = PreScan(text, &reason); at != std::string_view::npos) {
    *fault = {TextPlace(text, at), reason};
    return false;
  }
  std::vector<std::set<std::string>> keys;
  std::string duplicate;
  typename Json::parser_callback_t cb = [&](int, typename Json::parse_event_t ev, Json& parsed) {
    using E = typename Json::parse_event_t;
    if (ev == E::object_start) keys.emplace_back();
    else if (ev == E::object_end && !keys.empty()) keys.pop_back();
    else if (ev == E::key && !keys.empty() && parsed.is_string() && duplicate.empty())
      if (!keys.back().insert(parsed.template get<std::string>()).second) duplicate = parsed.template get<std::string>();
    return true;
  };
  try {
    Json doc = Json::parse(text.begin(), text.end(), cb, true, false);
    if (!duplicate.empty()) {
      *fault = {"", "the key \"" + duplicate.substr(0, 60) + "\" appears twice in one object"};
      return false;
    }
    *out = std::move(doc);
    return true;
  } catch (const typename Json::parse_error& e) {
    std::string what = e.what();
    // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ..." -> the reason.
    const size_t colon = what.find(": ", what.find("parse error"));
    *fault = {TextPlace(text, e.byte ? e.byte - 1 : 0), colon == std::string::npos ? what : what.substr(colon + 2)};
  } catch (const typename Json::exception& e) {
    *fault = {"", e.what()};
  } catch (const std::bad_alloc&) {
    *fault = {"", "too large to hold in memory"};
  }
  return false;
}

template <class Json>
std::string Excerpt(const Json& v, size_t maxChars) {
  // Containers are cut before dumping, so a huge list is never turned into text whole.
  Json shown = v;
  if (v.is_array() && v.size() > 8) {
    shown = Json::array();
    for (size_t i = 0; i < 8; ++i) shown.push_back(v[i]);
  }
  std::string s = shown.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (s.size() > maxChars || shown.size() != v.size()) {
    s.resize(std::min(s.size(), maxChars));
    s += " ...";
  }
  return s;
}

}  // namespace

bool ParseJsonText(std::string_view text, nlohmann::json* out, JsonFault* fault) { return Parse(text, out, fault); }
bool ParseJsonText(std::string_view text, nlohmann::ordered_json* out, JsonFault* fault) {
  return Parse(text, out, fault);
}

std::string JsonExcerpt(const nlohmann::json& v, size_t maxChars) { return Excerpt(v, maxChars); }
std::string JsonExcerpt(const nlohmann::ordered_json& v, size_t maxChars) { return Excerpt(v, maxChars); }

}  // namespace sb
