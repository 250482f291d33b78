// Parsing JSON that came from outside the program: scene, prefab and material files, input
// scripts, path files, glTF documents.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sb {

// Deeper nesting than this is refused before the parser sees the text: the parser and the
// recursive walks over a parsed value (dump, comparison, the readers) must not run out of stack.
constexpr int kMaxJsonDepth = 256;

struct JsonFault {
  std::string place;   // "line 3, column 14", or empty where no single place is to blame
  std::string reason;  // "syntax error while parsing value - ...", "the key \"a\" appears twice ..."
  // "at line 3, column 14: reason" or "reason".
  std::string Text() const { return place.empty() ? reason : "at " + place + ": " + reason; }
  // The fault after a reader's own words: "malformed JSON at line 3, column 14: reason", or
  // "malformed JSON: reason" where there is no place.
  std::string After(const std::string& words) const {
    return words + (place.empty() ? ": " : " at " + place + ": ") + reason;
  }
};

// Parses text as one JSON value. Refuses, as a fault and never an exception: bad syntax, nesting
// deeper than kMaxJsonDepth, a number too large for a double (1e999), and the same key twice in
// one object (a plain parse keeps only the last, so a file would silently mean something else).
bool ParseJsonText(std::string_view text, nlohmann::json* out, JsonFault* fault);
bool ParseJsonText(std::string_view text, nlohmann::ordered_json* out, JsonFault* fault);

// "line L, column C" of a byte offset in text (both counted from 1).
std::string TextPlace(std::string_view text, size_t byte);

// The value as compact JSON for an error message, cut to about maxChars ("[1, 2, ...").
std::string JsonExcerpt(const nlohmann::json& v, size_t maxChars = 60);
std::string JsonExcerpt(const nlohmann::ordered_json& v, size_t maxChars = 60);

}  // namespace sb
