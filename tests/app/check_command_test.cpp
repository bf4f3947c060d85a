// dorka check against broken set-ups on both engines, each with its status and its words; on a
// sound set-up it says ok and writes nothing. --report on generate and check, held by the
// schema in docs/, on success, on every failure status and after SIGTERM.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "tests/app/fault_fixture.h"
#include "tests/support/private_cluster.h"

namespace dorka::testing {
namespace {

namespace fs = std::filesystem;

// The sound case also spells this number out in its expected words ("selecciona 60 empleados"), so
// the two change together.
constexpr int kEmployees = 60;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Every report of the test validated against the schema by an independent validator.
void expectValidReports(const std::vector<fs::path>& reports) {
  // One run of the validator takes the schema and then all the reports, each path in quotes.
  std::string command =
      fmt::format("python3 {}/tests/app/validate_report.py {}/docs/report.schema.json",
                  DORKA_SOURCE_DIR, DORKA_SOURCE_DIR);
  for (const fs::path& report : reports) command += " '" + report.string() + "'";
  // system() returns a wait status, not an exit code: the validator must have ended by itself and
  // with 0, so a missing python3 fails here too.
  const int raw = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << command;
}

// With exceptions off, text that is not JSON gives a discarded value for which is_object() is
// false. Callers assert on that before they index into the result.
nlohmann::json readReport(const fs::path& file) {
  return nlohmann::json::parse(readBytes(file), nullptr, false);
}

// The suite database of one case, on one engine: the company, then what breaks it.
class CaseDatabase {
 public:
  // SQLite gets a file named after the case in the given folder, PostgreSQL a TestDatabase of its
  // own. Either way breakIt runs after the company is loaded, and its session closes with the
  // branch, before any child process opens the database. A null breakIt leaves the set-up sound.
  CaseDatabase(suite::EngineKind kind, const fs::path& folder, const std::string& name,
               const std::function<void(suite::Engine&)>& breakIt) {
    Company company = companyOf(kEmployees);
    // Gives level table 01 a row, which the sound case needs for --level-table 01 to be found in
    // TIM.
    company.add("TIM", {"01", 7.0, "Nivel 7", 625000.0, 937500.0});
    if (kind == suite::EngineKind::SQLite) {
      url_ = "sqlite:" + (folder / (name + ".db")).string();
      writeSqlite(folder / (name + ".db"), company);
      auto engine = suite::connect(url_, suite::OpenMode::ReadWrite);
      if (breakIt) breakIt(*engine);
    } else {
      database_ = std::make_unique<TestDatabase>(kind);
      url_ = database_->url();
      auto engine = database_->connect();
      company.load(*engine);
      if (breakIt) breakIt(*engine);
    }
  }
  const std::string& url() const { return url_; }

