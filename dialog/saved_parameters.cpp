#include "dialog/saved_parameters.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "curve/pending_file.h"
#include "suite/reasons.h"

namespace dorka::dialog {

std::string lastGenerationPath() {
  std::string folder;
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
      if (error) return "no se puede crear la carpeta " + folder.string() + ": " + error.message();
      ::chmod(folder.c_str(), 0700);
    }
  }
  mode_t mode = privateMode ? 0600 : 0;
  if (!privateMode) {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) {
      mode = existing.st_mode & 07777;
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
  }
  curve::PendingFile pending(path);
  if (!pending.ok()) return "no se puede crear el archivo temporal: " + pending.error();
  // The temporary file itself, through its descriptor's name: never another file.
  const int fd = ::open(pending.writerPath().c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return "no se puede escribir: " + suite::systemReason(errno);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      const int error = errno;
      ::close(fd);
      return "no se puede escribir: " + suite::systemReason(error);
    }
    done += static_cast<std::size_t>(wrote);
  }
  if (::fchmod(fd, mode) != 0) {
    const int error = errno;
    ::close(fd);
    return "no se puede dar el modo al archivo: " + suite::systemReason(error);
  }
  if (::close(fd) != 0) return "no se puede escribir: " + suite::systemReason(errno);
  if (!pending.commit()) return pending.error();
  return {};
}

}  // namespace dorka::dialog
