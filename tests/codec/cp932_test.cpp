// The CP932 codec: the program's own texts both ways, every code of the table, the
// edges of the two stream converters, their output bounds, and the checked-in table
// against a fresh run of its generator.
#include "codec/cp932.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "codec/cp932_text.h"
#include "tests/support/bytes.h"
#include "tests/support/shift_jis.h"

namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using testing_support::escapeBytes;
using testing_support::shiftJis;
using textio::Cp932Decoder;
using textio::decodeCp932Character;
using textio::encodeCp932Character;
using textio::Utf8Encoder;

// The bytes of a UTF-8 literal, which the build leaves as UTF-8.
std::string utf8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

// Runs input through a fresh converter in pieces cut at the given ascending offsets,
// then flushes it. Each call gets exactly the room its class asks for, and the bytes
// it reports must fit that room.
template <class Converter,
          std::size_t (Converter::*convert)(const unsigned char*, std::size_t, unsigned char*),
          std::size_t flushRoom>
std::string convertInPieces(std::string_view input, const std::vector<std::size_t>& cuts = {}) {
  Converter converter;
  std::string result;
  std::size_t from = 0;
  std::vector<std::size_t> ends = cuts;
  ends.push_back(input.size());
  for (std::size_t to : ends) {
    std::size_t count = to - from;
    std::size_t room = Converter::outputCapacity(count);
    std::vector<unsigned char> out(room);
    std::size_t written = (converter.*convert)(
        reinterpret_cast<const unsigned char*>(input.data()) + from, count, out.data());
    EXPECT_LE(written, room) << "piece of " << count << " bytes";
    result.append(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written));
    from = to;
  }
  std::vector<unsigned char> out(flushRoom);
  std::size_t written = converter.flush(out.data());
  EXPECT_LE(written, flushRoom);
  EXPECT_FALSE(converter.pending());
  result.append(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written));
  return result;
}

// CP932 bytes to UTF-8, and UTF-8 bytes to CP932, over a whole stream.
std::string decodePieces(std::string_view cp932, const std::vector<std::size_t>& cuts = {}) {
  return convertInPieces<Cp932Decoder, &Cp932Decoder::decode, 3>(cp932, cuts);
}
std::string encodePieces(std::string_view utf8Bytes, const std::vector<std::size_t>& cuts = {}) {
  return convertInPieces<Utf8Encoder, &Utf8Encoder::encode, 1>(utf8Bytes, cuts);
}