 private:
  // Null for SQLite. For PostgreSQL it has to live as long as the URL is in use, so a case keeps
  // its CaseDatabase until its runs are over.
  std::unique_ptr<TestDatabase> database_;
  std::string url_;
};

// A run over the company's union relation 01 (the range ends are codes RSI holds).
std::vector<std::string> arguments(const char* command, const std::string& database,
                                   const fs::path& output, std::vector<std::string> more = {}) {
  std::vector<std::string> args{command,         "--database", database,     "--output",
                                output.string(), "--cutoff",   "2026-12-31", "--quiet"};
  // The default range goes in only when the caller gives no --from, so a case with its own --from
  // must bring its --to as well, as the 98 to 98 cases do.
  if (std::find(more.begin(), more.end(), "--from") == more.end()) {
    args.insert(args.end(), {"--from", "01", "--to", "01"});
  }
  args.insert(args.end(), more.begin(), more.end());
  return args;
}
std::vector<std::string> checkArguments(const std::string& database, const fs::path& output,
                                        std::vector<std::string> more = {}) {
  return arguments("check", database, output, std::move(more));
}
std::vector<std::string> generateArguments(const std::string& database, const fs::path& output,
                                           std::vector<std::string> more = {}) {
  return arguments("generate", database, output, std::move(more));
}

class CheckCommand : public EngineTest {
 protected:
  Scratch dir_{true};  // children running as nobody may enter it
};

// Runs check once for each row, on a database built for that row, and compares the exit status and
// the words on standard output. The output file must be missing afterwards in each case, even
// where --replace would let generate create it.
TEST_P(CheckCommand, EachBrokenSetUpHasItsStatusAndItsWords) {
  fs::create_directory(dir_ / "locked");
  // Nobody may write in this folder, but root is not held by permission bits. The case that uses
  // it therefore runs its child unprivileged.
  ASSERT_EQ(::chmod((dir_ / "locked").c_str(), 0555), 0);
  // Neither address can be reached, and both fail at once: a SQLite file that does not exist, or a
  // host starting with a slash, which libpq takes as the folder of a Unix socket, so no network
  // time-out is waited for.
  const std::string down = kind() == suite::EngineKind::SQLite
                               ? "sqlite:" + (dir_ / "no-such.db").string()
                               : "postgresql://postgres@/postgres?host=/nonexistent-socket-folder";
  const struct Case {
    const char* what;
    std::function<void(suite::Engine&)> breakIt;
    std::vector<std::string> more;
    int status;
    std::vector<std::string> words;  // on standard output, each
    // Rows may stop before this member, as the rest have defaults: without a url the case uses the
    // database built for it, and an empty output stands for out.txt in the scratch folder.
    std::optional<std::string> url = {};
    fs::path output = {};
    ChildOptions child = {};
  } cases[] = {
      {"sound",
       nullptr,
       {"--replace", "--level-table", "01"},
       0,
       {"ok     base de datos", "ok     tablas: estan las 15 tablas", "ok     VSY",
        "ok     --level-table: '01' existe en la tabla TIM", "selecciona 60 empleados",
        "modo crear", "ok     espacio", "terminaria bien"}},
      {"the server is down",
       nullptr,
       {"--replace"},
       4,
       {"error  base de datos", kind() == suite::EngineKind::SQLite ? "no-such.db" : "(conexion)"},
       down},
      {"a missing table",
       [](suite::Engine& e) { e.run("DROP TABLE TIM"); },
       {"--replace"},
       4,
       {"error  tablas: falta la tabla TIM", "fallaria con estado 4"}},
      {"a missing column",
       [](suite::Engine& e) { e.run("ALTER TABLE EMP DROP COLUMN CEDULA"); },
       {"--replace"},
       4,
       {"error  tablas: la tabla EMP no tiene la columna CEDULA"}},
      {"no VSY row",
       [](suite::Engine& e) { e.run("DELETE FROM VSY"); },
       {"--replace"},
       4,
       {"error  VSY: No hay registro de variables del sistema (VSY)"}},
      {"unknown codes",
       nullptr,
       {"--replace", "--level-table", "77", "--hay-var", "NADA", "--leasing", "LEAS:0001"},
       1,
       {"aviso  --level-table: '77' no existe en la tabla TIM",
        "aviso  --hay-var: 'NADA' no existe en la tabla VEP",
        "aviso  --leasing: 'LEAS' no existe en la tabla ASO", "con los avisos"}},
      {"nobody in the range",
       nullptr,
       {"--replace", "--from", "98", "--to", "98"},
       1,
       {"aviso  empleados: ningun empleado activo", "'98' a '98'"}},
      {"a missing file without --replace",
       nullptr,
       {},
       3,
       {"error  archivo", "--replace lo crea", "ok     base de datos"}},
      {"an unwritable folder",
       nullptr,
       {"--replace"},
       3,
       {"error  carpeta", "permiso denegado"},
       std::nullopt,
       dir_ / "locked" / "out.txt",
       {.unprivileged = true}},
      {"a file-size limit below the file",
       nullptr,
       {"--replace"},
       3,
       {"error  espacio", "ulimit -f"},
       std::nullopt,
       {},
       {.fileSizeLimit = 8192}},
  };
  // Numbers the SQLite files (case0.db, case1.db and so on), so that no case meets the tables an
  // earlier one broke.
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CaseDatabase database(kind(), dir_.path(), fmt::format("case{}", number++), c.breakIt);
    // Most cases share out.txt, and the row without --replace expects it to be missing. A check
    // that wrote the file would disturb the later rows as well as fail its own.
    const fs::path output = c.output.empty() ? dir_ / "out.txt" : c.output;
    const Finished r =
        runDorka(checkArguments(c.url.value_or(database.url()), output, c.more), c.child);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    for (const std::string& words : c.words) EXPECT_TRUE(contains(r.out, words)) << r.out;
    EXPECT_FALSE(fs::exists(output)) << "check wrote the file";
  }
}

TEST_P(CheckCommand, ASoundSetUpSaysOkAndWritesNothing) {
  const CaseDatabase database(kind(), dir_.path(), "suite", nullptr);
  // An earlier file that the run would add to, and one it would replace.
  const fs::path kept = dir_ / "kept.txt";
  // The file has to exist beforehand, because both modes tested below start from an existing file:
  // without --replace check reports "modo conservar", with it "modo reemplazar".
  ASSERT_EQ(runDorka(generateArguments(database.url(), kept, {"--replace"})).status, 0);
  auto listing = [&] {
    // The order of a directory iterator is unspecified; the map sorts by name, so two listings can
    // be compared. Contents are held too, so a rewritten file shows as well as a new one, such as
    // a journal left beside the SQLite database.
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      entries[entry.path().filename().string()] =
          entry.is_regular_file() ? readBytes(entry.path()) : "(folder)";
    }
    return entries;
  };
  const auto before = listing();
  for (const auto& more : {std::vector<std::string>{}, std::vector<std::string>{"--replace"}}) {
    const Finished r = runDorka(checkArguments(database.url(), kept, more));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(contains(r.out, "error")) << r.out;
    EXPECT_FALSE(contains(r.out, "aviso")) << r.out;
    EXPECT_TRUE(contains(r.out, more.empty() ? "modo conservar" : "modo reemplazar")) << r.out;
    EXPECT_TRUE(r.err.empty()) << r.err;
  }
  EXPECT_EQ(listing(), before) << "the folder (and the SQLite database in it) changed";
}

