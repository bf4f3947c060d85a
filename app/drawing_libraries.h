#pragma once
// What draws is not linked into the program: the window (libdorka.so) and the charts
// (libdorka-chart.so), both with Qt, are loaded (dlopen) by the commands that draw, so that the
// others run where Qt is not installed. They are looked for in the lib folders beside the
// program's own folder (lib/<multiarch> and lib of an installed tree; the build tree keeps
// them in lib too), then wherever the system's loader looks.
#include <iosfwd>
#include <string>

#include "curve/chart_library.h"

namespace dorka::app {

// What the commands call in libdorka.so (see dialog/dorka.h).
struct DialogLibrary {
  void (*procedure)() = nullptr;                         // DORKA
  const char* (*screenshot)(const char* png) = nullptr;  // dorka_screenshot
  const char* (*qtVersion)() = nullptr;                  // dorka_qt_version
  // dorka_dialog_parameters
  int (*withParameters)(const char* parameters, const char* database,
                        const char* (*analysis)(const char* file, const char* previous)) = nullptr;
};

// Each library keeps Qt's own warnings quiet from its loading on, as suite/ui/qt_messages.h
// tells.

// The libraries, loaded on the first call. Null, with the reason and what to do written to
// `err` under the command's name, when the library or the Qt it needs cannot be loaded.
const DialogLibrary* dialogLibrary(std::ostream& err);
const curve::ChartFunctions* chartLibrary(std::ostream& err);

// How the command ends after a call above found its library could not be loaded:
// exit_status::NotInstalled when the library itself is not installed (its package is missing),
// exit_status::OutOfMemory when there was no memory to load it, exit_status::Usage otherwise.
int dialogLibraryFailureStatus();
int chartLibraryFailureStatus();

// The version of Qt the window is drawn with; empty, and nothing said, when libdorka.so cannot
// be loaded.
std::string dialogQtVersion();

}  // namespace dorka::app
