// The coroutine library types under one name, sb::coro: <coroutine> where the standard library
// has it, else the same types from <experimental/coroutine> (libc++ 13, which the WebAssembly
// compiler ships, has only that one).
#pragma once

#if __has_include(<coroutine>)
#include <coroutine>
namespace sb::coro {
using std::coroutine_handle;
using std::noop_coroutine;
using std::suspend_always;
using std::suspend_never;
}  // namespace sb::coro
#else
#include <experimental/coroutine>
namespace sb::coro {
using std::experimental::coroutine_handle;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace sb::coro
#endif
