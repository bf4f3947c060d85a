// The options of every command, as their help lists them, each given twice, without its value
// and misspelt: refused with status 2 and a Spanish message naming it. And the run's table
// (generate/run_options.h): each option of it is one of dorka generate's (and, but for
// generate's own, of dorka check's) with its help, and but for a negation a key of a parameters
// file that the command line's value reaches.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "generate/parameters_file.h"
#include "generate/run_options.h"
#include "tests/app/fault_fixture.h"

namespace dorka::testing {
namespace {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Texts of CLI11 that must never reach the user.
const char* const kEnglish[] = {"required", "received", "Could not", "Expected", "expected"};

struct Listed {
  std::vector<std::string> names;  // "-o", "--output"
  bool takesValue = false;
  std::string value = "1";  // one it takes: the default the help shows, if it shows one
};

// "  -o,--output TEXTO   Archivo ..." of the command's help.
std::vector<Listed> listedOptions(const std::string& command) {
  const Finished r = runDorka({command, "--help"});
  EXPECT_EQ(r.status, 0) << r.err;
  static const std::regex entry(R"(^  (-[^ ]+)( (TEXTO|ENTERO|NUMERO|SI/NO))?)");
  static const std::regex shownDefault(R"(=([^ ]+))");
  std::vector<Listed> listed;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, entry)) continue;
    Listed option;
    option.takesValue = m[2].matched;
    // The option's column ends where two blanks lead to its description.
    const std::string column = line.substr(2, line.find("  ", 2) - 2);
    if (std::smatch d; std::regex_search(column, d, shownDefault)) option.value = d[1].str();
    std::istringstream names(m[1].str());
    for (std::string name; std::getline(names, name, ',');) option.names.push_back(name);
    if (option.names.back() == "--help" || option.names.back() == "--help-all") continue;
    listed.push_back(option);
  }
  return listed;
}

TEST(EveryOption, GivenTwiceWithoutItsValueOrMisspeltIsNamed) {
  // A positional argument where the command asks for one, so only the option is at fault.
  const std::vector<std::pair<std::string, std::vector<std::string>>> commands = {
      {"generate", {}},  {"check", {}},       {"demo", {}},
      {"make-demo", {}}, {"show", {"a.txt"}}, {"curve", {"a.txt"}},
#ifdef DORKA_HAS_DIALOG
      {"dialog", {}},
#endif
  };
  int values = 0;
  for (const auto& [command, positional] : commands) {
    for (const Listed& option : listedOptions(command)) {
      const std::string& named = option.names.back();  // the long name, which messages use
      for (const std::string& name : option.names) {
        SCOPED_TRACE(command + " " + name);
        const auto refused = [&](std::vector<std::string> args, const std::string& says) {
          args.insert(args.begin(), positional.begin(), positional.end());
          args.insert(args.begin(), command);
          const Finished r = runDorka(args, {.unsetEnvironment = {"DORKA_DATABASE"}});
          EXPECT_EQ(r.status, 2) << r.out << r.err;
          EXPECT_TRUE(contains(r.err, says)) << r.err;
          EXPECT_TRUE(contains(r.err, "Vea 'dorka " + command + " --help'")) << r.err;
          EXPECT_TRUE(r.out.empty()) << r.out;
          for (const char* english : kEnglish) EXPECT_FALSE(contains(r.err, english)) << r.err;
        };
        // A short name with more after it reads the rest as its value.
        if (name.starts_with("--")) {
          refused({name + "x"}, command + " no tiene la opcion '" + name + "x'");
        }
        if (!option.takesValue) continue;
        ++values;
        refused({name, option.value, name, option.value}, named + " se dio 2 veces");
        refused({name}, "falta el valor de " + named);
      }
    }
  }
  EXPECT_GT(values, 40);  // every command's options were read from its help
}

TEST(RunOptionTable, EachIsAnOptionWithItsHelpAndAKeyThatTheValueReaches) {
  const Finished generateHelp = runDorka({"generate", "--help"});
  const Finished checkHelp = runDorka({"check", "--help"});
  Scratch dir;
  for (const RunOption& option : runOptions()) {
    SCOPED_TRACE(option.name);
    const std::string listed = "  " + option.option() + " ";
    EXPECT_TRUE(contains(generateHelp.out, listed));
    EXPECT_TRUE(contains(generateHelp.out, option.helpText()));
    EXPECT_EQ(contains(checkHelp.out, listed), !option.generateOnly);
    const std::vector<std::string>& keys = parameterKeys();
    EXPECT_EQ(std::find(keys.begin(), keys.end(), option.name) != keys.end(), option.key());
    if (!option.key()) continue;

    // A value the option takes, typed on the command line, is what --print-params writes for
    // its key; and the same line in a parameters file gives the same.
    std::string value = "si";
    std::vector<std::string> typed = {option.option()};
    switch (option.kind) {
      case RunOption::Kind::Date:
        value = "15.06.2026";
        break;
      case RunOption::Kind::Number:
        value = "42";
        break;
      case RunOption::Kind::Pair:
        value = "AB:0001";
        break;
      case RunOption::Kind::YesNo:
        break;
      default:
        value = "x1";
    }
    if (option.kind != RunOption::Kind::YesNo) typed.push_back(value);
    std::vector<std::string> args = {"generate", "--print-params"};
    for (const char* needed : {"output", "cutoff"}) {
      if (option.name != std::string(needed)) {
        args.insert(args.end(), {std::string("--") + needed,
                                 needed == std::string("output") ? "p.txt" : "2026-12-31"});
      }
    }
    args.insert(args.end(), typed.begin(), typed.end());
    const Finished printed = runDorka(args);
    EXPECT_EQ(printed.status, 0) << printed.err;
    const std::string line = std::string(option.name) + " = " + value + "\n";
    EXPECT_TRUE(contains(printed.out, line)) << printed.out;

    std::string file;
    for (const char* needed : {"output", "cutoff"}) {
      if (option.name != std::string(needed)) {
        file += needed +
                std::string(needed == std::string("output") ? " = p.txt\n" : " = 2026-12-31\n");
      }
    }
    writeBytes(dir / "p.ini", file + line);
    const Finished read =
        runDorka({"generate", "--print-params", "--params", (dir / "p.ini").string()});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, printed.out);
  }
}

}  // namespace
}  // namespace dorka::testing
