/*
 * Formats an event as one dated line and appends it to a file that is opened and closed for each
 * call, reporting failures as a Status instead of throwing.
 */
#include "shared/core/logline.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "shared/core/timefmt.h"

namespace tessary::logline {

std::string format(TimePoint t, std::string_view text) {
  std::string line = timefmt::formatDateTime(t, timefmt::Zone::local());
  line.reserve(line.size() + 2 + text.size() + 2);
  line += "  ";
  for (char c : text) line += (c == '\r' || c == '\n') ? ' ' : c;
  line += "\r\n";
  return line;
}

Status append(const std::string& path, std::string_view text) noexcept {
  try {
    const std::string line = format(now(), text);
    // O_APPEND makes each write land at the file's current end, also when others are appending.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return fail(errnoError("open", path, errno));
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0) {
      const ssize_t n = ::write(fd, p, left);
      if (n < 0) {
        // A signal came before anything was written, so the same bytes are tried again.
        if (errno == EINTR) continue;
        // Saved first, since close may change errno.
        const int err = errno;
        ::close(fd);
        return fail(errnoError("write", path, err));
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close.
    if (::close(fd) != 0) return fail(errnoError("close", path, errno));
    return ok();
  } catch (...) {  // out of memory while building the line
    return failMsg("log line not written");
  }
}

}  // namespace tessary::logline
