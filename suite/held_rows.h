#pragma once
// Rows read in bulk and held in memory as a table's columns, each value as the per-key statement
// would have handed it over. Copied rows lie side by side, their values in one array and the
// bytes of their texts in one buffer: reading them walks memory in order, whichever thread
// held them, and clearing keeps the storage for the next rows. Rows an engine fetched into a
// result of its own (PostgreSQL's) are served where they are instead (FetchedRows).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dorka::suite {

class Statement;
struct TableDef;

// Rows that stay where the engine fetched them (a result of its own), read in place: nothing
// of them is copied, and they stay while a holder keeps them. Any thread may read them at once.
class FetchedRows {
 public:
  virtual ~FetchedRows() = default;
  virtual bool isNull(std::size_t row, int column) const = 0;
  virtual std::string_view text(std::size_t row, int column) const = 0;
  virtual double real(std::size_t row, int column) const = 0;
};

struct HeldValue {
  double real = 0;         // real columns
  std::size_t offset = 0;  // codes, texts and dates: their bytes in the rows' buffer
  std::uint32_t size = 0;
  bool null = true;
};

// One held row, read as a statement's current row is: its copied values, or a fetched row.
class HeldRowView {
 public:
  HeldRowView() = default;
  HeldRowView(const HeldValue* values, const char* bytes) : values_(values), bytes_(bytes) {}
  HeldRowView(const FetchedRows* fetched, std::size_t row) : fetched_(fetched), row_(row) {}
  bool isNull(int column) const {
    return fetched_ ? fetched_->isNull(row_, column) : values_[column].null;
  }
  std::string_view text(int column) const {
    if (fetched_) return fetched_->text(row_, column);
    const HeldValue& value = values_[column];
    return {bytes_ + value.offset, value.size};
  }
  double real(int column) const {
    return fetched_ ? fetched_->real(row_, column) : values_[column].real;
  }

 private:
  const HeldValue* values_ = nullptr;
  const char* bytes_ = nullptr;
  const FetchedRows* fetched_ = nullptr;
  std::size_t row_ = 0;
};

// Rows held as copied values, or rows served where they were fetched (serve()).
class HeldRows {
 public:
  std::size_t size() const {
    if (fetched_) return fetchedRows_;
    return columns_ == 0 ? 0 : values_.size() / columns_;
  }
  bool empty() const { return size() == 0; }
  HeldRowView operator[](std::size_t row) const {
    if (fetched_) return {fetched_.get(), row};
    return {values_.data() + row * columns_, bytes_.data()};
  }
  // The bytes of the copied rows' texts.
  std::size_t bytes() const { return bytes_.size(); }
  // No row; the storage of copied rows stays, fetched rows are let go.
  void clear() {
    values_.clear();
    bytes_.clear();
    fetched_.reset();
    fetchedRows_ = 0;
  }
  // The current row of `row`, as `def`'s columns in their order, added at the end: each value
  // asked once (is it NULL, then its text or its number); a text cut as the buffers keep it.
  // Not after serve().
  void hold(const Statement& row, const TableDef& def);
  // The first `rows` rows only.
  void keepFirst(std::size_t rows);
  // Rows `first` to `first + count` of `other` added at the end, copied (fetched rows as
  // hold() copies a row). Not after serve().
  void append(const HeldRows& other, std::size_t first, std::size_t count);
  // The first `rows` rows of `fetched`, as `def`'s columns, in place of the rows held: read
  // where they are, and kept while these rows are.
  void serve(std::shared_ptr<const FetchedRows> fetched, std::size_t rows, const TableDef& def);

 private:
  template <class Row>
  void holdRow(const Row& row, const TableDef& def);
  void mustCopy() const;

  std::vector<HeldValue> values_;  // size() rows of columns_ values
  std::string bytes_;
  std::size_t columns_ = 0;
  std::shared_ptr<const FetchedRows> fetched_;  // or the rows are these
  std::size_t fetchedRows_ = 0;
  const TableDef* def_ = nullptr;  // whose columns the rows are
};

// Rows of a table read in the order of its employee column, held (or served where fetched) by
// the thread that steps the statement, with the employees they belong to: each run of rows of one
// employee (the first column, without trailing blanks) is a group. An employee's rows may go on in
// the next batch.
struct HeldBatch {
  struct Group {
    std::string employee;
    std::size_t first = 0, count = 0;
  };
  HeldRows rows;
  std::vector<Group> groups;

  void clear() {
    rows.clear();
    groups.clear();
  }
  // Holds the statement's current row (HeldRows::hold) in the group of its employee: the last
  // group, or a new one when the employee is another.
  void hold(const Statement& row, const TableDef& def);
  // The rows fetched (HeldRows::serve) in place of those held, grouped by employee.
  void serve(std::shared_ptr<const FetchedRows> fetched, std::size_t rows, const TableDef& def);
};

// Some consecutive rows of held rows that other holders share: the rows stay as they are while
// any holder does, whichever thread reads them. Copying one shares the rows, it copies none.
class SharedRows {
 public:
  SharedRows() = default;
  SharedRows(std::shared_ptr<const HeldRows> rows, std::size_t first, std::size_t count)
      : rows_(std::move(rows)), first_(first), count_(count) {}
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  HeldRowView operator[](std::size_t row) const { return (*rows_)[first_ + row]; }
  // The rows into `out`, at its end.
  void appendTo(HeldRows& out) const {
    if (count_ != 0) out.append(*rows_, first_, count_);
  }
  void reset() { *this = {}; }

 private:
  std::shared_ptr<const HeldRows> rows_;
  std::size_t first_ = 0, count_ = 0;
};

}  // namespace dorka::suite
