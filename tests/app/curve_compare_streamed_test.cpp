// dorka curve --compare reads its files line by line and keeps a few numbers per employee; its
// tables, its warnings and its workbook must be, byte for byte, those of the comparison as it
// was first written: every line of both periods held, matched through maps. That comparison
// is kept here as the reference, and both are run on a demo company's two periods, on the
// same periods with lines dropped, repeated, reordered and left without identity number, and
// on hand-made files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/curve.h"
#include "curve/chart_texts.h"
#include "curve/compare.h"
#include "curve/compare_match.h"
#include "curve/workbook.h"
#include "generate/number_text.h"
#include "suite/demo_database.h"
#include "suite/engine.h"
#include "tests/app/curve_command_run.h"
#include "tests/app/salary_fixture.h"
#include "tests/support/process.h"

namespace dorka::app {
namespace {

using namespace curve;
using test::load;
using test::Loaded;
using test::ScratchDir;

// --- The reference: the comparison over held lines, as first written ---------------------

struct PeriodLine {
  // Points into the `SalaryFile` vectors, which must stay alive and unchanged while these lines
  // are in use.
  const SalaryLine* line;
  std::string_view identity;
  std::string_view name;
  // Held as a string of its own, and `byLevel` keys its views on it, so the vectors of lines must
  // not change during the matching.
  std::string level;
};

// Lines outside the figures are dropped here, so they can be neither matched nor counted as
// entries or exits. The position in the result, files in order and then lines in order, is the
// index that the matching uses for an employee.
std::vector<PeriodLine> periodLines(const std::vector<SalaryFile>& files) {
  std::vector<PeriodLine> lines;
  for (const SalaryFile& file : files) {
    for (const SalaryLine& line : file.lines) {
      if (!line.inFigures()) continue;
      lines.push_back({&line, identityNumber(line.record), trimmedColumn(line.record, &Txn::NMBEMP),
                       levelLabel(trimmedColumn(line.record, &Txn::CDGESCNIV))});
    }
  }
  return lines;
}

EmployeeSide sideOf(const SalaryLine& line) {
  EmployeeSide side;
  side.level = levelLabel(trimmedColumn(line.record, &Txn::CDGESCNIV));
  side.salary = readDouble(trimmedColumn(line.record, &Txn::SLRMESACT));
  const double bandMin = readDouble(trimmedColumn(line.record, &Txn::VLRMINESC));
  const double bandMax = readDouble(trimmedColumn(line.record, &Txn::VLRMAXESC));
  // The missing band is tested first, since without a maximum the other comparisons mean nothing.
  // Both ends belong to the band: at level 5 of the hand-made files, 800 to 1250, a salary of 800
  // is inside and one of 700 is below.
  side.place = !(bandMax > 0)          ? BandPlace::NoBand
               : side.salary < bandMin ? BandPlace::Below
               : side.salary > bandMax ? BandPlace::Above
                                       : BandPlace::Inside;
  return side;
}

// The largest `std::size_t`, which no index into the lines can reach, marks a later line without a
// partner.
constexpr std::size_t kNoMatch = static_cast<std::size_t>(-1);

// The comparison of held files with its rows and counts made by the reference matching; the
// levels are the comparison's own (compareCurves over the same files).
CurveComparison referenceComparison(const std::vector<SalaryFile>& earlierFiles,
                                    const CurveData& earlierCurve,
                                    const std::vector<SalaryFile>& laterFiles,
                                    const CurveData& laterCurve) {
  // This call supplies the levels and whatever else is not assigned below; the counts, the shared
  // names and the rows are then overwritten, so the matching under test is not compared with
  // itself.
  CurveComparison c = compareCurves(earlierFiles, earlierCurve, laterFiles, laterCurve);
  const std::vector<PeriodLine> then = periodLines(earlierFiles);
  const std::vector<PeriodLine> now = periodLines(laterFiles);
  // Two records of one pairing: `earlierOf` is indexed by later line and decides between staying
  // and entering, `taken` is indexed by earlier line and decides who left.
  std::vector<std::size_t> earlierOf(now.size(), kNoMatch);
  std::vector<bool> taken(then.size(), false);
  // Both records are set together, and callers pass only indexes not yet paired; otherwise one
  // employee could show up both as staying and as an exit.
  auto pair = [&](std::size_t later, std::size_t earlier) {
    earlierOf[later] = earlier;
    taken[earlier] = true;
  };
  // Counts each line after the first with the same identity number, per period, and adds the two
  // periods. Number 105, twice earlier and three times later, gives 1 + 2 = 3.
  std::size_t repeated = 0;
  // By identity number, a repeated one in the order of the files.
  std::map<std::string_view, std::deque<std::size_t>> waiting;
  for (std::size_t i = 0; i < then.size(); ++i) {
    if (then[i].identity.empty()) continue;
    auto& same = waiting[then[i].identity];
    // Must come before the `push_back`: nothing is taken out of the queues in this loop, so an
    // empty one means the number is new.
    repeated += same.empty() ? 0 : 1;
    same.push_back(i);
  }
  std::map<std::string_view, std::size_t> seenLater;
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (now[i].identity.empty()) continue;
    repeated += seenLater[now[i].identity]++ == 0 ? 0 : 1;
    auto found = waiting.find(now[i].identity);
    // A number unknown earlier, or one whose earlier lines are used up, leaves the later line
    // unpaired, and it becomes an entry.
    if (found == waiting.end() || found->second.empty()) continue;
    // First in, first out: for 105 the later 820 pairs with 800 and 830 with 810, while 840 finds
    // the queue empty. For 106 the single later 530 takes 500, and 510 and 520 stay behind as
    // exits.
    pair(i, found->second.front());
    found->second.pop_front();
  }
  // Without one: by name, then by name and level, else not at all.
  struct Named {
    // Indexes into `then` and `now` of the lines that share one key, first a name and further down
    // a level.
    std::vector<std::size_t> earlier, later;
  };
  std::map<std::string_view, Named> byName;
  for (std::size_t i = 0; i < then.size(); ++i) {
    // Only lines without a number get here. An employee numbered in one period and not in the
    // other is therefore never matched, and a name that also appears with a number does not become
    // ambiguous: the unnumbered Lopez Ana still pairs by name.
    if (then[i].identity.empty()) byName[then[i].name].earlier.push_back(i);
  }
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (now[i].identity.empty()) byName[now[i].name].later.push_back(i);
  }
  std::size_t sharedLines = 0;
  std::vector<std::string> sharedNames;
  // The map is ordered, so the shared names come out sorted by their bytes, whatever the order of
  // the files.
  for (const auto& [name, named] : byName) {
    // A name found in one period only is a plain entry or exit, even when it is repeated there,
    // and is not reported as shared.
    if (named.earlier.empty() || named.later.empty()) continue;
    // One line on each side is enough to pair them, and the level is not looked at, so a promotion
    // without a number is still recognised.
    if (named.earlier.size() == 1 && named.later.size() == 1) {
      pair(named.later[0], named.earlier[0]);
      continue;
    }
    std::map<std::string_view, Named> byLevel;
    for (std::size_t i : named.earlier) byLevel[then[i].level].earlier.push_back(i);
    for (std::size_t i : named.later) byLevel[now[i].level].later.push_back(i);
    // Lines of this name in both periods not yet paired; each pair made by level takes away one
    // from each side.
    std::size_t left = named.earlier.size() + named.later.size();
    for (const auto& [level, same] : byLevel) {
      // A level pairs only when it has exactly one line in each period. Diaz Eva at levels 3 and 4
      // pairs twice, so `left` goes from 4 to 0. Mora Luis has two earlier lines and one later at
      // level 6, so nothing pairs and `left` stays at 3.
      if (same.earlier.size() != 1 || same.later.size() != 1) continue;
      pair(same.later[0], same.earlier[0]);
      left -= 2;
    }
    if (left == 0) continue;
    // What is left counts lines of both periods, so Mora Luis adds 3 here but only one name to the
    // list. Those lines still appear among the rows, as entries and exits.
    sharedLines += left;
    sharedNames.emplace_back(name);
  }
  // Shared ownership, because the `rows` function stored in the result reads this vector after the
  // present function has returned.
  auto rows = std::make_shared<std::vector<EmployeeChange>>();
  // Later lines come first, in file order, and the earlier lines without a partner follow in
  // theirs. The printed tables are compared byte for byte, so this order matters.
  for (std::size_t i = 0; i < now.size(); ++i) {
    EmployeeChange change;
    // Identity and name are copied out of the views, so the finished rows no longer depend on the
    // loaded files.
    change.identity = std::string(now[i].identity);
    change.name = std::string(now[i].name);
    change.after = sideOf(*now[i].line);
    // An entry until a partner is found; only then is the `before` side filled in.
    change.movement = Movement::Entry;
    if (earlierOf[i] != kNoMatch) {
      change.before = sideOf(*then[earlierOf[i]].line);
      change.movement = Movement::Stays;
    }
    rows->push_back(std::move(change));
  }
  for (std::size_t j = 0; j < then.size(); ++j) {
    // Paired lines already had their row in the loop above; adding them again would count them
    // twice.
    if (taken[j]) continue;
    EmployeeChange change;
    change.identity = std::string(then[j].identity);
    change.name = std::string(then[j].name);
    change.before = sideOf(*then[j].line);
    change.movement = Movement::Exit;
    rows->push_back(std::move(change));
  }
  auto counted = [&rows](auto test) {
    return static_cast<std::size_t>(std::count_if(rows->begin(), rows->end(), test));
  };
  // The three movements exclude one another, so matched plus entries equals the later lines in the
  // figures, and matched plus exits equals the earlier ones.
  c.matched = counted([](const EmployeeChange& e) { return e.movement == Movement::Stays; });
  c.entries = counted([](const EmployeeChange& e) { return e.movement == Movement::Entry; });
  c.exits = counted([](const EmployeeChange& e) { return e.movement == Movement::Exit; });
  c.levelChanges = counted([](const EmployeeChange& e) { return e.levelChanged(); });
  c.crossingCount = counted([](const EmployeeChange& e) { return e.crossedBand(); });
  c.repeatedKeys = repeated;
  c.sharedNameLines = sharedLines;
  c.sharedNames = sharedNames;
  // The lambda holds its own reference to the rows and can be run more than once, as printing and
  // writing the workbook both need it. Reading from memory cannot fail, so the string is left
  // alone and the result is true.
  c.rows = [rows](const EmployeeVisitor& each, std::string&) {
    for (const EmployeeChange& e : *rows) each(e);
    return true;
  };
  return c;
}