// The bytes of a CP932 code as decodeCp932Character and encodeCp932Character number it.
std::string codeBytes(int code) {
  if (code < 0x100) return std::string(1, static_cast<char>(code));
  return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

// The byte ranges of CP932's two-byte codes, as the tests know them.
bool isLeadByte(int byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
bool isTrailByte(int byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// Every text and sign the program writes, from its UTF-8 source form to the bytes the
// tests' own encoder gives it (the unusual characters pinned to their bytes), and back.
TEST(Cp932, ProgramTextsConvertBothWays) {
  struct Row {
    std::u8string_view text;
    std::string cp932;
  };
  std::vector<Row> rows = {
      {u8"･", "\xA5"},
      {u8"　", "\x81\x40"},
      {u8"℃", "\x81\x8E"},
      {u8"－", "\x81\x7C"},
      {u8"：", "\x81\x46"},
      {u8"（", "\x81\x69"},
      {u8"）", "\x81\x6A"},
      {u8"表", "\x95\x5C"},
  };
  for (std::u8string_view text : {
      u8"材料の温度膨張（伸び）計算",
      u8"計算結果は、印字しますか。",
      u8"入力エラーです。再入力してください。",
      u8"印字する",
      u8"印字しない",
      u8"計算基準温度（℃）",
      u8"材料の基準長さ",
      u8"番号（1･･･11）を選択",
      u8"最高温度（℃）",
      u8"番号を選択：",
      u8"番号を選んで下さい",
      u8"材料の種類一覧表",
      u8"鋼　板",
      u8"ｱﾙﾐﾆｳﾑ",
      u8"銅　板",
      u8"チタン",
      u8"ﾍﾞﾙﾀｰﾑ･ｺｰﾄﾊﾟﾈﾙ",
      u8"再計算（デ－タ入力）",
      u8"つぎの計算をする",
      u8"終　了",
      u8"基準温度を変更",
      u8"基準長さを変更",
      u8"材質の変更",
      u8"最高温度を変更",
      u8"用紙をセットしてください",
      u8"伸 び 量",
      u8"計算条件",
      u8"計算結果",
      u8"材料長さ",
      u8"材    質",
      u8"鋼  板(SPCC)",
      u8"コルベクス",
      u8"銅板(C1220P)",
      u8"ベルターム・コートパネル(BT-Q)",
      u8"材料の温度膨張（伸び量）計算",
  }) {
    rows.push_back({text, shiftJis(text)});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(escapeBytes(row.cp932));
    EXPECT_BYTES(row.cp932, encodePieces(utf8(row.text)));
    EXPECT_BYTES(utf8(row.text), decodePieces(row.cp932));
  }
}

// Codes checked against iconv: plain characters, codes of row 0x87 and of the
// extension rows 0xED..0xEE and 0xFA..0xFC that share a character with another code,
// the user-defined area 0xF040..0xF9FC, and codes that decode to U+FFFD (unassigned,
// a lead byte alone, a second byte that is no trail).
TEST(Cp932Table, DecodesChosenCodes) {
  struct Row {
    std::uint16_t code;
    char32_t scalar;
  };
  const Row rows[] = {
      {0x00, 0x0000}, {0x1B, 0x001B}, {0x5C, 0x005C}, {0x7E, 0x007E}, {0x7F, 0x007F},
      {0xA1, 0xFF61}, {0xA5, 0xFF65}, {0xDF, 0xFF9F}, {0x8140, 0x3000}, {0x815C, 0x2015},
      {0x815F, 0xFF3C}, {0x8160, 0xFF5E}, {0x8161, 0x2225}, {0x817C, 0xFF0D},
      {0x8191, 0xFFE0}, {0x81CA, 0xFFE2}, {0x824F, 0xFF10}, {0x889F, 0x4E9C},
      {0x955C, 0x8868}, {0x8790, 0x2252}, {0xED40, 0x7E8A}, {0xEEEC, 0x9ED1},
      {0xEEEF, 0x2170}, {0xEEF9, 0xFFE2}, {0xFA40, 0x2170}, {0xFA54, 0xFFE2},
      {0xFA5C, 0x7E8A}, {0xFC4B, 0x9ED1}, {0xF040, 0xE000}, {0xF9FC, 0xE757},
      {0x80, 0xFFFD}, {0xA0, 0xFFFD}, {0xFD, 0xFFFD}, {0xFE, 0xFFFD}, {0xFF, 0xFFFD},
      {0x81, 0xFFFD}, {0xFC, 0xFFFD}, {0x81AD, 0xFFFD}, {0x8240, 0xFFFD},
      {0x8540, 0xFFFD}, {0x879D, 0xFFFD}, {0xEB40, 0xFFFD}, {0xEEED, 0xFFFD},
      {0xFC4C, 0xFFFD}, {0x817F, 0xFFFD}, {0x8130, 0xFFFD}, {0x81FD, 0xFFFD},
      {0x0141, 0xFFFD}, {0xA140, 0xFFFD},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.scalar, decodeCp932Character(row.code)) << std::hex << "code " << row.code;
  }
}

// Scalars checked against iconv: the canonical code among duplicates, scalars that
// only encode (no code decodes to them), and scalars without a CP932 form.
TEST(Cp932Table, EncodesChosenScalars) {
  struct Row {
    char32_t scalar;
    int code;
  };
  const Row rows[] = {
      {0x0000, 0x00},     {0x005C, 0x5C},     {0x007E, 0x7E},     {0xFF65, 0xA5},
      {0x3000, 0x8140},   {0x8868, 0x955C},   {0x2252, 0x81E0},   {0xFFE2, 0x81CA},
      {0x2235, 0x81E6},   {0x2160, 0x8754},   {0x2170, 0xFA40},   {0x7E8A, 0xFA5C},
      {0x9ED1, 0xFC4B},   {0xE000, 0xF040},   {0x00A5, 0x5C},     {0x203E, 0x7E},
      {0x2014, 0x815C},   {0x2016, 0x8161},   {0x2212, 0x817C},   {0x301C, 0x8160},
      {0x00A2, 0x8191},   {0x00AC, 0x81CA},   {0x00A7, 0x8198},   {0x0080, -1},
      {0x00A0, -1},       {0x00E9, -1},       {0x20AC, -1},       {0xD7FF, -1},
      {0xD800, -1},       {0xFFFD, -1},       {0x1F600, -1},      {0x10FFFF, -1},
      {0x110000, -1},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.code, encodeCp932Character(row.scalar))
        << std::hex << "U+" << static_cast<unsigned>(row.scalar);
  }
}

// Every assigned code decodes to a scalar that encodes either back to the same code
// or to another code of the same scalar; all the canonical ones in one stream come
// back byte for byte through both converters.
TEST(Cp932Table, EveryAssignedCodeRoundTrips) {
  std::string canonical;
  auto check = [&](int code) {
    char32_t scalar = decodeCp932Character(static_cast<std::uint16_t>(code));
    if (scalar == 0xFFFD) return;
    int encoded = encodeCp932Character(scalar);
    ASSERT_NE(-1, encoded) << std::hex << "code " << code;
    if (encoded == code) {
      canonical += codeBytes(code);
    } else {
      EXPECT_EQ(scalar, decodeCp932Character(static_cast<std::uint16_t>(encoded)))
          << std::hex << "code " << code << " encodes as " << encoded;
    }
  };
  for (int byte = 0; byte < 0x100; ++byte) {
    if (!isLeadByte(byte)) check(byte);
  }
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!isLeadByte(lead)) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (isTrailByte(trail)) check(lead << 8 | trail);
    }
  }
  EXPECT_BYTES(canonical, encodePieces(decodePieces(canonical)));
}

