#pragma once
// Which member of a table's record buffer holds which column, made from the tables'
// description (suite/table_list.h): one entry per column, in the order of the table's columns.
// Fixed when compiled, so loading a row into a buffer looks nothing up.
#include <cstdint>
#include <string>

#include "suite/tables.h"

namespace dorka::suite {

template <class Record>
struct Member {
  ColumnKind kind;
  std::string Record::*text = nullptr;  // codes and texts
  double Record::*real = nullptr;       // reals
  std::int32_t Record::*day = nullptr;  // dates, as day numbers

  constexpr Member(ColumnKind k, std::string Record::*m) : kind(k), text(m) {}
  constexpr Member(ColumnKind k, double Record::*m) : kind(k), real(m) {}
  constexpr Member(ColumnKind k, std::int32_t Record::*m) : kind(k), day(m) {}
};

// RecordLayout<<table>Record>: the table, this thread's buffer of it, and the members.
template <class Record>
struct RecordLayout;

#define DORKA_LAYOUT_MEMBER(column, kind, width, role) Member<R>{ColumnKind::kind, &R::column},
#define DORKA_LAYOUT(table, key, bulk, columns)       \
  template <>                                         \
  struct RecordLayout<table##Record> {                \
    using R = table##Record;                          \
    static constexpr TableId id = TableId::table;     \
    static constexpr Member<R> members[] = {columns}; \
    static R& buffer() { return suite::table; }       \
  };
DORKA_SUITE_TABLES(DORKA_LAYOUT, DORKA_SUITE_NOTHING, DORKA_LAYOUT_MEMBER)
#undef DORKA_LAYOUT
#undef DORKA_LAYOUT_MEMBER

}  // namespace dorka::suite
