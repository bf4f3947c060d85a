// The read floor: what a run costs the database and its client library alone. `record` runs one
// real generation through an engine that notes every statement it is sent (its text, whether it
// streams, its parameters, how many rows were stepped and which accessors read which column);
// `replay` sends exactly those statements again, steps the same rows and reads the same values
// through the same accessors, and builds nothing. `--write` adds the writing of the file's bytes
// (in the run's 64-line blocks) after the reading, so that floor and run write the same size.
//
//   read_floor record LOG DATABASE-URL OUTPUT-FILE [generate options...]
//   read_floor replay LOG DATABASE-URL [--per-stream] [--write FILE BYTES]
//   read_floor replay LOG DATABASE-URL --stream K
//
// Without --per-stream the statements are stepped one after another on one connection, outside
// a snapshot, so that the engine reads nothing ahead: the cost of stepping them, as a single
// thread pays it. --per-stream: inside one snapshot (PostgreSQL: exported by the first session),
// every stream of more than kOwnConnectionRows rows is read on an engine and a thread of its
// own, as a run reading all its streams at once would. --stream K: only the K-th of those
// streams (from 0), stepped alone; the bench runs one process per stream at once.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/generation.h"
#include "generate/association_pairs.h"
#include "generate/run.h"
#include "generate/text.h"
#include "suite/engine.h"
#include "suite/globals.h"
#include "suite/suite.h"
#include "suite/tables.h"

using namespace dorka;
using suite::Engine;
using suite::Param;
using suite::Statement;

namespace {

// What a column of a statement's result was read by.
enum Read : std::uint8_t { kNull = 1, kText = 2, kReal = 4 };

struct Prepared {
  std::string sql;
  bool streaming = false;
  std::vector<std::uint8_t> reads;  // per column, a mask of Read
};

struct Event {
  enum Kind : std::uint8_t { Execute, Run, Begin, End } kind = Execute;
  std::uint32_t statement = 0;  // Execute: index into the prepared statements
  std::vector<Param> params;    // Execute
  std::string sql;              // Run
  std::uint64_t rows = 0;       // Execute: rows stepped
};

struct Log {
  std::vector<Prepared> prepared;
  std::vector<Event> events;
};

// ---- recording --------------------------------------------------------------------------

class RecordingStatement final : public Statement {
 public:
  RecordingStatement(std::unique_ptr<Statement> inner, Log& log, std::uint32_t index)
      : inner_(std::move(inner)), log_(log), index_(index) {}
  void execute(std::span<const Param> params) override {
    Event event;
    event.statement = index_;
    event.params.assign(params.begin(), params.end());
    log_.events.push_back(std::move(event));
    event_ = log_.events.size() - 1;
    inner_->execute(params);
  }
  bool next() override {
    const bool row = inner_->next();
    if (row && event_ < log_.events.size()) ++log_.events[event_].rows;
    return row;
  }
  int columnCount() const override { return inner_->columnCount(); }
  std::string columnName(int column) const override { return inner_->columnName(column); }
  bool isNull(int column) const override {
    note(column, kNull);
    return inner_->isNull(column);
  }
  std::string_view text(int column) const override {
    note(column, kText);
    return inner_->text(column);
  }
  double real(int column) const override {
    note(column, kReal);
    return inner_->real(column);
  }
  void release() override { inner_->release(); }

 private:
  void note(int column, Read read) const {
    std::vector<std::uint8_t>& reads = log_.prepared[index_].reads;
    if (reads.size() <= static_cast<std::size_t>(column)) reads.resize(column + 1, 0);
    reads[column] |= read;
  }

