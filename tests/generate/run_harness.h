#pragma once
// Runs the generation over a loaded company and hands back what a user would see: the file's
// lines, the redisplays and the messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "generate/line_builders.h"
#include "generate/run.h"
#include "generate/text.h"
#include "generate/txn.h"
#include "suite/day_number.h"
#include "suite/demo_database.h"
#include "suite/globals.h"
#include "suite/suite.h"
#include "tests/generate/company.h"
#include "tests/support/random_company.h"

namespace dorka::testing {

class RecordingView final : public RunView {
 public:
  struct Shown {
    std::string name;
    std::uint16_t progress;  // LOC:REGTTL
    std::uint16_t nextSequence;
    int percentShown;  // what a front end shows, from the whole counts
    RunCounts counts;
  };
  void redisplay(const Loc& loc, const RunCounts& counts) override {
    shown.push_back({threadTxn().NMBEMP.text(), loc.REGTTL, loc.NROCNS, counts.percent(), counts});
  }
  void message(std::string_view text, std::string_view caption) override {
    messages.emplace_back(text, caption);
  }
  void stop(std::string_view text) override { stops.emplace_back(text); }
  // Once `interruptAfter` employees have been shown, if it is set.
  bool interruptRequested() override {
    return interruptAfter >= 0 && shown.size() >= static_cast<std::size_t>(interruptAfter);
  }

  bool showsProgress() const override { return progress; }
  bool waitsForTheCount() const override { return waits; }

  int interruptAfter = -1;
  bool progress = true;  // as a window or a bar; false as a script's run
  bool waits = true;     // every share whole; false as a bar drawn now and then
  std::vector<Shown> shown;
  std::vector<std::pair<std::string, std::string>> messages;
  std::vector<std::string> stops;
};

// The text of a named column in a line of the file (bytes: one per character).
inline std::string column(const std::string& line, std::string_view name) {
  for (const TxnColumn& c : txnLayout()) {
    if (name == c.name) return line.substr(c.offset, c.width);
  }
  ADD_FAILURE() << "no column " << name;
  return {};
}

inline std::string padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines of a file without their CR LF.
inline std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const auto end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(start));
      break;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The five association:concept pairs of the demo company (LEAS:0001, PCAM:0010, PCAM:0020,
// SVEH:0030, SVEH:0040), as the dialog's fields would hold them.
inline void useDemoAssociations(Loc& loc) {
  namespace demo = suite::demo;
  loc.ASCLEA.store(demo::Leasing[0]), loc.CPTLEA.store(demo::Leasing[1]);
  loc.ASCCMPNMN.store(demo::FieldPayroll[0]), loc.CPTCMPNMN.store(demo::FieldPayroll[1]);
  loc.ASCCMPOBR.store(demo::FieldWorks[0]), loc.CPTCMPOBR.store(demo::FieldWorks[1]);
  loc.ASCVEH.store(demo::Vehicle[0]), loc.CPTVEH.store(demo::Vehicle[1]);
  loc.ASCMOT.store(demo::Motorcycle[0]), loc.CPTMOT.store(demo::Motorcycle[1]);
}

// A random company's run parameters into the variables, as the dialog would set them.
inline void setParameters(Loc& loc, const RandomParameters& p) {
  loc.RELSININI.store(p.from);
  loc.RELSINFNL.store(p.to);
  loc.TBLNIV.store(p.levelTable);
  loc.CDGVEP.store(p.levelVariable);
  loc.CDGGAI.store(p.hayVariable);
  loc.DSCLUGTRB.store(p.workplace);
  FixedText* pairs[5][2] = {{&loc.ASCLEA, &loc.CPTLEA},
                            {&loc.ASCCMPNMN, &loc.CPTCMPNMN},
                            {&loc.ASCCMPOBR, &loc.CPTCMPOBR},
                            {&loc.ASCVEH, &loc.CPTVEH},
                            {&loc.ASCMOT, &loc.CPTMOT}};
  for (int i = 0; i < 5; ++i) {
    pairs[i][0]->store(p.pairs[i].first);
    pairs[i][1]->store(p.pairs[i].second);
  }
  loc.NROCNS = p.first;
  loc.FCHCRT = dayNumberFromIso(p.cutoff);
  loc.GENENC = p.headers ? 1 : 0;
}

// One procedure call's worth of state over one database: several runs may follow each other.
class Harness {
 public:
  explicit Harness(const std::string& url, std::filesystem::path output)
      : suite_(suite::Suite::open(url, suite::OpenMode::ReadOnly)), output_(std::move(output)) {
    loc.RELSININI.store("");
    loc.RELSINFNL.store("ZZ");
    loc.FCHCRT = dayNumberFromIso("2026-12-31");
    loc.TBLNIV.store("01");
    loc.CDGVEP.store("NIVEL");
    loc.CDGGAI.store("HAY");
    loc.BRRACT = 1;
    suite_->openAll();
  }
  ~Harness() { suite_->closeAll(); }

  RunResult run() {
    suite::GLO::INPUT = output_.string();
    view = RecordingView{};
    return dorka::run(loc, *suite_, view, parallelism);
  }
  // With the lines built on as many threads as `parallelism` says, whatever the machine.
  RunResult run(const Parallelism& parallelism, RecordingView& shownTo) {
    suite::GLO::INPUT = output_.string();
    return dorka::run(loc, *suite_, shownTo, parallelism);
  }
  std::vector<std::string> lines() const { return linesOf(readFile(output_)); }
  std::string bytes() const { return readFile(output_); }
  suite::Suite& suite() { return *suite_; }
  const std::filesystem::path& output() const { return output_; }

  Loc loc;
  RecordingView view;
  // As the environment says; {} builds every line on the run's thread, whose session then
  // counts every fetch.
  Parallelism parallelism = Parallelism::fromEnvironment();

 private:
  std::unique_ptr<suite::Suite> suite_;
  std::filesystem::path output_;
};

}  // namespace dorka::testing
