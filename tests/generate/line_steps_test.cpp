// The table of an employee's steps and the glossary of the names (docs/names.md): each step
// reads only what is given or what an earlier step filled, every data column is filled by a
// step, and the glossary gives each column the offset, width and steps the code has.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "generate/columns.h"
#include "generate/txn.h"

namespace dorka {
namespace {

namespace fs = std::filesystem;
using columns::lineSteps;

std::vector<std::string> namesOf(const char* list) {
  std::vector<std::string> names;
  std::istringstream words(list);
  for (std::string name; words >> name;) names.push_back(name);
  return names;
}

// The steps that fill each name, in their order.
std::map<std::string, std::vector<std::string>> fillers() {
  std::map<std::string, std::vector<std::string>> steps;
  for (const columns::LineStep& step : lineSteps()) {
    for (const std::string& name : namesOf(step.fills)) steps[name].push_back(step.name);
  }
  return steps;
}

TEST(LineSteps, EachStepReadsWhatIsGivenOrWhatAnEarlierStepFilled) {
  std::set<std::string> filledSoFar;
  const auto filled = fillers();
  for (const columns::LineStep& step : lineSteps()) {
    const std::vector<std::string> fills = namesOf(step.fills);
    for (const std::string& name : namesOf(step.reads)) {
      // Given: filled by no step (the employee, the parameters), or kept by this very step
      // from the employee before (a cache).
      const bool given =
          !filled.contains(name) || std::find(fills.begin(), fills.end(), name) != fills.end();
      EXPECT_TRUE(given || filledSoFar.contains(name))
          << step.name << " reads " << name << ", which only a later step fills";
    }
    filledSoFar.insert(fills.begin(), fills.end());
  }
}

// Lines built on other threads start from the state the run's own thread reached by running
// only the carried steps: whatever a step reads from the employee before must be made by a
// carried step, and a carried step must read nothing that only the others make.
TEST(LineSteps, WhatTheNextEmployeeReadsIsMadeByCarriedSteps) {
  std::map<std::string, std::vector<const columns::LineStep*>> makers;
  for (const columns::LineStep& step : lineSteps()) {
    for (const std::string& name : namesOf(step.fills)) makers[name].push_back(&step);
  }
  std::set<std::string> filledSoFar;
  for (const columns::LineStep& step : lineSteps()) {
    for (const std::string& name : namesOf(step.reads)) {
      const auto made = makers.find(name);
      if (made == makers.end()) continue;  // given: the employee, the parameters
      // Read before this employee's steps fill it: what the last maker left for the one before.
      if (!filledSoFar.contains(name)) {
        EXPECT_TRUE(columns::carried(*made->second.back()))
            << step.name << " reads " << name << " from the employee before, which "
            << made->second.back()->name << " leaves there but is not carried";
      }
      if (columns::carried(step)) {
        for (const columns::LineStep* maker : made->second) {
          EXPECT_TRUE(columns::carried(*maker))
              << "the carried step " << step.name << " reads " << name << ", which " << maker->name
              << " makes, not carried";
        }
      }
    }
    const std::vector<std::string> fills = namesOf(step.fills);
    filledSoFar.insert(fills.begin(), fills.end());
  }
  // The carried steps the table gives today: a new cache in another step makes it carried.
  std::vector<std::string> carried;
  for (const columns::LineStep& step : lineSteps()) {
    if (columns::carried(step)) carried.push_back(step.name);
  }
  EXPECT_EQ(carried, (std::vector<std::string>{"union relation", "sequence and name",
                                               "organisation codes", "payroll type"}));
  // The run's own thread shows every line's name and progress.
  EXPECT_EQ(std::count_if(lineSteps().begin(), lineSteps().end(),
                          [](const columns::LineStep& step) { return step.shown; }),
            1);
}

TEST(LineSteps, EveryDataColumnButTheEvaluationIsFilledAndNoSeparatorIs) {
  const auto filled = fillers();
  std::set<std::string> columnNames;
  for (const TxnColumn& column : txnLayout()) {
    const std::string name = std::string("TXN:") + column.name;
    columnNames.insert(name);
    const bool expected = !column.separator && name != "TXN:VLREVA";
    EXPECT_EQ(filled.contains(name), expected) << name;
  }
  for (const columns::LineStep& step : lineSteps()) {
    for (const char* list : {step.reads, step.fills}) {
      for (const std::string& name : namesOf(list)) {
        if (name.starts_with("TXN:")) {
          EXPECT_TRUE(columnNames.contains(name)) << name;
        }
      }
    }
  }
}

// The cells of the rows of the glossary's table whose first cell is a name in backquotes,
// in the section that starts with `heading`.
std::vector<std::vector<std::string>> glossaryRows(const std::string& heading) {
  const fs::path file = fs::path(DORKA_SOURCE_DIR) / "docs" / "names.md";
  std::ifstream in(file);
  EXPECT_TRUE(in) << file;
  std::vector<std::vector<std::string>> rows;
  bool inSection = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("## ")) inSection = line.starts_with(heading);
    if (!inSection || !line.starts_with("| `")) continue;
    std::vector<std::string> cells;
    std::istringstream parts(line.substr(1));
    for (std::string cell; std::getline(parts, cell, '|');) {
      cell.erase(0, cell.find_first_not_of(' '));
      cell.erase(cell.find_last_not_of(' ') + 1);
      cells.push_back(cell);
    }
    rows.push_back(cells);
  }
  return rows;
}

