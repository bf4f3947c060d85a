// A whole run leaves a SQLite suite database as it found it: the file byte for byte, its time
// of change, and nothing new beside it (no journal, no WAL); and a run works on a database its
// user may only read, in a folder it may not write.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/app/fault_fixture.h"

namespace dorka::testing {
namespace {

namespace fs = std::filesystem;

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

struct timespec changeTime(const fs::path& file) {
  struct stat info {};
  ::stat(file.c_str(), &info);
  return info.st_mtim;
}

TEST(ReadOnlyRun, TheDatabaseFileIsLeftByteForByteWithNothingBesideIt) {
  Scratch dir(true);
  const fs::path folder = dir / "db", file = folder / "suite.db";
  fs::create_directory(folder);
  Company company = companyOf(30);
  company.variable("E000003", "NIVEL", "7").band("01", 7, 625000, 937500);
  writeSqlite(file, company);
  const std::string bytes = readBytes(file);
  const auto names = namesIn(folder);
  const struct timespec changed = changeTime(file);

  const Finished r = runDorka(
      runArguments("sqlite:" + file.string(), dir / "out.txt",
                   {"--replace", "--headers", "--level-table", "01", "--level-var", "NIVEL"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(linesReported(r.out), 30);
  EXPECT_EQ(readBytes(file), bytes);
  EXPECT_EQ(namesIn(folder), names);
  const struct timespec after = changeTime(file);
  EXPECT_EQ(after.tv_sec, changed.tv_sec);
  EXPECT_EQ(after.tv_nsec, changed.tv_nsec);

  // The same run by a user who may only read the file, in a folder that user cannot write.
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  const Finished reader = runDorka(
      runArguments("sqlite:" + file.string(), dir / "reader.txt",
                   {"--replace", "--headers", "--level-table", "01", "--level-var", "NIVEL"}),
      {.unprivileged = true});
  ASSERT_EQ(reader.status, 0) << reader.err;
  EXPECT_EQ(readBytes(dir / "reader.txt"), readBytes(dir / "out.txt"));
  EXPECT_EQ(readBytes(file), bytes);
  EXPECT_EQ(namesIn(folder), names);
}

}  // namespace
}  // namespace dorka::testing
