#pragma once
// Where the window keeps the parameters of its runs: the parameters file it was opened with
// (`dorka dialog --params`), and for every window the user's last generation, in
// $XDG_CONFIG_HOME/dorka/ultima_generacion.ini (~/.config when unset), readable by that user
// only. Both are written whole or not at all, never through a link.
#include <string>

namespace dorka::dialog {

// The user's last generation; empty when neither XDG_CONFIG_HOME nor HOME names a folder.
std::string lastGenerationPath();

// Writes `text` as the file at `path` through SafeOutput (beside it first, then renamed into
// place, the mode of the file it replaces kept). With `privateMode` the file is always 0600
// and its folder is made 0700 when missing. Empty on success, else the reason.
std::string saveParameters(const std::string& path, const std::string& text, bool privateMode);

}  // namespace dorka::dialog
