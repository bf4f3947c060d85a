#pragma once
// What a thread that builds lines holds between two employees: the procedure's variables, the
// record and every record buffer of the thread. Copied, it carries that state to another
// thread, or keeps it for a later moment.
#include "generate/loc.h"
#include "generate/txn.h"
#include "suite/tables.h"

namespace dorka {

struct RunState {
  Loc loc;
  Txn txn;
  suite::RecordBuffers buffers;

  // From `from`, `record` and this thread's buffers (whose storage serves again), and back.
  void save(const Loc& from, const Txn& record) {
    loc = from;
    txn = record;
    buffers.copyFromThisThread();
  }
  void restore(Loc& to, Txn& record) const {
    to = loc;
    record = txn;
    buffers.copyToThisThread();
  }
};

}  // namespace dorka
