#pragma once
// The connections of their own that the streams of a SQLite read snapshot are read on, each by
// a reader thread of its own, when every one of them is sure to read what the run's connection
// reads; see sqlite_stream_connections.cpp for why they are.
#include <sqlite3.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dorka::suite::sqlite {

class SqliteConnection;

// What a stream reading on a connection of its own does when the snapshot ends under it: stop
// reading, let the connection go, and fail if it is read again.
class StreamConnectionUser {
 public:
  virtual void snapshotEnding() noexcept = 0;

 protected:
  ~StreamConnectionUser() = default;
};

// How many connections of their own the streams of one snapshot may have (streams beyond them
// are read on the run's connection); 0 reads every stream on the run's connection. Set by tests
// and the bench to compare; at most kMostStreamConnections.
inline constexpr int kMostStreamConnections = 8;
// The employees' query, the three per-employee tables and the count of the employees a run's
// progress shows (generate/selected_count.h).
inline constexpr int kDefaultStreamConnections = 5;
void setStreamConnectionLimit(int limit);
// How many streams have been read on a connection of their own since the program began (tests,
// bench).
std::uint64_t streamsOnConnectionsOfTheirOwn();

// The stream connections of one engine. The run's thread asks for them; a signal handler may
// interrupt them at any moment.
class StreamConnections {
 public:
  explicit StreamConnections(std::shared_ptr<SqliteConnection> main);
  ~StreamConnections();
  StreamConnections(const StreamConnections&) = delete;
  StreamConnections& operator=(const StreamConnections&) = delete;

  // Right after BEGIN DEFERRED on the run's connection: takes its read lock and says whether
  // streams may have connections of their own in this snapshot. Throws DatabaseError only when
  // the run's transaction ended and cannot begin again.
  void begin();
  // Before the run's connection ends its transaction: the streams still reading stop, and every
  // connection of this snapshot is closed.
  void end();

  // A connection inside the snapshot for one stream until it gives it back; none when the
  // stream is to be read on the run's connection, as today.
  std::shared_ptr<SqliteConnection> lease(StreamConnectionUser& user);
  void giveBack(std::shared_ptr<SqliteConnection> connection, StreamConnectionUser& user);

  // Safe in a signal handler: every statement of the stream connections stops at its next step.
  void interruptAll() noexcept;

 private:
  using Header = std::array<unsigned char, 100>;
  struct Open {
    std::shared_ptr<SqliteConnection> connection;
    std::size_t slot = 0;
  };
  struct Lease {
    StreamConnectionUser* user;
    SqliteConnection* connection;
  };

  void endLocked();
  std::shared_ptr<SqliteConnection> openOne();
  bool beginsTheSameSnapshot(sqlite3* db) const;
  void close(Open& open);

  std::shared_ptr<SqliteConnection> main_;
  std::mutex mutex_;  // guards everything below but the handles
  bool usable_ = false;
  std::string path_;  // the file the run's connection has open, as SQLite resolved it
  Header header_{};   // its header when the run's connection took its read lock
  std::vector<Open> open_;
  std::vector<std::shared_ptr<SqliteConnection>> idle_;
  std::vector<Lease> leases_;
  // What the signal handler interrupts: read there without a lock, so a connection leaves its
  // slot, and the handler has let it go, before it is closed.
  std::array<std::atomic<sqlite3*>, kMostStreamConnections> handles_{};
  std::atomic<int> interrupting_{0};
};

}  // namespace dorka::suite::sqlite
