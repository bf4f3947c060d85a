#pragma once
// ACCESS:<table> and RELATE:<table>: the table-access objects of the suite. Status 0 means
// success. A failed fetch leaves the buffer as it was; the caller decides whether to clear it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "suite/engine.h"
#include "suite/tables.h"
#include "suite/thread_owner.h"

namespace dorka::suite {

// The look-up keys of the tables (those read by key), named as the description names them:
// each is its table's primary key.
enum class Key {
#define DORKA_KEY_OF_TABLE(table, key, bulk, columns) key
#define DORKA_KEY_ENUMERATOR(key) key,
  DORKA_SUITE_TABLES(DORKA_KEY_OF_TABLE, DORKA_KEY_ENUMERATOR, DORKA_SUITE_NOTHING)
#undef DORKA_KEY_ENUMERATOR
#undef DORKA_KEY_OF_TABLE
};

class BulkLookup;

// Counts the key fetches that reach the engine, per table; tests use it to check caches.
struct FetchCounter {
  std::int64_t count = 0;
};

class AccessBase {
 public:
  AccessBase(Engine& engine, const TableDef& def);
  virtual ~AccessBase();

  // Loads the row whose key columns equal the buffer's (trailing blanks never count) into the
  // buffer: 0 when found, else 35 (record not found). The statement is prepared once, reused.
  // Throws DatabaseError when the engine fails.
  int FetchByKey(Key key);
  // The direct fetch: the same match; the outcome is also kept for ErrorCode()/Error().
  int Fetch(Key key);

  // Sets the table's query (a full SQL statement with '?' placeholders and its parameters).
  // 0 on success; otherwise ErrorCode() is non-zero and Error()/FileError() say why.
  int SetQuery(std::string_view sql, std::vector<Param> params = {});
  // Loads the next row of the current query into the buffer (columns matched by name,
  // case-insensitively; columns the query lacks are left blank/0): 0, or 33 at the end.
  int NextRow();
  // Number of rows of the whole table.
  std::int64_t Records();

  int ErrorCode() const { return errorCode_; }
  const std::string& Error() const { return error_; }          // general text
  const std::string& FileError() const { return fileError_; }  // the engine's own text
  // The failure as the user reads it: what failed, our reason, and the engine's text.
  const std::string& FailureMessage() const { return failure_; }
  // The engine's failure that made the last SetQuery() fail, or nullptr.
  const DatabaseError* QueryFailure() const { return queryFailure_ ? &*queryFailure_ : nullptr; }

  const TableDef& def() const { return def_; }
  // Key fetches asked for (served from bulk rows or by the engine), and those that reached the
  // engine as a per-key statement.
  std::int64_t fetches() const { return fetches_; }
  std::int64_t engineFetches() const { return engineFetches_; }

  void setBulkReading(BulkReading mode);
  // Gives up what was read in bulk (before the snapshot it was read in ends).
  void endBulkReading();
  // What the look-ups inside the open snapshot are served from, read now if it was not yet;
  // nullptr when they go key by key. Throws DatabaseError.
  BulkLookup* readInBulk();
  // What was read in bulk so far, or nullptr; reads nothing.
  BulkLookup* bulkRead() const { return bulk_.get(); }
  // The same, shared: it lives on while another thread holds it, though this object gives it
  // up (a lost session, an ended snapshot).
  std::shared_ptr<BulkLookup> sharedBulkRead() const { return bulk_; }
  // Look-ups served from `lookup` (another object's, which outlives this one's use of it)
  // instead of rows read here; where it cannot answer, the engine is asked. nullptr: back to
  // this object's own bulk reading.
  void serveFrom(BulkLookup* lookup) { servedFrom_ = lookup; }

 protected:
  virtual void clearBuffer() = 0;
  virtual void loadColumn(int column, const Statement& row, int rowColumn) = 0;
  // The key column's value from the buffer, into `out` (whose storage it reuses).
  virtual void keyValue(int column, Param& out) const = 0;

 private:
  // 0 or 35 when the rows read in bulk answer; -1 when the engine must.
  int fetchFromBulk(const std::vector<Param>& values);

  ThreadOwner owner_;  // the thread whose buffers the ACCESS object is bound to

  Engine& engine_;
  const TableDef& def_;
  std::unique_ptr<Statement> fetch_;
  std::unique_ptr<Statement> query_;
  std::unique_ptr<Statement> count_;
  std::vector<int> queryColumns_;  // result column -> table column (-1: none)
  int errorCode_ = 0;
  std::string error_, fileError_, failure_;
  std::optional<DatabaseError> queryFailure_;
  std::int64_t fetches_ = 0, engineFetches_ = 0;
  BulkReading bulkReading_ = BulkReading::None;
  std::shared_ptr<BulkLookup> bulk_;
  BulkLookup* servedFrom_ = nullptr;
  std::uint64_t bulkSnapshot_ = 0;
  std::vector<Param> keyValues_;
  std::optional<Key> checkedKey_;  // the last key found to belong to the table
};

// ACCESS:<table> bound to this thread's buffer of that table.
template <class Record>
class Access;

class Relate {
 public:
  explicit Relate(const char* table) : table_(table) {}
  int OpenRelation() {
    open_ = true;
    return 0;
  }
  int CloseRelation() {
    open_ = false;
    return 0;
  }
  bool isOpen() const { return open_; }
  const char* table() const { return table_; }

 private:
  const char* table_;
  bool open_ = false;
};

}  // namespace dorka::suite
