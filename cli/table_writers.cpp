#include "cli/table_writers.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "calc/report.h"
#include "calc/screen.h"
#include "cli/own_material.h"
#include "codec/cp932.h"
#include "number/decimal_digits.h"
#include "records/channel.h"
#include "records/records.h"

namespace cli {

// Fills the buffer to the brim before each flush, so long input still leaves in full blocks. After
// a flush length_ is 0, so each pass takes at least one byte and the loop ends. The last piece
// stays in the buffer.
void RawOutput::appendInPieces(std::string_view bytes) {
  while (!bytes.empty()) {
    if (length_ == sizeof buffer_) flush();
    std::size_t taken = std::min(bytes.size(), sizeof buffer_ - length_);
    std::memcpy(buffer_ + length_, bytes.data(), taken);
    length_ += taken;
    bytes.remove_prefix(taken);
  }
}

void endWithWriteError(textio::Platform& platform, int error) {
  // No allocation: memory may be what ran out.
  char message[256];
  const int length = std::snprintf(message, sizeof message, "thermexp: write error: %s\n",
                                   std::strerror(error));
  // snprintf returns the length the whole message would have had, so a message cut short is
  // limited to the 255 characters that fit, and a negative result writes nothing.
  std::size_t left =
      length > 0 ? std::min(static_cast<std::size_t>(length), sizeof message - 1) : 0;
  textio::writeWhole(platform, textio::standardError,
                     reinterpret_cast<const unsigned char*>(message), left);
  textio::endProcessOn(platform, 1);
}

textio::TransferResult StandardOutputGuard::write(int handle, const unsigned char* bytes,
                                                  std::size_t count) {
  // An empty write must pass straight through: its count of 0 would otherwise be taken below for a
  // full device.
  if (handle != textio::standardOutput || count == 0) return inner().write(handle, bytes, count);
  for (;;) {
    textio::TransferResult result = inner().write(handle, bytes, count);
    if (result.error == EINTR || result.error == EAGAIN) continue;
    if (result.error != 0) endWithWriteError(inner(), result.error);
    // Zero bytes without an error is treated as no space left, since a caller that repeats until
    // all is written would never finish. A partial count is returned as it is, and the rest is
    // left to the caller.
    if (result.count <= 0) endWithWriteError(inner(), ENOSPC);
    return result;
  }
}

void RawOutput::flush() {
  writeOut(buffer_, length_);
  length_ = 0;
}

// The collected bytes must go first, or the output would be out of order.
void RawOutput::writeThrough(const char* bytes, std::size_t count) {
  flush();
  writeOut(bytes, count);
}

// Repeats until all bytes are out, moving on by what each write took: if 65536 bytes are asked for
// and 4096 are taken, the next call starts at byte 4096 with 61440 left. It returns only on full
// success, so flush() may then drop the buffer's content.
void RawOutput::writeOut(const char* text, std::size_t count) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  std::size_t left = count;
  while (left > 0) {
    textio::TransferResult result = platform_.write(textio::standardOutput, bytes, left);
    if (result.error == EINTR || result.error == EAGAIN) continue;
    if (result.error != 0) endWithWriteError(platform_, result.error);
    if (result.count <= 0) endWithWriteError(platform_, ENOSPC);
    bytes += result.count;
    left -= static_cast<std::size_t>(result.count);
  }
}

std::string nameInUtf8(const calc::MaterialEntry& entry) {
  std::string name = textio::decodeToUtf8(entry.reportName);
  const std::string_view wideBlank = "\xE3\x80\x80";  // U+3000
  // Passes repeat until one removes nothing, because the two kinds of blank can be mixed: in a
  // name ending in a wide blank and then a space, the space hides the wide blank from a single
  // check.
  for (bool trimmed = true; trimmed;) {
    trimmed = false;
    if (!name.empty() && name.front() == ' ') name.erase(0, 1), trimmed = true;
    if (!name.empty() && name.back() == ' ') name.pop_back(), trimmed = true;
    if (name.starts_with(wideBlank)) name.erase(0, wideBlank.size()), trimmed = true;
    if (name.ends_with(wideBlank)) name.resize(name.size() - wideBlank.size()), trimmed = true;
  }
  return name;
}

