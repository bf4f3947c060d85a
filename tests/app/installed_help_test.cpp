// The manual page and the bash completion, as the build installs them, stay in step with
// `--help`: the same subcommands, and for each the same option names. Names are read from the
// help's option column (a line that starts with blanks and a dash), never from its headings,
// so a translated help reads the same.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace dorka::testing {
namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;

fs::path packagingFile(const std::string& name) {
  const char* dir = std::getenv("DORKA_BINARY_DIR");
  return fs::path(dir ? dir : ".") / "packaging" / name;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string help(const std::string& subcommand) {
  std::vector<std::string> args;
  if (!subcommand.empty()) args.push_back(subcommand);
  args.push_back("--help");
  const Finished r = runDorka(args);
  EXPECT_EQ(r.status, 0) << "dorka " << subcommand << " --help: " << r.err;
  return r.out;
}

// "  -o,--output TEXT  Grafico ..." gives -o and --output.
Names helpOptions(const std::string& subcommand) {
  static const std::regex entry(R"(^\s+(-[^\s]*))");
  Names names;
  for (const std::string& line : linesOf(help(subcommand))) {
    std::smatch m;
    if (!std::regex_search(line, m, entry)) continue;
    std::istringstream column(m[1].str());
    for (std::string name; std::getline(column, name, ',');) names.insert(name);
  }
  return names;
}

// Entries of the top-level help that are words, two blanks in (wrapped descriptions stand
// further in, positionals are in capitals).
Names helpSubcommands() {
  static const std::regex entry(R"(^  ([a-z][a-z0-9-]*)(\s|$))");
  Names names;
  for (const std::string& line : linesOf(help(""))) {
    std::smatch m;
    if (std::regex_search(line, m, entry)) names.insert(m[1].str());
  }
  return names;
}

Names minus(Names a, const Names& b) {
  for (const std::string& name : b) a.erase(name);
  return a;
}

// What the manual page documents: the options tagged under each ".SS "dorka SUBCOMMAND""
// heading, and under no such heading the general ones (key "").
struct ManualPage {
  std::map<std::string, Names> options;
  Names subcommands;
};

std::string plainRoff(std::string text) {
  text = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
  return std::regex_replace(text, std::regex(R"(\\-)"), "-");
}

ManualPage readManualPage() {
  std::ifstream in(packagingFile("dorka.1"));
  EXPECT_TRUE(in) << packagingFile("dorka.1");
  static const std::regex subsection(R"raw(^\.SS\s+"?dorka ([a-z][a-z0-9-]*)"?\s*$)raw");
  static const std::regex option(R"((?:^|,\s*)(--?[A-Za-z0-9][A-Za-z0-9-]*))");
  ManualPage page;
  std::string owner;
  bool tag = false;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (line.starts_with(".SH")) {
      owner.clear();
    } else if (std::regex_match(line, m, subsection)) {
      owner = m[1].str();
      page.subcommands.insert(owner);
    } else if (line.starts_with(".TP") || line.starts_with(".TQ")) {
      tag = true;
      continue;
    } else if (tag) {
      const std::string plain = plainRoff(line);
      if (plain.starts_with("-")) {
        for (std::sregex_iterator it(plain.begin(), plain.end(), option), end; it != end; ++it) {
          page.options[owner].insert((*it)[1].str());
        }
      }
    }
    tag = false;
  }
  return page;
}

// The subcommands that this build's help may lack: their front end was left out.
Names leftOutOfThisBuild() {
  Names names;
#ifndef DORKA_HAS_QT
  names.insert("curve");
#endif
#ifndef DORKA_HAS_DIALOG
  names.insert("dialog");
#endif
  return names;
}

TEST(ManualPage, DocumentsTheSubcommandsOfTheHelp) {
  const ManualPage page = readManualPage();
  const Names subcommands = helpSubcommands();
  ASSERT_FALSE(subcommands.empty());
  EXPECT_EQ(minus(page.subcommands, leftOutOfThisBuild()), subcommands);
}