  std::unique_ptr<Statement> inner_;
  Log& log_;
  std::uint32_t index_;
  std::size_t event_ = static_cast<std::size_t>(-1);
};

class RecordingEngine final : public Engine {
 public:
  RecordingEngine(std::unique_ptr<Engine> inner, Log& log) : inner_(std::move(inner)), log_(log) {}
  suite::EngineKind kind() const override { return inner_->kind(); }
  std::string describe() const override { return inner_->describe(); }
  std::unique_ptr<Statement> prepare(std::string_view sql, bool streaming) override {
    auto statement = inner_->prepare(sql, streaming);
    log_.prepared.push_back({std::string(sql), streaming, {}});
    return std::make_unique<RecordingStatement>(
        std::move(statement), log_, static_cast<std::uint32_t>(log_.prepared.size() - 1));
  }
  void run(std::string_view sql) override {
    log_.events.push_back({Event::Run, 0, {}, std::string(sql), 0});
    inner_->run(sql);
  }
  void beginReadSnapshot() override {
    log_.events.push_back({Event::Begin, 0, {}, {}, 0});
    inner_->beginReadSnapshot();
  }
  void endReadSnapshot() override {
    log_.events.push_back({Event::End, 0, {}, {}, 0});
    inner_->endReadSnapshot();
  }
  std::uint64_t readSnapshot() const override { return inner_->readSnapshot(); }
  void beginWrite() override { inner_->beginWrite(); }
  void commit() override { inner_->commit(); }
  void rollback() override { inner_->rollback(); }
  std::unique_ptr<suite::BulkInsert> bulkInsert(const suite::TableDef& def) override {
    return inner_->bulkInsert(def);
  }
  std::vector<std::string> files() const override { return inner_->files(); }
  bool connectionLost() override { return inner_->connectionLost(); }
  std::string columnDefinition(const suite::ColumnDef& column) const override {
    return inner_->columnDefinition(column);
  }
  std::vector<std::string> tableList() override { return inner_->tableList(); }
  std::vector<std::string> columnList(const char* name) override {
    return inner_->columnList(name);
  }
  bool namesTable(std::string_view listed, std::string_view name) const override {
    return inner_->namesTable(listed, name);
  }
  std::string keyFilter(const suite::ColumnDef& column) const override {
    return inner_->keyFilter(column);
  }

 private:
  std::unique_ptr<Engine> inner_;
  Log& log_;
};

class QuietView final : public RunView {
 public:
  void redisplay(const Loc&, const RunCounts&) override {}
  void message(std::string_view, std::string_view) override {}
  void stop(std::string_view text) override { stopped = text; }
  std::string stopped;
};

// ---- the log on disk: length-prefixed fields ------------------------------------------------

void put(std::ostream& out, std::uint64_t value) {
  out.write(reinterpret_cast<const char*>(&value), sizeof value);
}
void put(std::ostream& out, std::string_view text) {
  put(out, text.size());
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}
std::uint64_t getNumber(std::istream& in) {
  std::uint64_t value = 0;
  if (!in.read(reinterpret_cast<char*>(&value), sizeof value))
    throw std::runtime_error("log cut short");
  return value;
}
std::string getText(std::istream& in) {
  std::string text(getNumber(in), '\0');
  if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
    throw std::runtime_error("log cut short");
  }
  return text;
}

void save(const Log& log, const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  put(out, log.prepared.size());
  for (const Prepared& p : log.prepared) {
    put(out, p.sql);
    put(out, p.streaming ? 1 : 0);
    put(out, std::string_view(reinterpret_cast<const char*>(p.reads.data()), p.reads.size()));
  }
  put(out, log.events.size());
  for (const Event& e : log.events) {
    put(out, e.kind);
    put(out, e.statement);
    put(out, e.sql);
    put(out, e.rows);
    put(out, e.params.size());
    for (const Param& param : e.params) {
      put(out, param.index());
      if (const auto* text = std::get_if<std::string>(&param)) put(out, *text);
      if (const auto* number = std::get_if<double>(&param)) {
        std::uint64_t bits;
        std::memcpy(&bits, number, sizeof bits);
        put(out, bits);
      }
    }
  }
  out.flush();
  if (!out) throw std::runtime_error("cannot write " + path);
}

Log load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  Log log;
  log.prepared.resize(getNumber(in));
  for (Prepared& p : log.prepared) {
    p.sql = getText(in);
    p.streaming = getNumber(in) != 0;
    const std::string reads = getText(in);
    p.reads.assign(reads.begin(), reads.end());
  }
  log.events.resize(getNumber(in));
  for (Event& e : log.events) {
    e.kind = static_cast<Event::Kind>(getNumber(in));
    e.statement = static_cast<std::uint32_t>(getNumber(in));
    e.sql = getText(in);
    e.rows = getNumber(in);
    e.params.resize(getNumber(in));
    for (Param& param : e.params) {
      const std::uint64_t index = getNumber(in);
      if (index == 1) {
        param = getText(in);
      } else if (index == 2) {
        const std::uint64_t bits = getNumber(in);
        double number;
        std::memcpy(&number, &bits, sizeof number);
        param = number;
      }
    }
  }
  return log;
}

