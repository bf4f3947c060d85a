// The one routine every output goes through, looked at while it works: the new file beside the
// target is private (0600, whatever the umask) and locked until commit(), the target keeps what
// it held until then, and a discarded or failed output leaves nothing behind.
#include "generate/safe_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace dorka {
namespace {

namespace fs = std::filesystem;

class SafeOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("dorka-safe-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string path(const std::string& name) const { return (folder_ / name).string(); }
  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::size_t entries() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
  }
  fs::path folder_;
};

TEST_F(SafeOutputTest, TheNewFileIsPrivateAndLockedAndTheTargetUntouchedUntilCommit) {
  const std::string target = path("curva.txt");
  std::ofstream(target, std::ios::binary) << "anterior";
  ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
  const mode_t previous = ::umask(0);  // a new file made by open's mode alone would be 0666
  SafeOutput output(target);
  ::umask(previous);
  ASSERT_TRUE(output.ok()) << output.error();
  const std::string temporary = output.temporaryPath();
  EXPECT_EQ(fs::path(temporary).parent_path(), folder_);
  EXPECT_TRUE(fs::path(temporary).filename().string().starts_with(".curva.txt.nuevo-"));
  struct stat info {};
  ASSERT_EQ(::stat(temporary.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  const int other = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "the new file is not locked";
  ::close(other);
  ASSERT_TRUE(output.write("nuevo"));
  EXPECT_EQ(read(target), "anterior");
  ASSERT_TRUE(output.commit()) << output.error();
  EXPECT_EQ(read(target), "nuevo");
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  EXPECT_EQ(entries(), 1u);
}

TEST_F(SafeOutputTest, ADiscardedOutputLeavesTheTargetAndNothingElse) {
  const std::string target = path("libro.xlsx");
  {
    SafeOutput output(target);
    ASSERT_TRUE(output.ok());
    ASSERT_TRUE(output.write("a medias"));
  }  // never committed
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(entries(), 0u);
}

TEST_F(SafeOutputTest, APathThatWasFreeAndIsTakenMeanwhileIsLeftToItsMaker) {
  const std::string target = path("curva.svg");
  SafeOutput output(target);
  ASSERT_TRUE(output.ok());
  ASSERT_TRUE(output.write("mio"));
  std::ofstream(target, std::ios::binary) << "de otro";
  EXPECT_FALSE(output.commit());
  EXPECT_EQ(read(target), "de otro");
  EXPECT_EQ(entries(), 1u) << "the new file was not removed";
}

}  // namespace
}  // namespace dorka
