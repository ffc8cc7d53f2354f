// How the program's CP932 bytes are presented where a handle is a terminal, as a
// platform that wraps another one: at a terminal in a UTF-8 locale, output is
// converted to UTF-8 and typed input to CP932, and a line typed at a pause is run as
// it was typed; at a terminal in any locale, each clear screen (ESC [ 2 J) is
// followed by the cursor's return home (ESC [ H); print jobs for the spooler go out
// in UTF-8. Files, pipes and the printer stream get the bytes as they are.
#pragma once

#include <cstddef>
#include <string>
#include <memory>
#include <string_view>

#include "codec/cp932.h"
#include "door/forwarding_platform.h"
#include "door/platform.h"

namespace textio {

class TerminalPresentation final : public ForwardingPlatform {
 public:
  // Wraps the platform given, whose handles 0, 1 and 2 are looked at once, now. utf8Locale: the
  // locale is presented as UTF-8 (its character set is UTF-8, or it is the C or
  // POSIX locale), so that terminals are converted.
  TerminalPresentation(Platform& wrapped, bool utf8Locale);

  // Reads of a converted terminal come from a read-ahead of CP932 bytes, which one
  // read of a typed line fills; a read never gives more than size bytes of it. What
  // that read leaves incomplete is its '?': a typed line never reaches into the next.
  TransferResult read(int handle, unsigned char* buffer, std::size_t size) override;
  // A read of a converted terminal is served while the read-ahead holds bytes.
  bool readIsServed(int handle, std::size_t size) override;
  // At a converted terminal, the bytes that were typed for the first count CP932
  // bytes of the last read, found through the read-ahead's record of where each
  // CP932 byte came from; a character that count would split is left out whole.
  std::string typedInput(const unsigned char* given, std::size_t count) override;
  // A presented write is converted and written whole, in one write of the inner
  // platform for as much as the presentation holds (a screen many times over); the
  // count tells the bytes given, and an error is that of the write that failed.
  TransferResult write(int handle, const unsigned char* bytes, std::size_t count) override;
  // The arguments go out as they are given: a line typed at a pause comes as typed.
  StartOutcome startAndWait(const std::string& program,
                            const std::vector<std::string>& arguments) override;
  PrintJobOutcome endPrintJob(std::string_view printerStream, NoticeWriter& notices) override;
  [[noreturn]] void endProcess(int status) override;

 private:
  struct Output {
    bool terminal = false;  // clear screens are followed by the cursor's return home
    bool convert = false;   // CP932 becomes UTF-8
    Cp932Decoder decoder;
    int clearMatched = 0;  // bytes of ESC [ 2 J seen at the end of the last write
  };

  Output* outputFor(int handle);
  // The write of a handle that is converted or a terminal.
  [[gnu::noinline]] TransferResult presentWrite(Output& presented, int handle,
                                                const unsigned char* bytes, std::size_t count);
  // Writes all count bytes (at least one) on the inner platform; gives the count, or
  // the failed call's error with a count of -1, or a count of 0 when a call
  // transferred nothing.
  TransferResult writeInner(int handle, const unsigned char* bytes, std::size_t count);
  // Shows each waiting lead byte of the console's handles as U+FFFD.
  void flushTerminals();

  // The most input that one write of the inner platform presents, and the room its
  // presented form needs: every byte converted, and each clear screen's return home.
  static constexpr std::size_t presentedRunSize = std::size_t{64} * 1024;
  static constexpr std::size_t presentedRoom =
      Cp932Decoder::outputCapacity(presentedRunSize) + presentedRunSize;
  // The same on the stack, for a write that has no room made for it: a print job for
  // the spooler, or any write where the room could not be had.
  static constexpr std::size_t smallRunSize = 1024;
  static constexpr std::size_t smallRoom =
      Cp932Decoder::outputCapacity(smallRunSize) + smallRunSize;

  static constexpr std::size_t rawReadSize = 4096;  // a terminal's longest line
  static constexpr std::size_t aheadSize = Utf8Encoder::outputCapacity(rawReadSize);

  // Fills the read-ahead from one read of the terminal; gives that read's result.
  TransferResult fill();

  // presentedRoom bytes, made at the start where a console handle is a terminal, so
  // that no write to it ever needs memory that may not be there; a run whose handles
  // are all files never has them. Where they cannot be had, writes go in small runs.
  std::unique_ptr<unsigned char[]> presented_;
  Output console_;  // handle 1
  Output errors_;   // handle 2
  Output printer_;  // handle 4
  bool convertInput_ = false;
  Utf8Encoder encoder_;
  // The lengths and positions in the buffers below come before them, so that all
  // that a start writes shares one page with the members above.
  // The length of the last read of the terminal, as typed.
  std::size_t rawLength_ = 0;
  // The CP932 bytes not yet given: [aheadStart_, aheadEnd_). The read-ahead is filled
  // from its start, and each byte there came from the typed bytes
  // raw_[typedStart_[i], typedStart_[j]), where j is the next position with another
  // start (rawLength_ at the end); the bytes of one character share their start.
  std::size_t aheadStart_ = 0;
  std::size_t aheadEnd_ = 0;
  // The last read of handle 0: how many bytes it gave (in lastGiven_, with the typed
  // start of each and of the byte after them in lastStarts_, rawLength_ at the end of
  // the read-ahead), and whether its first character began in the read before.
  std::size_t lastReadCount_ = 0;
  bool lastBegunBefore_ = false;
  // The buffers are pages long, written before they are read, and left untouched
  // where no input is converted: a run at files does not pay for them.
  // The bytes of the last read of the terminal, as typed.
  unsigned char raw_[rawReadSize];
  unsigned char ahead_[aheadSize];
  std::size_t typedStart_[aheadSize];
  unsigned char lastGiven_[aheadSize];
  std::size_t lastStarts_[aheadSize + 1];
};

}  // namespace textio
