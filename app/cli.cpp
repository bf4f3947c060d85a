#include "app/cli.h"

#include <iostream>

namespace dorka::app {

int main(int argc, char** argv) {
  CLI::App app{
      "dorka: genera el archivo plano para la curva salarial (una linea de 519 caracteres por "
      "empleado activo) desde la base de datos de la nomina, y lo lee de vuelta."};
  app.require_subcommand(1);
  app.set_help_all_flag("--help-all", "Muestra la ayuda de todos los subcomandos");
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
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return 2;
  }
  return exitStatus;
}

}  // namespace dorka::app
