// The PDF held back until it is whole, so that a document that fails on the way
// leaves nothing on standard output: in a temporary file that has no name from the
// start (in TMPDIR, else /tmp), or, where no such file can be made, in memory.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "pdf/render.h"

namespace pdf {

class HeldOutput final : public ByteSink {
 public:
  HeldOutput();
  ~HeldOutput() override;
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;

  bool write(const unsigned char* bytes, std::size_t count) noexcept override;
  // The errno of the write that failed (ENOMEM where memory ran out), 0 before.
  int error() const { return error_; }
  // Where the bytes are held: the temporary file's folder, or "memory".
  const std::string& place() const { return place_; }
  // Copies every byte held to the descriptor; 0, or the errno of what failed, with
  // fromHere true when it was reading back what is held, false when the descriptor
  // did not take them.
  int copyTo(int descriptor, bool& fromHere);

 private:
  bool flush() noexcept;

  int file_ = -1;
  std::string place_;
  std::unique_ptr<char[]> buffer_;
  std::size_t buffered_ = 0;
  std::string memory_;
  int error_ = 0;
};

// Writes every byte, retrying after EINTR and waiting after EAGAIN; 0 when all went
// out, else the errno of the failed write (ENOSPC for one that wrote nothing).
int writeAll(int descriptor, const char* bytes, std::size_t count);

}  // namespace pdf