bool sameWorkbook(const std::string& a, const std::string& b) {
  const std::string command = "/usr/bin/python3 " + std::string(DORKA_SOURCE_DIR) +
                              "/tests/app/read_workbook.py same " + a + " " + b;
  const int raw = std::system(command.c_str());
  // `std::system` returns a wait status, not the exit code: the script must have ended by itself,
  // and with 0, for the workbooks to count as equal.
  return WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
}

// The command's tables (CSV and aligned), its warnings and its workbook against the
// reference's; and the comparison of held files, printed, against the same.
void expectAsTheReference(const std::string& earlier, const std::string& later,
                          const std::string& folder) {
  SCOPED_TRACE(later + " frente a " + earlier);
  const Loaded then = load(earlier);
  const Loaded now = load(later);
  // Three results are built from the same two files: this reference, the comparison of held lines,
  // and further down the command's own streamed run. The first is the yardstick for the other two.
  const CurveComparison reference =
      referenceComparison(then.files, then.curve, now.files, now.curve);
  const CurveComparison held = compareCurves(then.files, then.curve, now.files, now.curve);
  std::ostringstream said;
  reportComparison(reference, said);
  // Both formats are checked on each pair of files, since they are printed from the same
  // comparison but through different layouts.
  for (const bool csv : {true, false}) {
    std::ostringstream expected, heldOut;
    EXPECT_EQ(printComparison(reference, csv, expected), "");
    EXPECT_EQ(printComparison(held, csv, heldOut), "");
    std::vector<std::string> args{"curve", later, "--compare", earlier, "--summary"};
    if (csv) args.emplace_back("--csv");
    const auto run = test::runCurveCommand(args);
    EXPECT_EQ(run.status, curve_status::Done) << run.err;
    EXPECT_TRUE(run.out == expected.str()) << (csv ? "CSV" : "table") << " differs:\n"
                                           << run.out << "\nreference:\n"
                                           << expected.str();
    EXPECT_TRUE(heldOut.str() == expected.str()) << (csv ? "CSV" : "table") << " of held files";
    // Searched for inside the error output rather than compared whole, because the command may
    // write other messages there too.
    EXPECT_NE(run.err.find(said.str()), std::string::npos) << run.err << "\nreference:\n"
                                                           << said.str();
  }
  std::ostringstream heldSaid;
  reportComparison(held, heldSaid);
  EXPECT_EQ(heldSaid.str(), said.str());

  // The names are fixed, so calls that share a folder reuse the same two files; both are written
  // anew before they are compared.
  const std::string book = (std::filesystem::path(folder) / "comparacion.xlsx").string();
  const std::string expectedBook = (std::filesystem::path(folder) / "referencia.xlsx").string();
  const auto run = test::runCurveCommand({"curve", later, "--compare", earlier, "-o", book});
  // A failed assertion leaves this helper only; the test that called it carries on with its next
  // pair of files.
  ASSERT_EQ(run.status, curve_status::Done) << run.err;
  ASSERT_EQ(writeWorkbook(now.files, now.curve, &reference, expectedBook, nullptr,
                          comparisonTitle(reference)),
            "");
  EXPECT_TRUE(sameWorkbook(book, expectedBook)) << "the workbooks differ";
}

