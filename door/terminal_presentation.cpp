#include "door/terminal_presentation.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace textio {

namespace {

constexpr unsigned char clearSequence[] = {0x1B, '[', '2', 'J'};
constexpr unsigned char homeSequence[] = {0x1B, '[', 'H'};

}  // namespace

// The read and conversion buffers are left as they are: each is written before it is
// read, and clearing them would cost every start whether a terminal is there or not.
// cppcheck-suppress uninitMemberVar
TerminalPresentation::TerminalPresentation(Platform& wrapped, bool utf8Locale)
    : ForwardingPlatform(wrapped) {
  console_.terminal = inner().isCharacterDevice(standardOutput);
  console_.convert = utf8Locale && console_.terminal;
  errors_.terminal = inner().isCharacterDevice(standardError);
  errors_.convert = utf8Locale && errors_.terminal;
  printer_.convert = inner().printerIsSpooler();
  convertInput_ = utf8Locale && inner().isCharacterDevice(standardInput);
  if (console_.terminal || errors_.terminal)
    presented_.reset(new (std::nothrow) unsigned char[presentedRoom]);
}

TerminalPresentation::Output* TerminalPresentation::outputFor(int handle) {
  switch (handle) {
    case standardOutput:
      return &console_;
    case standardError:
      return &errors_;
    case standardPrinter:
      return &printer_;
  }
  return nullptr;
}

TransferResult TerminalPresentation::fill() {
  aheadStart_ = aheadEnd_ = 0;
  lastReadCount_ = 0;
  TransferResult got = inner().read(standardInput, raw_, sizeof raw_);
  if (got.error != 0 || got.count <= 0) return got;
  rawLength_ = static_cast<std::size_t>(got.count);
  // What the read leaves incomplete is its '?' in this read, not the next one's.
  aheadEnd_ += encoder_.encode(raw_, rawLength_, ahead_ + aheadEnd_, typedStart_ + aheadEnd_);
  aheadEnd_ += encoder_.flush(ahead_ + aheadEnd_, typedStart_ + aheadEnd_);
  return got;
}

bool TerminalPresentation::readIsServed(int handle, std::size_t size) {
  if (handle != standardInput || !convertInput_) return inner().readIsServed(handle, size);
  return aheadStart_ < aheadEnd_;
}

TransferResult TerminalPresentation::read(int handle, unsigned char* buffer, std::size_t size) {
  flushTerminals();
  if (handle != standardInput || !convertInput_) return inner().read(handle, buffer, size);
  if (aheadStart_ == aheadEnd_) {
    TransferResult got = fill();
    if (got.error != 0 || got.count <= 0) return got;
  }
  const std::size_t count = std::min(size, aheadEnd_ - aheadStart_);
  std::memcpy(buffer, ahead_ + aheadStart_, count);
  // What typedInput needs of this read, kept while the read-ahead moves on.
  std::memcpy(lastGiven_, ahead_ + aheadStart_, count);
  std::copy(typedStart_ + aheadStart_, typedStart_ + aheadStart_ + count, lastStarts_);
  lastStarts_[count] = aheadStart_ + count < aheadEnd_ ? typedStart_[aheadStart_ + count] : rawLength_;
  lastBegunBefore_ = aheadStart_ > 0 && typedStart_[aheadStart_ - 1] == typedStart_[aheadStart_];
  lastReadCount_ = count;
  aheadStart_ += count;
  return {static_cast<long>(count), 0};
}

std::string TerminalPresentation::typedInput(const unsigned char* given, std::size_t count) {
  if (!convertInput_) return inner().typedInput(given, count);
  const bool known = count <= lastReadCount_ && std::memcmp(lastGiven_, given, count) == 0;
  if (!known) {
    // Bytes that the last read did not give (bytes moved back, say) have no known
    // typing: their UTF-8 form, a lead byte left at the end left out.
    std::string utf8(Cp932Decoder::outputCapacity(count), '\0');
    Cp932Decoder decoder;
    utf8.resize(decoder.decode(given, count, reinterpret_cast<unsigned char*>(utf8.data())));
    return utf8;
  }
  // The whole characters among the count bytes: [first, last). One begun in the
  // read before, or going on past the count, is left out.
  std::size_t first = 0;
  if (lastBegunBefore_)
    while (first < count && lastStarts_[first] == lastStarts_[0]) ++first;
  std::size_t last = count;
  if (last > first && lastStarts_[last] == lastStarts_[last - 1]) {
    const std::size_t split = lastStarts_[last - 1];
    while (last > first && lastStarts_[last - 1] == split) --last;
  }
  if (last <= first) return {};
  const std::size_t from = lastStarts_[first];
  return std::string(reinterpret_cast<const char*>(raw_ + from), lastStarts_[last] - from);
}

