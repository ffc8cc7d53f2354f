// Fuzz target: the stream converters between CP932 and UTF-8, Cp932Decoder and
// Utf8Encoder, and the character functions beneath them.
//
// Input: the first byte chooses how the rest is split into calls (a seed for the
// lengths of the pieces, empty pieces included); the rest is converted both as
// CP932 and as UTF-8.
//
// Invariants (every output buffer is exactly the room the converter asks for, so
// that the sanitizers see any write beyond it): each call stays within its room;
// the output is the same for every split of the input into calls; the decoder gives
// at most 3 bytes per byte in, the encoder at most one, at every point of the
// stream; the decoder's output is well-formed UTF-8 and is what the character
// function gives character by character, its pending lead byte included; the
// encoder's output is, scalar by scalar, the character function's code or '?', with
// one '?' for each maximal ill-formed subsequence; encoding after decoding gives the
// CP932 bytes back where they are the canonical code of their character, and
// decoding after encoding after decoding gives the decoded text back, each U+FFFD
// as '?'.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "codec/cp932.h"
#include "codec/cp932_table.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

namespace table = textio::cp932_table;
using fuzzing::escaped;

constexpr char32_t replacement = 0xFFFD;

// The lengths of the pieces of a split, from a seed.
class Pieces {
 public:
  explicit Pieces(unsigned seed) : state_(seed * 2654435761u + 1) {}
  std::size_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_ % 9;  // 0..8
  }

 private:
  std::uint32_t state_;
};

