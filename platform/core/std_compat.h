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

// The shortest decimal text that reads back as exactly f, NUL-terminated, into buf (32 bytes
// are enough); returns its length.
inline int ShortestFloatText(float f, char (&buf)[32]) {
#if defined(__cpp_lib_to_chars)
  auto r = std::to_chars(buf, buf + sizeof buf - 1, f);
  *r.ptr = '\0';
  return static_cast<int>(r.ptr - buf);
#else
  // %.9g always reads back as the same float; the first shorter precision that does wins.
  int n = 0;
  for (int precision = 1; precision <= 9; ++precision) {
    n = std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(f));
    if (std::strtof(buf, nullptr) == f || f != f) break;
  }
  return n;
#endif
}

// Reads all of text as one float the way std::from_chars does (no leading space or '+', no hex
// prefix, C locale); false, with *out untouched, for anything else or a value out of range.
inline bool ParseFloatText(std::string_view text, float* out) {
#if defined(__cpp_lib_to_chars)
  float v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
  *out = v;
  return true;
#else
  if (text.empty() || text[0] == '+' || text[0] == ' ' || text[0] == '\t' || text[0] == '\n' || text[0] == '\r')
    return false;
  std::string_view digits = text[0] == '-' ? text.substr(1) : text;
  if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) return false;
  if (digits.empty() || digits[0] == '+' || digits[0] == '-' || digits[0] == ' ') return false;
  std::string s(text);
  char* end = nullptr;
  errno = 0;
  float v = std::strtof(s.c_str(), &end);
  if (end != s.c_str() + s.size() || errno == ERANGE) return false;
  *out = v;
  return true;
#endif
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
