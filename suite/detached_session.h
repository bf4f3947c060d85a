#pragma once
// A session for a thread that builds lines away from the database connection. Its ACCESS
// objects are bound to that thread's buffers and served from what the run's own session read
// in bulk: the tables held whole (shared, read only) and the rows of the employee handed over
// with it. What neither can answer would need the connection: that look-up throws
// NeedsConnection, and the run's own thread builds the employee instead.
#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

#include "suite/suite.h"

namespace dorka::suite {

// A look-up (or any statement) that only the run's connection can answer.
class NeedsConnection : public std::runtime_error {
 public:
  NeedsConnection() : std::runtime_error("the look-up needs the run's connection") {}
};

// A session's look-ups of the tables read in employee order, and its salary-history helper,
// served from the rows handed over with the current employee while this lives; what those
// rows cannot answer goes to the session's engine.
class HandedRows {
 public:
  explicit HandedRows(Suite& suite);
  ~HandedRows();
  HandedRows(const HandedRows&) = delete;
  HandedRows& operator=(const HandedRows&) = delete;
  // `rows` must stay as they are until the next call.
  void hand(const Suite::EmployeeRows& rows);

 private:
  Suite& suite_;
  std::array<std::unique_ptr<HandedGroup>, kTableCount> groups_;
};

class DetachedSession {
 public:
  // On the thread that uses it. `wholeTables`: the run session's (Suite::wholeTables()),
  // held here as long as this session lives, whatever the run's session does with them.
  DetachedSession(EngineKind kind, WholeTables wholeTables);
  ~DetachedSession();
  DetachedSession(const DetachedSession&) = delete;
  DetachedSession& operator=(const DetachedSession&) = delete;

  Suite& suite() { return *suite_; }
  // Serves the look-ups of the tables read in employee order, and the salary history.
  HandedRows& handed() { return handed_; }

 private:
  WholeTables wholeTables_;  // first: it outlives the session served from it
  std::unique_ptr<Suite> suite_;
  HandedRows handed_;
};

}  // namespace dorka::suite