namespace {

using textio::digits::countOf;
using textio::digits::putLast;
using textio::digits::tens;

// The shortest text of a whole float below 2^24 in magnitude, as std::to_chars gives
// it, without its search for the shortest digits: every digit of such a number but
// the zeros at its end is needed, as its neighbours lie at most 1 away. Of the fixed
// form and d.ddde+XX, the shorter one; the fixed form where both are as long.
char* wholeNumberText(char* text, std::uint32_t magnitude, bool negative) {
  if (negative) *text++ = '-';
  const std::size_t length = countOf(magnitude);
  char digits[8];
  putLast(digits + length, magnitude, length);
  std::size_t significant = length;
  while (significant > 1 && digits[significant - 1] == '0') --significant;
  const std::size_t scientific = significant + (significant > 1 ? 1 : 0) + 4;
  if (scientific >= length) {
    std::memcpy(text, digits, length);
    return text + length;
  }
  *text++ = digits[0];
  if (significant > 1) {
    *text++ = '.';
    std::memcpy(text, digits + 1, significant - 1);
    text += significant - 1;
  }
  text[0] = 'e';
  text[1] = '+';
  text[2] = '0';
  text[3] = static_cast<char>('0' + (length - 1));
  return text + 4;
}

// The shortest text of a float from 1 to 2^24 in magnitude that is not whole, as
// std::to_chars gives it (the fixed form, always the shorter here), or null where
// none is found. The float is m * 2^-s / 2 with X = 2m, so the values that read back
// as it lie within X * 10^f +- 10^f in units of 2^-s times 10^-f, their ends
// included where m is even; the first f with an integer there is the shortest, and
// of its integers the nearest (a tie to the even one) is the one given. All of it
// fits 64 bits: X < 2^25 and 10^f <= 10^9.
char* fractionNumberText(char* text, std::uint32_t bits, std::uint32_t whole) {
  const int biased = static_cast<int>(bits >> 23 & 0xFF);
  const std::uint64_t m = (bits & 0x7FFFFF) | 0x800000;
  const int s = 151 - biased;  // 2..24 for 1 <= |x| < 2^23
  const std::uint64_t wide = m << 1;
  const std::uint64_t half = std::uint64_t{1} << (s - 1);
  const std::uint64_t below = (std::uint64_t{1} << s) - 1;
  const bool endsIncluded = (m & 1) == 0;
  std::uint64_t scale = 1;
  for (int f = 1; f <= 9; ++f) {
    scale *= 10;
    const std::uint64_t centre = wide * scale;
    std::uint64_t nearest = (centre + half) >> s;
    if ((centre & below) == half && (nearest & 1) != 0) --nearest;
    const std::uint64_t at = nearest << s;
    const std::uint64_t distance = at > centre ? at - centre : centre - at;
    if (distance > scale || (distance == scale && !endsIncluded)) continue;
    if ((bits & 0x80000000u) != 0) *text++ = '-';
    // The digits before the point are the float's whole part, as no whole number lies
    // among the values that read back as it.
    const auto decimals = static_cast<std::size_t>(f);
    const std::size_t wholeDigits = countOf(whole);
    char* const point = text + wholeDigits;
    putLast(point, whole, wholeDigits);
    *point = '.';
    const auto fraction = static_cast<std::uint32_t>(nearest - std::uint64_t{whole} * tens[decimals]);
    putLast(point + 1 + decimals, fraction, decimals);
    return point + 1 + decimals;
  }
  return nullptr;
}

// The shortest text of a float from 2^-10 to 1 in magnitude, 1 left out, as
// std::to_chars gives it, or null where none is found. The float is m * 2^-t with
// 24 <= t <= 33; in units of 2^-(t+2) times 10^-f it is C = 4m * 10^f, and the values
// that read back as it lie from C - 2 * 10^f (C - 10^f where m is a power of two,
// whose neighbour below is nearer) to C + 2 * 10^f, their ends included where m is
// even. The first f with an integer there is the shortest; of its integers the
// nearest (a tie to the even one) is the one given, or where the nearest is beyond
// the nearer end, the other one beside C. Nine digits are the most that a float
// needs, so f <= 12; past 11 the search gives up, as C would not fit 64 bits.
// Of 0.000ddd and d.dde-04, the shorter one, the fixed form where both are as long.
char* belowOneNumberText(char* text, std::uint32_t bits) {
  const int biased = static_cast<int>(bits >> 23 & 0xFF);
  const std::uint64_t m = (bits & 0x7FFFFF) | 0x800000;
  const int units = 152 - biased;  // t + 2, 26..35 for 2^-10 <= |x| < 1
  const std::uint64_t unit = std::uint64_t{1} << units;
  const std::uint64_t half = unit >> 1;
  const bool endsIncluded = (m & 1) == 0;
  const std::uint64_t below = m == 0x800000 ? 1 : 2;
  std::uint64_t scale = 1;
  for (int f = 1; f <= 11; ++f) {
    scale *= 10;
    const std::uint64_t centre = (m << 2) * scale;
    const std::uint64_t low = centre - below * scale, high = centre + 2 * scale;
    auto inside = [&](std::uint64_t n) {
      const std::uint64_t at = n << units;
      return endsIncluded ? at >= low && at <= high : at > low && at < high;
    };
    std::uint64_t nearest = (centre + half) >> units;
    if ((centre & (unit - 1)) == half && (nearest & 1) != 0) --nearest;
    if (!inside(nearest)) {
      const std::uint64_t other = (nearest << units) < centre ? nearest + 1 : nearest - 1;
      if (!inside(other)) continue;
      nearest = other;
    }
    if ((bits & 0x80000000u) != 0) *text++ = '-';
    // The digits, at most nine, the first of them at 10^-power.
    const auto digits = static_cast<std::uint32_t>(nearest);
    const std::size_t count = std::max<std::size_t>(countOf(digits), 1);
    const std::size_t power = static_cast<std::size_t>(f) - count + 1;
    // 1 + power + count bytes against count + 1 + 4, or 5 for a single digit.
    if (power <= (count > 1 ? 4u : 3u)) {
      text[0] = '0';
      text[1] = '.';
      std::memset(text + 2, '0', power - 1);
      text += 1 + power;
      putLast(text + count, digits, count);
      return text + count;
    }
    // d.ddde-XX.
    const std::uint32_t first = digits / tens[count - 1];
    *text++ = static_cast<char>('0' + first);
    if (count > 1) {
      *text++ = '.';
      putLast(text + count - 1, digits - first * tens[count - 1], count - 1);
      text += count - 1;
    }
    text[0] = 'e';
    text[1] = '-';
    text[2] = static_cast<char>('0' + power / 10);
    text[3] = static_cast<char>('0' + power % 10);
    return text + 4;
  }
  return nullptr;
}

}  // namespace

