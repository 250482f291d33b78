// Runs timed sequences and delayed / repeating calls for the engine loop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/sequence.h"

namespace sb {

class Scheduler {
 public:
  ~Scheduler();

  // Takes the sequence, runs it up to its first wait, and keeps it if it has not ended.
  uint64_t Start(Component& owner, Sequence seq);
  void Stop(uint64_t id);
  void StopAll(const Component& owner);
  bool IsRunning(uint64_t id) const;
  int RunningCount() const { return static_cast<int>(tasks_.size()); }

  void AddInvoke(Component& owner, std::string_view operation, float delay, float period);
  void CancelInvokes(const Component& owner, std::string_view operation = {});
  bool IsInvoking(const Component& owner, std::string_view operation) const;

  // Loop hooks.
  void ResumeAfterFixedStep();
  void ResumeAfterUpdate();
  void RunInvokes();
  void Clear();

 private:
  struct Task {
    uint64_t id;
    Sequence::Handle handle;
    Ref<Component> owner;
    uint32_t epoch;
  };
  struct InvokeEntry {
    Ref<Component> owner;
    std::string operation;
    double next;
    double period;  // <= 0: once
    bool cancelled = false;
  };
  bool OwnerValid(const Task& t) const;
  // Resumes the task; returns false when it should be removed.
  bool Step(Task& t);
  void ResumeWhere(bool fixedPhase);

  std::vector<Task> tasks_;
  std::vector<InvokeEntry> invokes_;
  uint64_t nextId_ = 1;
  uint64_t runningId_ = 0;   // the sequence being resumed, 0 when none
  bool stopRunning_ = false;
};

}  // namespace sb
