#pragma once
// A small suite database holding the tables the look-ups and browsers read (RSI, TIM, VEP,
// ASO, ASCP); the other tables exist and are empty. SQLite in a temporary folder, or a fresh
// database on the PostgreSQL server that DORKA_TEST_PG names.
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "suite/suite.h"

namespace dorka::testing {

enum class TestEngine { SQLite, PostgreSQL };

// The PostgreSQL server of the tests, when there is one.
bool postgresAvailable();

class LookupDatabase {
 public:
  explicit LookupDatabase(TestEngine engine = TestEngine::SQLite);
  ~LookupDatabase();
  LookupDatabase(const LookupDatabase&) = delete;
  LookupDatabase& operator=(const LookupDatabase&) = delete;

  const std::string& url() const { return url_; }
  // A read-only session, as the dialog opens it.
  std::unique_ptr<suite::Suite> open() const;

 private:
  QTemporaryDir folder_;
  std::string url_;
  std::string postgresName_;  // database to drop at the end
};

// A fresh empty database (schema only) of the engine, written by `fill` in one transaction.
// Used by the lookup database and by tests that need other rows.
std::string freshDatabase(TestEngine engine, const QTemporaryDir& folder,
                          std::string& postgresName);
void dropPostgresDatabase(const std::string& name);

}  // namespace dorka::testing
