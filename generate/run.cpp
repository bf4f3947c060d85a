#include "generate/run.h"

#include <sys/stat.h>

#include <fmt/format.h>
#include <new>
#include <system_error>

#include "generate/columns.h"
#include "generate/line_builders.h"
#include "generate/number_text.h"
#include "generate/picture.h"
#include "generate/selected_count.h"
#include "generate/text.h"
#include "generate/txn_file.h"
#include "suite/detached_session.h"
#include "suite/globals.h"
#include "suite/interruption.h"

namespace dorka {

using namespace dorka::suite;

namespace {

// The employee's code as the look-ups of a table read in employee order give it: cut to the
// capacity of the table's employee column.
std::string employeeKey(const TableDef& def) {
  return text::terminated(EMP.EMPLEADO,
                          static_cast<std::size_t>(def.columns[def.primaryKey[0]].width) + 1);
}

// The employees of the union-relation range whose status is blank, ordered by employee code
// then surname. The three values are bound, so no value can change the statement.
constexpr const char* kEmployeeQuery =
    "SELECT * FROM EMP  WHERE  EMP.Rel_Sindical  >= ? AND  EMP.Rel_Sindical <= ? AND "
    " EMP.ESTADO = ? ORDER BY EMP.EMPLEADO,EMP.APELLIDO";

// A value of the employee query as the FNSQLFMT literal for it would hold it: no SQL literal,
// and no PostgreSQL text, can hold a NUL, so it is dropped. Bound as it stands, a NUL would
// make PostgreSQL reject the query while SQLite compared it, and the engines would differ.
std::string asLiteralHolds(std::string_view value) {
  std::string held(value);
  std::erase(held, '\0');
  return held;
}

// The values the employee query binds (and the count of what it selects): the union-relation
// range and the blank status.
std::vector<Param> employeeQueryValues(const Loc& loc) {
  return {asLiteralHolds(loc.RELSININI.text()), asLiteralHolds(loc.RELSINFNL.text()),
          std::string(" ")};
}

// Ends the read snapshot however the run ends, after what was read in bulk for it.
class Snapshot {
 public:
  explicit Snapshot(Suite& suite) : suite_(suite), engine_(suite.engine()) {
    engine_.beginReadSnapshot();
  }
  ~Snapshot() {
    try {
      suite_.endBulkReading();
      engine_.endReadSnapshot();
    } catch (const std::exception&) {
      // The run has already reported what failed (a database fault, memory run out); a
      // snapshot that cannot end changes nothing.
    }
  }
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;

 private:
  Suite& suite_;
  Engine& engine_;
};

// The database file that `path` names (the file itself, a hard link or a symbolic link to it:
// the same device and inode), or empty.
std::string databaseFileAt(const std::string& path, const Engine& engine) {
  struct stat output {};
  if (::stat(path.c_str(), &output) != 0) return {};
  for (const std::string& file : engine.files()) {
    struct stat held {};
    if (::stat(file.c_str(), &held) == 0 && held.st_dev == output.st_dev &&
        held.st_ino == output.st_ino) {
      return file;
    }
  }
  return {};
}

// What the system says when it has no memory, or no thread, to give.
bool outOfResources(const std::system_error& error) {
  return error.code() == std::errc::resource_unavailable_try_again ||
         error.code() == std::errc::not_enough_memory;
}

class Generation {
 public:
  Generation(Loc& loc, Suite& suite, RunView& view, const Parallelism& parallelism)
      : loc_(loc),
        suite_(suite),
        view_(view),
        txn_(threadTxn()),
        file_(threadTxnFile()),
        parallelism_(parallelism) {}

  RunResult run() {
    try {
      return runAll();
    } catch (const std::bad_alloc&) {
      // What the failed allocation was for is gone with the unwinding, so the message can be
      // made; the lines before it are whole.
      return fail(RunStatus::OutOfMemory, texts::OutOfMemory, false);
    } catch (const std::system_error& error) {
      // A thread that cannot start (its stack is memory too, under a memory limit).
      if (!outOfResources(error)) throw;
      return fail(RunStatus::OutOfMemory, texts::OutOfMemory, false);
    }
  }

