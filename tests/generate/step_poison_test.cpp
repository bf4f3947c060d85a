// The step table (generate/line_steps.cpp) held to what the steps do: each step of the golden
// company's employees is run on its own, from the state the steps before it left, once with
// everything the steps work on poisoned and once with each piece of it poisoned alone. That is
// every column of the record (TXN:NAME), every procedure variable (LOC:NAME,
// LOC:CTLPRC.member) and every column of every table's record buffer (named as its table,
// EMP included). The pieces a step stores are the ones the table says it fills; a piece whose
// poison changes what the step stores anywhere is one the table says it reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "generate/columns.h"
#include "generate/line_builders.h"
#include "generate/loc.h"
#include "generate/txn.h"
#include "suite/globals.h"
#include "suite/record_layout.h"
#include "suite/tables.h"
#include "tests/generate/engine_cases.h"
#include "tests/generate/golden_company.h"

namespace dorka::testing {
namespace {

using columns::LineStep;
using columns::lineSteps;

// A text no step stores: bytes that are no character of the file.
std::string poison(std::size_t width) {
  return std::string(width, '\x7f');
}

// Poisons of the other kinds: values no step makes from the golden company. The day number is
// one in 1884, so that spans worked out from it stay in range.
void poisonValue(FixedText& text) {
  text.store(poison(text.width()));
}
void poisonValue(std::string& text) {
  text = poison(8);
}
void poisonValue(double& value) {
  value = 7777.77;
}
void poisonValue(std::int32_t& value) {
  value = 0x0A7F7F;
}
void poisonValue(std::uint16_t& value) {
  value = 0x7F7F;
}
void poisonValue(std::uint8_t& value) {
  value = 0x7F;
}

std::string bytesOf(const FixedText& text) {
  return text.text();
}
std::string bytesOf(const std::string& text) {
  return text;
}
template <class Number>
requires std::is_arithmetic_v<Number> std::string bytesOf(const Number& value) {
  std::string bytes(sizeof value, '\0');
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// One piece of what the steps work on, named as the step table names it.
struct Piece {
  std::string name;
  std::function<void()> poison;
  std::function<std::string()> bytes;
};

template <class Value>
Piece piece(std::string name, Value& value) {
  return {std::move(name), [&value] { poisonValue(value); }, [&value] { return bytesOf(value); }};
}

// The procedure's variables, each by its name (DORKA_LOC_FIELDS, generate/loc.h); docs/names.md
// has a row for each (checked below).
std::vector<Piece> locPieces(Loc& loc) {
  std::vector<Piece> pieces;
#define DORKA_LOC_PIECE(field) pieces.push_back(piece("LOC:" #field, loc.field));
#define DORKA_COUNTER_PIECE(field) pieces.push_back(piece("LOC:CTLPRC." #field, loc.CTLPRC.field));
  DORKA_LOC_FIELDS(DORKA_LOC_PIECE)
  DORKA_LOC_COUNTERS(DORKA_COUNTER_PIECE)
#undef DORKA_LOC_PIECE
#undef DORKA_COUNTER_PIECE
  return pieces;
}

// Every column of this thread's buffer of every table, named as the table.
std::vector<Piece> bufferPieces() {
  std::vector<Piece> pieces;
  const auto add = [&]<class Record>(Record&) {
    using Layout = suite::RecordLayout<Record>;
    Record& buffer = Layout::buffer();
    const char* table = suite::kTableNames[static_cast<int>(Layout::id)];
    for (const suite::Member<Record>& member : Layout::members) {
      if (member.text != nullptr) pieces.push_back(piece(table, buffer.*member.text));
      if (member.real != nullptr) pieces.push_back(piece(table, buffer.*member.real));
      if (member.day != nullptr) pieces.push_back(piece(table, buffer.*member.day));
    }
  };
#define DORKA_BUFFER_PIECES(table, key, bulk, columns) add(suite::table);
  DORKA_SUITE_TABLES(DORKA_BUFFER_PIECES, DORKA_SUITE_NOTHING, DORKA_SUITE_NOTHING)
#undef DORKA_BUFFER_PIECES
  return pieces;
}

std::vector<Piece> recordPieces(Txn& txn) {
  std::vector<Piece> pieces;
  for (const TxnColumn& column : txnLayout()) {
    if (!column.separator)
      pieces.push_back(piece(std::string("TXN:") + column.name, txn.*column.member));
  }
  return pieces;
}

std::set<std::string> namesIn(const char* list) {
  std::set<std::string> names;
  std::istringstream words(list);
  for (std::string name; words >> name;) names.insert(name);
  return names;
}

std::string joined(const std::set<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
  return text;
}

TEST(StepsByRunning, TheListOfVariablesIsLocWhole) {
  // Every variable docs/names.md describes is poisoned...
  std::ifstream names(std::string(DORKA_SOURCE_DIR) + "/docs/names.md");
  ASSERT_TRUE(names);
  std::set<std::string> documented;
  bool inLoc = false;
  const std::regex name("`([A-Za-z.]+)`");
  for (std::string line; std::getline(names, line);) {
    if (line.starts_with("## ")) inLoc = line.starts_with("## LOC:");
    if (!inLoc || !line.starts_with("| `")) continue;
    const std::string first = line.substr(0, line.find(" |", 2));
    for (std::sregex_iterator it(first.begin(), first.end(), name), end; it != end; ++it) {
      documented.insert("LOC:" + (*it)[1].str());
    }
  }
  Loc loc;
  std::set<std::string> listed;
  for (const Piece& piece : locPieces(loc)) listed.insert(piece.name);
  EXPECT_EQ(joined(listed), joined(documented));

  // ...and they are all Loc holds: laid side by side they leave no room for another member
  // but the padding each one's alignment asks for.
  struct Span {
    std::size_t offset, size, align;
  };
  std::vector<Span> spans;
  const auto at = [&]<class Value>(const Value& value) {
    const auto offset = static_cast<std::size_t>(reinterpret_cast<const char*>(&value) -
                                                 reinterpret_cast<const char*>(&loc));
    spans.push_back({offset, sizeof(Value), alignof(Value)});
  };
#define DORKA_LOC_SPAN(field) at(loc.field);
#define DORKA_COUNTER_SPAN(field) at(loc.CTLPRC.field);
  DORKA_LOC_FIELDS(DORKA_LOC_SPAN)
  DORKA_LOC_COUNTERS(DORKA_COUNTER_SPAN)
#undef DORKA_LOC_SPAN
#undef DORKA_COUNTER_SPAN
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.offset < b.offset; });
  std::size_t end = 0;
  for (const Span& span : spans) {
    EXPECT_EQ(span.offset, (end + span.align - 1) / span.align * span.align) << "at " << end;
    end = span.offset + span.size;
  }
  EXPECT_EQ(sizeof(Loc), (end + alignof(Loc) - 1) / alignof(Loc) * alignof(Loc));
}

TEST(StepsByRunning, EachStepReadsAndFillsWhatTheTableSays) {
  freshThreadState();
  TestDatabase db(suite::EngineKind::SQLite);
  {
    auto engine = db.connect(suite::OpenMode::ReadWrite);
    loadGoldenCompany(*engine);
  }
  Harness h(db.url(), "/dev/null");
  useGoldenParameters(h.loc);
  suite::Suite& session = h.suite();
  suite::AccessBase& vsy = session.ACCESS().VSY;
  ASSERT_EQ(vsy.SetQuery("SELECT * FROM VSY"), 0);
  ASSERT_EQ(vsy.NextRow(), 0);
  std::vector<suite::EMPRecord> employees;
  suite::AccessBase& emp = session.ACCESS().EMP;
  ASSERT_EQ(emp.SetQuery("SELECT * FROM EMP ORDER BY EMPLEADO"), 0);
  while (emp.NextRow() == 0) employees.push_back(suite::EMP);
  ASSERT_EQ(employees.size(), 5u);
  h.loc.TTLEMP = static_cast<std::uint16_t>(employees.size());

  Txn& txn = threadTxn();
  txn.clear();
  std::vector<Piece> pieces = recordPieces(txn);
  for (Piece& piece : locPieces(h.loc)) pieces.push_back(std::move(piece));
  for (Piece& piece : bufferPieces()) pieces.push_back(std::move(piece));
  std::vector<std::string> poisons;
  Chunk::State start;
  start.save(h.loc, txn);
  for (const Piece& piece : pieces) {
    const std::string kept = piece.bytes();
    piece.poison();
    poisons.push_back(piece.bytes());
    ASSERT_NE(poisons.back(), kept) << piece.name << " holds its poison already";
  }
  start.restore(h.loc, txn);

  std::vector<std::set<std::string>> stored(columns::kLineSteps), read(columns::kLineSteps);
  for (const suite::EMPRecord& employee : employees) {
    suite::EMP = employee;
    for (std::size_t k = 0; k < columns::kLineSteps; ++k) {
      const LineStep& step = lineSteps()[k];
      Chunk::State before;
      before.save(h.loc, txn);
      // The step from `before`, with the pieces `poisoned` says poisoned first: what every
      // piece holds after it.
      const auto run = [&](auto&& poisoned) {
        before.restore(h.loc, txn);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
          if (poisoned(i)) pieces[i].poison();
        }
        step.fill(h.loc, txn, session);
        std::vector<std::string> after;
        for (const Piece& piece : pieces) after.push_back(piece.bytes());
        return after;
      };
      const auto normal = run([](std::size_t) { return false; });
      const auto allPoisoned = run([](std::size_t) { return true; });
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (allPoisoned[i] != poisons[i]) stored[k].insert(pieces[i].name);
      }
      for (std::size_t x = 0; x < pieces.size(); ++x) {
        const auto alone = run([&](std::size_t i) { return i == x; });
        // Poisoned alone, a piece the step stores is seen stored whatever the rest holds.
        if (alone[x] != poisons[x]) stored[k].insert(pieces[x].name);
        bool reads = false;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
          // The poisoned piece itself counts where the step stored it from what it held.
          const bool kept = i == x && alone[i] == poisons[i];
          if (!kept && alone[i] != normal[i]) reads = true;
        }
        if (reads) read[k].insert(pieces[x].name);
      }
      // On to the next step from the state this one leaves.
      before.restore(h.loc, txn);
      step.fill(h.loc, txn, session);
    }
  }
  for (std::size_t k = 0; k < columns::kLineSteps; ++k) {
    const LineStep& step = lineSteps()[k];
    SCOPED_TRACE(step.name);
    EXPECT_EQ(joined(stored[k]), joined(namesIn(step.fills)));
    const std::set<std::string> declared = namesIn(step.reads);
    for (const std::string& name : read[k]) {
      EXPECT_TRUE(declared.contains(name)) << "reads " << name << ", which the table does not say";
    }
  }
  // Reading is seen where it changes the bytes: the thousands read the amounts they shorten,
  // the scale the monthly salary, the dates the cut-off and the band, the organisation the
  // buffers the codes fetched.
  EXPECT_EQ(joined(read[7]), joined(namesIn(lineSteps()[7].reads)));
  EXPECT_TRUE(read[6].contains("TXN:SLRMESACT"));
  EXPECT_TRUE(read[8].contains("LOC:FCHCRT"));
  EXPECT_TRUE(read[8].contains("TIM"));
  EXPECT_TRUE(read[3].contains("ARE"));
  EXPECT_TRUE(read[1].contains("LOC:NROCNS"));
  freshThreadState();
}