std::string joined(const std::vector<std::string>& steps) {
  std::string text;
  for (const std::string& step : steps) text += (text.empty() ? "" : ", ") + step;
  return text.empty() ? "none" : text;
}

TEST(Glossary, GivesEveryColumnItsOffsetWidthAndSteps) {
  const auto rows = glossaryRows("## TXN");
  ASSERT_EQ(rows.size(), kTxnColumns);
  const auto filled = fillers();
  for (std::size_t i = 0; i < kTxnColumns; ++i) {
    const TxnColumn& column = txnLayout()[i];
    const std::vector<std::string>& row = rows[i];
    ASSERT_GE(row.size(), 5u);
    EXPECT_EQ(row[0], std::string("`") + column.name + "`");
    EXPECT_EQ(row[1], std::to_string(column.offset)) << column.name;
    EXPECT_EQ(row[2], std::to_string(column.width)) << column.name;
    const auto steps = filled.find(std::string("TXN:") + column.name);
    EXPECT_EQ(row[3], joined(steps == filled.end() ? std::vector<std::string>{} : steps->second))
        << column.name;
  }
}

TEST(Glossary, NamesEveryRunFieldTheStepsUseAndTheStepsThatFillIt) {
  std::map<std::string, std::string> filledBy;  // field -> its "Filled by" cell
  for (const auto& row : glossaryRows("## LOC")) {
    ASSERT_GE(row.size(), 4u);
    std::istringstream names(row[0]);  // "`ASCLEA`, `CPTLEA`"
    for (std::string name; std::getline(names, name, ',');) {
      name.erase(0, name.find('`') + 1);
      name.erase(name.find('`'));
      filledBy[name] = row[2];
    }
  }
  for (const columns::LineStep& step : lineSteps()) {
    for (const char* list : {step.reads, step.fills}) {
      for (const std::string& name : namesOf(list)) {
        if (!name.starts_with("LOC:")) continue;
        const std::string field = name.substr(4);
        ASSERT_TRUE(filledBy.contains(field)) << field << " is not in docs/names.md";
        if (list == step.fills) {
          EXPECT_NE(filledBy[field].find(step.name), std::string::npos)
              << field << " is filled by " << step.name;
        }
      }
    }
  }
}

}  // namespace
}  // namespace dorka