 private:
  RunResult& runAll() {
    if (!prepareFile()) return result_;
    try {
      Snapshot snapshot(suite_);
      // The count's statement is one of the snapshot's: it goes before the snapshot does.
      struct EndCount {
        SelectedCount& count;
        ~EndCount() { count.end(); }
      } endCount{counting_};
      if (!readSystemVariables()) return result_;
      if (!selectEmployees()) return result_;
      if (!writeEmployees()) return result_;
      // A run shorter than its count: the count is there at its end.
      if (counting_.pending()) counts_.rows = counting_.take(true);
    } catch (const DatabaseError& error) {
      // A statement that SIGINT or SIGTERM cancelled: the run was asked to stop.
      if (interruption::signal() != 0) return interrupted();
      return fail(RunStatus::DatabaseFailed, error.what(), true);
    }
    finish();
    return result_;
  }

  // However the run ends, the lines given to the file are written, and counted if they reach
  // it. A run that gave it no employee's line leaves the path as it was before the run: no
  // header line added, no emptied file, no new file; the note says so.
  FileOutcome closeFile() {
    if (!prepared_) return file_.close();
    prepared_ = false;
    if (loc_.CTLPRC.rowsWritten != 0) return file_.close();
    switch (file_.abandon()) {
      case TxnFile::Abandoned::AsItWas:
        result_.fileNote = texts::FileAsItWas;
        break;
      case TxnFile::Abandoned::NoneMade:
        result_.fileNote = texts::NoFileMade;
        break;
      case TxnFile::Abandoned::Changed:
        break;
    }
    return {};
  }

  RunResult& fail(RunStatus status, std::string message, bool viaStop) {
    loc_.CTLPRC.rowsWritten -= closeFile().linesLost;
    result_.status = status;
    result_.rowsWritten = loc_.CTLPRC.rowsWritten;
    result_.message = std::move(message);
    if (!result_.fileNote.empty()) result_.message += "; " + result_.fileNote;
    if (viaStop) {
      view_.stop(result_.message);
    } else {
      view_.failureMessage(result_.message, texts::Check, result_);
    }
    return result_;
  }

  RunResult& interrupted() {
    loc_.CTLPRC.rowsWritten -= closeFile().linesLost;
    result_.status = RunStatus::Interrupted;
    result_.rowsWritten = loc_.CTLPRC.rowsWritten;
    return result_;
  }

  bool fileFailed(const char* what, const FileOutcome& outcome) {
    loc_.CTLPRC.rowsWritten -= outcome.linesLost;
    if (interruption::signal() != 0) {  // a write that waited was ended by the signal
      interrupted();
      return false;
    }
    fail(RunStatus::FileFailed, fmt::format("{} {}: {}", what, file_.name(), outcome.reason),
         false);
    return false;
  }

  bool prepareFile() {
    file_.setName(text::trimRight(GLO::INPUT));
    result_.path = file_.name();
    loc_.CTLPRC.rowsWritten = 0;  // this run's lines, from the first failure on
    if (text::isBlank(file_.name())) {
      fail(RunStatus::FileFailed, texts::NoFileName, false);
      return false;
    }
    file_.close();
    // Before anything is opened for writing: lines appended to the database, or a file put in
    // its place, would destroy what the run reads.
    if (const std::string database = databaseFileAt(file_.name(), suite_.engine());
        !database.empty()) {
      fail(RunStatus::FileFailed,
           fmt::format("El archivo {} es la base de datos que se lee ({}): elija otro archivo",
                       file_.name(), database),
           false);
      return false;
    }
    if (loc_.BRRACT == 1) {
      // The previous file stays as it was until the first employee's line is written.
      if (const FileOutcome replaced = file_.replace(); !replaced) {
        return fileFailed("No se pudo crear el archivo", replaced);
      }
    } else if (const FileOutcome opened = file_.open(); !opened) {
      return fileFailed("No se pudo abrir el archivo", opened);
    }
    prepared_ = true;
    result_.removedLeftovers = file_.removedLeftovers();
    if (loc_.GENENC == 1) {
      txn_.storeHeaderLabels();
      // Written at once: a file that cannot take a line is found before any employee is read.
      FileOutcome appended = file_.append(txn_);
      if (appended) appended = file_.flush();
      if (!appended) {
        appended.linesLost = 0;  // the header is no employee's line
        return fileFailed("No se pudo escribir en el archivo", appended);
      }
    }
    txn_.clear();
    return true;
  }

