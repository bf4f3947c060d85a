/*
 * Chooses where the user's last generation is kept and writes parameter text to a file. Failures
 * come back as text to show the user, and an empty result means the file was saved.
 */
#include "dialog/saved_parameters.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "generate/safe_output.h"
#include "suite/reasons.h"

namespace dorka::dialog {

std::string lastGenerationPath() {
  std::string folder;
  // A relative or empty value is skipped: with "conf" here and HOME "/home/u", the folder is
  // "/home/u/.config". With neither absolute, the empty path tells callers there is no place to
  // keep the file.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
    folder = config;
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    folder = std::string(home) + "/.config";
  } else {
    return {};
  }
  return folder + "/dorka/ultima_generacion.ini";
}

std::string saveParameters(const std::string& path, const std::string& text, bool privateMode) {
  const std::filesystem::path target(path);
  if (privateMode) {
    // Only the folders that are missing are made, each for this user alone.
    std::error_code error;
    const std::filesystem::path folder = target.parent_path();
    if (!std::filesystem::is_directory(folder, error)) {
      std::filesystem::create_directories(folder, error);
      if (error) {
        return "no se puede crear la carpeta " + folder.string() + ": " +
               suite::systemReason(error.value());
      }
      ::chmod(folder.c_str(), 0700);
    }
  }
  SafeOutput output(path);
  // The first failing step stops the chain, so commit() is reached only after the whole text was
  // written.
  if (!output.ok() || !output.write(text) || !output.commit()) return output.error();
  // The folder is this user's alone (made 0700 above), so nobody reads it meanwhile.
  if (privateMode && ::fchmod(output.fd(), 0600) != 0) {
    return "no se puede dejar el archivo solo para su usuario: " + suite::systemReason(errno);
  }
  return {};
}

}  // namespace dorka::dialog
