#pragma once
// Run tests once per engine: each harness gets a fresh database of the test's engine, loaded
// with the case's company, and a fresh thread state (record and buffers as a new process has
// them), so no case sees another's caches.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "generate/txn.h"
#include "generate/txn_file.h"
#include "suite/engine.h"
#include "suite/tables.h"
#include "tests/generate/run_harness.h"

namespace dorka::testing {

// A database that lives as long as the test: a temporary SQLite file, or a database created on
// the PostgreSQL server of DORKA_TEST_PG (started by ./run.sh test) and dropped afterwards.
class ScratchDatabase {
 public:
  ScratchDatabase(suite::EngineKind kind, const std::filesystem::path& folder) : kind_(kind) {
    static std::atomic<int> counter{0};
    const int n = counter++;
    if (kind == suite::EngineKind::SQLite) {
      url_ = "sqlite:" + (folder / ("db" + std::to_string(n) + ".sqlite")).string();
      return;
    }
    const char* server = std::getenv("DORKA_TEST_PG");
    if (!server || !*server) {
      throw std::runtime_error(
          "DORKA_TEST_PG is not set: run the tests with ./run.sh test, which starts PostgreSQL");
    }
    server_ = server;
    name_ = "dorka_run_" + std::to_string(::getpid()) + "_" + std::to_string(n);
    auto admin = suite::connect(server_, suite::OpenMode::ReadWrite);
    admin->run("DROP DATABASE IF EXISTS " + name_);
    admin->run("CREATE DATABASE " + name_);
    // The server's URL names the database "postgres"; ours replaces it.
    const auto at = server_.find("/postgres?");
    if (at == std::string::npos) throw std::runtime_error("unexpected DORKA_TEST_PG: " + server_);
    url_ = server_.substr(0, at) + "/" + name_ + server_.substr(at + 9);
  }
  ~ScratchDatabase() {
    if (name_.empty()) return;
    try {
      auto admin = suite::connect(server_, suite::OpenMode::ReadWrite);
      admin->run("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (const std::exception&) {
      // The cluster is thrown away at the end of the run anyway.
    }
  }
  const std::string& url() const { return url_; }

 private:
  suite::EngineKind kind_;
  std::string url_, server_, name_;
};

// Buffers, record and file object as a new thread has them.
inline void freshThreadState() {
  suite::EMP.clear(), suite::VSY.clear(), suite::RSI.clear(), suite::ARE.clear();
  suite::CCO.clear(), suite::OFI.clear(), suite::CTB.clear(), suite::TNM.clear();
  suite::HSL.clear(), suite::ASE.clear(), suite::EMV.clear(), suite::TIM.clear();
  suite::ASO.clear(), suite::ASCP.clear(), suite::VEP.clear();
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
    auto& db = databases_.emplace_back(std::make_unique<ScratchDatabase>(GetParam(), folder_));
    {
      auto engine = suite::connect(db->url(), suite::OpenMode::ReadWrite);
      company.load(*engine);
    }
    return Harness(db->url(), folder_ / ("out" + std::to_string(databases_.size()) + ".txt"));
  }
  std::string loadedUrl(const Company& company) {
    auto& db = databases_.emplace_back(std::make_unique<ScratchDatabase>(GetParam(), folder_));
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
  std::vector<std::unique_ptr<ScratchDatabase>> databases_;
};

inline std::string engineName(const ::testing::TestParamInfo<suite::EngineKind>& info) {
  return info.param == suite::EngineKind::SQLite ? "SQLite" : "PostgreSQL";
}

#define INSTANTIATE_ENGINE_CASES(Suite)                                                   \
  INSTANTIATE_TEST_SUITE_P(Engines, Suite,                                                \
                           ::testing::Values(::dorka::suite::EngineKind::SQLite,         \
                                             ::dorka::suite::EngineKind::PostgreSQL),    \
                           ::dorka::testing::engineName)

}  // namespace dorka::testing