// Two databases serve all the rows: the one without a VSY row gives status 4, and the other
// outcomes come from the options alone. Rows with status 2 matter because the report must be
// written even when the command line is rejected.
TEST_P(CheckCommand, ReportsHoldTheSchemaOnSuccessAndOnEveryFailure) {
  const CaseDatabase database(kind(), dir_.path(), "suite", nullptr);
  const CaseDatabase noVsy(kind(), dir_.path(), "novsy",
                           [](suite::Engine& e) { e.run("DELETE FROM VSY"); });
  const struct Case {
    const char* command;
    std::string url;
    std::vector<std::string> more;
    int status;
    // The word expected in the report's "status". It is finer than the exit code: 1 is
    // "sin_empleados" for generate but "avisos" for check.
    const char* name;
  } cases[] = {
      {"generate", database.url(), {"--replace", "--level-table", "77"}, 0, "ok"},
      {"generate", database.url(), {"--replace", "--from", "98", "--to", "98"}, 1, "sin_empleados"},
      {"generate", database.url(), {"--replace", "--leasing", "LEAS"}, 2, "uso"},
      {"generate", database.url(), {"--replace", "--first", "70000"}, 2, "uso"},
      {"check", database.url(), {"--replace", "--frobnicate"}, 2, "uso"},
      {"generate", database.url(), {}, 3, "archivo"},
      {"generate", noVsy.url(), {"--replace"}, 4, "base_de_datos"},
      {"check", database.url(), {"--replace"}, 0, "ok"},
      {"check", database.url(), {"--replace", "--level-table", "77"}, 1, "avisos"},
      {"check", database.url(), {}, 3, "archivo"},
      {"check", noVsy.url(), {"--replace"}, 4, "base_de_datos"},
  };
  std::vector<fs::path> reports;
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.command, c.name));
    // The number of reports so far makes both names new for each run: out0.txt with report0.json,
    // then out1.txt with report1.json. The rows that expect status 3 for a missing file, and the
    // mode "crear" below, depend on the output not being there yet.
    const fs::path output = dir_ / fmt::format("out{}.txt", reports.size());
    const fs::path report = dir_ / fmt::format("report{}.json", reports.size());
    std::vector<std::string> args = arguments(c.command, c.url, output, c.more);
    args.insert(args.end(), {"--report", report.string()});
    const Finished r = runDorka(args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    const nlohmann::json json = readReport(report);
    ASSERT_TRUE(json.is_object()) << readBytes(report);
    EXPECT_EQ(json["exit_code"], c.status);
    EXPECT_EQ(json["status"], c.name);
    EXPECT_EQ(json["command"], c.command);
    // Only the first row gets here. Its unknown level table 77 counts as one warning and still
    // ends in 0, whereas check ends in 1 for the same option.
    if (std::string(c.command) == "generate" && c.status == 0) {
      EXPECT_EQ(json["counts"]["lines_written"], kEmployees);
      EXPECT_EQ(json["counts"]["employees_selected"], kEmployees);
      EXPECT_EQ(json["counts"]["warnings_by_kind"]["codigo_inexistente"], 1);
      // An exact size: 60 lines of kLineBytes each, with no room for a header or a trailing byte.
      EXPECT_EQ(json["output"]["bytes"], kEmployees * kLineBytes);
      EXPECT_EQ(json["output"]["mode"], "crear");
      // The digest against an independent tool's.
      const fs::path sums = dir_ / "sums";
      ASSERT_EQ(
          std::system(fmt::format("sha256sum '{}' >'{}'", output.string(), sums.string()).c_str()),
          0);
      // sha256sum prints the digest as 64 hexadecimal digits followed by the file name, so only
      // the first 64 characters are compared.
      EXPECT_EQ(readBytes(sums).substr(0, 64), json["output"]["sha256"]);
    }
    if (c.status == 4) {
      EXPECT_TRUE(contains(json["message"], "VSY")) << json.dump();
    }
    if (std::string(c.command) == "check") {
      // Nothing is checked with options that cannot be read.
      EXPECT_EQ(json["checks"].empty(), c.status == 2) << json.dump();
    }
    reports.push_back(report);
  }
  expectValidReports(reports);
}

