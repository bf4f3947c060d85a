// A detached session (a thread that builds lines) serves its look-ups from the tables the run's
// session held whole, for as long as it lives: the run's session giving them up (its snapshot
// ended, or its connection lost, which a look-up there finds) takes nothing from under it.
#include <gtest/gtest.h>

#include <memory>

#include "suite/detached_session.h"
#include "suite/schema.h"
#include "suite/suite.h"
#include "tests/support/test_database.h"

namespace dorka::testing {
namespace {

using suite::Key;
using suite::tableDef;
using suite::TableWriter;

class DetachedSessionTest : public EngineTest {};

TEST_P(DetachedSessionTest, TheHeldTablesOutliveTheRunSessionsReading) {
  {
    auto engine = connectEngine();
    suite::createSchema(*engine);
    TableWriter rsi(*engine, tableDef("RSI"));
    rsi.insert({"01", "Sindicato uno"});
    rsi.insert({"02", "Sindicato dos"});
  }
  auto run = openSuite();
  run->engine().beginReadSnapshot();
  const auto held = run->wholeTables();
  ASSERT_NE(held[static_cast<std::size_t>(suite::TableId::RSI)], nullptr);

  // The worker's session (on this thread's buffers too: one look-up at a time here).
  auto worker = std::make_unique<suite::DetachedSession>(kind(), held);

  // The run's session gives its reading up: its snapshot ends, and its next look-up of the
  // table finds no snapshot and lets what it held go.
  run->engine().endReadSnapshot();
  suite::RSI.CODIGO = "02";
  ASSERT_EQ(run->ACCESS().RSI.FetchByKey(Key::RSILLAVE), 0);
  EXPECT_EQ(suite::RSI.DESCRIPCION, "Sindicato dos");
  EXPECT_EQ(run->ACCESS().RSI.bulkRead(), nullptr);
  EXPECT_EQ(run->ACCESS().RSI.engineFetches(), 1);

  // The worker still finds the rows in what it holds, without the connection.
  suite::RSI.CODIGO = "01";
  EXPECT_EQ(worker->suite().ACCESS().RSI.FetchByKey(Key::RSILLAVE), 0);
  EXPECT_EQ(suite::RSI.DESCRIPCION, "Sindicato uno");
  EXPECT_EQ(worker->suite().ACCESS().RSI.engineFetches(), 0);
}

INSTANTIATE_ENGINE_TESTS(DetachedSessionTest);

}  // namespace
}  // namespace dorka::testing
