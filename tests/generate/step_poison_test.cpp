// The step table (generate/line_steps.cpp) held to what the steps do: each step of the golden
// company's employees is run on its own, from the state the steps before it left, once with
// every column of the record poisoned and once with each column poisoned alone. The columns it
// stores are the ones the table says it fills; a column whose poison changes what the step
// stores is one the table says it reads.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "generate/columns.h"
#include "generate/line_builders.h"
#include "generate/txn.h"
#include "suite/globals.h"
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

// The record's columns (TXN:NAME) that the list names.
std::set<std::string> recordColumnsOf(const char* list) {
  std::set<std::string> names;
  std::istringstream words(list);
  for (std::string name; words >> name;) {
    if (name.starts_with("TXN:")) names.insert(name);
  }
  return names;
}

std::string joined(const std::set<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
  return text;
}

TEST(StepsByRunning, EachStepReadsAndFillsOfTheRecordWhatTheTableSays) {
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

  std::vector<const TxnColumn*> data;
  for (const TxnColumn& column : txnLayout()) {
    if (!column.separator) data.push_back(&column);
  }
  Txn& txn = threadTxn();
  txn.clear();
  std::vector<std::set<std::string>> stored(columns::kLineSteps), read(columns::kLineSteps);
  for (const suite::EMPRecord& employee : employees) {
    suite::EMP = employee;
    for (std::size_t k = 0; k < columns::kLineSteps; ++k) {
      const LineStep& step = lineSteps()[k];
      Chunk::State before;
      before.save(h.loc, txn);
      // The step from `before`, with the columns `poisoned` says poisoned first: every
      // column's text after it.
      const auto run = [&](auto&& poisoned) {
        before.restore(h.loc, txn);
        for (const TxnColumn* column : data) {
          if (poisoned(column)) (txn.*column->member).store(poison(column->width));
        }
        step.fill(h.loc, txn, session);
        std::vector<std::string> texts;
        for (const TxnColumn* column : data) texts.push_back((txn.*column->member).text());
        return texts;
      };
      const auto normal = run([](const TxnColumn*) { return false; });
      const auto allPoisoned = run([](const TxnColumn*) { return true; });
      for (std::size_t i = 0; i < data.size(); ++i) {
        if (allPoisoned[i] != poison(data[i]->width)) {
          stored[k].insert(std::string("TXN:") + data[i]->name);
        }
      }
      for (std::size_t x = 0; x < data.size(); ++x) {
        const auto alone = run([&](const TxnColumn* column) { return column == data[x]; });
        bool reads = false;
        for (std::size_t i = 0; i < data.size(); ++i) {
          // The poisoned column itself counts where the step stored it from what it held.
          const bool kept = i == x && alone[i] == poison(data[i]->width);
          if (!kept && alone[i] != normal[i]) reads = true;
        }
        if (reads) read[k].insert(std::string("TXN:") + data[x]->name);
      }
      // On to the next step from the state this one leaves.
      before.restore(h.loc, txn);
      step.fill(h.loc, txn, session);
    }
  }
  for (std::size_t k = 0; k < columns::kLineSteps; ++k) {
    const LineStep& step = lineSteps()[k];
    SCOPED_TRACE(step.name);
    EXPECT_EQ(joined(stored[k]), joined(recordColumnsOf(step.fills)));
    const std::set<std::string> declared = recordColumnsOf(step.reads);
    for (const std::string& name : read[k]) {
      EXPECT_TRUE(declared.contains(name)) << "reads " << name << ", which the table does not say";
    }
  }
  // Reading is seen where it changes the bytes: the thousands read the amounts they shorten,
  // and the scale the monthly salary.
  EXPECT_EQ(joined(read[7]), joined(recordColumnsOf(lineSteps()[7].reads)));
  EXPECT_TRUE(read[6].contains("TXN:SLRMESACT"));
  freshThreadState();
}

}  // namespace
}  // namespace dorka::testing
