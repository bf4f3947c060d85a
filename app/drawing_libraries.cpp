#include "app/drawing_libraries.h"

#include <dlfcn.h>

#include <filesystem>
#include <ostream>
#include <string_view>

#include "app/cli.h"
#include "app/generation.h"

// Set by the build: the libraries' file names (their SONAMEs) and the folders, relative to the
// program's folder and separated by ':', where they are looked for first.
#ifndef DORKA_DIALOG_LIBRARY
#define DORKA_DIALOG_LIBRARY "libdorka.so"
#endif
#ifndef DORKA_CHART_LIBRARY
#define DORKA_CHART_LIBRARY "libdorka-chart.so"
#endif
#ifndef DORKA_WINDOW_PACKAGE
#define DORKA_WINDOW_PACKAGE "libdorka0"
#endif
#ifndef DORKA_CHART_PACKAGE
#define DORKA_CHART_PACKAGE "libdorka-chart0"
#endif
#ifndef DORKA_LIBRARY_FOLDERS
#define DORKA_LIBRARY_FOLDERS "../lib"
#endif

namespace dorka::app {

namespace {

struct Opened {
  void* handle = nullptr;
  std::string failure;  // the loader's words
  bool absent = false;  // the library itself is nowhere (not a library it needs)
};

// The loader could not map a library into memory: the address space is spent (a memory limit),
// the package is sound.
bool outOfMemory(const std::string& failure) {
  return failure.find("failed to map segment") != std::string::npos ||
         failure.find("Cannot allocate memory") != std::string::npos;
}

// The end of a command whose library could not be loaded, as `err` was told.
int failureStatus(bool absent, const std::string& failure) {
  if (absent) return exit_status::NotInstalled;
  return outOfMemory(failure) ? exit_status::OutOfMemory : exit_status::Usage;
}

// The loader's words for a library `name` it finds nowhere: "NAME: cannot open shared object
// file: ..." (a missing library it needs names that one instead).
bool namesItselfMissing(const std::string& failure, const char* name) {
  return failure.rfind(std::string(name) + ":", 0) == 0 &&
         failure.find("cannot open shared object file") != std::string::npos;
}

// The library found beside the program is the one loaded, or the one whose failure is told
// (a missing Qt is named there); elsewhere the system's loader searches. The folders are
// looked up here rather than through a RUNPATH, which the loader ignores when the call comes
// through an interposed dlopen (the sanitizers').
Opened open(const char* name) {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    std::string_view folders = DORKA_LIBRARY_FOLDERS;
    while (!folders.empty()) {
      const std::size_t end = folders.find(':');
      const std::filesystem::path candidate = program.parent_path() / folders.substr(0, end) / name;
      folders.remove_prefix(end == std::string_view::npos ? folders.size() : end + 1);
      if (!std::filesystem::is_regular_file(candidate, error)) continue;
      if (void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) return {handle, {}};
      return {nullptr, ::dlerror()};
    }
  }
  if (void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL)) return {handle, {}};
  std::string failure = ::dlerror();
  const bool absent = namesItselfMissing(failure, name);
  return {nullptr, std::move(failure), absent};
}

template <class Function>
bool find(void* library, const char* name, Function& function, std::string& failure) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  if (function == nullptr) failure = ::dlerror();
  return function != nullptr;
}

struct LoadedDialog {
  bool loaded = false;
  bool absent = false;
  DialogLibrary entries;
  std::string failure;
};

const LoadedDialog& loadedDialog() {
  static const LoadedDialog dialog = [] {
    LoadedDialog result;
    const Opened library = open(DORKA_DIALOG_LIBRARY);
    result.failure = library.failure;
    result.absent = library.absent;
    DialogLibrary& e = result.entries;
    result.loaded =
        library.handle != nullptr && find(library.handle, "DORKA", e.procedure, result.failure) &&
        find(library.handle, "dorka_screenshot", e.screenshot, result.failure) &&
        find(library.handle, "dorka_qt_version", e.qtVersion, result.failure) &&
        find(library.handle, "dorka_dialog_parameters", e.withParameters, result.failure);
    void (*quiet)() = nullptr;
    if (result.loaded && find(library.handle, "dorka_quiet_qt_warnings", quiet, result.failure)) {
      quiet();
    } else {
      result.loaded = false;
    }
    return result;
  }();
  return dialog;
}