char* numberTextAt(char* text, float value) {
  const float magnitude = std::fabs(value);
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  if (magnitude < 16777216.0f && magnitude >= 1.0f) {
    const auto whole = static_cast<std::uint32_t>(magnitude);
    if (magnitude == static_cast<float>(whole)) return wholeNumberText(text, whole, value < 0);
    if (char* const end = fractionNumberText(text, bits, whole)) return end;
  } else if (magnitude < 1.0f && magnitude >= 0.0009765625f) {
    if (char* const end = belowOneNumberText(text, bits)) return end;
  } else if (magnitude == 0.0f) {
    return textAt(text, (bits & 0x80000000u) != 0 ? "-0" : "0");
  }
  return std::to_chars(text, text + longestNumberText, value).ptr;
}

void appendNumber(RawOutput& out, float value) {
  out.written(numberTextAt(out.room(longestNumberText), value));
}

// Only a comma, quote, CR or LF calls for quotes, and inner quotes are doubled: a"b becomes
// "a""b".
std::string csvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string field = "\"";
  for (char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  field += '"';
  return field;
}

std::string jsonString(std::string_view text) {
  std::string string = "\"";
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      string += '\\';
      string += c;
    } else if (byte < 0x20) {
      char escaped[8];
      (void)std::snprintf(escaped, sizeof escaped, "\\u%04X", byte);
      string += escaped;
    } else {
      string += c;
    }
  }
  string += '"';
  return string;
}

