#include "suite/sqlite_stream_connections.h"

#include "suite/cores.h"

#include <algorithm>
#include <thread>

#include "suite/engine.h"
#include "suite/interruption.h"
#include "suite/sqlite_connection.h"
#include "suite/sqlite_stream.h"  // a connection holds its reader

// Why a second connection reads what the run's connection reads. In rollback-journal mode a
// connection holds a SHARED lock on the file from the first read of its transaction until the
// transaction ends, and a writer commits only under an EXCLUSIVE lock, which no SHARED lock
// allows (it may not even spill its changes into the file before). So while the run's
// connection holds its lock the file does not change, and a connection that begins its read
// transaction meanwhile sees the very database the run sees. This holds only under the
// following, each checked, and when one does not hold the streams are read on the run's
// connection as always:
//  - the file is a database file in rollback-journal mode (its header says so; WAL readers
//    take no such lock, and a writer commits beside them);
//  - the run's connection holds its read lock: its transaction, begun with BEGIN DEFERRED, has
//    read, and is still the same transaction (no failure ended it) when each connection begins;
//  - each connection opens the file the run's connection has open (its resolved path, following
//    no link at all, still names that file for both) and begins its read transaction at once,
//    without waiting: a writer that waits to commit (PENDING) refuses new readers, and it then
//    waits for the run's lock to go, so waiting would only end in a timeout;
//  - the header, change counter included, reads the same through both connections.

namespace dorka::suite::sqlite {

namespace {

std::atomic<int> streamConnectionLimit{kDefaultStreamConnections};
std::atomic<std::uint64_t> streamsLeased{0};

// A stream steps through an index and its table in order: a small page cache serves it as well
// as the default 2 MiB (128 KiB measured as fast as 512 KiB), and four of them hold less than
// the run's connection held when it read them all.
constexpr const char* kBeginReading =
    "PRAGMA cache_size = -128; PRAGMA query_only = ON; BEGIN DEFERRED; "
    "SELECT count(*) FROM sqlite_master";

// sqlite3_txn_state is 3.34.0's.
constexpr int kFirstVersionWithTxnState = 3034000;

// The transaction is still open and holds the file's read lock.
bool holdsReadLock(sqlite3* db) {
#if SQLITE_VERSION_NUMBER >= 3034000
  return sqlite3_get_autocommit(db) == 0 && sqlite3_txn_state(db, "main") == SQLITE_TXN_READ;
#else
  (void)db;
  return false;
#endif
}

// The file's first 100 bytes as they are on disk now, through the connection's own handle.
template <typename Header>
bool readHeader(sqlite3* db, Header& header) {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
      file == nullptr || file->pMethods == nullptr) {
    return false;
  }
  return file->pMethods->xRead(file, header.data(), static_cast<int>(header.size()), 0) ==
         SQLITE_OK;
}

// A database file whose read and write versions (bytes 18 and 19) are 1: rollback journal.
template <typename Header>
bool inRollbackJournalMode(const Header& header) {
  static constexpr char kMagic[] = "SQLite format 3";  // with its NUL: 16 bytes
  return std::equal(kMagic, kMagic + sizeof kMagic, header.begin()) && header[18] == 1 &&
         header[19] == 1;
}

// The path the connection opened no longer names the file it has open (renamed, removed).
bool fileMoved(sqlite3* db) {
  int moved = 1;
  return sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK ||
         moved != 0;
}

// On few cores every stream is read on the run's connection, by its one reader thread.
int limit() {
  if (readsOnFewThreads()) return 0;
  return std::clamp(streamConnectionLimit.load(), 0, kMostStreamConnections);
}

}  // namespace

void setStreamConnectionLimit(int limit) {
  streamConnectionLimit.store(limit);
}

std::uint64_t streamsOnConnectionsOfTheirOwn() {
  return streamsLeased.load();
}

StreamConnections::StreamConnections(std::shared_ptr<SqliteConnection> main)
    : main_(std::move(main)) {}

StreamConnections::~StreamConnections() {
  end();
}