struct LoadedCharts {
  const curve::ChartFunctions* functions = nullptr;
  bool absent = false;
  std::string failure;
};

const LoadedCharts& loadedCharts() {
  static const LoadedCharts charts = [] {
    LoadedCharts result;
    const Opened library = open(DORKA_CHART_LIBRARY);
    result.failure = library.failure;
    result.absent = library.absent;
    using Entry = const curve::ChartFunctions* (*)();
    Entry entry = nullptr;
    if (library.handle == nullptr ||
        !find(library.handle, curve::kChartEntry, entry, result.failure)) {
      return result;
    }
    const curve::ChartFunctions* functions = entry();
    if (functions == nullptr || functions->version != curve::kChartFunctionsVersion) {
      result.failure = "la biblioteca es de otra version de dorka";
    } else {
      functions->quietQtWarnings();
      result.functions = functions;
    }
    return result;
  }();
  return charts;
}

}  // namespace

const DialogLibrary* dialogLibrary(std::ostream& err) {
  const LoadedDialog& dialog = loadedDialog();
  if (dialog.loaded) return &dialog.entries;
  if (dialog.absent) {
    err << "dorka dialog: no se puede abrir la ventana: la biblioteca " DORKA_DIALOG_LIBRARY
           " no esta instalada; instale el paquete " DORKA_WINDOW_PACKAGE
           " (sudo apt-get install " DORKA_WINDOW_PACKAGE ")\n";
    return nullptr;
  }
  if (outOfMemory(dialog.failure)) {
    err << "dorka dialog: no se puede abrir la ventana: no hay memoria suficiente para cargar la "
           "biblioteca " DORKA_DIALOG_LIBRARY " o la de Qt 6 que usa (detalle: "
        << dialog.failure << "); " DORKA_MEMORY_HINT "\n";
    return nullptr;
  }
  err << "dorka dialog: no se puede abrir la ventana: no se carga la "
         "biblioteca " DORKA_DIALOG_LIBRARY " o la de Qt 6 que usa (detalle: "
      << dialog.failure << "); instale de nuevo el paquete " DORKA_WINDOW_PACKAGE "\n";
  return nullptr;
}

const curve::ChartFunctions* chartLibrary(std::ostream& err) {
  const LoadedCharts& charts = loadedCharts();
  if (charts.functions != nullptr) return charts.functions;
  if (charts.absent) {
    err << "dorka curve: no se puede dibujar el grafico: la biblioteca de "
           "graficos " DORKA_CHART_LIBRARY
           " no esta instalada; instale el paquete " DORKA_CHART_PACKAGE
           " (sudo apt-get install " DORKA_CHART_PACKAGE
           "), o pida --summary o un libro .xlsx, que no la necesitan\n";
    return nullptr;
  }
  if (outOfMemory(charts.failure)) {
    err << "dorka curve: no se puede dibujar el grafico: no hay memoria suficiente para cargar la "
           "biblioteca de graficos " DORKA_CHART_LIBRARY " o la de Qt 6 que usa (detalle: "
        << charts.failure << "); " DORKA_MEMORY_HINT "\n";
    return nullptr;
  }
  err << "dorka curve: no se puede dibujar el grafico: no se carga la biblioteca de "
         "graficos " DORKA_CHART_LIBRARY " o la de Qt 6 que usa (detalle: "
      << charts.failure << "); instale de nuevo el paquete " DORKA_CHART_PACKAGE
      << ", o pida --summary o un libro .xlsx, que no la necesitan\n";
  return nullptr;
}

int dialogLibraryFailureStatus() {
  return failureStatus(loadedDialog().absent, loadedDialog().failure);
}

int chartLibraryFailureStatus() {
  return failureStatus(loadedCharts().absent, loadedCharts().failure);
}

std::string dialogQtVersion() {
  const LoadedDialog& dialog = loadedDialog();
  return dialog.loaded ? dialog.entries.qtVersion() : std::string();
}

}  // namespace dorka::app
