// Two writers preparing the same path at the same moment, each as a run does it (a new file in
// the old one's place once its first line is in it): at most one of them may hold the file, and
// what it writes must be in the file the path names, never in one that another writer's took
// the place of.
#include <gtest/gtest.h>

#include <array>
#include <barrier>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "generate/safe_output.h"
#include "generate/txn.h"
#include "generate/txn_file.h"
#include "tests/generate/run_harness.h"
#include "tests/support/process.h"

namespace dorka::testing {
namespace {

constexpr int kRounds = 3000;
constexpr int kWriters = 4;  // more writers, more chances per round to meet in the worst order
constexpr int kLinesPerWriter = 2;

struct Round {
  bool opened = false;
  bool wrote = false;
};

// One writer: every round it prepares the file as a run with "Borrar Archivo Texto Anterior"
// does, writes its lines, and holds the file until the round has been checked.
void writer(const std::string& path, char mark, Round& round, std::barrier<>& start,
            std::barrier<>& ready, std::barrier<>& checked) {
  Txn record;
  record.clear();
  record.NMBEMP.store(std::string(1, mark));
  for (int r = 0; r < kRounds; ++r) {
    start.arrive_and_wait();
    TxnFile file;
    file.setName(path);
    round.opened = file.replace() && file.append(record) && file.commit();
    round.wrote = round.opened;
    for (int i = 1; i < kLinesPerWriter && round.wrote; ++i) round.wrote = !!file.append(record);
    if (round.wrote) round.wrote = !!file.flush();  // written while the file is held
    ready.arrive_and_wait();
    checked.arrive_and_wait();
  }
}

TEST(TwoWriters, AtMostOneHoldsTheFileAndItsLinesAreInIt) {
  Scratch scratch;
  const std::string path = (scratch / "salary.txt").string();
  std::array<Round, kWriters> rounds;
  std::barrier<> start(kWriters + 1), ready(kWriters + 1), checked(kWriters + 1);
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back(writer, path, static_cast<char>('A' + w), std::ref(rounds[w]),
                         std::ref(start), std::ref(ready), std::ref(checked));
  }
  int severalOpened = 0, linesLost = 0, noneOpened = 0;
  for (int r = 0; r < kRounds; ++r) {
    start.arrive_and_wait();
    ready.arrive_and_wait();
    // The writers still hold what they opened: the file at the path must carry the lines of
    // each writer that says it wrote them.
    const std::string bytes = readBytes(path);
    int opened = 0;
    for (int w = 0; w < kWriters; ++w) {
      opened += rounds[w].opened;
      int lines = 0;
      for (std::size_t at = 132; at < bytes.size(); at += kTxnLength + 2) {
        lines += bytes[at] == 'A' + w;
      }
      linesLost += rounds[w].wrote && lines != kLinesPerWriter;
    }
    severalOpened += opened > 1;
    noneOpened += opened == 0;
    checked.arrive_and_wait();
  }
  for (std::thread& t : writers) t.join();
  EXPECT_EQ(severalOpened, 0) << "rounds in which more than one writer held a file";
  EXPECT_EQ(linesLost, 0) << "writers whose lines went to a removed file";
  EXPECT_EQ(noneOpened, 0) << "rounds in which no writer could open the file";
}

// Writers putting new files in one path's place at the same moment, each first removing what
// it takes for the leftovers of killed runs: a new file that another writer is still making is
// never taken for one, so every writer's file reaches the path whole, and nothing is left.
TEST(TwoWriters, ANewFileInUseIsNeverTakenForALeftover) {
  Scratch scratch;
  const std::string path = (scratch / "salary.txt").string();
  constexpr int kReplaceRounds = 400;
  // There from the start: of writers making a path that was free, only the first may.
  writeBytes(path, "earlier\r\n");
  std::array<int, kWriters> failures{};
  std::array<std::string, kWriters> reasons;
  std::barrier<> start(kWriters);
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      const std::string bytes(4 * (kTxnLength + 2), static_cast<char>('A' + w));
      for (int r = 0; r < kReplaceRounds; ++r) {
        start.arrive_and_wait();
        SafeOutput output(path);
        if (!output.ok() || !output.write(bytes) || !output.commit()) {
          ++failures[w];
          reasons[w] = output.error();
        }
      }
    });
  }
  for (std::thread& t : writers) t.join();
  for (int w = 0; w < kWriters; ++w)
    EXPECT_EQ(failures[w], 0) << "writer " << w << ": " << reasons[w];
  const std::string bytes = readBytes(path);
  ASSERT_EQ(bytes.size(), 4u * (kTxnLength + 2));
  EXPECT_EQ(bytes.find_first_not_of(bytes[0]), std::string::npos) << "one writer's file, whole";
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
    ++entries;
  }
  EXPECT_EQ(entries, 1u) << "a new file was left beside the path";
}

}  // namespace
}  // namespace dorka::testing
