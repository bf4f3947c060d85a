/*
 * Turns the record of one run into a JSON object and writes it to disk. writeReport() takes the
 * text from reportJson(), which, when a hash is asked for, reads the output file at that moment,
 * so the output must be finished first. The text then goes through SafeOutput, where the write has
 * to succeed before the commit. Durations come from the steady clock, which a change of the system
 * time does not disturb, while the start time comes from the wall clock.
 */
#include "app/run_report.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "generate/safe_output.h"
#include "suite/reasons.h"

#ifndef DORKA_VERSION
#define DORKA_VERSION "desconocida"
#endif

namespace dorka::app {

double RunReport::elapsed() const {
  return elapsedSince(started);
}

double RunReport::elapsedSince(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

std::string statusName(const std::string& command, int exitCode) {
  switch (exitCode) {
    case 0:
      return "ok";
    case 1:
      // Status 1 depends on the command: warnings for check, no employees for the rest.
      return command == "check" ? "avisos" : "sin_empleados";
    case 2:
      return "uso";
    case 3:
      return "archivo";
    case 4:
      return "base_de_datos";
    case 5:
      return "memoria";
    case 6:
      return "analisis";
    default:
      // Follows the shell convention of 128 plus the signal number: 130 after SIGINT and 143 after
      // SIGTERM give "interrumpido", while 7 or 128 itself gives "otro".
      return exitCode > 128 ? "interrumpido" : "otro";
  }
}

std::string stageName(suite::ConnectionStage stage) {
  switch (stage) {
    case suite::ConnectionStage::None:
      return {};
    case suite::ConnectionStage::NameResolution:
      return "resolucion de nombres";
    case suite::ConnectionStage::Connection:
      return "conexion";
    case suite::ConnectionStage::Authentication:
      return "autenticacion";
    case suite::ConnectionStage::Database:
      return "base de datos";
  }
  return {};
}

std::string outputMode(const std::string& path, bool replace) {
  struct stat info {};
  if (!replace) return "conservar";
  // lstat() does not follow a symbolic link, so a link whose target is gone still counts as a file
  // there. A failure of any kind, not just a missing file, gives "crear".
  return ::lstat(path.c_str(), &info) == 0 ? "reemplazar" : "crear";
}

namespace {

std::string isoTime(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  std::array<char, 32> text{};
  std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text.data();
}

// An unset value becomes null, but a known zero stays 0, so a reader can tell "not known" from
// "none".
template <class T>
nlohmann::json orNull(const std::optional<T>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

nlohmann::json orNull(const std::string& text) {
  return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
}

}  // namespace

std::string fileSha256(const std::string& path) {
  // Never waits on a FIFO nobody writes to, and hashes only a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat info {};
  // Checked on the open descriptor rather than the path, so the file checked is the one read.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return {};
  }
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  EVP_MD_CTX_free);
  // Without a context ok is false: the loop is skipped, the descriptor is still closed and the
  // result is empty.
  bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
  std::array<char, 1 << 16> buffer{};
  while (ok) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    // A signal can interrupt the read before any byte arrives; it is tried again, not taken as a
    // failure.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // Zero is the end of the file; a negative count is a read error and discards the hash.
      ok = got == 0;
      break;
    }
    ok = EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got)) == 1;
  }
  ::close(fd);
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  if (!ok || EVP_DigestFinal_ex(context.get(), digest.data(), &size) != 1) return {};
  std::string hex;
  // Two digits per byte, with the leading zero kept: 10 becomes "0a", so 32 bytes give 64 digits.
  for (unsigned int i = 0; i < size; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

std::string reportJson(const RunReport& report) {
  // Starts as an object so that a run without warnings gives {} and not null.
  nlohmann::json warnings = nlohmann::json::object();
  std::int64_t totalWarnings = 0;
  for (const auto& [kind, count] : report.warnings) {
    warnings[kind] = count;
    totalWarnings += count;
  }
  std::string sha;
  std::optional<std::int64_t> bytes;
  if (report.hashOutput && !report.outputPath.empty()) {
    sha = fileSha256(report.outputPath);
    struct stat info {};
    // The size is taken only after a successful hash; otherwise both stay null in the report.
    if (!sha.empty() && ::stat(report.outputPath.c_str(), &info) == 0) bytes = info.st_size;
  }
  nlohmann::json json = {
      {"command", report.command},
      {"status", statusName(report.command, report.exitCode)},
      {"exit_code", report.exitCode},
      {"message", report.message},
      {"version", DORKA_VERSION},
      {"started_at", isoTime(report.startedAt)},
      {"counts",
       {{"employees_selected", orNull(report.employeesSelected)},
        {"lines_written", orNull(report.linesWritten)},
        {"warnings", totalWarnings},
        {"warnings_by_kind", warnings}}},
      {"durations",
       {{"total_seconds", report.elapsed()},
        {"connect_seconds", orNull(report.connectSeconds)},
        {"run_seconds", orNull(report.runSeconds)}}},
      {"database",
       {{"engine", orNull(report.databaseEngine)},
        {"name", orNull(report.database)},
        {"credentials", orNull(report.credentials)},
        {"failed_part", orNull(report.failedPart)}}},
      {"output",
       {{"path", orNull(report.outputPath)},
        {"mode", orNull(report.outputMode)},
        {"sha256", orNull(sha)},
        {"bytes", orNull(bytes)}}},
  };
  if (report.command == "check") {
    nlohmann::json checks = nlohmann::json::array();
    for (const CheckedItem& item : report.checks) {
      checks.push_back({{"level", item.level}, {"item", item.item}, {"text", item.text}});
    }
    json["checks"] = std::move(checks);
  }
  // Texts from the database or the system may hold bytes that are not UTF-8: replaced, never
  // a reason to lose the report.
  return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::optional<std::string> writeReport(const RunReport& report, const std::string& path) {
  const std::string text = reportJson(report);
  SafeOutput output(path);
  if (!output.write(text)) return output.error();
  if (!output.commit()) return output.error();
  return std::nullopt;
}

}  // namespace dorka::app