// Each scalar of the basic plane with a form has an assigned code no longer than its
// UTF-8 form, which keeps the encoder's output within its input.
TEST(Cp932Table, EveryEncodingIsAssignedAndNoLongerThanUtf8) {
  for (char32_t scalar = 0; scalar <= 0xFFFF; ++scalar) {
    int code = encodeCp932Character(scalar);
    if (code < 0) continue;
    std::size_t utf8Length = scalar < 0x80 ? 1 : scalar < 0x800 ? 2 : 3;
    EXPECT_LE(codeBytes(code).size(), utf8Length) << std::hex << "U+" << +scalar;
    EXPECT_NE(U'\uFFFD', decodeCp932Character(static_cast<std::uint16_t>(code)))
        << std::hex << "U+" << +scalar;
  }
}

// The compile-time encoder takes exactly the scalars whose code reads back as the
// same scalar: of all those with a form, only the nine one-way ones are refused, and
// a scalar with no form at all is refused too.
TEST(Cp932Text, RefusesExactlyTheOneWayCharacters) {
  const std::u32string oneWay = U"\u00A2\u00A3\u00A5\u00AC\u2014\u2016\u203E\u2212\u301C";
  std::u32string refused;
  for (char32_t scalar = 0; scalar <= 0xFFFF; ++scalar) {
    int code = encodeCp932Character(scalar);
    if (code < 0) {
      EXPECT_EQ(-1, textio::cp932_text::faithfulCodeOf(scalar)) << std::hex << "U+" << +scalar;
    } else if (textio::cp932_text::faithfulCodeOf(scalar) < 0) {
      refused += scalar;
    } else {
      EXPECT_EQ(code, textio::cp932_text::faithfulCodeOf(scalar)) << std::hex << "U+" << +scalar;
    }
  }
  EXPECT_EQ(oneWay, refused);
  static_assert(textio::cp932_text::faithfulCodeOf(U'\uFF3C') == 0x815F);  // the full-width backslash
  static_assert(textio::cp932_text::faithfulCodeOf(U'\U0001F600') == -1);
}