// The generate options the benchmark passes, as `dorka generate` reads them.
app::GenerateOptions generateOptions(int argc, char** argv, int from) {
  app::GenerateOptions options;
  const struct {
    const char* name;
    std::string app::GenerateOptions::*member;
  } kOptions[] = {{"--cutoff", &app::GenerateOptions::cutoff},
                  {"--from", &app::GenerateOptions::from},
                  {"--to", &app::GenerateOptions::to},
                  {"--level-table", &app::GenerateOptions::levelTable},
                  {"--level-var", &app::GenerateOptions::levelVar},
                  {"--hay-var", &app::GenerateOptions::hayVar},
                  {"--workplace", &app::GenerateOptions::workplace}};
  for (int i = from; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--replace" || arg == "--quiet") continue;  // the floor always replaces
    if (arg == "--headers") {
      options.headers = true;
      continue;
    }
    bool known = false;
    for (const auto& option : kOptions) {
      if (arg == option.name && i + 1 < argc) {
        options.*option.member = argv[++i];
        known = true;
        break;
      }
    }
    for (std::size_t pair = 0; pair < kAssociationPairCount && !known; ++pair) {
      if (arg == kAssociationPairs[pair].option && i + 1 < argc) {
        options.pairs[pair] = argv[++i];
        known = true;
      }
    }
    if (!known) throw std::runtime_error(fmt::format("unknown option {}", arg));
  }
  options.replace = true;
  return options;
}

int record(int argc, char** argv) {
  const std::string logPath = argv[2], url = argv[3];
  app::GenerateOptions options = generateOptions(argc, argv, 5);
  options.output = argv[4];
  app::LocOrError parsed = app::toLoc(options);
  if (!parsed.loc) throw std::runtime_error(parsed.error);
  suite::GLO::INPUT = text::terminated(options.output, suite::GLO::INPUT_CAPACITY);

  Log log;
  auto engine =
      std::make_unique<RecordingEngine>(suite::connect(url, suite::OpenMode::ReadOnly), log);
  suite::Suite suite(std::move(engine));
  suite.openAll();
  QuietView view;
  const RunResult result = run(*parsed.loc, suite, view);
  suite.closeAll();
  if (result.status != RunStatus::Generated) {
    throw std::runtime_error("the recorded run failed: " + result.message);
  }
  save(log, logPath);
  std::cout << fmt::format("{} statements, {} events, {} lines\n", log.prepared.size(),
                           log.events.size(), result.rowsWritten);
  return 0;
}

// ---- replaying ------------------------------------------------------------------------------

// Streams of more rows than this get a connection of their own with --per-stream.
constexpr std::uint64_t kOwnConnectionRows = 10000;

// Steps `rows` rows of an executed statement and reads its columns as the run read them.
std::uint64_t step(Statement& statement, const Prepared& p, std::uint64_t rows) {
  std::uint64_t seen = 0;
  for (std::uint64_t r = 0; r < rows && statement.next(); ++r) {
    for (std::size_t c = 0; c < p.reads.size(); ++c) {
      const int column = static_cast<int>(c);
      if (p.reads[c] & kNull) seen += statement.isNull(column);
      if (p.reads[c] & kText) seen += statement.text(column).size();
      if (p.reads[c] & kReal) seen += statement.real(column) != 0;
    }
  }
  statement.release();
  return seen;
}

struct Replayer {
  const Log& log;
  std::string url;
  bool perStream = false;
  int onlyStream = -1;  // --stream K
  std::vector<std::unique_ptr<Statement>> statements;
  std::uint64_t seen = 0;

  bool ownConnection(const Event& event, bool inSnapshot) const {
    return perStream && inSnapshot && log.prepared[event.statement].streaming &&
           event.rows > kOwnConnectionRows;
  }

  // The K-th stream of more than kOwnConnectionRows rows, stepped alone on a connection of its
  // own; nothing else of the run is sent.
  void replayOneStream() {
    int found = 0;
    for (const Event& event : log.events) {
      if (event.kind != Event::Execute) continue;
      const Prepared& p = log.prepared[event.statement];
      if (!p.streaming || event.rows <= kOwnConnectionRows || found++ != onlyStream) continue;
      auto engine = suite::connect(url, suite::OpenMode::ReadOnly);
      auto statement = engine->prepare(p.sql, true);
      statement->execute(event.params);
      seen += step(*statement, p, event.rows);
      return;
    }
    throw std::runtime_error(fmt::format("the run has no stream {}", onlyStream));
  }

