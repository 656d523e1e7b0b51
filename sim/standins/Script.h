// The answers a stand-in gives, call by call: a queue that a test fills
// before the code under test runs, and a default for every call after the
// queue has run dry. An answer is a value or a function of the call record,
// so a test can decide from the arguments (choose the entry whose text is
// "BIOS Setup (F10)").
//
//   Menu.Answers.Then(MenuAnswer::Abort()).Then(MenuAnswer::Choose(0xF10));
//   Access.CheckAccess.Otherwise(EFI_ACCESS_DENIED);
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <utility>

namespace sim {

template <class Answer, class Call> class Script {
 public:
  using Fn = std::function<Answer(const Call &)>;

  explicit Script(Answer Default) : Otherwise_(Constant(std::move(Default))) {}
  explicit Script(Fn Default) : Otherwise_(std::move(Default)) {}

  // The next call not yet answered by the queue gets this answer.
  Script &Then(Answer A) { return Then(Constant(std::move(A))); }
  Script &Then(Fn F) {
    Queue_.push_back(std::move(F));
    return *this;
  }
  Script &Repeat(size_t Times, const Answer &A) {
    for (size_t I = 0; I < Times; I++) {
      Then(A);
    }
    return *this;
  }
  // Every call after the queue has run dry.
  Script &Otherwise(Answer A) { return Otherwise(Constant(std::move(A))); }
  Script &Otherwise(Fn F) {
    Otherwise_ = std::move(F);
    return *this;
  }
  void Clear() { Queue_.clear(); }
  // Queued answers that no call has used yet.
  size_t Pending() const { return Queue_.size(); }

  // Takes the answer for a call. The function is handed out rather than run,
  // so the stand-in runs it under a trap (it may call services that end the
  // boot).
  Fn Take() {
    if (Queue_.empty()) {
      return Otherwise_;
    }
    Fn F = std::move(Queue_.front());
    Queue_.pop_front();
    return F;
  }

 private:
  static Fn Constant(Answer A) {
    return [A = std::move(A)](const Call &) { return A; };
  }
  std::deque<Fn> Queue_;
  Fn Otherwise_;
};

}  // namespace sim