// Lead and trail pairing, U+FFFD for what has no character, control bytes unchanged.
TEST(Cp932Decoder, ConvertsStreamEdges) {
  struct Row {
    std::string_view cp932;
    std::u8string_view expected;
  };
  const Row rows[] = {
      {"\x82\x0D\x0A", u8"\uFFFD\r\n"},             // lead, then a byte that is no trail
      {"\x82" "A", u8"\uFFFD"},                     // 'A' is a trail: one unassigned pair
      {"\x82\xFD", u8"\uFFFD\uFFFD"},
      {"\x82\x82\xA0", u8"ｂ\uFFFD"},                // pairs are taken from the left
      {"\x81\x81@", u8"＝@"},
      {"\x95\x5C\x5C", u8"表\\"},                    // trail 5C, then a backslash
      {"\x1B[2J\x00\x1A\r\n\x7F"sv, u8"\x1B[2J\x00\x1A\r\n\x7F"sv},
      {"\x80\xA0\xFD\xFE\xFF", u8"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xA1\xA5\xB1\xDF", u8"｡･ｱﾟ"},
      {"\xF0\x40\xF9\xFC", u8"\uE000\uE757"},
      {"A\x88", u8"A\uFFFD"},                       // a lead byte at the end, flushed
  };
  for (const Row& row : rows) {
    EXPECT_BYTES(utf8(row.expected), decodePieces(row.cp932)) << escapeBytes(row.cp932);
  }
}

// A lead byte at the end of a call waits: the next call completes it, flush writes
// U+FFFD once, reset drops it.
TEST(Cp932Decoder, LeadByteWaitsForTheNextCall) {
  Cp932Decoder decoder;
  unsigned char out[8];
  auto decode = [&](std::string_view bytes) {
    std::size_t written = decoder.decode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                         bytes.size(), out);
    return std::string(reinterpret_cast<char*>(out), written);
  };
  auto flush = [&] { return std::string(reinterpret_cast<char*>(out), decoder.flush(out)); };

  EXPECT_BYTES("", decode("\x95"));
  EXPECT_TRUE(decoder.pending());
  EXPECT_BYTES(utf8(u8"表"), decode("\x5C"));
  EXPECT_FALSE(decoder.pending());

  EXPECT_BYTES("", decode("\x88"));
  EXPECT_BYTES("\xEF\xBF\xBD", flush());
  EXPECT_FALSE(decoder.pending());
  EXPECT_BYTES("", flush());

  decode("\x88");
  decoder.reset();
  EXPECT_FALSE(decoder.pending());
  EXPECT_BYTES("A", decode("A"));
}