namespace {

std::string integerText(std::int32_t value) { return std::to_string(value); }

}  // namespace

std::string numberText(float value) {
  char text[32];
  std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, static_cast<std::size_t>(result.ptr - text));
}

Material catalogueMaterial(const calc::MaterialEntry& entry) {
  return {entry.number,
          entry.number,
          entry.coefficient,
          nameInUtf8(entry),
          std::string(entry.reportName),
          std::string(calc::coefficientText(entry))};
}

Material ownMaterial(const OwnMaterial& material, std::int32_t n) {
  return {0,
          calc::lastMaterial + n,
          material.coefficient,
          material.name,
          shiftJisName(material.name).value_or(std::string()),
          material.coefficientText};
}

std::vector<Material> materialsOf(const calc::Texts& texts, const Request& request) {
  std::vector<Material> materials;
  for (std::int32_t number : request.materials)
    materials.push_back(catalogueMaterial(*texts.material(number)));
  std::int32_t n = 0;
  for (const OwnMaterial& material : request.ownMaterials)
    materials.push_back(ownMaterial(material, ++n));
  return materials;
}

calc::ExpansionConditions rowConditions(const Request& request, const Material& material,
                                        float maxTemperature) {
  return {material.coefficient, request.baseTemperature, request.baseLength, maxTemperature};
}

void writeReportOf(const calc::Texts& texts, textio::ChannelNumber channelNumber,
                   const Material& material, const calc::ExpansionConditions& conditions,
                   const calc::ExpansionResults& results) {
  if (!material.own()) {
    calc::writeReportRecords(texts, channelNumber, material.reportName, conditions, results);
    return;
  }
  const std::string named = material.reportName + "( " + material.coefficientText + " )";
  calc::writeReportRecords(texts, channelNumber, named, conditions, results);
}

std::string_view RowLead::of(const Material& material,
                             const calc::ExpansionConditions& conditions) {
  const float figures[3] = {conditions.coefficient, conditions.baseTemperature,
                            conditions.baseLength};
  // The bits are compared on purpose: -0 and 0 print apart.
  if (!text_.empty() && key_ == material.key &&
      // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison,cert-exp42-c,cert-flp37-c)
      std::memcmp(figures, figures_, sizeof figures) == 0)
    return text_;
  key_ = material.key;
  std::memcpy(figures_, figures, sizeof figures);
  const std::string& name = material.name;
  const std::string number = material.own() ? std::string() : integerText(material.number);
  if (json_) {
    text_ = "{\"material\":" + (material.own() ? std::string("null") : number) +
            ",\"name\":" + jsonString(name) +
            ",\"coefficient\":" + numberText(figures[0]) +
            ",\"base_temperature_c\":" + numberText(figures[1]) +
            ",\"base_length_mm\":" + numberText(figures[2]) + ",\"max_temperature_c\":";
  } else {
    text_ = number + "," + csvField(name) + "," + numberText(figures[0]) + "," +
            numberText(figures[1]) + "," + numberText(figures[2]) + ",";
  }
  return text_;
}