// --- Hand-made periods -------------------------------------------------------------------

struct Employee {
  const char* identity;  // TXN:CDLEMP as written
  const char* name;
  const char* level;
  int salary;
};

// Writes the header and one line per employee, in the order given. The level must be a number,
// since the band is worked out from it: level 3 gives 600 to 950, level 5 gives 800 to 1250.
std::string periodFile(const std::vector<Employee>& employees) {
  std::string bytes = test::headerLine();
  int sequence = 0;
  for (const Employee& e : employees) {
    const int level = std::stoi(e.level);
    const int min = 300 + 100 * level, max = 500 + 150 * level;
    Txn record = test::employeeRecord(
        ++sequence, e.name,
        {e.level, std::to_string(e.salary), std::to_string(min), std::to_string(max), "50.00"});
    // Stored after the record is built, so the identity number given here replaces the one
    // `employeeRecord` leaves.
    record.CDLEMP.store(e.identity);
    bytes += test::fileLine(record);
  }
  return bytes;
}

// Exactly 12 characters, the width that the demo test overwrites in a line; another length would
// shift all the columns after it.
const char* const kZero = "           0";  // as picture N_12 shows a blank number

TEST(CurveCompareStreamed, HandMadePeriodsGiveTheReferencesBytes) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.file("uno"));
  const std::vector<Employee> earlier = {
      {"101", "Arias Ana", "3", 380},           // crosses into her band
      {"102", "Bernal Bruno", "3", 500},        // promoted
      {"103", "Castro Carla", "4", 700},        // leaves
      {"0104", "Cero Delante", "4", 650},       // "0104" is not "104"
      {"104", "Sin Cero", "4", 660},            //
      {"105", "Doble Dora", "5", 800},          // twice here, three times later
      {"105", "Doble Dora", "5", 810},          //
      {"107", "Par Pedro", "3", 470},           // twice in a row in both
      {"107", "Par Pedro", "3", 480},           //
      {"106", "Triple Tomas", "2", 500},        // three times here, once later
      {"106", "Triple Tomas", "2", 510},        //
      {"106", "Triple Tomas", "2", 520},        //
      {"", "Blanco Beatriz", "3", 540},         // no number: by name
      {kZero, "Cero Carmen", "4", 600},         // zeros: by name, never by 0
      {"000", "Núñez Íñigo", "5", 900},         // accents, matched by name
      {kZero, "Mora Luis", "6", 800},           // two without number at one level
      {kZero, "Mora Luis", "6", 850},           //
      {kZero, "Diaz Eva", "3", 400},            // two told apart by their level
      {kZero, "Diaz Eva", "4", 550},            //
      {"A-17", "Letras Lia", "2", 450},         // a number with letters
      {"1003", "Lopez Ana", "5", 700},          // her name also without number
      {kZero, "Lopez Ana", "5", 650},           //
      {"###", "Almohadilla Ada", "2", 420},     // no number either
      {"999999999999", "Largo Leo", "6", 1000}  // the widest number
  };
  const std::vector<Employee> later = {
      {"105", "Doble Dora", "5", 820},     {"101", "Arias Ana", "3", 450},
      {"102", "Bernal Bruno", "5", 780},   {"104", "Sin Cero", "4", 670},
      {"0104", "Cero Delante", "4", 655},  {"105", "Doble Dora", "5", 830},
      {"105", "Doble Dora", "5", 840},     {"107", "Par Pedro", "3", 490},
      {"107", "Par Pedro", "3", 500},      {"106", "Triple Tomas", "2", 530},
      {kZero, "Blanco Beatriz", "3", 560}, {"", "Cero Carmen", "4", 610},
      {kZero, "Núñez Íñigo", "5", 950},    {kZero, "Mora Luis", "6", 900},
      {kZero, "Diaz Eva", "4", 570},       {kZero, "Diaz Eva", "3", 430},
      {"A-17", "Letras Lia", "2", 455},    {"", "Lopez Ana", "5", 660},
      {"1003", "Lopez Ana", "6", 800},     {"###", "Almohadilla Ada", "2", 425},
      {"201", "Nuevo Nico", "3", 450},     {"999999999999", "Largo Leo", "6", 1010},
      {kZero, "Zoe Sin Cedula", "2", 350},
  };
  const std::string before = dir.write("antes.txt", periodFile(earlier));
  const std::string now = dir.write("ahora.txt", periodFile(later));
  // The matching treats the two periods differently, with queues on one side and a pass in order
  // on the other, so each direction is a case of its own.
  expectAsTheReference(before, now, dir.file("uno"));
  // The same periods the other way round: entries become exits.
  expectAsTheReference(now, before, dir.file("uno"));
  // Periods with no employee in common.
  const std::string others = dir.write(
      "otros.txt", periodFile({{"901", "Otro Uno", "3", 500}, {"", "Otro Dos", "4", 700}}));
  // Nothing can pair here, neither by number nor by name, so the rows are entries and exits only.
  expectAsTheReference(others, now, dir.file("uno"));
}