// One '?' per maximal ill-formed subsequence and per scalar without a form; every
// other scalar as its canonical code.
TEST(Utf8Encoder, ConvertsStreamEdges) {
  struct Row {
    std::string utf8Bytes;
    std::string_view expected;
  };
  const Row rows[] = {
      {"\xE3\x81" "A", "?A"},          // truncated, then a byte that starts anew
      {"\x80", "?"},                   // lone continuation bytes
      {"\xBF\x80", "??"},
      {"\xC0\xAF", "??"},              // C0, C1, F5..FF never start a sequence
      {"\xC1\xBF", "??"},
      {"\xF5\x80\x80\x80", "????"},
      {"\xF8\x88\x80\x80\x80", "?????"},
      {"\xFE\xFF", "??"},
      {"\xC2" "A", "?A"},
      {"\xE0\x80\x80", "???"},         // overlong
      {"\xE0\x9F\xBF", "???"},
      {"\xF0\x8F\xBF\xBF", "????"},
      {"\xED\xA0\x80", "???"},         // surrogate
      {"\xED\xBF\xBF", "???"},
      {"\xF0\x80", "??"},
      {"\xF4\x90\x80\x80", "????"},    // above U+10FFFF
      {"\xF0\x9F\x98" "A", "?A"},
      {"\xE3\x81\xE3\x81\x82", "?\x82\xA0"},
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a???b?c??d"},
      {utf8(u8"\U0001F600"), "?"},     // scalars without a CP932 form
      {utf8(u8"é€\uFFFD\uD7FF"), "????"},
      {utf8(u8"２０"), "\x82\x51\x82\x4F"},
      {utf8(u8"≒¬ⅰ纊黑"), "\x81\xE0\x81\xCA\xFA\x40\xFA\x5C\xFC\x4B"},
      {utf8(u8"¥‾−〜\uE000"), "\x5C\x7E\x81\x7C\x81\x60\xF0\x40"},
      {"\x1B[2J\x00\x1A\r\n\x7F"s, "\x1B[2J\x00\x1A\r\n\x7F"sv},
      {utf8(u8"ｱ表\\"), "\xB1\x95\x5C\x5C"},
      {"\xE3\x81", "?"},               // incomplete at the end, flushed
  };
  for (const Row& row : rows) {
    EXPECT_BYTES(row.expected, encodePieces(row.utf8Bytes)) << escapeBytes(row.utf8Bytes);
  }
}

// Where the input of each output byte begins: the two bytes of a code share it, each
// '?' begins at its ill-formed subsequence or scalar, and a flushed '?' at the
// sequence it ends. Starts of one output unit to the next cover the input.
TEST(Utf8Encoder, TellsWhereTheInputOfEachOutputByteBegins) {
  struct Row {
    std::string utf8Bytes;
    std::vector<std::size_t> starts;  // the flushed output included
  };
  const Row rows[] = {
      {"a" + utf8(u8"表") + "b", {0, 1, 1, 4}},
      {utf8(u8"é😀¥"), {0, 2, 6}},
      {"\xE3\x81" "A", {0, 2}},
      {"\xC0\xAF\x80", {0, 1, 2}},
      {"x\xED\xA0\x80", {0, 1, 2, 3}},
      {"\xF0\x9F\x98\xE3\x81\x82", {0, 3, 3}},
      {"ab\xE3\x81", {0, 1, 2}},
      {"", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(escapeBytes(row.utf8Bytes));
    Utf8Encoder encoder;
    std::vector<unsigned char> out(Utf8Encoder::outputCapacity(row.utf8Bytes.size()) + 1);
    std::vector<std::size_t> starts(out.size());
    const auto* in = reinterpret_cast<const unsigned char*>(row.utf8Bytes.data());
    std::size_t written = encoder.encode(in, row.utf8Bytes.size(), out.data(), starts.data());
    written += encoder.flush(out.data() + written, starts.data() + written);
    starts.resize(written);
    EXPECT_EQ(row.starts, starts);
    EXPECT_BYTES(encodePieces(row.utf8Bytes),
                 std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written)));
  }
}

// An incomplete sequence at the end of a call waits: the next call completes it or
// ends it as one '?', flush writes '?' once, reset drops it.
TEST(Utf8Encoder, IncompleteSequenceWaitsForTheNextCall) {
  Utf8Encoder encoder;
  unsigned char out[8];
  auto encode = [&](std::string_view bytes) {
    std::size_t written = encoder.encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                         bytes.size(), out);
    return std::string(reinterpret_cast<char*>(out), written);
  };
  auto flush = [&] { return std::string(reinterpret_cast<char*>(out), encoder.flush(out)); };

  EXPECT_BYTES("", encode("\xE3"));
  EXPECT_BYTES("", encode("\x81"));
  EXPECT_TRUE(encoder.pending());
  EXPECT_BYTES("\x82\xA0", encode("\x82"));
  EXPECT_FALSE(encoder.pending());

  EXPECT_BYTES("", encode("\xF0\x9F"));
  EXPECT_BYTES("?A", encode("A"));

  EXPECT_BYTES("", encode("\xF0\x9F\x98"));
  EXPECT_BYTES("?", flush());
  EXPECT_FALSE(encoder.pending());
  EXPECT_BYTES("", flush());

  encode("\xE3\x81");
  encoder.reset();
  EXPECT_FALSE(encoder.pending());
  EXPECT_BYTES("A", encode("A"));
}

