// The PostgreSQL server stopped at random moments of runs that build their lines on threads:
// every run ends with status 4 (or 0 when it was done before the server went), its message and
// the count of the lines its file holds, never by a signal. The server is a cluster of the
// test's own, stopped as `pg_ctl -m immediate` and `-m fast` do, and started again each time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "tests/app/fault_fixture.h"
#include "tests/support/private_cluster.h"

namespace dorka::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kPassword = "St0p-Me";
constexpr int kEmployees = 6000;  // about two seconds of work under the sanitizers
constexpr int kRounds = 20;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Every line of a message is whole: the text ends with its last line's end.
void expectWholeMessageLines(const std::string& text) {
  EXPECT_TRUE(text.empty() || text.back() == '\n') << "a message line without its end: " << text;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

class ServerStops : public ::testing::Test {
 protected:
  void SetUp() override {
    cluster_ = std::make_unique<PrivateCluster>(kPassword);
    auto admin = suite::connect(cluster_->adminUrl(), suite::OpenMode::ReadWrite);
    admin->run("CREATE DATABASE nomina TEMPLATE template0 ENCODING 'UTF8'");
    companyOf(kEmployees).load(*suite::connect(url(), suite::OpenMode::ReadWrite));
  }
  std::string url() const { return cluster_->adminUrl("nomina"); }

  Finished generate(const fs::path& output, const std::string& chunk) {
    Child child(argv(output), {.environment = environment(chunk)});
    return child.wait(120s);
  }
  std::vector<std::string> argv(const fs::path& output) const {
    std::vector<std::string> all{dorkaExecutable().string()};
    for (std::string& arg : runArguments(url(), output, {"--replace"})) all.push_back(arg);
    return all;
  }
  static std::vector<std::pair<std::string, std::string>> environment(const std::string& chunk) {
    return {{"DORKA_WORKERS", "3"}, {"DORKA_CHUNK", chunk}};
  }

  std::unique_ptr<PrivateCluster> cluster_;
  Scratch dir_;
};

TEST_F(ServerStops, AtRandomMomentsOfAThreadedRunNeverASignalDeath) {
  // How long a whole run takes here, with each chunk size: the moments are drawn inside the
  // quicker one. The first run also warms the caches, so it is not the one measured.
  ASSERT_EQ(generate(dir_ / "warm.txt", "64").status, 0);
  long quickest = 0;
  for (const char* chunk : {"1", "64"}) {
    const auto started = std::chrono::steady_clock::now();
    const Finished whole = generate(dir_ / "whole.txt", chunk);
    const long took = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - started)
                          .count();
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_EQ(linesReported(whole.out), kEmployees) << whole.out;
    quickest = quickest == 0 ? took : std::min(quickest, took);
  }

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE(fmt::format("seed {}, the quicker whole run {} ms", seed, quickest));
  std::mt19937 random(seed);
  // Stopping takes a moment of its own, and a run's speed varies with the machine's load: the
  // moments are drawn in the first half of a run.
  std::uniform_int_distribution<long> moment(0, quickest / 2);
  int stoppedMidRun = 0;
  for (int round = 0; round < kRounds; ++round) {
    // Chunks of one employee and of the usual size, each with both ways of stopping.
    const std::string chunk = round % 2 == 0 ? "1" : "64";
    const std::string mode = round % 4 < 2 ? "immediate" : "fast";
    const long at = moment(random);
    SCOPED_TRACE(
        fmt::format("round {}: DORKA_CHUNK={}, -m {} after {} ms", round + 1, chunk, mode, at));
    const fs::path output = dir_ / fmt::format("round{}.txt", round);
    Child child(argv(output), {.environment = environment(chunk)});
    std::this_thread::sleep_for(std::chrono::milliseconds(at));
    cluster_->stop(mode);
    const Finished r = child.wait(120s);
    cluster_->restart();

    ASSERT_TRUE(r.status == 0 || r.status == 4) << "status " << r.status << "\n" << r.err;
    expectWholeMessageLines(r.err);
    expectWholeMessageLines(r.out);
    const std::string bytes = fs::exists(output) ? readBytes(output) : std::string();
    expectWholeLines(bytes);
    if (r.status == 0) {  // done before the server went
      EXPECT_EQ(linesReported(r.out), kEmployees) << r.out;
      EXPECT_EQ(lineCount(output), static_cast<std::size_t>(kEmployees));
      continue;
    }
    ++stoppedMidRun;
    EXPECT_TRUE(r.out.empty()) << r.out;
    // The warnings about the codes typed, then the message, then the count, which is the file's
    // own: each a whole line, nothing else.
    const std::vector<std::string> lines = linesOf(r.err);
    ASSERT_GE(lines.size(), 2u) << r.err;
    for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
      // A server that stops while a session starts sends its WARNING or FATAL before libpq
      // hands the session over, and so before the engine can silence the server's notices:
      // libpq prints it, in the server's words.
      EXPECT_TRUE(lines[i].starts_with("aviso: ") ||
                  lines[i] ==
                      "WARNING:  terminating connection due to immediate shutdown command" ||
                  lines[i] == "FATAL:  terminating connection due to administrator command")
          << r.err;
    }
    const std::string& message = lines[lines.size() - 2];
    EXPECT_TRUE(message.starts_with("dorka generate: ")) << r.err;
    // The database named, or the server said to be gone (a statement's failure names its table).
    EXPECT_TRUE(contains(message, "nomina") ||
                contains(message, "revise que el servidor siga en marcha"))
        << r.err;
    EXPECT_EQ(lines.back(),
              fmt::format("  {} lineas escritas en {}", lineCount(output), output.string()));
  }
  // Most moments fall inside a run: the test stopped the server under runs, not after them.
  EXPECT_GE(stoppedMidRun, kRounds / 2);
}

}  // namespace
}  // namespace dorka::testing