// --- A demo company's two periods ---------------------------------------------------------

class CurveCompareDemo : public ::testing::Test {
 protected:
  // Runs once for the suite, so the database and its two files are built a single time and shared.
  // The tests only read them and write their altered copies under other names.
  static void SetUpTestSuite() {
    // Has to come first: `at` dereferences `scratch_`, and each path below goes through it.
    scratch_ = new dorka::testing::Scratch;
    auto engine = suite::connect("sqlite:" + at("demo.db"), suite::OpenMode::ReadWrite);
    suite::buildDemoDatabase(*engine, {.employees = 400, .seed = 9});
    // Both files come from one database and differ only in the cut-off date, so the changes
    // between them are those the demo data itself holds.
    for (const auto& [file, cutoff] :
         {std::pair{"antes.txt", "2025-06-30"}, std::pair{"ahora.txt", "2026-12-31"}}) {
      const dorka::testing::Finished r = dorka::testing::runDorka(
          {"generate", "--quiet", "--database", "sqlite:" + at("demo.db"), "--output", at(file),
           "--cutoff", cutoff, "--from", "01", "--to", "06", "--level-table", "01", "--level-var",
           "NIVEL", "--hay-var", "HAY", "--replace"},
          {.unsetEnvironment = {"DORKA_DATABASE"}});
      ASSERT_EQ(r.status, 0) << r.err;
    }
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }
  static std::string at(const std::string& name) { return (*scratch_ / name).string(); }