  bool queryFailed(AccessBase& access) {
    // A statement that SIGINT or SIGTERM cancelled (while the server kept it waiting for a
    // lock, or ran a slow view): the run was asked to stop.
    if (interruption::signal() != 0) {
      interrupted();
      return false;
    }
    fail(RunStatus::DatabaseFailed, access.FailureMessage(), true);
    return false;
  }

  bool readSystemVariables() {
    loc_.CTLPRC.systemVariablesFound = 0;
    loc_.SQLVSY = "SELECT * FROM VSY";
    AccessBase& vsy = suite_.ACCESS().VSY;
    if (vsy.SetQuery(text::trimRight(loc_.SQLVSY)) != 0) return queryFailed(vsy);
    if (vsy.NextRow() == 0) loc_.CTLPRC.systemVariablesFound = 1;
    if (loc_.CTLPRC.systemVariablesFound == 0) {
      fail(RunStatus::NoSystemVariables, texts::NoSystemVariables, false);
      return false;
    }
    return true;
  }

  bool selectEmployees() {
    AccessBase& emp = suite_.ACCESS().EMP;
    loc_.TTLEMP = low16(emp.Records());
    loc_.CTLPRC.rowsWritten = 0;
    loc_.SQLEMP = kEmployeeQuery;
    std::vector<Param> values = employeeQueryValues(loc_);
    if (view_.showsProgress()) counting_.start(suite_, values);
    if (emp.SetQuery(text::trimRight(loc_.SQLEMP), std::move(values)) != 0) {
      return queryFailed(emp);
    }
    return true;
  }

  // The new file of --replace, holding the first employee's line, takes the previous one's
  // place; when it cannot, it is deleted with that line.
  bool commitFile() {
    if (FileOutcome committed = file_.commit(); !committed) {
      committed.linesLost = loc_.CTLPRC.rowsWritten;
      return fileFailed("No se pudo reemplazar el archivo", committed);
    }
    return true;
  }

  // The employees, handed out in chunks that the workers, or this thread, build; the lines
  // written here in employee order. False when the run ends.
  bool writeEmployees() {
    AccessBase& emp = suite_.ACCESS().EMP;
    LineBuilders builders;
    // The first chunk is built here: a short run never starts a thread, and the code tables
    // are read as their first look-ups ask for them.
    bool startWorkers = parallelism_.workers > 0 && suite_.bulkLookups();
    bool firstWritten = false;
    std::exception_ptr readFailure;  // the employee query failed: after the lines before it
    bool ended = false, handingOut = true;
    for (;;) {
      const std::size_t mostInFlight = static_cast<std::size_t>(builders.workers()) + 2;
      const bool mayHandOut = handingOut && !ended && builders.inFlight() < mostInFlight;
      // Lines are written as soon as they are built; meanwhile more employees are handed out.
      if (builders.inFlight() > 0 && (!mayHandOut || builders.oldestReady())) {
        Chunk& chunk = builders.oldest();
        if (!writeChunk(chunk)) return false;
        // What the next chunk's start is compared with, and the run's end.
        if (chunk.builtOnWorker && !chunk.endsHere) adopt(chunk.end);
        firstWritten = true;
        builders.giveBack(chunk);
        continue;
      }
      if (!mayHandOut) break;
      if (startWorkers && firstWritten) {
        startWorkers = false;
        builders.start(parallelism_.workers, suite_.engine().kind(), suite_.wholeTables(),
                       parallelism_.observer, loc_, txn_);
      }
      Chunk& chunk = builders.fresh();
      handingOut = handOut(chunk, emp, ended, readFailure);
      if (chunk.count == 0) {
        builders.giveBack(chunk);
      } else {
        builders.submit(chunk);
      }
    }
    if (readFailure) std::rethrow_exception(readFailure);
    if (const FileOutcome closed = closeFile(); !closed) {
      return fileFailed("No se pudo escribir en el archivo", closed);
    }
    return true;
  }

  // Between two employees: true when the user asked the run to end here (the file is closed).
  bool endsHere() {
    if (!view_.interruptRequested()) return false;
    if (const FileOutcome closed = closeFile(); !closed) {
      fileFailed("No se pudo escribir en el archivo", closed);
      return true;
    }
    result_.status = RunStatus::Interrupted;
    result_.rowsWritten = loc_.CTLPRC.rowsWritten;
    return true;
  }