CsvWriter::CsvWriter(RawOutput& out) : out_(out) {
  out_.append(
      "material,name,coefficient,base_temperature_c,base_length_mm,max_temperature_c,length_mm,"
      "elongation_mm\n");
}

char* textAt(char* text, std::string_view bytes) {
  std::memcpy(text, bytes.data(), bytes.size());
  return text + bytes.size();
}

char* csvFiguresAt(char* text, const calc::ExpansionConditions& conditions,
                   const calc::ExpansionResults& results) {
  text = numberTextAt(text, conditions.maxTemperature);
  *text++ = ',';
  text = numberTextAt(text, results.hotLength);
  *text++ = ',';
  text = numberTextAt(text, results.elongation);
  *text++ = '\n';
  return text;
}

char* jsonFiguresAt(char* text, const calc::ExpansionConditions& conditions,
                    const calc::ExpansionResults& results) {
  text = numberTextAt(text, conditions.maxTemperature);
  text = textAt(text, ",\"length_mm\":");
  text = numberTextAt(text, results.hotLength);
  text = textAt(text, ",\"elongation_mm\":");
  text = numberTextAt(text, results.elongation);
  *text++ = '}';
  return text;
}

void CsvWriter::row(const Material& material, const calc::ExpansionConditions& conditions,
                    const calc::ExpansionResults& results) {
  out_.append(lead_.of(material, conditions));
  out_.written(csvFiguresAt(out_.room(rowFiguresRoom), conditions, results));
}

void CsvWriter::finish() { out_.flush(); }

JsonWriter::JsonWriter(RawOutput& out) : out_(out) { out_.append("[\n"); }

void JsonWriter::row(const Material& material, const calc::ExpansionConditions& conditions,
                     const calc::ExpansionResults& results) {
  if (!first_) out_.append(jsonRowSeparator);
  first_ = false;
  out_.append(lead_.of(material, conditions));
  out_.written(jsonFiguresAt(out_.room(rowFiguresRoom), conditions, results));
}

void JsonWriter::finish() {
  // The last row has no line end of its own, so one is added before the bracket; without rows the
  // output is an empty array.
  out_.append(first_ ? "]\n" : "\n]\n");
  out_.flush();
}

void ReportWriter::row(const Material& material, const calc::ExpansionConditions& conditions,
                       const calc::ExpansionResults& results) {
  if (!first_) calc::writeBlankLine();
  first_ = false;
  writeReportOf(texts_, textio::ChannelNumber::console, material, conditions, results);
}

void ReportWriter::finish() { textio::releaseChannel(textio::ChannelNumber::console); }

void writeMaterialsText(const calc::Texts& texts) {
  textio::writeLayout(textio::console, texts.catalogueLayout);
  textio::releaseChannel(textio::ChannelNumber::console);
}

void writeMaterialsCsv(const calc::Texts& texts, RawOutput& out) {
  out.append("material,name,coefficient,coefficient_text\n");
  for (const calc::MaterialEntry& entry : texts.catalogue) {
    out.append(integerText(entry.number));
    out.append(',');
    out.append(csvField(nameInUtf8(entry)));
    out.append(',');
    appendNumber(out, entry.coefficient);
    out.append(',');
    out.append(csvField(calc::coefficientText(entry)));
    out.append('\n');
  }
  out.flush();
}

void writeMaterialsJson(const calc::Texts& texts, RawOutput& out) {
  out.append("[\n");
  bool first = true;
  for (const calc::MaterialEntry& entry : texts.catalogue) {
    if (!first) out.append(",\n");
    first = false;
    out.append("{\"material\":");
    out.append(integerText(entry.number));
    out.append(",\"name\":");
    out.append(jsonString(nameInUtf8(entry)));
    out.append(",\"coefficient\":");
    appendNumber(out, entry.coefficient);
    out.append(",\"coefficient_text\":");
    out.append(jsonString(calc::coefficientText(entry)));
    out.append('}');
  }
  out.append("\n]\n");
  out.flush();
}

}  // namespace cli
