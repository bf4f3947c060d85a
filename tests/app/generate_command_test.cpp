// dorka generate as a script sees it: exit statuses, messages on the right stream, the file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "suite/demo_database.h"
#include "suite/engine.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string out, err;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder with one small demo database, shared by the cases of this file.
class GenerateCommand : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = fs::temp_directory_path() / ("dorka-cli-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    auto engine = dorka::suite::connect("sqlite:" + (folder_ / "demo.db").string(),
                                        dorka::suite::OpenMode::ReadWrite);
    dorka::suite::buildDemoDatabase(*engine, {.employees = 60, .seed = 7});
  }
  static void TearDownTestSuite() { fs::remove_all(folder_); }

  static fs::path dorka() {
    const char* dir = std::getenv("DORKA_BINARY_DIR");
    return fs::path(dir ? dir : ".") / "app" / "dorka";
  }
  static std::string database() { return "sqlite:" + (folder_ / "demo.db").string(); }
  static fs::path out(const char* name) { return folder_ / name; }

  static Outcome run(const std::string& args, const char* env = "") {
    const fs::path o = folder_ / "stdout", e = folder_ / "stderr";
    const std::string command = std::string(env) + " " + dorka().string() + " " + args + " >" +
                                o.string() + " 2>" + e.string() + " </dev/null";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(o), slurp(e)};
  }
  static std::string demoArgs(const std::string& range = "--from 01 --to 99") {
    return "--database " + database() +
           " --cutoff 2026-12-31 --level-table 01 --level-var NIVEL --hay-var HAY"
           " --leasing LEAS:0001 " +
           range;
  }

  static fs::path folder_;
};
fs::path GenerateCommand::folder_;

TEST_F(GenerateCommand, WritesTheFileAndSaysSoOnStandardOutput) {
  const auto r =
      run("generate " + demoArgs() + " --replace --headers --output " + out("a.txt").string());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Genero Archivo Correctamente"), std::string::npos);
  EXPECT_NE(r.out.find(out("a.txt").string()), std::string::npos);
  const std::string bytes = slurp(out("a.txt"));
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.size() % 521, 0u);
  EXPECT_EQ(bytes.substr(0, 9), "Secuencia");
}

TEST_F(GenerateCommand, AppendsWithoutReplaceAndFailsWithStatus3WhenTheFileIsMissing) {
  const std::string path = out("b.txt").string();
  auto r = run("generate " + demoArgs() + " --output " + path);
  EXPECT_EQ(r.status, 3);
  EXPECT_TRUE(r.out.empty());
  EXPECT_NE(r.err.find("--replace"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(path));

  ASSERT_EQ(run("generate " + demoArgs() + " --replace --output " + path).status, 0);
  const auto once = fs::file_size(path);
  ASSERT_EQ(run("generate " + demoArgs() + " --output " + path).status, 0);
  EXPECT_EQ(fs::file_size(path), 2 * once);
  ASSERT_EQ(run("generate " + demoArgs() + " --replace --output " + path).status, 0);
  EXPECT_EQ(fs::file_size(path), once);
}

TEST_F(GenerateCommand, ExitStatusesForEachKindOfFault) {
  const std::string o = " --output " + out("c.txt").string();
  const struct {
    const char* what;
    std::string args;
    int status;
    const char* named;  // what the message on standard error must name
  } cases[] = {
      {"no employee in the range", "generate " + demoArgs("--from 98 --to 98") + " --replace" + o,
       1, nullptr},
      {"a bad date", "generate --database " + database() + " --cutoff 31-12-2026" + o, 2,
       "31-12-2026"},
      {"an impossible date", "generate --database " + database() + " --cutoff 2026-02-30" + o, 2,
       "2026-02-30"},
      {"a first number beyond 16 bits",
       "generate --database " + database() + " --cutoff 2026-12-31 --first 70000" + o, 2, "70000"},
      {"a pair without a colon",
       "generate --database " + database() + " --cutoff 2026-12-31 --leasing LEAS" + o, 2,
       "--leasing"},
      {"an unknown option",
       "generate --database " + database() + " --cutoff 2026-12-31 --frobnicate" + o, 2,
       "--frobnicate"},
      {"a missing database file",
       "generate --database sqlite:" + out("nothing.db").string() + " --cutoff 2026-12-31" +
           " --replace" + o,
       4, "nothing.db"},
      {"a database that is down, password never shown",
       "generate --database postgresql://ana:s3cr3t@127.0.0.1:1/nomina --cutoff 2026-12-31"
       " --replace" +
           o,
       4, "127.0.0.1"},
      {"the file fault is reported before the database fault",
       "generate --database sqlite:" + out("nothing.db").string() +
           " --cutoff 2026-12-31 --output " + out("no-such-folder/x.txt").string(),
       3, "no-such-folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.named) {
      EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    }
    EXPECT_EQ(r.err.find("s3cr3t"), std::string::npos) << r.err;
    if (c.status >= 2) {
      EXPECT_TRUE(r.out.empty()) << r.out;
    }
  }
}

TEST_F(GenerateCommand, AQuoteInARangeEndIsACodeNotSql) {
  const auto r = run("generate " + demoArgs("--from \"'\" --to \"'\"") + " --replace --output " +
                     out("d.txt").string());
  EXPECT_EQ(r.status, 1) << r.err;  // no union relation is a quote: nobody selected
  EXPECT_NE(r.err.find("aviso: --from"), std::string::npos) << r.err;
}

TEST_F(GenerateCommand, HelpNamesEveryOptionWithItsDialogField) {
  const auto r = run("generate --help");
  EXPECT_EQ(r.status, 0);
  for (const char* option : {"--database",
                             "--output",
                             "--cutoff",
                             "--from",
                             "--to",
                             "--first",
                             "--level-table",
                             "--level-var",
                             "--hay-var",
                             "--workplace",
                             "--replace",
                             "--headers",
                             "--leasing",
                             "--field-payroll",
                             "--field-works",
                             "--vehicle",
                             "--motorcycle",
                             "--quiet",
                             "Consecutivo Inicial",
                             "Borrar Archivo Texto Anterior"}) {
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  }
}

}  // namespace
