// The text layer's side of the door: the platform in use, the output collected for
// one handle at a time and written at each wait, the bytes of standard input moved
// back, and the text of the print job being written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "door/platform.h"

namespace textio {

// The platform in use; set once at start (or by a test) before any other call.
Platform& platform();
void usePlatform(Platform& chosen);

// Whether standard input is a terminal, as the platform knows it now (a hung-up
// terminal no longer counts once a read has met its end).
bool standardInputIsTerminal();

enum class WriteOutcome { Done, DeviceFull, AccessDenied };

// Writes all bytes now, after what was collected: completing short writes and
// retrying interrupted ones. A full device (no space, or nothing transferred) or a
// refused access stops the write and is told; any other error drops the rest of
// these bytes silently.
WriteOutcome writeAll(int handle, const unsigned char* bytes, std::size_t count);
WriteOutcome writeAll(int handle, std::string_view bytes);


// Output collected for one handle at a time and written in one go (completed as
// writeAll completes it) at the next wait: before a read that must wait on the
// system, before output on another handle, before a program is started or a print
// job ended, at every end of the program, and when the collection is full. Each
// collected piece keeps what a failed write of it means:
// - the bytes of a record piece of channel: a full device or a refused access ends
//   the program with its failure report (6422, 6421), as if the piece had just been
//   written, and the channel's line state as it was then; what was collected after
//   the piece is not written.
// - other bytes (line ends, the pause's and the stop's texts, notices): a failed
//   write drops the rest of that piece, and output goes on.
// Any other error drops the rest of the piece it falls in.
// Who a record piece belongs to: its channel's line flag (put back, on a failed
// write, to what it was when the piece was collected), the channel's name, and the
// report that ends the program for it.
struct RecordOwner {
  bool* lineOpen;
  const char* name;
  void (*reportFailure)(int failure, const char* name);  // does not return
};
// A record piece: lineEnds line ends (CR LF), then count bytes, as one piece. It is
// never more than the collection holds.
void collectRecordBytes(int handle, const RecordOwner& owner, std::size_t lineEnds,
                        const unsigned char* bytes, std::size_t count);
// A run of record pieces of one owner, its bytes made beforehand (line ends
// included): each piece ends at end bytes from the run's start and is collected
// with the line state that its records met, lineOpen.
struct RecordPieceMark {
  std::uint32_t end;
  bool lineOpen;
};
// Room for the whole run at the end of the collection, where it fits as it stands
// (each piece would be collected there without a write before it): the pieces are
// recorded, and the caller puts the count bytes there. Null where it does not fit,
// and nothing is collected. The marks are kept, not copied: they must last until
// the collection is written (a prepared layout's tables do).
unsigned char* roomForRecordRun(int handle, const RecordOwner& owner, std::size_t count,
                                std::span<const RecordPieceMark> pieces);
// The run collected piece by piece, as collectRecordBytes would take each: the
// owner's line flag is set to each piece's line state as it is collected.
void collectRecordRun(int handle, const RecordOwner& owner, const unsigned char* bytes,
                      std::span<const RecordPieceMark> pieces);
void collect(int handle, const unsigned char* bytes, std::size_t count);
void collect(int handle, std::string_view bytes);
// Writes what is collected now.
void writeCollectedOutput();
// Forgets what is collected, unwritten: for a console set up afresh.
void discardCollectedOutput();
// One read: of standard input, the bytes moved back come first, and a read through
// the platform fills the room they leave, as a read from the moved-back position of
// a file would (where that read ends or fails, they are given alone); what is
// collected is written first unless the read is served without waiting.
TransferResult readInput(int handle, unsigned char* buffer, std::size_t size);
// Gives bytes of standard input back: the next readInput of it gives them first,
// before bytes moved back earlier. At most one block's worth is kept.
void moveBackInput(const unsigned char* bytes, std::size_t count);
// The bytes moved back and not yet read again.
std::string_view movedBackInput();
// Forgets them: for a console set up afresh.
void discardMovedBackInput();

// The bytes given to writeAll for the printer since the last call: the text of the
// print job, as the records made it, whether it was taken or not.
std::string takePrintJobText();
// The same bytes, left in place: what the platform lays out for the spooler when the
// job is released.
std::string_view printJobTextSoFar();

}  // namespace textio
