#include "generate/run.h"

#include <sys/stat.h>

#include <fmt/format.h>
#include <new>

#include "generate/columns.h"
#include "generate/number_text.h"
#include "generate/picture.h"
#include "generate/text.h"
#include "generate/txn_file.h"
#include "suite/globals.h"
#include "suite/interruption.h"

namespace dorka {

using namespace dorka::suite;

namespace {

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

// The quotient of the sequence number and the total (by the Decimal rule) in percent, low 16 bits.
std::uint16_t progress(std::uint16_t sequence, std::uint16_t total) {
  if (total == 0) return 0;
  const auto percent = *Decimal::wholePartOfQuotient(Decimal(sequence), Decimal(total), 100);
  return low16(percent.convert_to<std::int64_t>());  // at most 65535 * 100
}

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

class Generation {
 public:
  Generation(Loc& loc, Suite& suite, RunView& view)
      : loc_(loc), suite_(suite), view_(view), txn_(threadTxn()), file_(threadTxnFile()) {}

  RunResult run() {
    try {
      return runAll();
    } catch (const std::bad_alloc&) {
      // What the failed allocation was for is gone with the unwinding, so the message can be
      // made; the lines before it are whole.
      return fail(RunStatus::OutOfMemory, texts::OutOfMemory, false);
    }
  }

 private:
  RunResult& runAll() {
    if (!prepareFile()) return result_;
    try {
      Snapshot snapshot(suite_);
      if (!readSystemVariables()) return result_;
      if (!selectEmployees()) return result_;
      if (!writeEmployees()) return result_;
    } catch (const DatabaseError& error) {
      // A statement that SIGINT or SIGTERM cancelled: the run was asked to stop.
      if (interruption::signal() != 0) return interrupted();
      return fail(RunStatus::DatabaseFailed, error.what(), true);
    }
    finish();
    return result_;
  }

  RunResult& fail(RunStatus status, std::string message, bool viaStop) {
    // The lines built before the failure are whole: they are written, and counted if they
    // reach the file.
    loc_.CTLPRC.rowsWritten -= file_.close().linesLost;
    result_.status = status;
    result_.rowsWritten = loc_.CTLPRC.rowsWritten;
    result_.message = std::move(message);
    if (viaStop) {
      view_.stop(result_.message);
    } else {
      view_.message(result_.message, texts::Check);
    }
    return result_;
  }

  RunResult& interrupted() {
    loc_.CTLPRC.rowsWritten -= file_.close().linesLost;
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
    counts_.rows = emp.Records();
    loc_.TTLEMP = low16(counts_.rows);
    loc_.CTLPRC.rowsWritten = 0;
    loc_.SQLEMP = kEmployeeQuery;
    std::vector<Param> values{asLiteralHolds(loc_.RELSININI.text()),
                              asLiteralHolds(loc_.RELSINFNL.text()), std::string(" ")};
    if (emp.SetQuery(text::trimRight(loc_.SQLEMP), std::move(values)) != 0) {
      return queryFailed(emp);
    }
    return true;
  }

  // The new file of --replace takes the previous one's place.
  bool commitFile() {
    if (const FileOutcome committed = file_.commit(); !committed) {
      return fileFailed("No se pudo reemplazar el archivo", committed);
    }
    return true;
  }

  bool writeEmployees() {
    AccessBase& emp = suite_.ACCESS().EMP;
    while (emp.NextRow() == 0) {
      if (view_.interruptRequested()) {
        if (const FileOutcome closed = file_.close(); !closed) {
          return fileFailed("No se pudo escribir en el archivo", closed);
        }
        result_.status = RunStatus::Interrupted;
        result_.rowsWritten = loc_.CTLPRC.rowsWritten;
        return false;
      }
      for (const columns::LineStep& step : columns::lineSteps()) {
        if (step.fill != nullptr) {
          step.fill(loc_, txn_, suite_);
        } else {
          numberAndShow();
        }
      }

      // The first employee's line is ready: the new file of --replace takes the old one's place.
      if (loc_.CTLPRC.rowsWritten == 0 && !commitFile()) return false;
      const FileOutcome appended = file_.append(txn_);
      ++loc_.CTLPRC.rowsWritten;  // given to the file; the lines lost are taken back
      if (!appended) return fileFailed("No se pudo escribir en el archivo", appended);
    }
    if (!commitFile()) return false;  // no employee: the file holds what a new one would
    if (const FileOutcome closed = file_.close(); !closed) {
      return fileFailed("No se pudo escribir en el archivo", closed);
    }
    return true;
  }

  // The line's sequence number and name; the front end is shown them with the progress.
  void numberAndShow() {
    loc_.REGTTL = progress(loc_.NROCNS, loc_.TTLEMP);
    std::string name(text::trimRight(EMP.APELLIDO));
    name += ' ';
    name += EMP.NOMBRE;
    txn_.NMBEMP.store(name);
    txn_.NROCNS.store(format(NumericPicture::N6, loc_.NROCNS));
    ++loc_.NROCNS;  // 16 bits: 65535 wraps to 0
    ++counts_.done;
    view_.redisplay(loc_, counts_);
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
  RunResult result_;
  RunCounts counts_;
};

}  // namespace

void RunView::closingMessage(std::string_view text, std::string_view caption, const RunResult&) {
  message(text, caption);
}

RunResult run(Loc& loc, Suite& suite, RunView& view) {
  return Generation(loc, suite, view).run();
}

}  // namespace dorka