  // The employee's line was given to the file: counted, and the first one, once written, puts
  // the new file of --replace in the old one's place.
  bool appendLine(std::string_view line) {
    const FileOutcome appended = file_.appendEncoded(line);
    ++loc_.CTLPRC.rowsWritten;  // given to the file; the lines lost are taken back
    if (!appended) return fileFailed("No se pudo escribir en el archivo", appended);
    if (loc_.CTLPRC.rowsWritten == 1 && !commitFile()) return false;
    return true;
  }

  // The front end is shown the line's name, the progress and the next sequence number.
  void show() {
    ++counts_.done;
    // The front ends' progress counts the employees the query selects, started before the rows
    // are read: a narrow range fills its bar evenly, where the rows of EMP (LOC:TTLEMP) would
    // leave it nearly empty. The employee query itself says what is wrong with a count the
    // engine refuses; the bar then stays empty until the end.
    if (counting_.pending()) counts_.rows = counting_.take(view_.waitsForTheCount());
    view_.redisplay(loc_, counts_);
  }

  // A run state a chunk carries, as this thread's: the counts of lines are the file's, kept
  // here.
  void adopt(const Chunk::State& state) {
    const std::int32_t rowsWritten = loc_.CTLPRC.rowsWritten;
    state.restore(loc_, txn_);
    loc_.CTLPRC.rowsWritten = rowsWritten;
  }

  // The run ends inside a chunk: what the next run of the session starts from is made again
  // here by the carried steps of the chunk's first `employees`, and the thread's employee is
  // the one the run ended at, as when every line is built one after another here.
  void catchUp(const Chunk& chunk, std::size_t employees) {
    adopt(chunk.start);
    for (std::size_t i = 0; i < employees && i < chunk.count; ++i) {
      EMP = chunk.employees[i].row;
      columns::carriedSteps(loc_, txn_, suite_);
    }
    if (employees < chunk.count) EMP = chunk.employees[employees].row;
  }

  // The run ends in a failure of the chunk's employee `built`: as above, and when its name was
  // shown, the steps up to that have run for it too (its sequence number is taken).
  void catchUpToFailure(const Chunk& chunk) {
    catchUp(chunk, chunk.built);
    if (chunk.shownCount <= chunk.built) return;
    for (const columns::LineStep& step : columns::lineSteps()) {
      step.fill(loc_, txn_, suite_);
      if (step.shown) break;
    }
  }

  // The next employees (at most a chunk) into the chunk, with their rows. False when nothing
  // more is to be handed out: the employees ended (`ended`), or a failure, which comes again
  // when the employee it came at is built (Chunk::Employee::failure) or, in reading the
  // employees, after the lines before it (`readFailure`).
  bool handOut(Chunk& chunk, AccessBase& emp, bool& ended, std::exception_ptr& readFailure) {
    Chunk::Employee* added = nullptr;  // the employee read last, in the chunk
    try {
      chunk.employees.reserve(parallelism_.chunk);
      while (chunk.count < parallelism_.chunk) {
        added = nullptr;
        if (emp.NextRow() != 0) {
          ended = true;
          return false;
        }
        added = &chunk.add();
        added->row = EMP;
        suite_.takeEmployeeRows(employeeKey, EMP.EMPLEADO, added->rows);
      }
    } catch (...) {
      // A table read in employee order failed at this employee: on one thread its look-up
      // would have failed, after the name was shown.
      if (added != nullptr) {
        added->failure = std::current_exception();
      } else {
        readFailure = std::current_exception();
      }
      return false;
    }
    return true;
  }

  // A chunk no worker built is built here, in the run's own session with the rows handed out,
  // from the state this thread holds: the true one, as every chunk before it is written.
  void buildHere(Chunk& chunk) {
    chunk.start.save(loc_, txn_);
    suite::HandedRows handed(suite_);
    buildChunk(chunk, suite_, handed, loc_, txn_, parallelism_.observer, false);
  }

