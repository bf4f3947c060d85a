// The command line refuses what the dialog's fields cannot hold, naming the option and the
// value, before anything is opened; values at the edge of what they hold are taken.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/fault_fixture.h"

namespace dorka::testing {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test, so neither test sees the database or the output
// files of the other.
class CommandLimits : public ::testing::Test {
 protected:
  void SetUp() override { writeSqlite(dir_ / "suite.db", companyOf(2)); }
  std::string database() const { return "sqlite:" + (dir_ / "suite.db").string(); }
  // A run whose option `option` is `value` (replacing the default one where there is one).
  Finished runWith(const std::string& option, const std::string& value, const fs::path& output) {
    // `--replace` is passed on each run, which lets the accepted cases write to the same output
    // file one after another.
    std::vector<std::string> args = runArguments(database(), output, {"--replace"});
    bool replaced = false;
    // Arguments are looked at in neighbouring pairs, option then value; stopping one short of the
    // end keeps `args[i + 1]` in range.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
      if (args[i] == option) args[i + 1] = value, replaced = true;
    }
    // An option absent from the defaults is appended with its value, so the command line holds the
    // value under test either way.
    if (!replaced) args.insert(args.end(), {option, value});
    return runDorka(args);
  }
  Scratch dir_;
};

TEST_F(CommandLimits, ValuesTheFieldsCannotHoldAreRefusedByName) {
  // The `--output` case is padded to a whole path of 61 characters: with a scratch path of 30, the
  // separator and 30 letters make 61. The scratch path must itself be shorter than that.
  const struct {
    const char* option;
    std::string value;
  } cases[] = {
      {"--first", "65536"},
      {"--first", "-1"},
      {"--first", "99999999999999999999"},
      {"--first", "abc"},
      {"--first", "1.5"},
      {"--cutoff", "2026-13-01"},
      {"--cutoff", "2026-02-30"},
      {"--cutoff", "0000-01-01"},
      {"--cutoff", "12345-01-01"},  // "D6." has four digits for the year
      {"--cutoff", "2026-12-31x"},
      {"--cutoff", "32.01.2026"},
      {"--cutoff", "00.00.0000"},
      {"--cutoff", "31.12.26"},
      {"--cutoff", "hoy"},
      {"--leasing", "LEAS0001"},
      {"--field-payroll", "PCAM"},
      {"--field-works", "PCAM-0020"},
      {"--vehicle", "SVEH;0030"},
      {"--motorcycle", "0040"},
      {"--output", (dir_ / std::string(61 - dir_.path().string().size() - 1, 'x')).string()},
  };
  // Numbered names give each refused value its own output, so a file left by one case cannot fail
  // the ones after it.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.value);
    // Comparing with a `std::string` compares the text, not the pointers. For `--output` the
    // refused path itself is the one checked for existence below.
    const fs::path output = c.option == std::string("--output")
                                ? fs::path(c.value)
                                : dir_ / ("never" + std::to_string(++n) + ".txt");
    const Finished r = runWith(c.option, c.value, output);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(r.err.find(c.option), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.value), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(output)) << "the run went on";
  }
}

TEST_F(CommandLimits, ValuesAtTheEdgeOfTheirFieldsAreTaken) {
  // Here the padded path comes to 60 characters, one less than the refused one, so the two tests
  // together fix the limit from both sides.
  const struct {
    const char* option;
    std::string value;
  } cases[] = {
      {"--first", "0"},
      {"--first", "65535"},
      {"--cutoff", "0001-01-01"},
      {"--cutoff", "9999-12-31"},
      {"--cutoff", "1.1.2026"},
      {"--cutoff", "29.02.2024"},
      {"--leasing", ":"},
      {"--output", (dir_ / std::string(60 - dir_.path().string().size() - 1, 'x')).string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.value);
    const fs::path output =
        c.option == std::string("--output") ? fs::path(c.value) : dir_ / "taken.txt";
    const Finished r = runWith(c.option, c.value, output);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lineCount(output), 2u);
  }
}

}  // namespace
}  // namespace dorka::testing