void StreamConnections::begin() {
  std::lock_guard lock(mutex_);
  endLocked();  // none of an earlier transaction's connections serves this one
  if (limit() == 0 || sqlite3_libversion_number() < kFirstVersionWithTxnState) return;
  const auto held = main_->lock();
  sqlite3* db = main_->db();
  const char* file = sqlite3_db_filename(db, "main");
  if (file == nullptr || *file == '\0') return;  // in memory, or a temporary database
  // The read that takes the lock, without waiting: when a writer waits to commit, the streams
  // read on the run's connection and the run's next statement waits as it always has.
  sqlite3_busy_timeout(db, 0);
  const int rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  if (rc != SQLITE_OK) {
    // A failure that ended the transaction (an I/O error, memory) must not leave the run reading
    // outside one: it begins again, and the run's next statement meets the failure itself.
    if (sqlite3_get_autocommit(db) != 0 &&
        sqlite3_exec(db, "BEGIN DEFERRED", nullptr, nullptr, nullptr) != SQLITE_OK) {
      main_->fail(rejectedBy(main_->shown()));
    }
    return;
  }
  if (!holdsReadLock(db) || !readHeader(db, header_) || !inRollbackJournalMode(header_)) return;
  path_ = file;
  usable_ = true;
}

void StreamConnections::end() {
  std::lock_guard lock(mutex_);
  endLocked();
}

void StreamConnections::endLocked() {
  usable_ = false;
  for (const Lease& lease : leases_) lease.user->snapshotEnding();
  leases_.clear();
  idle_.clear();
  for (Open& open : open_) close(open);
  open_.clear();
}

std::shared_ptr<SqliteConnection> StreamConnections::lease(StreamConnectionUser& user) {
  std::lock_guard lock(mutex_);
  if (!usable_) return nullptr;
  std::shared_ptr<SqliteConnection> connection;
  if (!idle_.empty()) {
    connection = std::move(idle_.back());
    idle_.pop_back();
  } else if (static_cast<int>(open_.size()) < limit()) {
    connection = openOne();
  }
  if (!connection) return nullptr;
  leases_.push_back({&user, connection.get()});
  streamsLeased.fetch_add(1);
  return connection;
}

void StreamConnections::giveBack(std::shared_ptr<SqliteConnection> connection,
                                 StreamConnectionUser& user) {
  std::lock_guard lock(mutex_);
  const auto leased = std::find_if(leases_.begin(), leases_.end(), [&](const Lease& lease) {
    return lease.user == &user && lease.connection == connection.get();
  });
  if (leased == leases_.end()) return;  // the snapshot ended: the connection is closed
  leases_.erase(leased);
  idle_.push_back(std::move(connection));
}

void StreamConnections::interruptAll() noexcept {
  interrupting_.fetch_add(1);
  for (std::atomic<sqlite3*>& handle : handles_) {
    if (sqlite3* db = handle.load()) sqlite3_interrupt(db);
  }
  interrupting_.fetch_sub(1);
}

// Any failure here only means that the stream is read on the run's connection, and so are
// those after it in the snapshot.
std::shared_ptr<SqliteConnection> StreamConnections::openOne() {
  std::size_t slot = 0;
  while (slot < handles_.size() && handles_[slot].load() != nullptr) ++slot;
  if (slot == handles_.size()) return nullptr;
  sqlite3* db = nullptr;
  // Read-only and, the path being resolved already, through no link at all.
  if (sqlite3_open_v2(path_.c_str(), &db,
                      SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                      nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    usable_ = false;
    return nullptr;
  }
  Open open{std::make_shared<SqliteConnection>(db, main_->shown()), slot};
  handles_[slot].store(db);
  // A signal that came before the slot was filled did not reach this connection.
  if (interruption::signal() != 0 || !beginsTheSameSnapshot(db)) {
    close(open);
    usable_ = false;
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  open_.push_back(open);
  return open.connection;
}

bool StreamConnections::beginsTheSameSnapshot(sqlite3* db) const {
  sqlite3_extended_result_codes(db, 1);
  if (sqlite3_exec(db, kBeginReading, nullptr, nullptr, nullptr) != SQLITE_OK) {
    return false;
  }
  Header own{}, run{};
  if (!holdsReadLock(db) || !readHeader(db, own) || own != header_ || fileMoved(db)) return false;
  const auto held = main_->lock();
  sqlite3* main = main_->db();
  return holdsReadLock(main) && readHeader(main, run) && run == header_ && !fileMoved(main);
}

void StreamConnections::close(Open& open) {
  handles_[open.slot].store(nullptr);
  while (interrupting_.load() != 0) std::this_thread::yield();
  open.connection.reset();  // its reader ends, then the file closes and the transaction ends
}

}  // namespace dorka::suite::sqlite
