#pragma once
// One open SQLite file, shared by the engine, its statements and the thread that reads its
// streams ahead, and the helpers they all use to prepare, bind and fail.
#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "suite/engine.h"

namespace dorka::suite::sqlite {

class StreamReader;

// How long a statement waits for a lock another program holds before it fails.
inline constexpr int kBusyTimeoutMs = 2000;

// "La base de datos X rechazo la instruccion:"
std::string rejectedBy(const std::string& shown);
// What an SQLite result code means to the user, and what to do first.
std::string sqliteReason(int code);
// A failure of the connection's last call: our reason, then SQLite's own text.
[[noreturn]] void failWith(sqlite3* db, const std::string& general);

// The handle of one open file; statements keep it alive, so none outlives its connection.
class SqliteConnection {
 public:
  SqliteConnection(sqlite3* db, std::string shown) : db_(db), shown_(std::move(shown)) {}
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  sqlite3* db() const { return db_; }
  const std::string& shown() const { return shown_; }
  // The read snapshot open on the connection, 0 when none (see Engine::readSnapshot).
  // Read without taking the handle: asked at every key fetch, while streams may hold it.
  std::uint64_t snapshot() const { return inTransaction_.load() ? snapshot_ : 0; }

  // Whoever uses the handle holds it: the run's thread and the threads that read its streams
  // take turns on it (it is opened without SQLite's own mutex). Given back, it notes whether a
  // transaction is still open (an error can end one in any statement).
  class Held {
   public:
    explicit Held(const SqliteConnection& connection)
        : connection_(connection), lock_(connection.mutex_) {}
    ~Held() { unlock(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    void unlock() {
      if (!lock_.owns_lock()) return;
      connection_.inTransaction_.store(sqlite3_get_autocommit(connection_.db_) == 0);
      lock_.unlock();
    }

   private:
    const SqliteConnection& connection_;
    std::unique_lock<std::recursive_mutex> lock_;
  };
  Held lock() const { return Held(*this); }
  // The reader of the connection's streams, started with the first (the run's thread only).
  StreamReader& reader();
  void setSnapshot(std::uint64_t snapshot) { snapshot_ = snapshot; }
  [[noreturn]] void fail(const std::string& general) const { failWith(db_, general); }

 private:
  sqlite3* db_;
  std::string shown_;
  std::uint64_t snapshot_ = 0;
  mutable std::recursive_mutex mutex_;
  mutable std::atomic<bool> inTransaction_{false};
  std::unique_ptr<StreamReader> reader_;
};

// One statement of `sql`; throws DatabaseError when SQLite rejects it or it is not one.
sqlite3_stmt* prepareOne(const SqliteConnection& connection, std::string_view sql);
// Resets the statement and binds the values. `copy` asks SQLite to keep its own copy of a text
// (a result read later may still need it); without it the text must outlive the step.
void bindAll(const SqliteConnection& connection, sqlite3_stmt* statement,
             std::span<const Param> params, bool copy);
// The current row's value as text (NULL reads as ""), valid until the next step. Throws
// std::bad_alloc when a value that is there cannot be given as text: memory ran out, never a blank.
inline std::string_view columnText(sqlite3_stmt* statement, int column) {
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  if (bytes == nullptr) {
    if (sqlite3_column_type(statement, column) != SQLITE_NULL) throw std::bad_alloc();
    return {};
  }
  return {bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
}

}  // namespace dorka::suite::sqlite