  static dorka::testing::Scratch* scratch_;
};
dorka::testing::Scratch* CurveCompareDemo::scratch_ = nullptr;

// Each line keeps its newline, so `joined` puts back the same bytes. Text after the last newline
// is dropped: "a\nb\nc" gives "a\n" and "b\n".
std::vector<std::string> fileLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(bytes.substr(start, end + 1 - start));
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line;
  return bytes;
}

TEST_F(CurveCompareDemo, BothPeriodsGiveTheReferencesBytes) {
  expectAsTheReference(at("antes.txt"), at("ahora.txt"), scratch_->path().string());
}

// Lines dropped from each period (entries and exits), repeated, the later period in another
// order, some identity numbers blanked or written as zeros in both.
TEST_F(CurveCompareDemo, PeriodsWithEntriesExitsRepeatsAndBlankNumbersGiveTheReferencesBytes) {
  std::vector<std::string> then = fileLines(dorka::testing::readBytes(at("antes.txt")));
  std::vector<std::string> now = fileLines(dorka::testing::readBytes(at("ahora.txt")));
  // Enough lines for the remainders used below to select some of each kind.
  ASSERT_GT(then.size(), 100u);
  ASSERT_GT(now.size(), 100u);
  const std::size_t identity = test::offsetOf(&Txn::CDLEMP);
  auto withoutNumber = [identity](std::string line, bool zeros) {
    // Replaces 12 characters by 12, so the line keeps its length and the columns that follow stay
    // in place.
    line.replace(identity, 12, zeros ? kZero : "            ");
    return line;
  };
  std::vector<std::string> earlier{then[0]}, later{now[0]};  // the headers
  for (std::size_t i = 1; i < then.size(); ++i) {
    if (i % 17 == 5) continue;  // these leave
    earlier.push_back(i % 23 == 2 ? withoutNumber(then[i], i % 2 == 0) : then[i]);
    if (i % 41 == 7 || i % 29 == 4) earlier.push_back(then[i]);  // repeated
  }
  std::vector<std::string> moved;
  for (std::size_t i = 1; i < now.size(); ++i) {
    if (i % 19 == 3) continue;  // these came
    std::string line = i % 23 == 2 ? withoutNumber(now[i], i % 3 == 0) : now[i];
    (i % 5 == 0 ? moved : later).push_back(line);
    if (i % 37 == 11 || i % 29 == 4) (i % 5 == 0 ? moved : later).push_back(line);  // repeated
  }
  // Inserting at position 1 keeps the header first. The moved lines go in backwards, so 15, 10 and
  // 5 come in that order ahead of those that kept their place.
  later.insert(later.begin() + 1, moved.rbegin(), moved.rend());
  dorka::testing::writeBytes(at("antes-mixto.txt"), joined(earlier));
  dorka::testing::writeBytes(at("ahora-mixto.txt"), joined(later));
  expectAsTheReference(at("antes-mixto.txt"), at("ahora-mixto.txt"), scratch_->path().string());
}