TransferResult TerminalPresentation::writeInner(int handle, const unsigned char* bytes,
                                                std::size_t count) {
  const TransferResult written = writeWhole(inner(), handle, bytes, count);
  if (written.error != 0) return {-1, written.error};
  return static_cast<std::size_t>(written.count) == count ? written : TransferResult{0, 0};
}

TransferResult TerminalPresentation::write(int handle, const unsigned char* bytes,
                                           std::size_t count) {
  Output* output = outputFor(handle);
  if (output == nullptr || (!output->terminal && !output->convert))
    return inner().write(handle, bytes, count);
  return presentWrite(*output, handle, bytes, count);
}

TransferResult TerminalPresentation::presentWrite(Output& presented, int handle,
                                                  const unsigned char* bytes, std::size_t count) {
  Output* output = &presented;
  unsigned char small[smallRoom];
  unsigned char* const out = presented_ ? presented_.get() : small;
  const std::size_t room = presented_ ? presentedRoom : smallRoom;
  const std::size_t runSize = presented_ ? presentedRunSize : smallRunSize;
  std::size_t length = 0;
  // Input before this is out whole: a later failure tells it as a short write.
  std::size_t blockStart = 0;
  // The input goes in runs, each ended early where a clear screen completes, so that
  // the return home follows it at once; the presented runs are gathered and go out
  // together when the room is used up and at the end.
  std::size_t done = 0;
  while (done < count) {
    std::size_t end = done;
    bool cleared = false;
    while (end < count && end - done < runSize) {
      unsigned char byte = bytes[end++];
      if (!output->terminal) continue;
      if (byte == clearSequence[output->clearMatched]) {
        if (++output->clearMatched == sizeof clearSequence) {
          output->clearMatched = 0;
          cleared = true;
          break;
        }
      } else {
        output->clearMatched = byte == clearSequence[0] ? 1 : 0;
      }
    }
    const std::size_t needed = Cp932Decoder::outputCapacity(end - done) + sizeof homeSequence;
    if (needed > room - length) {
      TransferResult written = writeInner(handle, out, length);
      if (written.error != 0 || written.count <= 0)
        return blockStart > 0 ? TransferResult{static_cast<long>(blockStart), 0} : written;
      length = 0;
      blockStart = done;
    }
    if (output->convert) {
      length += output->decoder.decode(bytes + done, end - done, out + length);
    } else {
      std::memcpy(out + length, bytes + done, end - done);
      length += end - done;
    }
    if (cleared) {
      std::memcpy(out + length, homeSequence, sizeof homeSequence);
      length += sizeof homeSequence;
    }
    done = end;
  }
  if (length > 0) {
    TransferResult written = writeInner(handle, out, length);
    if (written.error != 0 || written.count <= 0)
      return blockStart > 0 ? TransferResult{static_cast<long>(blockStart), 0} : written;
  }
  return {static_cast<long>(count), 0};
}

void TerminalPresentation::flushTerminals() {
  for (auto [handle, output] : {std::pair{standardOutput, &console_}, {standardError, &errors_}}) {
    unsigned char out[3];
    if (std::size_t length = output->decoder.flush(out)) writeInner(handle, out, length);
  }
}

StartOutcome TerminalPresentation::startAndWait(const std::string& program,
                                                const std::vector<std::string>& arguments) {
  flushTerminals();
  return inner().startAndWait(program, arguments);
}

PrintJobOutcome TerminalPresentation::endPrintJob(std::string_view printerStream,
                                                  NoticeWriter& notices) {
  unsigned char out[3];
  if (std::size_t length = printer_.decoder.flush(out)) writeInner(standardPrinter, out, length);
  return inner().endPrintJob(printerStream, notices);
}

void TerminalPresentation::endProcess(int status) {
  flushTerminals();
  endProcessOn(inner(), status);
}

}  // namespace textio
