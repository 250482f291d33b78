/*
 * Drives component-owned coroutines and named delayed calls from the engine loop. Start runs a
 * sequence up to its first wait and stores what is left; the two resume hooks then scan the stored
 * tasks, compare each recorded wait with the engine's counters and clock, and step those that are
 * due. Delayed calls sit in a second list that RunInvokes checks against game time. Code run from
 * either list may start, stop or cancel entries, so those operations append or mark, and the
 * scanning loops erase once they are through.
 */
#include "platform/core/scheduler.h"

#include <algorithm>
#include <exception>

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/reflect.h"

namespace sb {

// The rethrow recovers the exception's message. Nothing is thrown on, so the coroutine goes to its
// final suspend point, where Step finds it done and frees it.
void Sequence::promise_type::unhandled_exception() {
  try {
    throw;
  } catch (const std::exception& e) {
    Log::Error(std::string("a timed sequence failed: ") + e.what());
  } catch (...) {
    Log::Error("a timed sequence failed");
  }
}

namespace {
// Game times are sums of float-sized steps; a due time this close counts as reached.
constexpr double kTimeSlack = 1e-6;

// Stamps the wait with the current frame and step counts, which ResumeWhere must see exceeded
// before it ends a frame, time or step wait.
SequenceWait Wait(SequenceWait::Kind k) {
  SequenceWait w;
  w.kind = k;
  Engine& e = Engine::Get();
  w.frame = e.frameCount();
  w.fixedStep = e.fixedStepCount();
  return w;
}
}  // namespace

detail::WaitAwaiter NextFrame() { return {Wait(SequenceWait::Kind::NextFrame)}; }

detail::WaitAwaiter Seconds(float s) {
  SequenceWait w = Wait(SequenceWait::Kind::Seconds);
  // Measured from the frame's time, as inside Update; a sequence started in a fixed step counts
  // from the step's time.
  w.wakeTime = Engine::Get().time() + s;
  return {std::move(w)};
}

detail::WaitAwaiter NextFixedStep() { return {Wait(SequenceWait::Kind::FixedStep)}; }

detail::WaitAwaiter WaitFor(std::shared_ptr<AsyncOperation> op) {
  SequenceWait w = Wait(SequenceWait::Kind::Operation);
  w.op = std::move(op);
  return {std::move(w)};
}

detail::WaitAwaiter WaitUntil(std::function<bool()> predicate) {
  SequenceWait w = Wait(SequenceWait::Kind::Predicate);
  w.predicate = std::move(predicate);
  return {std::move(w)};
}

Scheduler::~Scheduler() { Clear(); }

void Scheduler::Clear() {
  // A coroutine handle does not free its frame when it goes away, so each one must be destroyed
  // before the list is emptied.
  for (Task& t : tasks_)
    if (t.handle) t.handle.destroy();
  tasks_.clear();
  invokes_.clear();
}

bool Scheduler::OwnerValid(const Task& t) const {
  Component* c = t.owner.Get();
  if (!c || c->IsDestroyed()) return false;
  GameObject* go = c->gameObject();
  // The epoch tells apart an owner that was switched off and on again between two checks, which
  // its present state alone would not show.
  return go && go->activeInHierarchy() && c->activationEpoch() == t.epoch;
}

bool Scheduler::Step(Task& t) {
  // Dropping the old wait also releases its operation or predicate; the next co_await writes a new
  // one.
  t.handle.promise().wait = {};
  // Steps nest when a sequence starts another: if 5 starts 9, runningId_ goes 5, 9, 5, and a stop
  // meant for 9 must not end 5.
  uint64_t outer = runningId_;
  bool outerStop = stopRunning_;
  runningId_ = t.id;
  stopRunning_ = false;
  {
    Component* owner = t.owner.Get();
    LogScope scope(owner ? owner->TypeName() : std::string_view());
    t.handle.resume();
  }
  bool stop = stopRunning_;
  runningId_ = outer;
  stopRunning_ = outerStop;
  // In both cases the coroutine is suspended, the state in which destroy() is allowed.
  if (stop || t.handle.done()) {
    t.handle.destroy();
    t.handle = {};
    return false;
  }
  return true;
}

uint64_t Scheduler::Start(Component& owner, Sequence seq) {
  Sequence::Handle h = seq.Release();
  // Ids begin at 1, so 0 can mean that nothing was started.
  if (!h) return 0;
  GameObject* go = owner.gameObject();
  if (owner.IsDestroyed() || !go || !go->activeInHierarchy()) {
    // A sequence lives only while its owner is active (switching the owner off ends it), so on an
    // owner that is already inactive or destroyed it is refused at once: id 0, no step runs.
    Log::Error("cannot start a timed sequence on an inactive or destroyed object");
    h.destroy();
    return 0;
  }
  Task t{nextId_++, h, Ref<Component>(&owner), owner.activationEpoch()};
  uint64_t id = t.id;
  // Stored after its first step, so sequences started inside that step come earlier in tasks_ and
  // the list is not sorted by id. The id is returned even if the sequence has already ended.
  if (Step(t)) tasks_.push_back(t);
  return id;
}

uint64_t Component::StartCoroutine(Sequence seq) { return Engine::Get().scheduler().Start(*this, std::move(seq)); }
void Component::StopCoroutine(uint64_t id) { Engine::Get().scheduler().Stop(id); }
void Component::StopAllCoroutines() { Engine::Get().scheduler().StopAll(*this);
}

void Scheduler::Stop(uint64_t id) {
  for (Task& t : tasks_)
    if (t.id == id && t.handle) {
      if (t.id == runningId_) {
        stopRunning_ = true;  // a sequence stopping itself: destroyed once it suspends
        continue;
      }
      // The emptied entry stays until ResumeWhere sweeps, so indices hold while a scan is under
      // way.
      t.handle.destroy();
      t.handle = {};
    }
}

void Scheduler::StopAll(const Component& owner) {
  for (Task& t : tasks_)
    if (t.handle && t.owner.Get() == &owner) {
      if (t.id == runningId_) {
        stopRunning_ = true;
        continue;
      }
      t.handle.destroy();
      t.handle = {};
    }
}

bool Scheduler::IsRunning(uint64_t id) const {
  for (const Task& t : tasks_)
    if (t.id == id && t.handle) return true;
  return false;
}

void Scheduler::ResumeWhere(bool fixedPhase) {
  Engine& e = Engine::Get();
  // Sequences started while resuming wait for the next boundary.
  const size_t n = tasks_.size();
  for (size_t i = 0; i < n; ++i) {
    Task& t = tasks_[i];
    if (!t.handle) continue;
    // Tested before the wait, so a sequence whose owner went away ends here without resuming;
    // destroying it still runs the destructors of its locals.
    if (!OwnerValid(t)) {
      t.handle.destroy();
      t.handle = {};
      continue;
    }
    const SequenceWait& w = t.handle.promise().wait;
    bool ready = false;
    if (fixedPhase) {
      ready = w.kind == SequenceWait::Kind::FixedStep && e.fixedStepCount() > w.fixedStep;
    } else {
      switch (w.kind) {
        case SequenceWait::Kind::NextFrame: ready = e.frameCount() > w.frame; break;
        // The frame test makes even Seconds(0) wait for a later frame.
        case SequenceWait::Kind::Seconds: ready = e.frameCount() > w.frame && e.time() + kTimeSlack >= w.wakeTime; break;
        case SequenceWait::Kind::Operation: ready = !w.op || w.op->isDone; break;
        case SequenceWait::Kind::Predicate: ready = !w.predicate || w.predicate(); break;
        case SequenceWait::Kind::None: ready = true; break;
        case SequenceWait::Kind::FixedStep: break;
      }
    }
    if (!ready) continue;
    Task copy = t;  // Step may start new sequences and grow tasks_
    bool keep = Step(copy);
    // Written back by index, because t may refer to freed storage once Step has grown tasks_.
    tasks_[i].handle = keep ? copy.handle : Sequence::Handle{};
  }
  tasks_.erase(std::remove_if(tasks_.begin(), tasks_.end(), [](const Task& t) { return !t.handle; }),
               tasks_.end());
}

void Scheduler::ResumeAfterFixedStep() { ResumeWhere(true); }
void Scheduler::ResumeAfterUpdate() { ResumeWhere(false); }

void Scheduler::AddInvoke(Component& owner, std::string_view operation, float delay, float period) {
  const ComponentType* type = owner.Type();
  // The name is checked at the request, so an unknown one is logged here and never queued.
  if (!type || !type->FindOperation(operation)) {
    Log::Error("no operation \"" + std::string(operation) + "\" on " + std::string(owner.TypeName()) +
               " to invoke");
    return;
  }
  invokes_.push_back({Ref<Component>(&owner), std::string(operation), Engine::Get().time() + delay, period});
}

void Scheduler::CancelInvokes(const Component& owner, std::string_view operation) {
  // Marks without erasing, so a call can cancel itself while RunInvokes is scanning. An empty name
  // matches all calls of the owner.
  for (InvokeEntry& v : invokes_)
    if (v.owner.Get() == &owner && (operation.empty() || v.operation == operation)) v.cancelled = true;
}

bool Scheduler::IsInvoking(const Component& owner, std::string_view operation) const {
  for (const InvokeEntry& v : invokes_)
    if (!v.cancelled && v.owner.Get() == &owner && (operation.empty() || v.operation == operation)) return true;
  return false;
}

void Scheduler::RunInvokes() {
  const double now = Engine::Get().time();
  const size_t n = invokes_.size();
  for (size_t i = 0; i < n; ++i) {
    // Catch up on missed periods, a few at most, so a tiny period cannot stall a frame.
    for (int guard = 0; guard < 8; ++guard) {
      InvokeEntry& v = invokes_[i];
      // With next 1.0, period 0.1 and now 1.35, this runs the calls due at 1.0, 1.1, 1.2 and 1.3,
      // then stops as next reaches 1.4. After eight calls the rest wait for later frames.
      if (v.cancelled || now + kTimeSlack < v.next) break;
      Component* c = v.owner.Get();
      if (!c || c->IsDestroyed()) {
        v.cancelled = true;
        break;
      }
      // Updated before the call, so a one-shot no longer counts as invoking inside its own
      // operation, and a repeating one can cancel its next run there.
      if (v.period > 0) {
        v.next += v.period;
      } else {
        v.cancelled = true;
      }
      std::string op = v.operation;  // the call may add invokes and move the vector
      c->Call(op);
    }
  }
  invokes_.erase(std::remove_if(invokes_.begin(), invokes_.end(),
                                [](const InvokeEntry& v) { return v.cancelled || !v.owner.Get(); }),
                 invokes_.end());
}

// Component's scheduling conveniences live here, next to what they use.
void Component::Invoke(std::string_view operation, float delay) {
  Engine::Get().scheduler().AddInvoke(*this, operation, delay, 0);
}
void Component::InvokeRepeating(std::string_view operation, float delay, float period) {
  Engine::Get().scheduler().AddInvoke(*this, operation, delay, period);
}
void Component::CancelInvoke() { Engine::Get().scheduler().CancelInvokes(*this); }
void Component::CancelInvoke(std::string_view operation) {
  Engine::Get().scheduler().CancelInvokes(*this, operation);
}
bool Component::IsInvoking(std::string_view operation) const {
  return Engine::Get().scheduler().IsInvoking(*this, operation);
}

}  // namespace sb
