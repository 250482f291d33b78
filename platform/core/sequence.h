// Timed sequences: C++20 coroutines owned by a component.
//
//   Sequence FinishSequence() {
//     co_await Seconds(3);
//     sdk::LevelCompleted(level);
//   }
//   ...
//   StartCoroutine(FinishSequence());
//
// A sequence runs at once up to its first co_await. It then resumes at a frame or physics-step
// boundary when its wait is over, and ends when its body ends or, silently and without resuming,
// when its owner is destroyed or the owner's object leaves the active hierarchy (even if it comes
// back before the wait ends). Disabling the component alone does not stop it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/core/coroutine.h"
#include "platform/core/engine.h"

namespace sb {

struct SequenceWait {
  enum class Kind { None, NextFrame, Seconds, FixedStep, Operation, Predicate };
  Kind kind = Kind::None;
  int64_t frame = 0;        // the frame in which the wait began
  int64_t fixedStep = 0;    // fixed steps completed when the wait began
  double wakeTime = 0;      // game time to reach, for Seconds
  std::shared_ptr<AsyncOperation> op;
  std::function<bool()> predicate;
};

class Sequence {
 public:
  struct promise_type {
    SequenceWait wait;
    Sequence get_return_object() {
      return Sequence(coro::coroutine_handle<promise_type>::from_promise(*this));
    }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = coro::coroutine_handle<promise_type>;

  Sequence() = default;
  explicit Sequence(Handle h) : h_(h) {}
  Sequence(Sequence&& o) noexcept : h_(o.h_) { o.h_ = {}; }
  Sequence& operator=(Sequence&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = o.h_;
      o.h_ = {};
    }
    return *this;
  }
  ~Sequence() {
    if (h_) h_.destroy();
  }
  Handle Release() {
    Handle h = h_;
    h_ = {};
    return h;
  }

 private:
  Handle h_;
};

namespace detail {
struct WaitAwaiter {
  SequenceWait wait;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) { h.promise().wait = std::move(wait); }
  void await_resume() const noexcept {}
};
}  // namespace detail

// Resumes after the Update phase of the next frame.
detail::WaitAwaiter NextFrame();
// Resumes in the first frame (after Update) at which s seconds of game time have passed; never in
// the frame the wait began.
detail::WaitAwaiter Seconds(float s);
// Resumes after the next physics step and its contact callbacks.
detail::WaitAwaiter NextFixedStep();
// Resumes after Update in the first frame in which the operation is done.
detail::WaitAwaiter WaitFor(std::shared_ptr<AsyncOperation> op);
inline detail::WaitAwaiter operator co_await(std::shared_ptr<AsyncOperation> op) { return WaitFor(std::move(op)); }
// Resumes after Update in the first frame in which the predicate holds (checked each frame).
detail::WaitAwaiter WaitUntil(std::function<bool()> predicate);

}  // namespace sb
