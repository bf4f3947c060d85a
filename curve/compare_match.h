#pragma once
// The employees of two periods matched from their lines given one at a time, keeping per
// employee only what the comparison prints or counts: a few numbers per line of the later
// period, and of the earlier period only the lines that leave or have no identity number. The
// later lines are read again when the rows are printed.
//
// The rules: a line with an identity number (TXN:CDLEMP; blank or all zeros is none) pairs with
// a line of the other period of the same number, a repeated number in the order of the files;
// a line with none by name among the lines with none, where a period has the name more than
// once by name and level; lines that even so cannot be told apart are not matched.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "curve/compare.h"
#include "generate/salary_file.h"

namespace dorka::curve {

class EmployeeMatcher {
 public:
  // The files of each period, by the index the lines are given with.
  EmployeeMatcher(std::vector<std::string> earlierFiles, std::vector<std::string> laterFiles);
  ~EmployeeMatcher();
  EmployeeMatcher(const EmployeeMatcher&) = delete;
  EmployeeMatcher& operator=(const EmployeeMatcher&) = delete;

  // Every line of the later period first, in the order of its files; lines outside the
  // figures are let be.
  void addLater(std::size_t file, const SalaryLine& line);
  // Then every line of the earlier period, in the order of its files.
  void addEarlier(std::size_t file, const SalaryLine& line);

  // Pairs the lines without an identity number and fills the counts and the rows of
  // `comparison`; its rows read the later lines again through `laterLines`, which must give
  // the same lines in the same order. The matcher is emptied.
  void finish(CurveComparison& comparison, LaterLines laterLines);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace dorka::curve
