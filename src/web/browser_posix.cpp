/*
 * Runs xdg-open on the URL in a child process and waits for it to end, so the result follows its
 * exit status.
 */
#include <sys/wait.h>
#include <unistd.h>

#include "engine/log/console.hpp"
#include "web/browser.hpp"

namespace tovra::web {

bool openInBrowser(const std::string& url) {
  const pid_t child = ::fork();
  if (child < 0) {
    log::errorLine("tovra: cannot start xdg-open");
    return false;
  }
  if (child == 0) {
    ::execlp("xdg-open", "xdg-open", url.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  // A failed exec arrives here as exit status 127.
  if (::waitpid(child, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    log::errorLine("tovra: xdg-open could not open the console");
    return false;
  }
  return true;
}

}  // namespace tovra::web
