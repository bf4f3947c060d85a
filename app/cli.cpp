#include "app/cli.h"

#include <fmt/format.h>

#include <iostream>

#include "app/cli_language.h"
#include "app/generation.h"
#include "suite/engine.h"

#ifndef DORKA_VERSION
#define DORKA_VERSION "desconocida"
#endif

namespace dorka::app {

namespace {

std::string versionText() {
  std::string text = fmt::format("dorka {}\n{}", DORKA_VERSION, suite::engineVersions());
#ifdef DORKA_HAS_QT
  text += ", Qt " + qtVersion();
#endif
  return text;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef DORKA_HAS_QT
  quietQtWarnings();
#endif
  CLI::App app{
      "dorka: genera el archivo plano para la curva salarial (una linea de 519 caracteres por "
      "empleado activo) desde la base de datos de la nomina, y lo lee de vuelta.",
      "dorka"};
  speakSpanish(app, versionText);
  app.require_subcommand(1);
  int exitStatus = 0;
  addGenerateCommand(app, exitStatus);
  addDemoCommand(app, exitStatus);
  addMakeDemoCommand(app, exitStatus);
  addShowCommand(app, exitStatus);
#ifdef DORKA_HAS_QT
  addCurveCommand(app, exitStatus);
#endif
#ifdef DORKA_HAS_DIALOG
  addDialogCommand(app, exitStatus);
#endif
  finishSpanish(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {  // --help, --help-all, --version
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return exit_status::Usage;
  }
  return exitStatus;
}

}  // namespace dorka::app