// Cutting a mixed stream into three pieces anywhere gives what one call gives.
TEST(Cp932Streams, EverySplitGivesTheWholeResult) {
  struct Row {
    std::string input;
    std::string expected;
    bool decoding;
  };
  const Row rows[] = {
      {"A\x95\x5C\x5C\xB1\x82\xA0\x82\r\n\x80\x81\x81@\x88"s,
       utf8(u8"A表\\ｱあ\uFFFD\r\n\uFFFD＝@\uFFFD"), true},
      {utf8(u8"A表\\ｱあ\U0001F600") +
           "\xE3\x81" "A\xF0\x9F\x98\xED\xA0\x80\xC3\xA9\x80\xE3\x81",
       "A\x95\x5C\x5C\xB1\x82\xA0??A???????", false},
  };
  for (const Row& row : rows) {
    auto convert = [&](const std::vector<std::size_t>& cuts) {
      return row.decoding ? decodePieces(row.input, cuts) : encodePieces(row.input, cuts);
    };
    ASSERT_BYTES(row.expected, convert({}));
    for (std::size_t first = 0; first <= row.input.size(); ++first) {
      for (std::size_t second = first; second <= row.input.size(); ++second) {
        EXPECT_BYTES(row.expected, convert({first, second}))
            << "cut at " << first << ", " << second;
      }
    }
  }
}

// Random bytes, mixed with valid UTF-8 and CP932 pairs, through both converters in
// random pieces: each call within its stated room, each stream within its bound, and
// the same result as one call.
TEST(Cp932Streams, RandomInputStaysWithinBounds) {
  std::mt19937 random(932);
  auto below = [&](std::size_t limit) {
    return std::uniform_int_distribution<std::size_t>(0, limit - 1)(random);
  };
  for (int round = 0; round < 2000; ++round) {
    std::string input;
    std::size_t pieces = below(24);
    for (std::size_t piece = 0; piece < pieces; ++piece) {
      switch (below(3)) {
        case 0:
          input += static_cast<char>(below(256));
          break;
        case 1: {
          char32_t scalar = static_cast<char32_t>(below(0x110000));
          if (scalar >= 0xD800 && scalar <= 0xDFFF) scalar = 0x3042;
          char8_t bytes[4];
          std::size_t length = scalar < 0x80 ? 1 : scalar < 0x800 ? 2 : scalar < 0x10000 ? 3 : 4;
          static constexpr unsigned char leads[] = {0x00, 0xC0, 0xE0, 0xF0};
          for (std::size_t index = length - 1; index > 0; --index) {
            bytes[index] = static_cast<char8_t>(0x80 | (scalar & 0x3F));
            scalar >>= 6;
          }
          bytes[0] = static_cast<char8_t>(leads[length - 1] | scalar);
          input += utf8(std::u8string_view(bytes, length));
          break;
        }
        default:
          input += static_cast<char>(0x81 + below(0x7C));
          input += static_cast<char>(0x40 + below(0xBD));
          break;
      }
    }
    std::vector<std::size_t> cuts;
    for (std::size_t cut = below(5); cut > 0; --cut) cuts.push_back(below(input.size() + 1));
    std::sort(cuts.begin(), cuts.end());

    std::string decoded = decodePieces(input, cuts);
    EXPECT_LE(decoded.size(), Cp932Decoder::maxOutputPerInputByte * input.size());
    EXPECT_BYTES(decodePieces(input), decoded) << escapeBytes(input);
    std::string encoded = encodePieces(input, cuts);
    EXPECT_LE(encoded.size(), input.size());
    EXPECT_BYTES(encodePieces(input), encoded) << escapeBytes(input);
    if (HasFailure()) break;
  }
}