  // The employees a worker left to this thread, each from the state before it, in the run's
  // own session with the rows handed out. A failure ends the chunk there.
  void buildDeferred(Chunk& chunk) {
    const std::size_t shownCount = chunk.shownCount;
    suite::HandedRows handed(suite_);
    for (Chunk::Deferred& deferred : chunk.deferred) {
      if (deferred.employee >= chunk.built) return;  // after a failure
      adopt(deferred.before);
      deferred.line.clear();
      chunk.shownCount = deferred.employee;
      try {
        buildEmployee(chunk, deferred.employee, suite_, handed, loc_, txn_, parallelism_.observer,
                      false, deferred.line);
      } catch (...) {
        chunk.failure = std::current_exception();
        chunk.built = deferred.employee;
        return;
      }
      chunk.shownCount = shownCount;
      chunk.endsHere = deferred.employee + 1 == chunk.count;
    }
  }

  // A chunk's lines, each shown first; built here first when no worker built it, and the
  // employees a worker left here too.
  bool writeChunk(Chunk& chunk) {
    // A worker gave it back, or a worker's guess of its start is not the state the chunks
    // before it left.
    const bool givenBack = chunk.givenBack;
    const bool guessedWrong = chunk.startGuessed && !chunk.forRunsThread &&
                              !columns::carriesAsThisThread(chunk.start, loc_, txn_);
    if (chunk.forRunsThread || guessedWrong) {
      buildHere(chunk);
    } else if (!chunk.deferred.empty()) {
      buildDeferred(chunk);
    }
    if (parallelism_.observer != nullptr) {
      parallelism_.observer->written({.number = chunk.number,
                                      .onWorker = chunk.builtOnWorker,
                                      .givenBack = givenBack,
                                      .guessedWrong = guessedWrong,
                                      .employeesHere = chunk.deferred.size()});
    }
    std::size_t start = 0;
    auto deferred = chunk.deferred.begin();
    for (std::size_t i = 0; i < chunk.shownCount; ++i) {
      if (endsHere()) {
        catchUp(chunk, i);
        return false;
      }
      const Chunk::Shown& shown = chunk.shown[i];
      txn_.NMBEMP = shown.name;  // as stored: cut once, on the worker
      loc_.REGTTL = shown.progress;
      loc_.NROCNS = shown.nextSequence;
      show();
      if (i == chunk.built) break;  // the failure came after the name
      const std::size_t end = chunk.lineEnds[i];
      std::string_view line(chunk.lines.data() + start, end - start);
      start = end;
      if (deferred != chunk.deferred.end() && deferred->employee == i) line = (deferred++)->line;
      if (!appendLine(line)) {
        catchUp(chunk, i + 1);
        return false;
      }
    }
    if (chunk.failure) {
      catchUpToFailure(chunk);
      if (chunk.shownCount == chunk.built && endsHere()) return false;
      std::rethrow_exception(chunk.failure);
    }
    return true;
  }

  void finish() {
    result_.rowsWritten = loc_.CTLPRC.rowsWritten;
    counts_.ended = true;
    if (loc_.CTLPRC.rowsWritten == 0) {
      result_.status = RunStatus::NoEmployees;
      result_.message = texts::NotGenerated;
      view_.closingMessage(texts::NotGenerated, texts::Check, result_);
    } else {
      result_.status = RunStatus::Generated;
      result_.message = texts::Generated;
      view_.closingMessage(texts::Generated, texts::Congratulations, result_);
    }
    txn_.NMBEMP.clear();
    view_.redisplay(loc_, counts_);
  }

  Loc& loc_;
  Suite& suite_;
  RunView& view_;
  Txn& txn_;
  TxnFile& file_;
  Parallelism parallelism_;
  RunResult result_;
  RunCounts counts_;
  SelectedCount counting_;  // the employees the query selects, counted beside the run
  bool prepared_ = false;   // the file is open for this run
};

}  // namespace

void RunView::closingMessage(std::string_view text, std::string_view caption, const RunResult&) {
  message(text, caption);
}

void RunView::failureMessage(std::string_view text, std::string_view caption, const RunResult&) {
  message(text, caption);
}

RunResult run(Loc& loc, Suite& suite, RunView& view) {
  return run(loc, suite, view, Parallelism::fromEnvironment());
}

std::int64_t countSelectedEmployees(const Loc& loc, Suite& suite) {
  return countSelectedNow(suite, employeeQueryValues(loc));
}

RunResult run(Loc& loc, Suite& suite, RunView& view, const Parallelism& parallelism) {
  return Generation(loc, suite, view, parallelism).run();
}

}  // namespace dorka
