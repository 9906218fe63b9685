#include "devkit/output_capture.hpp"

#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <cerrno>
#include <system_error>

namespace tovra::devkit {
namespace {

[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void writeAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

#ifdef _WIN32
// The C runtime has no append flag to set on an open descriptor. The descriptors that dup2 makes
// share the file's position, so clear() puts it back at the start instead, and text() leaves it at
// the end, where the next write goes.
bool appendOnly(int) {
  return true;
}
#else
bool appendOnly(int file) {
  return ::fcntl(file, F_SETFL, ::fcntl(file, F_GETFL) | O_APPEND) == 0;
}
#endif

}  // namespace

OutputCapture::OutputCapture(int fd, std::FILE* stream) : fd_(fd), stream_(stream) {
  std::fflush(stream_);
  file_ = std::tmpfile();
  if (!file_) fail("tmpfile");
  // Appending: every write lands at the end, also after clear() has emptied the file.
  const int file = ::fileno(file_);
  if (!appendOnly(file) || (saved_ = ::dup(fd_)) < 0 || ::dup2(file, fd_) < 0) {
    const int error = errno;
    if (saved_ >= 0) ::close(saved_);
    std::fclose(file_);
    errno = error;
    fail("capturing a standard stream");
  }
}

OutputCapture::~OutputCapture() {
  const std::string captured = text();
  ::dup2(saved_, fd_);
  ::close(saved_);
  writeAll(fd_, captured);
  std::fclose(file_);
}

std::string OutputCapture::text() const {
  std::fflush(stream_);
  std::string text;
  char buffer[4096];
#ifdef _WIN32
  const int file = ::fileno(file_);
  if (::_lseeki64(file, 0, SEEK_SET) < 0) return text;
  for (;;) {
    const int n = ::_read(file, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
#else
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(::fileno(file_), buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
#endif
  return text;
}

void OutputCapture::clear() {
  std::fflush(stream_);
  if (::ftruncate(::fileno(file_), 0) != 0) fail("ftruncate");
#ifdef _WIN32
  ::_lseeki64(::fileno(file_), 0, SEEK_SET);
#endif
}

}  // namespace tovra::devkit
