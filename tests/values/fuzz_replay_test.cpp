// Replays the committed fuzz corpus (fuzz/corpus) through the fuzz target of the value rules,
// built here by the test's own compiler with the test build's sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

// The target's entry and checks are compiled into this test, so the replay needs nothing from
// the clang build.
#include "fuzz/value_rules_target.cpp"

namespace dorka::fuzz {
namespace {

namespace fs = std::filesystem;

fs::path corpusFolder() {
  return (fs::path(DORKA_SOURCE_DIR) / "fuzz" / "corpus").lexically_normal();
}

std::vector<fs::path> corpusFiles() {
  std::vector<fs::path> files;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(corpusFolder(), error)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string contentOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct BrokenRule : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Broken rules throw instead of aborting, so each one is reported with its input file.
class ThrowingBrokenRules {
 public:
  ThrowingBrokenRules() {
    setBrokenRuleHandler([](const std::string& description) { throw BrokenRule(description); });
  }
  ~ThrowingBrokenRules() { setBrokenRuleHandler(nullptr); }
  ThrowingBrokenRules(const ThrowingBrokenRules&) = delete;
  ThrowingBrokenRules& operator=(const ThrowingBrokenRules&) = delete;
};

const std::uint8_t* bytesOf(const std::string& content) {
  return reinterpret_cast<const std::uint8_t*>(content.data());
}

TEST(FuzzReplay, EveryCorpusInputKeepsTheValueRules) {
  const std::vector<fs::path> files = corpusFiles();
  ASSERT_FALSE(files.empty()) << "no fuzz inputs in " << corpusFolder();
  const ThrowingBrokenRules reporting;
  for (const fs::path& file : files) {
    const std::string content = contentOf(file);
    try {
      LLVMFuzzerTestOneInput(bytesOf(content), content.size());
    } catch (const BrokenRule& broken) {
      ADD_FAILURE() << file.filename().string() << ": " << broken.what();
    } catch (const std::exception& escaped) {
      // libFuzzer would report it as a crash: the value rules throw nothing.
      ADD_FAILURE() << file.filename().string() << ": exception " << escaped.what();
    }
  }
}

// A corpus that lost an area (a bad merge, a changed selector) would replay without fault and
// prove nothing about that area.
TEST(FuzzReplay, CorpusCoversEveryArea) {
  std::array<int, kAreaCount> inputs{};
  for (const fs::path& file : corpusFiles()) {
    const std::string content = contentOf(file);
    ++inputs[static_cast<std::size_t>(areaOf(bytesOf(content), content.size()))];
  }
  for (std::size_t area = 0; area < kAreaCount; ++area) {
    EXPECT_GE(inputs[area], 3) << "area " << area << " has fewer than 3 inputs in "
                               << corpusFolder();
  }
}

// The replay can fail: a broken rule is reported, not lost.
TEST(FuzzReplay, ABrokenRuleReachesTheHandler) {
  const ThrowingBrokenRules reporting;
  // An input whose rule holds passes...
  const std::string holds = std::string(1, '\x01') + "\x02" + "12.5|-0.25";
  EXPECT_NO_THROW(LLVMFuzzerTestOneInput(bytesOf(holds), holds.size()));
  // ...and a rule that does not hold throws with the input named.
  try {
    require(false, "a rule that never holds", "subject");
    FAIL() << "require(false, ...) returned";
  } catch (const BrokenRule& broken) {
    EXPECT_NE(std::string(broken.what()).find("a rule that never holds"), std::string::npos);
    EXPECT_NE(std::string(broken.what()).find("12.5|-0.25"), std::string::npos);
  }
}

}  // namespace
}  // namespace dorka::fuzz