// The directory three levels above this file: the source tree's root.
std::string sourceRoot() {
  std::string path = __FILE__;
  if (path.empty() || path[0] != '/') path = "./" + path;
  for (int level = 0; level < 3; ++level) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    path.erase(slash);
  }
  return path.empty() ? "/" : path;
}

// Whether an executable of that name is in a directory of PATH.
bool onPath(const char* program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string_view directories = path;
  while (!directories.empty()) {
    std::size_t colon = directories.find(':');
    std::string directory(directories.substr(0, colon));
    if (directory.empty()) directory = ".";
    if (access((directory + "/" + program).c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) break;
    directories.remove_prefix(colon + 1);
  }
  return false;
}

// Appends everything left in stream to contents; false after a read error.
bool readAll(std::FILE* stream, std::string& contents) {
  char block[65536];
  std::size_t count;
  while ((count = std::fread(block, 1, sizeof block, stream)) > 0) contents.append(block, count);
  return !std::ferror(stream);
}

// Reads the whole file into contents; false when it cannot be read.
bool readFile(const std::string& name, std::string& contents) {
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) return false;
  bool complete = readAll(file, contents);
  std::fclose(file);
  return complete;
}

// A shell word for a path: in single quotes, with its own single quotes escaped.
std::string shellWord(const std::string& text) {
  std::string word = "'";
  for (char character : text) word += character == '\'' ? "'\\''"s : std::string(1, character);
  return word + "'";
}

// Whether the generator or the table may differ from the last commit's: true unless
// git says that both are as the commit checked out has them. A build configured with
// THERMEXP_REGENERATE_CP932_TABLE=ON (CI's) always regenerates.
bool tableMayHaveChanged(const std::string& root) {
#ifdef THERMEXP_REGENERATE_CP932_TABLE
  static_cast<void>(root);
  return true;
#else
  std::string command = "git -C " + shellWord(root) +
                        " diff --quiet HEAD -- codec/cp932_table_gen.py codec/cp932_table.h"
                        " >/dev/null 2>&1";
  int status = std::system(command.c_str());
  return !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
#endif
}

// The generator, run now on this system's iconv, writes the checked-in table again.
// It takes seconds, so it runs where its answer can change: where the generator or
// the table has been edited since the last commit, and in CI, which also follows the
// system's iconv.
TEST(Cp932Table, RegeneratesFromIconv) {
  if (!onPath("python3") || !onPath("iconv")) GTEST_SKIP() << "python3 or iconv is not on PATH";
  std::string root = sourceRoot();
  if (!root.empty() && !tableMayHaveChanged(root)) {
    GTEST_SKIP() << "the generator and the table are the last commit's (CI regenerates "
                    "it: -DTHERMEXP_REGENERATE_CP932_TABLE=ON)";
  }
  std::string generator = root + "/codec/cp932_table_gen.py";
  std::string checkedIn;
  if (root.empty() || access(generator.c_str(), R_OK) != 0 ||
      !readFile(root + "/codec/cp932_table.h", checkedIn)) {
    GTEST_SKIP() << "the source tree is not at " << root;
  }
  std::FILE* pipe = popen(("python3 " + shellWord(generator)).c_str(), "r");
  ASSERT_NE(nullptr, pipe);
  std::string generated;
  bool complete = readAll(pipe, generated);
  int status = pclose(pipe);
  ASSERT_TRUE(complete && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the generator failed";
  EXPECT_BYTES(checkedIn, generated)
      << "run: python3 codec/cp932_table_gen.py > codec/cp932_table.h";
}

}  // namespace
