#include "platform/posix/xdg_open_shell.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

extern char** environ;  // the process environment, handed on to the opener unchanged

namespace lumbrel::platform {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The opener's full path, searched on PATH as the shell would; "" when there is none. Done
// before forking, because the child may only make async-signal-safe calls.
std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : "";
  const char* path = std::getenv("PATH");
  std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) return "";
    dirs.remove_prefix(colon + 1);
  }
}

}  // namespace

void XdgOpenShell::Execute(const addin::ShellRequest& request) {
  const std::string program = FindProgram(opener_);
  if (program.empty() || request.file.empty()) return;

  // Everything the children need is prepared here: after fork they only call fork, chdir,
  // open, dup2, close, setsid, execve and _exit.
  std::vector<char> file(request.file.begin(), request.file.end());
  file.push_back('\0');
  std::vector<char> path(program.begin(), program.end());
  path.push_back('\0');
  std::vector<char> directory(request.directory.begin(), request.directory.end());
  directory.push_back('\0');
  char* argv[] = {path.data(), file.data(), nullptr};
  struct rlimit files;
  const int max_fd = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536
                         ? static_cast<int>(files.rlim_cur) : 65536;

  // Two forks: the middle child starts the opener and ends at once, so the opener becomes an
  // orphan that init reaps, and we wait only for the middle child, which takes no time.
  pid_t middle = ::fork();
  if (middle < 0) return;
  if (middle == 0) {
    pid_t opener = ::fork();
    if (opener == 0) {
      ::setsid();
      if (directory.size() > 1) (void)::chdir(directory.data());
      // The opened program (a browser, a PDF reader) may run for hours: it gets none of our
      // files, and no standard stream that a caller reading our output would wait on.
      int null_fd = ::open("/dev/null", O_RDWR);
      if (null_fd >= 0) {
        ::dup2(null_fd, STDIN_FILENO);
        ::dup2(null_fd, STDOUT_FILENO);
        ::dup2(null_fd, STDERR_FILENO);
      }
      if (::syscall(SYS_close_range, 3u, ~0u, 0u) != 0) {
        for (int fd = 3; fd < max_fd; ++fd) ::close(fd);
      }
      ::execve(path.data(), argv, environ);
      ::_exit(127);
    }
    ::_exit(opener < 0 ? 1 : 0);
  }
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace lumbrel::platform
