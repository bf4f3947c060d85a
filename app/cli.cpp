#include "app/cli.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include "app/cli_language.h"
#include "app/drawing_libraries.h"
#include "app/generation.h"
#include "app/run_report.h"
#include "suite/engine.h"
#include "suite/reasons.h"

#ifndef DORKA_VERSION
#define DORKA_VERSION "desconocida"
#endif

namespace dorka::app {

namespace {

std::string versionText() {
  std::string text = fmt::format("dorka {}\n{}", DORKA_VERSION, suite::engineVersions());
  // Qt only when the window's library can be loaded: the command line itself has none.
  if (const std::string qt = dialogQtVersion(); !qt.empty()) text += ", Qt " + qt;
  return text;
}

// Whatever a command wrote to standard output must have got there: a full disk or a closed
// pipe behind it is a failed write (exit status 3), never a success.
int checkedStandardOutput(int exitStatus) {
  errno = 0;
  std::cout.flush();
  if (std::cout) return exitStatus;
  const int error = errno;
  std::cerr << "dorka: no se pudo escribir en la salida estandar"
            << (error != 0 ? ": " + suite::systemReason(error) : std::string()) << "\n";
  return exitStatus <= 1 ? 3 : exitStatus;
}

// A command that fails before its run (an option CLI11 refuses) or outside it (memory run out)
// still leaves the report that --report asked for, when the words typed name one.
void reportFailure(int argc, char** argv, int status, const std::string& message) {
  std::string command, path;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (command.empty() && (arg == "generate" || arg == "check")) {
      command = arg;
    } else if (!command.empty() && arg == "--report" && i + 1 < argc) {
      path = argv[++i];
    } else if (!command.empty() && arg.starts_with("--report=")) {
      path = arg.substr(9);
    }
  }
  if (command.empty() || path.empty()) return;
  RunReport report;
  report.command = command;
  report.exitCode = status;
  report.message = message;
  finishReport(path, report, std::cerr);
}

}  // namespace

const char* const kOutOfMemory =
    "dorka: no hay memoria suficiente para terminar: " DORKA_MEMORY_HINT;

namespace {

bool outOfResources(const std::system_error& error) {
  return error.code() == std::errc::resource_unavailable_try_again ||
         error.code() == std::errc::not_enough_memory;
}

// The last resort for an allocation that fails where no caller can hear of it (inside a library
// that lets no exception pass, on a thread of its own): the message and status 5, not an abort.
// The outputs of the command stay as they were: a new one is renamed into place only once whole.
[[noreturn]] void onTerminate() {
  if (const std::exception_ptr current = std::current_exception()) {
    bool memory = false;
    try {
      std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
      memory = true;
    } catch (const std::system_error& error) {
      memory = outOfResources(error);
    } catch (...) {
    }
    if (memory) {
      const std::string_view message(kOutOfMemory);
      [[maybe_unused]] const auto written = ::write(STDERR_FILENO, message.data(), message.size());
      [[maybe_unused]] const auto ended = ::write(STDERR_FILENO, "\n", 1);
      std::_Exit(exit_status::OutOfMemory);
    }
  }
  std::abort();
}

// Memory ran out: said, and the report that --report asked for left if it fits.
int outOfMemory(int argc, char** argv) {
  std::cout.flush();
  std::cerr << kOutOfMemory << "\n";
  try {
    reportFailure(argc, argv, exit_status::OutOfMemory, kOutOfMemory + 7);  // without "dorka: "
  } catch (const std::bad_alloc&) {
    // Not even the report fits: the message above has said what happened.
  }
  return exit_status::OutOfMemory;
}

}  // namespace

int main(int argc, char** argv) {
  std::set_terminate(onTerminate);
  // A file-size limit (RLIMIT_FSIZE) would end the program at the write that crosses it, with
  // nothing said; ignored, that write fails with EFBIG and is reported as any other.
  std::signal(SIGXFSZ, SIG_IGN);
  // Under a memory limit (RLIMIT_AS) every thread allocates from one arena: an arena of a
  // thread's own reserves 64 MiB of address space, which spends the limit before any data does
  // and fails a thread's first allocations, among them the registration of its thread_local
  // destructors, which glibc can only answer by aborting.
  if (rlimit limit{}; ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    ::mallopt(M_ARENA_MAX, 1);
  }
  CLI::App app{
      "dorka: genera el archivo plano para la curva salarial (una linea de 519 caracteres por "
      "empleado activo) desde la base de datos de la nomina, y lo lee de vuelta.",
      "dorka"};
  speakSpanish(app, versionText);
  app.require_subcommand(1);
  int exitStatus = 0;
  addGenerateCommand(app, exitStatus);
  addCheckCommand(app, exitStatus);
  addDemoCommand(app, exitStatus);
  addMakeDemoCommand(app, exitStatus);
  addShowCommand(app, exitStatus);
  addCurveCommand(app, exitStatus);
#ifdef DORKA_HAS_DIALOG
  addDialogCommand(app, exitStatus);
#endif
  finishSpanish(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {  // --help, --help-all, --version
    return checkedStandardOutput(app.exit(e));
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    reportFailure(argc, argv, exit_status::Usage,
                  "las opciones no se pueden leer: vea el mensaje en la salida de errores");
    return exit_status::Usage;
  } catch (const std::bad_alloc&) {
    // Whatever the allocation was for is released by now: the message needs little.
    return outOfMemory(argc, argv);
  } catch (const std::system_error& error) {
    // A thread that cannot start: its stack is memory too, which a limit may not grant.
    if (!outOfResources(error)) throw;
    return outOfMemory(argc, argv);
  }
  return checkedStandardOutput(exitStatus);
}

}  // namespace dorka::app