// A kept state compared with a thread's own in the carried pieces (what a worker's guess of a
// chunk's start is held to): every piece a carried step fills, changed alone, makes them
// differ; any other piece, changed alone, does not.
TEST(Steps, AKeptStateDiffersFromTheThreadsInEveryCarriedPieceAndOnlyThere) {
  freshThreadState();
  Loc loc;
  Txn& txn = threadTxn();
  txn.clear();
  std::set<std::string> carriedFills;
  for (const LineStep& step : lineSteps()) {
    if (columns::carried(step)) carriedFills.merge(namesIn(step.fills));
  }
  ASSERT_TRUE(carriedFills.contains("LOC:NROCNS"));
  ASSERT_TRUE(carriedFills.contains("TNM"));
  std::vector<Piece> pieces = recordPieces(txn);
  for (Piece& piece : locPieces(loc)) pieces.push_back(std::move(piece));
  for (Piece& piece : bufferPieces()) pieces.push_back(std::move(piece));
  RunState kept;
  kept.save(loc, txn);
  EXPECT_TRUE(columns::carriesAsThisThread(kept, loc, txn));
  std::set<std::string> differing;
  for (const Piece& piece : pieces) {
    kept.restore(loc, txn);
    piece.poison();
    if (!columns::carriesAsThisThread(kept, loc, txn)) differing.insert(piece.name);
  }
  EXPECT_EQ(joined(differing), joined(carriedFills));
  freshThreadState();
}

// Debug builds stop a step given the record of another thread: lines built on several threads
// each fill their own.
TEST(StepsDeathTest, AStepFillsOnlyARecordOfItsThread) {
#ifdef NDEBUG
  GTEST_SKIP() << "checked in debug builds only";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  freshThreadState();
  TestDatabase db(suite::EngineKind::SQLite);
  {
    auto engine = db.connect(suite::OpenMode::ReadWrite);
    loadGoldenCompany(*engine);
  }
  Harness h(db.url(), "/dev/null");
  suite::Suite& session = h.suite();
  Txn record;
  const LineStep& thousands = lineSteps()[7];
  ASSERT_STREQ(thousands.name, "thousands");
  EXPECT_DEATH(std::thread([&] { thousands.fill(h.loc, record, session); }).join(),
               "does not own it");
  std::thread([&] {
    Txn own;
    thousands.fill(h.loc, own, session);
  }).join();
  freshThreadState();
#endif
}

}  // namespace
}  // namespace dorka::testing
