/*
 * Collects a document's bytes through one fixed buffer into an unnamed temporary file, or into a
 * string where there is no such file, and copies them out on request. The constructor chooses
 * once, and a negative file_ marks the string from then on. write fills the buffer, flush empties
 * it into the file, and copyTo flushes, rewinds and reads back through that same buffer.
 */
#include "pdf/held_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace pdf {

namespace {

constexpr std::size_t bufferSize = 65536;

// A file with no name in folder, open for reading and writing; -1 when none can be
// made there.
int unnamedFileIn(const std::string& folder) {
  const int file = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (file >= 0) return file;
  // A file system without O_TMPFILE: a file of its own name, unlinked at once.
  std::string name = folder + "/thermexp-pdf.XXXXXX";
  const int named = mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) unlink(name.c_str());
  return named;
}

// Only the soft limit counts, since writing past it raises SIGXFSZ, which by default ends the
// process. A failed query passes for no limit.
bool fileSizeIsLimited() {
  rlimit limit{};
  return getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

}  // namespace

int writeAll(int descriptor, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(descriptor, bytes, count);
    if (written > 0) {
      bytes += written;
      count -= static_cast<std::size_t>(written);
    } else if (written == 0) {
      return ENOSPC;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // On a non-blocking descriptor poll sleeps until there is room instead of spinning; the
      // outer loop then tries the same bytes again.
      pollfd entry{descriptor, POLLOUT, 0};
      while (poll(&entry, 1, -1) < 0) {
        if (errno != EINTR) return errno;
      }
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

HeldOutput::HeldOutput() : buffer_(new char[bufferSize]) {
  // Under a limit of the file size (ulimit -f) the document could outgrow the file.
  if (!fileSizeIsLimited()) {
    const char* folder = std::getenv("TMPDIR");
    place_ = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    file_ = unnamedFileIn(place_);
  }
  if (file_ < 0) place_ = "memory";
}

HeldOutput::~HeldOutput() {
  if (file_ >= 0) close(file_);
}

bool HeldOutput::write(const unsigned char* bytes, std::size_t count) noexcept {
  if (error_ != 0) return false;
  if (file_ < 0) {
    // The method is noexcept, so an exception leaving it would end the program; both kinds become
    // a lasting ENOMEM instead.
    try {
      memory_.append(reinterpret_cast<const char*>(bytes), count);
    } catch (const std::bad_alloc&) {
      error_ = ENOMEM;
      return false;
    } catch (const std::length_error&) {
      error_ = ENOMEM;
      return false;
    }
    return true;
  }
  while (count > 0) {
    if (buffered_ == bufferSize && !flush()) return false;
    // With 65000 bytes buffered, 1000 more go in as 536, a flush, then 464.
    const std::size_t part = std::min(count, bufferSize - buffered_);
    std::memcpy(buffer_.get() + buffered_, bytes, part);
    buffered_ += part;
    bytes += part;
    count -= part;
  }
  return true;
}

bool HeldOutput::flush() noexcept {
  if (buffered_ > 0) error_ = writeAll(file_, buffer_.get(), buffered_);
  buffered_ = 0;
  return error_ == 0;
}

int HeldOutput::copyTo(int descriptor, bool& fromHere) {
  fromHere = true;
  if (file_ < 0) {
    fromHere = false;
    return writeAll(descriptor, memory_.data(), memory_.size());
  }
  // The flush must come first: the last bytes may still be in the buffer, which the reads below
  // overwrite.
  if (!flush()) return error_;
  if (lseek(file_, 0, SEEK_SET) != 0) return errno;
  for (;;) {
    const ssize_t got = ::read(file_, buffer_.get(), bufferSize);
    if (got == 0) return 0;
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (const int error = writeAll(descriptor, buffer_.get(), static_cast<std::size_t>(got));
        error != 0) {
      fromHere = false;
      return error;
    }
  }
}

}  // namespace pdf
