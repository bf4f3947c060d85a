#include "suite/held_rows.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

#include "suite/code_text.h"
#include "suite/engine.h"
#include "suite/tables.h"

namespace dorka::suite {

void HeldRows::hold(const Statement& row, const TableDef& def) {
  columns_ = def.columns.size();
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

void HeldRows::append(const HeldRows& other, std::size_t first, std::size_t count) {
  if (count == 0) return;
  columns_ = other.columns_;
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
  values_.resize(rows * columns_);
  std::size_t end = 0;
  for (const HeldValue& value : values_) end = std::max(end, value.offset + value.size);
  bytes_.resize(end);
}

void HeldBatch::hold(const Statement& row, const TableDef& def) {
  const std::size_t at = rows.size();
  rows.hold(row, def);
  const std::string_view employee = withoutTrailingBlanks(rows[at].text(0));
  if (groups.empty() || groups.back().employee != employee) {
    try {
      Group group;
      group.employee.assign(employee);
      group.first = at;
      groups.push_back(std::move(group));
    } catch (...) {
      rows.keepFirst(at);  // no row outside a group
      throw;
    }
  }
  ++groups.back().count;
}

}  // namespace dorka::suite
