#pragma once
// The thread an object of one thread belongs to: a session's ACCESS objects (bound to that
// thread's record buffers), the file of a procedure call, and a record the steps fill. Debug
// builds check each use against it: on another thread the object would read and write buffers
// that are not that thread's. A copy belongs to the thread that makes it; assigning one object
// to another carries what it holds, never whose it is.
#include <cassert>
#include <thread>

namespace dorka::suite {

class ThreadOwner {
 public:
  ThreadOwner() = default;
  ThreadOwner(const ThreadOwner&) {}
  ThreadOwner& operator=(const ThreadOwner&) { return *this; }
#ifdef NDEBUG
  void check() const {}
#else
  void check() const {
    assert(owner_ == std::this_thread::get_id() && "used on a thread that does not own it");
  }

 private:
  std::thread::id owner_ = std::this_thread::get_id();
#endif
};

}  // namespace dorka::suite