TEST(ManualPage, DocumentsEachOptionOfEachHelp) {
  const ManualPage page = readManualPage();
  const Names general = helpOptions("");
  EXPECT_TRUE(general.contains("--help")) << "the help's option column was not found";
  EXPECT_EQ(page.options.contains("") ? page.options.at("") : Names{}, general)
      << "OPCIONES GENERALES";
  for (const std::string& subcommand : helpSubcommands()) {
    const Names own = minus(helpOptions(subcommand), general);
    EXPECT_EQ(page.options.contains(subcommand) ? page.options.at(subcommand) : Names{}, own)
        << "dorka " << subcommand;
  }
}

// What bash completes for the words typed so far, the last one being completed.
Names complete(const std::vector<std::string>& words) {
  std::vector<std::string> argv{
      "/bin/bash", "-c",
      R"(source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _dorka;
         printf '%s\n' "${COMPREPLY[@]}")",
      "bash", packagingFile("dorka.bash").string()};
  argv.insert(argv.end(), words.begin(), words.end());
  Child child(argv);
  const Finished r = child.wait();
  EXPECT_EQ(r.status, 0) << r.err;
  Names names;
  for (const std::string& line : linesOf(r.out)) {
    if (!line.empty()) names.insert(line);
  }
  return names;
}

TEST(ShellCompletion, OffersTheSubcommandsAndTheOptionsOfEachHelp) {
  EXPECT_EQ(minus(complete({"dorka", ""}), leftOutOfThisBuild()), helpSubcommands());
  const Names general = helpOptions("");
  EXPECT_EQ(complete({"dorka", "-"}), general);
  for (const std::string& subcommand : helpSubcommands()) {
    // A subcommand's own options, and its help.
    const Names own = minus(helpOptions(subcommand), general);
    const Names offered = complete({"dorka", subcommand, "-"});
    EXPECT_EQ(minus(offered, general), own) << "dorka " << subcommand;
    EXPECT_TRUE(offered.contains("--help")) << "dorka " << subcommand;
    // Options typed before the subcommand do not hide it.
    EXPECT_EQ(complete({"dorka", "--help-all", subcommand, "-"}), offered);
  }
  EXPECT_EQ(complete({"dorka", "generate", "--repl"}), Names{"--replace"});
  EXPECT_EQ(complete({"dorka", "check", "--rep"}), (Names{"--replace", "--report"}));
}

TEST(ShellCompletion, CompletesFileNamesWhereAPathGoes) {
  Scratch dir;
  writeBytes(dir / "curva_enero.txt", "");
  const std::string prefix = (dir / "curva_").string();
  const Names file{(dir / "curva_enero.txt").string()};
  struct Case {
    std::vector<std::string> words;
    Names expected;
  };
  const std::vector<Case> cases{
      {{"dorka", "generate", "--output", prefix}, file},
      {{"dorka", "generate", "--database", prefix}, file},
      {{"dorka", "show", prefix}, file},
      {{"dorka", "show", "--csv", prefix}, file},
      {{"dorka", "curve", (dir / "x.txt").string(), prefix}, file},
      {{"dorka", "curve", "a.txt", "-o", prefix}, file},
      {{"dorka", "curve", "a.txt", "--compare", prefix}, file},
      {{"dorka", "demo", "--database", prefix}, file},
      {{"dorka", "make-demo", "--database", prefix}, file},
      {{"dorka", "dialog", "--screenshot", prefix}, file},
      // Values that are not paths, and commands that take no file argument.
      {{"dorka", "generate", "--cutoff", prefix}, {}},
      {{"dorka", "curve", "a.txt", "--title", prefix}, {}},
      {{"dorka", "generate", prefix}, {}},
      {{"dorka", "demo", prefix}, {}},
  };
  for (const Case& c : cases) {
    std::string typed;
    for (const std::string& word : c.words) typed += word + " ";
    EXPECT_EQ(complete(c.words), c.expected) << typed;
  }
}

}  // namespace
}  // namespace dorka::testing
