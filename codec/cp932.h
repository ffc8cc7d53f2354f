// Conversion between CP932 (the program's Shift-JIS) and UTF-8, from the compiled-in
// table alone: no locale, no exceptions, and no allocation but the string that
// decodeToUtf8 returns. The stream converters keep a character that is split
// between two calls and convert it whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace textio {

// The Unicode scalar of one CP932 character: a single byte (code < 0x100) or a lead
// and trail byte pair (lead << 8 | trail). U+FFFD when CP932 assigns nothing to the
// code, for a lead byte alone, and for a pair whose second byte cannot be a trail.
char32_t decodeCp932Character(std::uint16_t code);

// Whether a byte begins a double-byte character, and whether a byte can be the
// second byte of one.
bool isCp932LeadByte(unsigned char byte);
bool isCp932TrailByte(unsigned char byte);

// The length of the first count bytes of text that keeps every double-byte character
// whole, counted from the text's start: count, or count - 1 where a lead byte and the
// byte after it that can trail it stand across the cut. size: the text's length.
std::size_t cp932WholeCharacterCut(const unsigned char* text, std::size_t size, std::size_t count);

// The CP932 code of a Unicode scalar (below 0x100 for a single byte, otherwise
// lead << 8 | trail), the one chosen where several codes decode to the scalar; -1
// when CP932 has no form for it.
int encodeCp932Character(char32_t scalar);

// CP932 bytes to UTF-8, one per output handle. A lead byte at the end of a call waits
// for the next call; a lead byte followed by a byte that cannot be a trail becomes
// one U+FFFD and that byte is taken anew. Unassigned codes become U+FFFD; control
// bytes pass as they are.
class Cp932Decoder {
 public:
  // Over a stream, each byte in gives at most this many bytes out.
  static constexpr std::size_t maxOutputPerInputByte = 3;

  // The room decode needs in out for count input bytes.
  static constexpr std::size_t outputCapacity(std::size_t count) {
    return maxOutputPerInputByte * count + 3;
  }

  // Converts count bytes into out, which holds at least outputCapacity(count) bytes;
  // returns the bytes written. A lead byte at the end stays pending.
  std::size_t decode(const unsigned char* in, std::size_t count, unsigned char* out);
  // Writes a pending lead byte as U+FFFD (EF BF BD) into out, which holds at least 3
  // bytes; returns 0 or 3. Leaves nothing pending.
  std::size_t flush(unsigned char* out);
  // Whether a lead byte waits for its trail byte.
  bool pending() const;
  // Forgets a pending lead byte without output.
  void reset();

 private:
  unsigned char waitingLead_ = 0;  // 0: none (0 is never a lead byte)
};

// UTF-8 bytes to CP932, one per input handle. Each scalar with a CP932 form becomes
// its code, each other scalar one '?', and each maximal ill-formed subsequence one
// '?'. An incomplete sequence at the end of a call waits for the next call, so the
// result never depends on where the calls split the input. Over a stream the output
// is never longer than the input.
class Utf8Encoder {
 public:
  // The room encode needs in out for count input bytes.
  static constexpr std::size_t outputCapacity(std::size_t count) { return count + 1; }

  // Converts count bytes into out, which holds at least outputCapacity(count) bytes;
  // returns the bytes written. An incomplete sequence at the end stays pending.
  // starts, when given, has the same room as out and gets for each byte written the
  // offset in in where the input it stands for begins (0 for a sequence begun in an
  // earlier call): the bytes of one character share it, and the input of each output
  // unit runs to where the next one's begins.
  std::size_t encode(const unsigned char* in, std::size_t count, unsigned char* out,
                     std::size_t* starts);
  std::size_t encode(const unsigned char* in, std::size_t count, unsigned char* out) {
    return encode(in, count, out, nullptr);
  }
  // Writes a pending incomplete sequence as one '?' into out; returns 0 or 1. Leaves
  // nothing pending. starts, when given, gets the offset where the sequence began in
  // the input of the last call of encode.
  std::size_t flush(unsigned char* out, std::size_t* starts);
  std::size_t flush(unsigned char* out) { return flush(out, nullptr); }
  // Whether an incomplete sequence waits for more bytes.
  bool pending() const;
  // Forgets a pending incomplete sequence without output.
  void reset();

 private:
  // Writes the code of scalar, or '?' when it has none; returns the bytes written.
  static std::size_t writeScalar(char32_t scalar, unsigned char* out);

  char32_t partial_ = 0;          // the bits of the pending sequence so far
  std::size_t pendingStart_ = 0;  // where it began in the last call's input
  int continuationsNeeded_ = 0;   // 0: nothing pending
  unsigned char nextLow_ = 0x80;  // the range the next continuation byte must be in
  unsigned char nextHigh_ = 0xBF;
};

// A whole CP932 text in UTF-8, a lead byte left at its end shown as U+FFFD.
inline std::string decodeToUtf8(std::string_view cp932) {
  std::string utf8(Cp932Decoder::outputCapacity(cp932.size()), '\0');
  Cp932Decoder decoder;
  auto* out = reinterpret_cast<unsigned char*>(utf8.data());
  std::size_t length =
      decoder.decode(reinterpret_cast<const unsigned char*>(cp932.data()), cp932.size(), out);
  length += decoder.flush(out + length);
  utf8.resize(length);
  return utf8;
}

}  // namespace textio
