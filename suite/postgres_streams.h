#pragma once
// The sessions that read a PostgreSQL run's streams: each stream on a session of its own inside
// the run's snapshot, fetched ahead by a thread, and what a signal uses to cancel them all.
#include <libpq-fe.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "suite/bounded_queue.h"
#include "suite/engine.h"
#include "suite/held_rows.h"
#include "suite/postgres_connection.h"

namespace dorka::suite {

// Rows a cursor brings per round trip: memory stays constant, round trips stay few.
inline constexpr int kCursorBatch = 1000;

// What a signal uses to cancel the statements of an engine's sessions (the first one and those
// of its streams): PQcancel objects in slots that the handler reads without a lock. Sessions
// are never dropped while the engine lives, so neither are their slots.
class PgCancels {
 public:
  PgCancels() = default;
  ~PgCancels() {
    for (std::atomic<PGcancel*>& slot : slots_) {
      if (PGcancel* cancel = slot.exchange(nullptr)) PQfreeCancel(cancel);
    }
  }
  PgCancels(const PgCancels&) = delete;
  PgCancels& operator=(const PgCancels&) = delete;

  void add(PGcancel* cancel) {
    if (cancel == nullptr) return;
    for (std::atomic<PGcancel*>& slot : slots_) {
      PGcancel* empty = nullptr;
      if (slot.compare_exchange_strong(empty, cancel)) return;
    }
    PQfreeCancel(cancel);  // more sessions than slots: that one ends when its batch comes
  }
  // Safe in a signal handler.
  void cancelAll() noexcept {
    for (std::atomic<PGcancel*>& slot : slots_) {
      if (PGcancel* cancel = slot.load()) {
        char ignored[256];
        PQcancel(cancel, ignored, sizeof ignored);
      }
    }
  }

 private:
  std::array<std::atomic<PGcancel*>, 32> slots_{};
};

// What a stream session's user does when the snapshot ends under it: stop reading the session.
class PgStreamUser {
 public:
  virtual void snapshotEnding() noexcept = 0;

 protected:
  ~PgStreamUser() = default;
};

// A batch fetched: the result, or its rows held (see PgFetcher), which keep the result.
struct PgBatch {
  PgResult result;
  HeldBatch held;
  int rows = 0;
};

// Fetches a cursor's batches on a thread of its own, a few ahead of the run, on a session that
// nothing else uses meanwhile: the server and the client's reading both work while the run
// builds its lines. Given `hold`, the thread also hands each batch's result to its held rows
// (which group them by employee), rows whose storage serves again.
class PgFetcher {
 public:
  using Hold = std::function<void(PgResult, HeldBatch&)>;
  PgFetcher(std::shared_ptr<PgConnection> session, std::string fetch, Hold hold = {})
      : session_(std::move(session)),
        fetch_(std::move(fetch)),
        hold_(std::move(hold)),
        thread_([this] { run(); }) {}
  ~PgFetcher() {
    ready_.cancel();
    thread_.join();  // after the batch on its way, if any
  }
  PgFetcher(const PgFetcher&) = delete;
  PgFetcher& operator=(const PgFetcher&) = delete;

  // The next batch, or the failure of its fetch. Nothing once the last (short) batch is out.
  PgBatch next() {
    std::optional<PgBatch> batch = ready_.pop();
    return batch ? std::move(*batch) : PgBatch{};
  }
  // Held rows handed out, whose storage serves a later batch.
  void recycle(HeldBatch rows) { spare_.tryPush(std::move(rows)); }

 private:
  static constexpr std::size_t kBatchesAhead = 2;

  // What fails here (a fetch, memory) reaches the caller after the batches given before it.
  void run() {
    try {
      for (;;) {
        PgBatch batch;
        batch.result = session_->exec(fetch_, {PGRES_TUPLES_OK});
        batch.rows = PQntuples(batch.result.get());
        // A short batch is the last one: the cursor has nothing more to give.
        const bool last = batch.rows < kCursorBatch;
        if (hold_) {
          if (std::optional<HeldBatch> spare = spare_.tryPop()) {
            batch.held = std::move(*spare);
          }
          hold_(std::move(batch.result), batch.held);
        }
        if (!ready_.push(std::move(batch)) || last) break;
      }
      ready_.close();
    } catch (...) {
      ready_.fail(std::current_exception());
    }
  }

