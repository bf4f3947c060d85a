// dorka dialog: plays the suite's menu, which calls DORKA from libdorka.so (through the entry
// that also takes a parameters file); or renders the window to a PNG without any user action.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "app/analysis.h"
#include "app/cli.h"
#include "app/drawing_libraries.h"
#include "app/generation.h"
#include "app/option_table.h"
#include "generate/memory_texts.h"
#include "generate/parameters_file.h"
#include "generate/run_options.h"
#include "suite/engine.h"

namespace dorka::app {

namespace {

struct DialogOptions {
  std::string database;
  std::string screenshot;
  std::string params;
};

// The window's analysis after a run: what `dorka generate --analysis` writes, said for the
// closing message.
const char* analyseForWindow(const char* file, const char* previous) {
  static std::string said;
  std::ostringstream out, err;
  const AnalysisOutcome outcome = writeAnalysis(file, previous, out, err);
  said.clear();
  for (const std::string& path : outcome.written) {
    said += (said.empty() ? "Analisis escrito: " : ", ") + path;
  }
  if (outcome.status != 0) {
    if (!said.empty()) said += "\n";
    said += "El analisis no se pudo escribir entero: " + err.str();
    while (!said.empty() && said.back() == '\n') said.pop_back();
  }
  return said.c_str();
}

bool hasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

int runDialog(const DialogOptions& options) {
  // The parameters file is named in plain words before any window, as the database is.
  std::string fromFile;
  if (!options.params.empty()) {
    const ParametersFile file = readParametersFile(options.params);
    for (const std::string& error : file.errors) {
      std::cerr << "dorka dialog: --params " << options.params << ": " << error << "\n";
    }
    if (!file.ok()) return exit_status::Usage;
    fromFile = file.parameters.database;
  }
  // DORKA finds the suite's database where the suite leaves it for us: DORKA_DATABASE. The
  // command line's wins over the parameters file's, which wins over the environment's.
  if (!options.database.empty()) {
    ::setenv("DORKA_DATABASE", options.database.c_str(), 1);
  } else if (!fromFile.empty()) {
    ::setenv("DORKA_DATABASE", fromFile.c_str(), 1);
  }
  const char* url = std::getenv("DORKA_DATABASE");
  if (!url || !*url) {
    std::cerr << "dorka dialog: " << kNoDatabase << "\n";
    return exit_status::Usage;
  }
  try {
    suite::connect(url, suite::OpenMode::ReadOnly);  // named in plain words before any window
  } catch (const suite::DatabaseError& error) {
    std::cerr << "dorka dialog: " << error.what() << "\n";
    return exit_status::Database;
  }

  const bool screenshot = !options.screenshot.empty();
  if (!screenshot && !hasDisplay()) {
    std::cerr << "dorka dialog: no hay pantalla donde abrir la ventana (DISPLAY no esta "
                 "definida); --screenshot ARCHIVO.png la dibuja sin pantalla\n";
    return exit_status::Usage;
  }
  const DialogLibrary* library = dialogLibrary(std::cerr);
  if (library == nullptr) {
    return dialogLibraryFailureStatus();
  }
  if (screenshot) {
    // A picture needs no screen.
    if (!hasDisplay()) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (const char* reason = library->screenshot(options.screenshot.c_str())) {
      std::cerr << "dorka dialog: " << reason << "\n";
      return std::string_view(reason) == kNoMemoryForWindow ? exit_status::OutOfMemory
                                                            : exit_status::File;
    }
    return exit_status::Generated;
  }
  // The suite menu's call (DORKA) with the database named, whose answer tells how it ended.
  const bool withFile = !options.params.empty();
  switch (library->withParameters(withFile ? options.params.c_str() : nullptr, url,
                                  withFile ? analyseForWindow : nullptr)) {
    case 1:
      return exit_status::Generated;
    case 2:  // said by the window
      return exit_status::OutOfMemory;
    default:
      return exit_status::Database;
  }
}

}  // namespace

void addDialogCommand(CLI::App& app, int& exitStatus) {
  auto options = std::make_shared<DialogOptions>();
  CLI::App* cmd = app.add_subcommand(
      "dialog",
      "Abre la ventana \"Generacion Plano para Curva Salarial\" como lo hace el menu de la suite "
      "(llama a DORKA de libdorka.so)");
  using O = DialogOptions;
  addOptions(*cmd, *options,
             OptionTable<O>{
                 {.names = "--database",
                  .help = findRunOption("database")->helpText(),
                  .fills = &O::database},
                 {.names = "--screenshot",
                  .help = "Guarda la imagen de la ventana, llena con los parametros de la "
                          "demostracion, en un archivo PNG y termina, sin intervencion del "
                          "usuario",
                  .fills = &O::screenshot},
                 {.names = "--params",
                  .help = "Archivo de parametros (como el de dorka generate --params): la "
                          "ventana se abre con sus valores, y cada generacion que escribe lineas "
                          "los guarda en el; con 'analysis = si' escribe tambien el libro y el "
                          "grafico al lado del archivo",
                  .fills = &O::params},
             });
  cmd->footer(
      "Estado de salida: 0 bien; 2 sin base de datos o sin pantalla; 3 la imagen no se puede "
      "escribir; 4 la base de datos no responde; 5 no hay memoria suficiente.");
  cmd->callback([options, &exitStatus] { exitStatus = runDialog(*options); });
}

}  // namespace dorka::app
