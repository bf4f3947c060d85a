#include "suite/held_rows.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "suite/code_text.h"
#include "suite/engine.h"
#include "suite/tables.h"

namespace dorka::suite {

void HeldRows::mustCopy() const {
  if (fetched_) throw std::logic_error("rows served where they were fetched take no copied row");
}

template <class Row>
void HeldRows::holdRow(const Row& row, const TableDef& def) {
  columns_ = def.columns.size();
  def_ = &def;
  const std::size_t valuesBefore = values_.size(), bytesBefore = bytes_.size();
  try {
    values_.resize(valuesBefore + columns_);  // the row's place at once, not value by value
    HeldValue* value = values_.data() + valuesBefore;
    for (std::size_t i = 0; i < columns_; ++i, ++value) {
      const int column = static_cast<int>(i);
      value->null = row.isNull(column);
      if (def.columns[i].kind == ColumnKind::Real) {
        value->real = row.real(column);
        continue;
      }
      value->offset = bytes_.size();
      if (def.columns[i].kind == ColumnKind::Text) {
        appendHeldText(bytes_, row.text(column));
      } else {
        bytes_.append(row.text(column));
      }
      const std::size_t size = bytes_.size() - value->offset;
      if (size > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
      value->size = static_cast<std::uint32_t>(size);
    }
  } catch (...) {
    values_.resize(valuesBefore);  // never a row cut short
    bytes_.resize(bytesBefore);
    throw;
  }
}

void HeldRows::hold(const Statement& row, const TableDef& def) {
  mustCopy();
  holdRow(row, def);
}

void HeldRows::serve(std::shared_ptr<const FetchedRows> fetched, std::size_t rows,
                     const TableDef& def) {
  clear();
  columns_ = def.columns.size();
  def_ = &def;
  fetchedRows_ = fetched ? rows : 0;
  fetched_ = std::move(fetched);
}

void HeldRows::append(const HeldRows& other, std::size_t first, std::size_t count) {
  if (count == 0) return;
  mustCopy();
  if (other.fetched_) {
    // Copied row by row, as they would have been held: at most the rows of one employee.
    const std::size_t before = size();
    try {
      for (std::size_t row = first; row < first + count; ++row) holdRow(other[row], *other.def_);
    } catch (...) {
      keepFirst(before);
      throw;
    }
    return;
  }
  columns_ = other.columns_;
  def_ = other.def_;
  const HeldValue* from = other.values_.data() + first * columns_;
  const HeldValue* to = from + count * columns_;
  // The rows' bytes lie in order: from the first row's first text to the end of the last one's.
  std::size_t begin = other.bytes_.size(), end = 0;
  for (const HeldValue* value = from; value != to; ++value) {
    if (value->size == 0) continue;
    begin = std::min(begin, value->offset);
    end = std::max(end, value->offset + value->size);
  }
  if (end < begin) begin = end = 0;
  const std::size_t shift = bytes_.size();
  bytes_.append(other.bytes_, begin, end - begin);
  const std::size_t valuesBefore = values_.size();
  values_.insert(values_.end(), from, to);
  for (std::size_t i = valuesBefore; i < values_.size(); ++i) {
    values_[i].offset = values_[i].size == 0 ? 0 : values_[i].offset - begin + shift;
  }
}

void HeldRows::keepFirst(std::size_t rows) {
  if (rows >= size()) return;
  if (fetched_) {
    fetchedRows_ = rows;
    return;
  }
  values_.resize(rows * columns_);
  std::size_t end = 0;
  for (const HeldValue& value : values_) end = std::max(end, value.offset + value.size);
  bytes_.resize(end);
}

namespace {

// The group of the row just added at `at`: the last one, or a new one when its employee (the
// first column, without trailing blanks) is another.
void addToGroups(HeldBatch& batch, std::size_t at) {
  const std::string_view employee = withoutTrailingBlanks(batch.rows[at].text(0));
  std::vector<HeldBatch::Group>& groups = batch.groups;
  if (groups.empty() || groups.back().employee != employee) {
    try {
      HeldBatch::Group group;
      group.employee.assign(employee);
      group.first = at;
      groups.push_back(std::move(group));
    } catch (...) {
      batch.rows.keepFirst(at);  // no row outside a group
      throw;
    }
  }
  ++groups.back().count;
}

}  // namespace

void HeldBatch::hold(const Statement& row, const TableDef& def) {
  const std::size_t at = rows.size();
  rows.hold(row, def);
  addToGroups(*this, at);
}

void HeldBatch::serve(std::shared_ptr<const FetchedRows> fetched, std::size_t count,
                      const TableDef& def) {
  clear();
  rows.serve(std::move(fetched), count, def);
  try {
    for (std::size_t at = 0; at < rows.size(); ++at) addToGroups(*this, at);
  } catch (...) {
    clear();
    throw;
  }
}

}  // namespace dorka::suite