  std::shared_ptr<PgConnection> session_;
  std::string fetch_;
  Hold hold_;
  BoundedQueue<PgBatch> ready_{kBatchesAhead};
  BoundedQueue<HeldBatch> spare_{kBatchesAhead + 1};
  std::thread thread_;  // last: it starts once everything above is ready
};

// The sessions that read the streams of a read snapshot. Each open stream has a session of its
// own, which imports the snapshot of the engine's session (so every stream reads the same
// data) and asks for its next batch while the run works on the current one: the server reads
// all streams at once instead of taking turns with the client. A stream's session goes back to
// the idle ones when the stream closes; the snapshot's end ends their transactions.
class PgStreamSessions {
 public:
  using Connect = std::function<std::shared_ptr<PgConnection>()>;
  PgStreamSessions(std::shared_ptr<PgConnection> main, Connect connect,
                   std::shared_ptr<PgCancels> cancels)
      : main_(std::move(main)), connect_(std::move(connect)), cancels_(std::move(cancels)) {}

  void begin(std::uint64_t snapshot) {
    std::lock_guard lock(mutex_);
    snapshot_ = snapshot;
    exported_.clear();
    refused_ = false;
  }
  // Whether streams opened now read through a session of their own.
  bool active() const {
    std::lock_guard lock(mutex_);
    return snapshot_ != 0 && !refused_ && main_->transaction() == snapshot_;
  }

  // A session inside the snapshot, for one stream until given back; none when the server takes
  // no more sessions (the stream is then read on the run's own session, as the others will be
  // until the snapshot ends).
  std::shared_ptr<PgConnection> lease(PgStreamUser& user) {
    std::lock_guard lock(mutex_);
    if (exported_.empty()) {
      PgResult result = main_->exec("SELECT pg_export_snapshot()", {PGRES_TUPLES_OK});
      exported_ = PQgetvalue(result.get(), 0, 0);
    }
    std::shared_ptr<PgConnection> session;
    // A session the server ended is not used again.
    while (!idle_.empty() && idle_.back()->broken()) idle_.pop_back();
    if (!idle_.empty()) {
      session = std::move(idle_.back());
      idle_.pop_back();
    } else {
      try {
        session = connect_();
      } catch (const DatabaseError&) {
        refused_ = true;  // max_connections, a role's connection limit
        return nullptr;
      }
      all_.push_back(session);
      cancels_->add(session->newCancel());
    }
    Imported& imported = importedBy(*session);
    // A transaction that a failure aborted reads nothing more: it is begun anew.
    if (imported.snapshot != snapshot_ || session->transaction() != imported.transaction ||
        session->inFailedTransaction()) {
      if (session->transaction() != 0) session->rollback();  // an earlier snapshot's
      session->begin("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
      session->exec(fmt::format("SET TRANSACTION SNAPSHOT '{}'", exported_), {PGRES_COMMAND_OK});
      imported = {snapshot_, session->transaction()};
    }
    users_.push_back(&user);
    return session;
  }
  // From whichever thread read the stream last.
  void giveBack(std::shared_ptr<PgConnection> session, PgStreamUser& user) {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(session));
    std::erase(users_, &user);
  }

  // Ends the streams' transactions; what they still had open can no longer be read.
  void end() {
    std::lock_guard lock(mutex_);
    snapshot_ = 0;
    exported_.clear();
    for (PgStreamUser* user : users_) user->snapshotEnding();
    for (const std::shared_ptr<PgConnection>& session : all_) {
      try {
        if (session->transaction() != 0) session->rollback();
      } catch (const DatabaseError&) {
        // A session that failed ended its transaction with it.
      }
    }
  }

 private:
  struct Imported {
    std::uint64_t snapshot = 0, transaction = 0;
  };
  Imported& importedBy(const PgConnection& session) {
    for (std::size_t i = 0; i < all_.size(); ++i) {
      if (all_[i].get() == &session) {
        if (imported_.size() < all_.size()) imported_.resize(all_.size());
        return imported_[i];
      }
    }
    throw std::logic_error("a stream session the engine does not know");
  }

  mutable std::mutex mutex_;  // a stream read on a thread of its own gives its session back there
  std::shared_ptr<PgConnection> main_;
  Connect connect_;
  std::shared_ptr<PgCancels> cancels_;
  std::uint64_t snapshot_ = 0;
  bool refused_ = false;  // the server refused a further session in this snapshot
  std::string exported_;
  std::vector<std::shared_ptr<PgConnection>> all_, idle_;
  std::vector<Imported> imported_;    // per session of all_
  std::vector<PgStreamUser*> users_;  // of the sessions leased
};

}  // namespace dorka::suite
