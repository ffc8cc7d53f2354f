/*
 * Converts between code page 932 bytes and UTF-8 by table lookup, one character at a time or over
 * a stream cut at arbitrary points. Cp932Decoder carries an unpaired lead byte from one decode to
 * the next, and Utf8Encoder carries the scalar it has half assembled, so a stream's chunks must go
 * through one object in order and end with flush. What cannot be converted is replaced and the
 * conversion goes on: by table::unassigned when decoding, by '?' when encoding. Output buffers
 * carry no size, so callers must provide the room.
 */
#include "codec/cp932.h"

#include <algorithm>
#include <iterator>

#include "codec/cp932_table.h"

namespace textio {

namespace {

namespace table = cp932_table;

// Writes a scalar of the basic plane as UTF-8; returns the bytes written (1 to 3).
std::size_t writeUtf8(char32_t scalar, unsigned char* out) {
  if (scalar < 0x80) {
    out[0] = static_cast<unsigned char>(scalar);
    return 1;
  }
  if (scalar < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | scalar >> 6);
    out[1] = static_cast<unsigned char>(0x80 | (scalar & 0x3F));
    return 2;
  }
  // For example U+3042 gives E3 81 82: 3 from the top four bits, then 1 and 2 from the two groups
  // of six.
  out[0] = static_cast<unsigned char>(0xE0 | scalar >> 12);
  out[1] = static_cast<unsigned char>(0x80 | (scalar >> 6 & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | (scalar & 0x3F));
  return 3;
}

// How a UTF-8 sequence that starts with a byte goes on: how many continuation bytes
// follow (-1 when the byte starts none) and the range the first of them must be in,
// which rules out overlong forms, surrogates and scalars above U+10FFFF.
struct SequenceStart {
  int continuations;
  unsigned char low;
  unsigned char high;
};

SequenceStart sequenceStart(unsigned char byte) {
  if (byte < 0x80) return {0, 0x80, 0xBF};
  if (byte >= 0xC2 && byte <= 0xDF) return {1, 0x80, 0xBF};
  if (byte == 0xE0) return {2, 0xA0, 0xBF};
  // Must stand before the E1 to EF case, which contains ED; the upper limit 9F keeps out U+D800 to
  // U+DFFF.
  if (byte == 0xED) return {2, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {2, 0x80, 0xBF};
  if (byte == 0xF0) return {3, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return {3, 0x80, 0xBF};
  if (byte == 0xF4) return {3, 0x80, 0x8F};
  return {-1, 0, 0};
}

}  // namespace

bool isCp932LeadByte(unsigned char byte) {
  return table::singleByteCharacters[byte] == table::leadByteMark;
}

bool isCp932TrailByte(unsigned char byte) { return table::isTrailByte(byte); }

// Gives the largest cut up to count that does not part a lead byte from its trail byte. The walk
// starts at the beginning because a byte's value alone does not tell a trail from a lead or a
// single. For 41 82 A0 and count 2 the pair begins at 1 and would end past the cut, so the result
// is 1.
std::size_t cp932WholeCharacterCut(const unsigned char* text, std::size_t size, std::size_t count) {
  if (count >= size) return size;
  std::size_t at = 0;
  while (at < count) {
    if (isCp932LeadByte(text[at]) && at + 1 < size && isCp932TrailByte(text[at + 1])) {
      if (at + 1 >= count) return at;
      at += 2;
    } else {
      ++at;
    }
  }
  return count;
}

char32_t decodeCp932Character(std::uint16_t code) {
  if (code < 0x100) {
    char16_t single = table::singleByteCharacters[code];
    return single == table::leadByteMark ? table::unassigned : single;
  }
  unsigned lead = code >> 8;
  unsigned trail = code & 0xFF;
  // Checked before the index is formed, so that only a valid pair reaches the double-byte table.
  if (table::singleByteCharacters[lead] != table::leadByteMark || !table::isTrailByte(trail)) {
    return table::unassigned;
  }
  return table::doubleByteCharacters[table::doubleByteIndex(lead, trail)];
}

int encodeCp932Character(char32_t scalar) {
  const table::Encoding* end = std::end(table::encodings);
  // The binary search relies on the encodings being sorted by scalar.
  const table::Encoding* found = std::lower_bound(
      std::begin(table::encodings), end, scalar,
      [](const table::Encoding& entry, char32_t wanted) { return entry.scalar < wanted; });
  if (found == end || found->scalar != scalar) return -1;
  return found->code;
}

// Needs room for 3 * (count + 1) bytes: up to three for each input byte, and three more for a lead
// left by the previous call.
std::size_t Cp932Decoder::decode(const unsigned char* in, std::size_t count, unsigned char* out) {
  std::size_t written = 0;
  for (std::size_t position = 0; position < count; ++position) {
    unsigned char byte = in[position];
    if (waitingLead_ != 0) {
      unsigned char lead = waitingLead_;
      waitingLead_ = 0;
      if (table::isTrailByte(byte)) {
        written += writeUtf8(table::doubleByteCharacters[table::doubleByteIndex(lead, byte)],
                             out + written);
        continue;
      }
      // The lead had no trail: it alone is replaced, and the current byte is then read afresh,
      // perhaps as a lead itself.
      written += writeUtf8(table::unassigned, out + written);
    }
    char16_t single = table::singleByteCharacters[byte];
    if (single == table::leadByteMark) {
      waitingLead_ = byte;
    } else {
      written += writeUtf8(single, out + written);
    }
  }
  return written;
}

std::size_t Cp932Decoder::flush(unsigned char* out) {
  if (waitingLead_ == 0) return 0;
  waitingLead_ = 0;
  return writeUtf8(table::unassigned, out);
}

bool Cp932Decoder::pending() const { return waitingLead_ != 0; }

void Cp932Decoder::reset() { waitingLead_ = 0; }

std::size_t Utf8Encoder::writeScalar(char32_t scalar, unsigned char* out) {
  int code = encodeCp932Character(scalar);
  if (code < 0) {
    out[0] = '?';
    return 1;
  }
  if (code < 0x100) {
    out[0] = static_cast<unsigned char>(code);
    return 1;
  }
  out[0] = static_cast<unsigned char>(code >> 8);
  out[1] = static_cast<unsigned char>(code & 0xFF);
  return 2;
}

// When starts is given, it receives for each output byte the offset in this input where its
// character began. A lead carried over can make the output one byte longer than count.
std::size_t Utf8Encoder::encode(const unsigned char* in, std::size_t count, unsigned char* out,
                                std::size_t* starts) {
  std::size_t written = 0;
  // Writes the output of the input that begins at offset begin.
  auto emit = [&](std::size_t length, std::size_t begin) {
    if (starts != nullptr)
      for (std::size_t i = 0; i < length; ++i) starts[written + i] = begin;
    written += length;
  };
  // A sequence begun in an earlier call has no offset in this input, so it is reported at 0.
  pendingStart_ = 0;
  for (std::size_t position = 0; position < count; ++position) {
    unsigned char byte = in[position];
    if (continuationsNeeded_ > 0) {
      if (byte >= nextLow_ && byte <= nextHigh_) {
        partial_ = partial_ << 6 | (byte & 0x3F);
        // The narrowed range holds for the first continuation byte only.
        nextLow_ = 0x80;
        nextHigh_ = 0xBF;
        if (--continuationsNeeded_ == 0) emit(writeScalar(partial_, out + written), pendingStart_);
        continue;
      }
      // The pending bytes are a maximal ill-formed subsequence; byte starts anew.
      out[written] = '?';
      emit(1, pendingStart_);
      continuationsNeeded_ = 0;
    }
    SequenceStart start = sequenceStart(byte);
    if (start.continuations < 0) {
      out[written] = '?';
      emit(1, position);
    } else if (start.continuations == 0) {
      emit(writeScalar(byte, out + written), position);
    } else {
      // Keeps the lead's payload bits: E3 with two continuations is masked by 0F to 3, and 81 82
      // then make it C1 and 3042.
      partial_ = byte & (0x7F >> (start.continuations + 1));
      continuationsNeeded_ = start.continuations;
      nextLow_ = start.low;
      nextHigh_ = start.high;
      pendingStart_ = position;
    }
  }
  return written;
}

std::size_t Utf8Encoder::flush(unsigned char* out, std::size_t* starts) {
  if (continuationsNeeded_ == 0) return 0;
  // Read before reset clears it; the offset refers to the input of the last encode call.
  if (starts != nullptr) starts[0] = pendingStart_;
  reset();
  out[0] = '?';
  return 1;
}

bool Utf8Encoder::pending() const { return continuationsNeeded_ != 0; }

void Utf8Encoder::reset() {
  partial_ = 0;
  pendingStart_ = 0;
  continuationsNeeded_ = 0;
  nextLow_ = 0x80;
  nextHigh_ = 0xBF;
}

}  // namespace textio