INSTANTIATE_ENGINE_TESTS(CheckCommand);

// Each part of reaching a server that can fail is named, with the value at fault, and the
// password never shown; check also says where the password came from.
TEST(CheckConnection, TheFailedPartIsNamedAndThePasswordNeverShown) {
  const std::string secret = "Rd-S3cret-9";
  // Roles belong to a whole PostgreSQL server rather than to one database, so the test creates its
  // reader on a cluster of its own.
  PrivateCluster cluster("Adm1n-Pw");
  auto admin = suite::connect(cluster.adminUrl(), suite::OpenMode::ReadWrite);
  admin->run(fmt::format("CREATE ROLE reader LOGIN PASSWORD '{}'", secret));
  admin->run("CREATE DATABASE nomina");
  // PostgreSQL lets PUBLIC connect to a new database by default; without this line reader could
  // enter nomina and the case of the forbidden database would not fail.
  admin->run("REVOKE CONNECT ON DATABASE nomina FROM PUBLIC");
  admin->run("CREATE DATABASE abierta");
  {
    // This session is on abierta, the database reader may enter. The grant comes after the load
    // because ON ALL TABLES covers just the tables that exist when it runs.
    auto nomina = suite::connect(cluster.adminUrl("abierta"), suite::OpenMode::ReadWrite);
    companyOf(5).load(*nomina);
    nomina->run("GRANT SELECT ON ALL TABLES IN SCHEMA public TO reader");
  }
  Scratch dir;
  const fs::path passfile = dir / "pgpass";
  // The fields are host, port, database, user and password; the three asterisks make the line
  // match reader on any server and database.
  writeBytes(passfile, "*:*:*:reader:" + secret + "\n");
  // libpq ignores a password file that its group or others can read, and the .pgpass case would
  // then find no password.
  ASSERT_EQ(::chmod(passfile.c_str(), 0600), 0);
  // A service of pg_service.conf that holds the server, the user and the password.
  const std::string plain = cluster.url("reader", "", "abierta");
  // The query part of the cluster's URL holds key=value pairs joined by "&"; a service file takes
  // such pairs one to a line.
  const std::string query = plain.substr(plain.find('?') + 1);
  std::string service = "[nomina]\ndbname=abierta\nuser=reader\npassword=" + secret + "\n";
  for (std::size_t at = 0; at < query.size();) {
    // After the last pair find() gives npos, which min() turns into the length. For "a=1&b=2" the
    // pairs are cut at 0 to 3 and 4 to 7, then at becomes 8 and the loop ends.
    const std::size_t end = std::min(query.find('&', at), query.size());
    service += query.substr(at, end - at) + "\n";
    at = end + 1;
  }
  const fs::path serviceFile = dir / "pg_service.conf";
  writeBytes(serviceFile, service);
  const struct Case {
    const char* what;
    std::string url;
    ChildOptions child;
    int status;
    // Looked for in the output of check. In rows with status 4 the first entry is the failed part
    // in parentheses, which the loop also expects from generate, so it has to stay first.
    std::vector<std::string> words;
  } cases[] = {
      {"a wrong password",
       cluster.url("reader", "wrong-pw", "abierta"),
       {},
       4,
       {"(autenticacion)", "rechazo la clave del usuario 'reader'", "credenciales: la URL"}},
      {"no password at all",
       cluster.url("reader", "", "abierta"),
       {.environment = {{"PGPASSFILE", "/nonexistent"}}, .unsetEnvironment = {"PGPASSWORD"}},
       4,
       {"(autenticacion)", "no se dio ninguna"}},
      {"an unknown user", cluster.url("nadie", "x", "abierta"), {}, 4, {"(autenticacion)"}},
      {"an unknown database",
       cluster.url("reader", secret, "no_hay"),
       {},
       4,
       {"(base de datos)", "'no_hay' no existe"}},
      {"a database the user may not enter",
       cluster.url("reader", secret, "nomina"),
       {},
       4,
       {"(base de datos)", "no tiene permiso para entrar en la base 'nomina'"}},
      {"an unknown host name",
       "postgresql://reader@no-such-host.invalid/abierta?connect_timeout=3",
       {},
       4,
       {"(resolucion de nombres)", "no-such-host.invalid"}},
      {"PGPASSWORD",
       cluster.url("reader", "", "abierta"),
       {.environment = {{"PGPASSWORD", secret}}},
       0,
       {"credenciales: la variable PGPASSWORD"}},
      {".pgpass",
       cluster.url("reader", "", "abierta"),
       {.environment = {{"PGPASSFILE", passfile.string()}}, .unsetEnvironment = {"PGPASSWORD"}},
       0,
       {"credenciales: el archivo de claves " + passfile.string()}},
      {"a service",
       "postgresql://?service=nomina",
       {.environment = {{"PGSERVICEFILE", serviceFile.string()}},
        .unsetEnvironment = {"PGPASSWORD", "PGPASSFILE"}},
       0,
       {"credenciales: el archivo de servicios (servicio 'nomina' de pg_service.conf)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> more{"--replace"};
    const Finished r = runDorka(checkArguments(c.url, dir / "out.txt", more), c.child);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    for (const std::string& words : c.words) EXPECT_TRUE(contains(r.out, words)) << r.out;
    // Searched in both streams and in the successful cases too, where check names the source of
    // the password but must not print it.
    EXPECT_FALSE(contains(r.out + r.err, secret)) << r.out << r.err;
    // Limited to the failing rows: with working credentials generate would go on to write out.txt.
    if (c.status == 4) {
      // generate names the same part.
      std::vector<std::string> args = generateArguments(c.url, dir / "out.txt", more);
      // The same environment as for check, so that both commands meet the same credentials.
      const Finished g = runDorka(args, c.child);
      EXPECT_EQ(g.status, 4);
      EXPECT_TRUE(contains(g.err, c.words.front())) << g.err;
      EXPECT_FALSE(contains(g.err, secret)) << g.err;
    }
  }
}

// A disk too small for the file: a tmpfs of 64 KiB under the output.
TEST(CheckDisk, AFullDiskIsAnErrorOfTheFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  Scratch dir(true);
  // 240 employees, with the database outside the small disk so that it takes none of its space.
  // The test needs lines of at least 274 bytes: 240 of them make 65760 bytes against the 65536
  // available.
  writeSqlite(dir / "suite.db", companyOf(kEmployees * 4));
  fs::create_directory(dir / "small");
  // Even root may be refused a mount, for instance in a container, so this skips the test and does
  // not fail it.
  if (::mount("tmpfs", (dir / "small").c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "this machine refuses to mount a tmpfs here";
  }
  const Finished r = runDorka(checkArguments("sqlite:" + (dir / "suite.db").string(),
                                             dir / "small" / "out.txt", {"--replace"}));
  // Runs after check, since anything generate leaves on the tmpfs could change the free space that
  // check measures.
  const Finished g = runDorka(generateArguments("sqlite:" + (dir / "suite.db").string(),
                                                dir / "small" / "out.txt", {"--replace"}));
  ::umount((dir / "small").c_str());
  // The results are judged after the unmount, which must also come before dir goes away: a folder
  // with something mounted on it cannot be removed.
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_TRUE(contains(r.out, "error  espacio")) << r.out;
  EXPECT_TRUE(contains(r.out, "libere espacio")) << r.out;
  EXPECT_EQ(g.status, 3) << "the run itself fails the same way: " << g.err;
}

// SIGTERM while a query runs (EMP made a view that takes far longer than any test): the report
// of generate and of check is still written, and says so.
TEST(ReportAfterSignal, SigtermLeavesAValidReport) {
  Scratch dir(true);
  writeSqlite(dir / "suite.db", companyOf(20));
  // The view takes the name EMP, so the commands read it without knowing. Its condition counts up
  // to 4000000000 before it can compare with 0; it would be true in the end, so the data stay the
  // same and only the time changes.
  suite::connect("sqlite:" + (dir / "suite.db").string(), suite::OpenMode::ReadWrite)
      ->run(
          "ALTER TABLE EMP RENAME TO EMP_DATA; CREATE VIEW EMP AS SELECT EMP_DATA.* FROM "
          "EMP_DATA WHERE (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
          "WHERE x < 4000000000) SELECT count(*) FROM c) > 0");
  std::vector<fs::path> reports;
  for (const char* command : {"generate", "check"}) {
    SCOPED_TRACE(command);
    const fs::path report = dir / fmt::format("{}.json", command);
    // Child gets the whole argument vector, program first, whereas runDorka above is given the
    // arguments alone.
    std::vector<std::string> argv{dorkaExecutable().string()};
    for (std::string& arg : arguments(command, "sqlite:" + (dir / "suite.db").string(),
                                      dir / "out.txt", {"--replace"})) {
      argv.push_back(arg);
    }
    argv.insert(argv.end(), {"--report", report.string()});
    Child child(argv);
    // Time for the command to start and get into its query. Were it to end sooner, the check on
    // the next line stops the test, so a run that was never interrupted cannot pass for one that
    // was.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(child.running()) << "ended before the signal";
    child.signal(SIGTERM);
    // Far less than the query needs, so an end within this time means the signal cut the query
    // short.
    const Finished r = child.wait(std::chrono::seconds(10));
    // 143 is 128 plus 15, the number of SIGTERM, as a shell reports a process ended by it; the
    // report has to carry the same value.
    EXPECT_EQ(r.status, 143) << r.out << r.err;
    const nlohmann::json json = readReport(report);
    ASSERT_TRUE(json.is_object()) << readBytes(report);
    EXPECT_EQ(json["status"], "interrumpido");
    EXPECT_EQ(json["exit_code"], 143);
    // Both commands are given this path. An interrupted generate must leave no partial file under
    // the final name, and check must not create it at all.
    EXPECT_FALSE(fs::exists(dir / "out.txt"));
    reports.push_back(report);
  }
  // An interrupted run is held to the same schema as a finished one, so a monitor can read both
  // alike.
  expectValidReports(reports);
}

}  // namespace
}  // namespace dorka::testing