// A later file that changes between the reading and the rows is said so, never paired wrong.
TEST(CurveCompareStreamed, ALaterFileChangedWhileComparedIsSaidSo) {
  ScratchDir dir;
  const std::string before = dir.write(
      "antes.txt", periodFile({{"101", "Arias Ana", "3", 380}, {"102", "Bernal Bruno", "3", 500}}));
  const std::string now = dir.write(
      "ahora.txt", periodFile({{"101", "Arias Ana", "3", 400}, {"102", "Bernal Bruno", "3", 520}}));
  std::ostringstream err;
  int status = 0;
  EmployeeMatcher matcher({before}, {now});
  // Both files are fed to the matcher while their curves load, so no lines need to be held; the
  // later period goes in first.
  auto later = loadCurve({now}, err, status, [&](const std::string&, const SalaryLine& line) {
    matcher.addLater(0, line);
  });
  auto earlier = loadCurve({before}, err, status, [&](const std::string&, const SalaryLine& line) {
    matcher.addEarlier(0, line);
  });
  ASSERT_TRUE(later && earlier) << err.str();
  // The rows are not produced yet: the later file is read again only when they are asked for,
  // which leaves room for the change made next.
  const CurveComparison c = compareCurves(matcher, *earlier, *later, readLaterLinesAgain({now}));
  // The same two employees with the same salaries, only swapped, so neither the number of lines
  // nor the set of employees gives the change away.
  dir.write("ahora.txt",
            periodFile({{"102", "Bernal Bruno", "3", 520}, {"101", "Arias Ana", "3", 400}}));
  std::ostringstream out;
  // Printing asks for the rows, so the second reading happens here and its failure comes back as
  // the returned text.
  const std::string error = printComparison(c, true, out);
  EXPECT_NE(error.find(now + " cambio mientras se comparaba"), std::string::npos) << error;
}

}  // namespace
}  // namespace dorka::app