  void replay() {
    if (onlyStream >= 0) return replayOneStream();
    auto engine = suite::connect(url, suite::OpenMode::ReadOnly);
    statements.resize(log.prepared.size());
    std::vector<std::thread> workers;
    std::vector<std::uint64_t> workerSeen;
    std::vector<std::exception_ptr> workerErrors;
    workerSeen.reserve(log.events.size());
    workerErrors.reserve(log.events.size());
    std::string snapshotName;
    bool inSnapshot = false;
    auto joinWorkers = [&] {
      for (std::thread& worker : workers) worker.join();
      workers.clear();
      for (std::uint64_t s : workerSeen) seen += s;
      workerSeen.clear();
      for (const std::exception_ptr& error : workerErrors) {
        if (error) std::rethrow_exception(error);
      }
      workerErrors.clear();
    };
    for (const Event& event : log.events) {
      switch (event.kind) {
        case Event::Begin:
          // Stepped, the statements run outside a snapshot: the engine then reads nothing
          // ahead, and each is stepped on the one connection as it comes.
          if (!perStream) break;
          engine->beginReadSnapshot();
          inSnapshot = true;
          if (perStream && engine->kind() == suite::EngineKind::PostgreSQL) {
            auto exported = engine->prepare("SELECT pg_export_snapshot()", false);
            exported->execute();
            exported->next();
            snapshotName = exported->text(0);
          }
          break;
        case Event::End:
          if (!perStream) break;
          joinWorkers();
          engine->endReadSnapshot();
          inSnapshot = false;
          break;
        case Event::Run:
          engine->run(event.sql);
          break;
        case Event::Execute: {
          const Prepared& p = log.prepared[event.statement];
          if (ownConnection(event, inSnapshot)) {
            workerSeen.push_back(0);
            workerErrors.emplace_back();
            const std::size_t slot = workers.size();
            workers.emplace_back(
                [this, &event, &p, &workerSeen, &workerErrors, slot, snapshotName] {
                  try {
                    auto own = suite::connect(url, suite::OpenMode::ReadOnly);
                    own->beginReadSnapshot();
                    if (!snapshotName.empty()) {
                      own->run(fmt::format("SET TRANSACTION SNAPSHOT '{}'", snapshotName));
                    }
                    auto statement = own->prepare(p.sql, true);
                    statement->execute(event.params);
                    workerSeen[slot] = step(*statement, p, event.rows);
                    statement.reset();
                    own->endReadSnapshot();
                  } catch (...) {
                    workerErrors[slot] = std::current_exception();
                  }
                });
            break;
          }
          auto& statement = statements[event.statement];
          if (!statement) statement = engine->prepare(p.sql, p.streaming);
          statement->execute(event.params);
          seen += step(*statement, p, event.rows);
          break;
        }
      }
    }
    joinWorkers();
    statements.clear();
  }
};

// Writes `bytes` bytes to `path` in blocks of 64 lines of 521 bytes, as the run does.
void writeBytes(const std::string& path, std::uint64_t bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0)
    throw std::runtime_error(fmt::format("cannot open {}: {}", path, std::strerror(errno)));
  const std::string block(64 * 521, 'x');
  while (bytes > 0) {
    const std::size_t size = bytes < block.size() ? static_cast<std::size_t>(bytes) : block.size();
    const ssize_t written = ::write(fd, block.data(), size);
    if (written <= 0) {
      ::close(fd);
      throw std::runtime_error(fmt::format("cannot write {}: {}", path, std::strerror(errno)));
    }
    bytes -= static_cast<std::uint64_t>(written);
  }
  if (::close(fd) != 0) throw std::runtime_error("cannot close " + path);
}

int replay(int argc, char** argv) {
  const Log log = load(argv[2]);
  Replayer replayer{log, argv[3], false, -1, {}, 0};
  std::string writePath;
  std::uint64_t writeSize = 0;
  for (int i = 4; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--per-stream") {
      replayer.perStream = true;
    } else if (arg == "--stream" && i + 1 < argc) {
      replayer.onlyStream = std::stoi(std::string(argv[++i]));
    } else if (arg == "--write" && i + 2 < argc) {
      writePath = argv[++i];
      writeSize = std::stoull(argv[++i]);
    } else {
      throw std::runtime_error(fmt::format("unknown option {}", arg));
    }
  }
  replayer.replay();
  // Written after the reading, so that the floor is the sum of the two.
  if (!writePath.empty()) writeBytes(writePath, writeSize);
  std::cout << replayer.seen << "\n";  // what was read, so that none of it is skipped
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "record" && argc >= 5) return record(argc, argv);
    if (mode == "replay" && argc >= 4) return replay(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "read_floor: " << error.what() << "\n";
    return 1;
  }
  std::cerr << "usage: read_floor record LOG DATABASE-URL OUTPUT-FILE [generate options...]\n"
               "       read_floor replay LOG DATABASE-URL [--per-stream] [--write FILE BYTES]\n"
               "       read_floor replay LOG DATABASE-URL --stream K\n";
  return 2;
}
