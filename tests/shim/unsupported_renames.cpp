// Loaded with LD_PRELOAD into dorka by the tests, it makes the file system look like one that
// cannot rename without replacing (FUSE, NFS, CIFS answer RENAME_NOREPLACE with EINVAL) and,
// when asked, one without hard links. Each refusal is noted in the file DORKA_SHIM_LOG names,
// so a test knows the other way was taken.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

void note(const char* what) {
  const char* log = std::getenv("DORKA_SHIM_LOG");
  if (log == nullptr) return;
  const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const ssize_t written = ::write(fd, what, std::strlen(what));
  (void)written;
  ::close(fd);
}

template <class Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned int flags) {
  if ((flags & RENAME_NOREPLACE) != 0 && std::getenv("DORKA_SHIM_NO_RENAME_NOREPLACE")) {
    note("renameat2 EINVAL\n");
    errno = EINVAL;
    return -1;
  }
  using Renameat2 = int (*)(int, const char*, int, const char*, unsigned int);
  static const Renameat2 real = next<Renameat2>("renameat2");
  return real(fromFolder, from, toFolder, to, flags);
}

extern "C" int link(const char* from, const char* to) {
  if (std::getenv("DORKA_SHIM_NO_LINK")) {
    note("link EPERM\n");
    errno = EPERM;
    return -1;
  }
  using Link = int (*)(const char*, const char*);
  static const Link real = next<Link>("link");
  return real(from, to);
}