void appendUtf8(char32_t scalar, std::string& out) {
  if (scalar < 0x80) {
    out += static_cast<char>(scalar);
  } else if (scalar < 0x800) {
    out += static_cast<char>(0xC0 | scalar >> 6);
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  } else if (scalar < 0x10000) {
    out += static_cast<char>(0xE0 | scalar >> 12);
    out += static_cast<char>(0x80 | (scalar >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | scalar >> 18);
    out += static_cast<char>(0x80 | (scalar >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (scalar >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  }
}

void appendCode(int code, std::string& out) {
  if (code < 0) {
    out += '?';
  } else if (code < 0x100) {
    out += static_cast<char>(code);
  } else {
    out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
  }
}

bool isLead(unsigned char byte) { return table::singleByteCharacters[byte] == table::leadByteMark; }

// One CP932 character of the input: a single byte, or a lead byte and its trail.
struct Cp932Character {
  std::uint16_t code;
  std::size_t length;
};

// The characters as the decoder takes them: a lead byte whose next byte cannot be a
// trail, or that ends the input, stands alone.
std::vector<Cp932Character> cp932Characters(std::string_view bytes) {
  std::vector<Cp932Character> characters;
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (isLead(byte) && i + 1 < bytes.size() &&
        table::isTrailByte(static_cast<unsigned char>(bytes[i + 1]))) {
      characters.push_back(
          {static_cast<std::uint16_t>(byte << 8 | static_cast<unsigned char>(bytes[i + 1])), 2});
      i += 2;
    } else {
      characters.push_back({byte, 1});
      i += 1;
    }
  }
  return characters;
}

// The decoding that the character function gives, character by character.
std::string decodedByCharacters(std::string_view bytes) {
  std::string out;
  for (const Cp932Character& character : cp932Characters(bytes))
    appendUtf8(textio::decodeCp932Character(character.code), out);
  return out;
}

// The scalars of UTF-8 text, each maximal ill-formed subsequence as -1.
std::vector<long> utf8Scalars(std::string_view bytes) {
  std::vector<long> scalars;
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char first = static_cast<unsigned char>(bytes[i]);
    int continuations;
    unsigned char low = 0x80, high = 0xBF;
    if (first < 0x80)
      continuations = 0;
    else if (first >= 0xC2 && first <= 0xDF)
      continuations = 1;
    else if (first >= 0xE0 && first <= 0xEF)
      continuations = 2;
    else if (first >= 0xF0 && first <= 0xF4)
      continuations = 3;
    else
      continuations = -1;
    if (first == 0xE0) low = 0xA0;
    if (first == 0xED) high = 0x9F;
    if (first == 0xF0) low = 0x90;
    if (first == 0xF4) high = 0x8F;
    ++i;
    if (continuations < 0) {
      scalars.push_back(-1);
      continue;
    }
    long scalar = continuations == 0 ? first : first & (0x3F >> continuations);
    int taken = 0;
    while (taken < continuations && i < bytes.size()) {
      const unsigned char next = static_cast<unsigned char>(bytes[i]);
      if (next < low || next > high) break;
      scalar = scalar << 6 | (next & 0x3F);
      low = 0x80;
      high = 0xBF;
      ++i;
      ++taken;
    }
    scalars.push_back(taken == continuations ? scalar : -1);
  }
  return scalars;
}

std::string encodedByScalars(std::string_view bytes) {
  std::string out;
  for (long scalar : utf8Scalars(bytes))
    appendCode(scalar < 0 ? -1 : textio::encodeCp932Character(static_cast<char32_t>(scalar)), out);
  return out;
}

// A converter's room, as a buffer of exactly that size.
struct Room {
  explicit Room(std::size_t size) : bytes(new unsigned char[size]), size(size) {}
  std::unique_ptr<unsigned char[]> bytes;
  std::size_t size;
};

// Decodes bytes in pieces of the split (none: all at once) and flushes; checks the
// room and the bound at every call, and pending() against the characters.
std::string decode(std::string_view bytes, Pieces* split) {
  textio::Cp932Decoder decoder;
  std::string out;
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::vector<bool> starts(bytes.size());
  std::size_t at = 0;
  for (const Cp932Character& character : cp932Characters(bytes)) {
    starts[at] = true;
    at += character.length;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t count = split ? std::min(split->next(), bytes.size() - done) : bytes.size();
    Room room(textio::Cp932Decoder::outputCapacity(count));
    const std::size_t written = decoder.decode(in + done, count, room.bytes.get());
    FUZZ_CHECK(written <= room.size, "the decoder wrote beyond its room");
    out.append(reinterpret_cast<const char*>(room.bytes.get()), written);
    done += count;
    FUZZ_CHECK(out.size() <= textio::Cp932Decoder::maxOutputPerInputByte * done,
               std::to_string(out.size()) + " bytes out of " + std::to_string(done) + " in");
    // A lead byte waits exactly when a character starts with it at the last byte.
    const bool waits = done > 0 && isLead(in[done - 1]) && starts[done - 1];
    FUZZ_CHECK(decoder.pending() == waits, "pending() after " + std::to_string(done) + " bytes");
  }
  Room room(3);
  const std::size_t flushed = decoder.flush(room.bytes.get());
  FUZZ_CHECK(flushed == 0 || flushed == 3, "flush gave " + std::to_string(flushed) + " bytes");
  out.append(reinterpret_cast<const char*>(room.bytes.get()), flushed);
  FUZZ_CHECK(!decoder.pending());
  FUZZ_CHECK(out.size() <= textio::Cp932Decoder::maxOutputPerInputByte * bytes.size());
  return out;
}

std::string encode(std::string_view bytes, Pieces* split) {
  textio::Utf8Encoder encoder;
  std::string out;
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t count = split ? std::min(split->next(), bytes.size() - done) : bytes.size();
    Room room(textio::Utf8Encoder::outputCapacity(count));
    const std::size_t written = encoder.encode(in + done, count, room.bytes.get());
    FUZZ_CHECK(written <= room.size, "the encoder wrote beyond its room");
    out.append(reinterpret_cast<const char*>(room.bytes.get()), written);
    done += count;
    FUZZ_CHECK(out.size() <= done,
               std::to_string(out.size()) + " bytes out of " + std::to_string(done) + " in");
  }
  Room room(1);
  const std::size_t flushed = encoder.flush(room.bytes.get());
  FUZZ_CHECK(flushed <= 1);
  out.append(reinterpret_cast<const char*>(room.bytes.get()), flushed);
  FUZZ_CHECK(!encoder.pending());
  FUZZ_CHECK(out.size() <= bytes.size(), "the encoder's output is longer than its input");
  return out;
}

void checkWellFormed(std::string_view utf8) {
  for (long scalar : utf8Scalars(utf8)) {
    FUZZ_CHECK(scalar >= 0, "the decoder's output is not well-formed: " + escaped(utf8));
    FUZZ_CHECK(scalar < 0x10000, "a scalar beyond the table's range");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes = fuzzing::bytesOf(data + 1, size - 1);

  // As CP932.
  const std::string decoded = decode(bytes, nullptr);
  Pieces decodeSplit(data[0]);
  FUZZ_CHECK(decode(bytes, &decodeSplit) == decoded, "decoding depends on the split");
  checkWellFormed(decoded);
  FUZZ_CHECK(decoded == decodedByCharacters(bytes),
             "the decoder and decodeCp932Character differ on " + escaped(bytes));

  // As UTF-8.
  const std::string encoded = encode(bytes, nullptr);
  Pieces encodeSplit(data[0] ^ 0x5A);
  FUZZ_CHECK(encode(bytes, &encodeSplit) == encoded, "encoding depends on the split");
  FUZZ_CHECK(encoded == encodedByScalars(bytes),
             "the encoder and encodeCp932Character differ on " + escaped(bytes));

  // Round trips. The canonical characters of the input: assigned, and the code that
  // their scalar encodes to.
  std::string canonical;
  for (const Cp932Character& character : cp932Characters(bytes)) {
    const char32_t scalar = textio::decodeCp932Character(character.code);
    if (scalar != replacement && textio::encodeCp932Character(scalar) == character.code)
      appendCode(character.code, canonical);
  }
  Pieces again(data[0] + 1u);
  FUZZ_CHECK(encode(decode(canonical, &again), &again) == canonical,
             "encoding after decoding changes " + escaped(canonical));
  std::string questioned;
  for (long scalar : utf8Scalars(decoded)) {
    if (scalar == replacement)
      questioned += '?';
    else
      appendUtf8(static_cast<char32_t>(scalar), questioned);
  }
  FUZZ_CHECK(decode(encode(decoded, nullptr), nullptr) == questioned,
             "decoding after encoding changes the decoded text of " + escaped(bytes));
  return 0;
}
