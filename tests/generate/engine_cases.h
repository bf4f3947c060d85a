#pragma once
// Run tests once per engine: each harness gets a fresh database of the test's engine, loaded
// with the case's company, and a fresh thread state (record and buffers as a new process has
// them), so no case sees another's caches.
#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "generate/txn.h"
#include "generate/txn_file.h"
#include "suite/engine.h"
#include "suite/tables.h"
#include "tests/generate/run_harness.h"
#include "tests/support/test_database.h"

namespace dorka::testing {

// Buffers, record and file object as a new thread has them.
inline void freshThreadState() {
  clearAllBuffers();
  threadTxn().clear();
  threadTxnFile().close();
}

class EngineCase : public ::testing::TestWithParam<suite::EngineKind> {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("dorka-t" + std::to_string(::getpid()) + "-" + std::to_string(serial()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    freshThreadState();
    databases_.clear();
    std::filesystem::remove_all(folder_);
  }

  // A fresh database holding the company, and a harness over it writing to its own file.
  Harness harness(const Company& company) {
    freshThreadState();
    auto& db = databases_.emplace_back(std::make_unique<TestDatabase>(GetParam()));
    {
      auto engine = suite::connect(db->url(), suite::OpenMode::ReadWrite);
      company.load(*engine);
    }
    return Harness(db->url(), folder_ / ("out" + std::to_string(databases_.size()) + ".txt"));
  }
  std::string loadedUrl(const Company& company) {
    auto& db = databases_.emplace_back(std::make_unique<TestDatabase>(GetParam()));
    auto engine = suite::connect(db->url(), suite::OpenMode::ReadWrite);
    company.load(*engine);
    return db->url();
  }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  static int serial() {
    static std::atomic<int> n{0};
    return n++;
  }
  std::filesystem::path folder_;
  std::vector<std::unique_ptr<TestDatabase>> databases_;
};

inline std::string engineName(const ::testing::TestParamInfo<suite::EngineKind>& info) {
  return engineTestName(info);
}

#define INSTANTIATE_ENGINE_CASES(Suite)                                               \
  INSTANTIATE_TEST_SUITE_P(Engines, Suite,                                            \
                           ::testing::Values(::dorka::suite::EngineKind::SQLite,      \
                                             ::dorka::suite::EngineKind::PostgreSQL), \
                           ::dorka::testing::engineName)

}  // namespace dorka::testing
