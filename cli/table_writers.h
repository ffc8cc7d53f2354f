// The formats of the command line's tables, each written row by row: csv and json
// in UTF-8 on a buffered raw standard output, the report as the dialogue shows it.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <cstdint>
#include <optional>
#include <vector>

#include "calc/catalogue.h"
#include "calc/state.h"
#include "calc/texts.h"
#include "cli/options.h"
#include "door/forwarding_platform.h"
#include "door/platform.h"

namespace cli {

// Ends the command line after a failed write of standard output: "thermexp: write
// error: " and the system's message for error on standard error, exit status 1.
[[noreturn]] void endWithWriteError(textio::Platform& platform, int error);

// The platform for the command line's formats that reach standard output through
// the text layer (the report and the material text). The layer lets a failed write
// pass, as the dialogue must; the command line is one program to its callers and
// ends at the first one, as endWithWriteError says. EINTR and EAGAIN are retried
// (the POSIX platform has already waited for the handle). Everything else is the
// platform below, unchanged.
class StandardOutputGuard final : public textio::ForwardingPlatform {
 public:
  using ForwardingPlatform::ForwardingPlatform;

  textio::TransferResult write(int handle, const unsigned char* bytes, std::size_t count) override;
};

// Standard output as it is, never through the terminal presentation, in blocks of
// 64 KiB. A write that fails ends the run as endWithWriteError says.
class RawOutput {
 public:
  // cppcheck-suppress uninitMemberVar ; buffer_ is written before it is read, up to length_
  explicit RawOutput(textio::Platform& platform) : platform_(platform) {}
  RawOutput(const RawOutput&) = delete;
  RawOutput& operator=(const RawOutput&) = delete;

  void append(std::string_view bytes) {
    if (bytes.size() <= sizeof buffer_ - length_) {
      std::memcpy(buffer_ + length_, bytes.data(), bytes.size());
      length_ += bytes.size();
      return;
    }
    appendInPieces(bytes);
  }
  void append(char byte) {
    if (length_ == sizeof buffer_) flush();
    buffer_[length_++] = byte;
  }
  // Room for at least size bytes (at most the buffer's) after what is collected, to
  // be written in place and taken by written(end).
  char* room(std::size_t size) {
    if (sizeof buffer_ - length_ < size) flush();
    return buffer_ + length_;
  }
  void written(const char* end) { length_ = static_cast<std::size_t>(end - buffer_); }
  void flush();
  // What is collected, then count bytes from bytes as they stand, without a copy.
  void writeThrough(const char* bytes, std::size_t count);

 private:
  void appendInPieces(std::string_view bytes);
  void writeOut(const char* text, std::size_t count);

  textio::Platform& platform_;
  char buffer_[65536];
  std::size_t length_ = 0;
};

// A material's name as the report shows it, in UTF-8, without the blanks (ASCII or
// full-width) at either end.
std::string nameInUtf8(const calc::MaterialEntry& entry);

// The shortest text that reads back as the same float, appended without a string
// of its own, or as one.
void appendNumber(RawOutput& out, float value);
// The same text written at text, with room for longestNumberText bytes; gives its end.
constexpr std::size_t longestNumberText = 32;  // the longest has 15 bytes
char* numberTextAt(char* text, float value);
std::string numberText(float value);

// A material of a table: one of the catalogue's or one of the user's own.
struct Material {
  std::int32_t number = 0;  // 1..calc::lastMaterial; 0 for one's own
  // What tells the materials apart in a chart: the number, or calc::lastMaterial + n
  // for the n-th of one's own.
  std::int32_t key = 0;
  float coefficient = 0;
  std::string name;             // UTF-8, as nameInUtf8 gives a catalogue name
  std::string reportName;       // Shift-JIS, as the report writes it
  std::string coefficientText;  // as the catalogue screen shows it
  bool own() const { return number == 0; }
};
Material catalogueMaterial(const calc::MaterialEntry& entry);
// The n-th (from 1) material of one's own; its name checked for the report already
// where the report is written.
Material ownMaterial(const OwnMaterial& material, std::int32_t n);
// The materials of a request, those of the texts' catalogue first, each in the order
// given.
std::vector<Material> materialsOf(const calc::Texts& texts, const Request& request);

// The conditions of a row of the request's table: the material's coefficient, the
// request's reference temperature and length, the maximum temperature.
calc::ExpansionConditions rowConditions(const Request& request, const Material& material,
                                        float maxTemperature);

// The thirteen records of a report in the texts given on the channel that the
// channel number names, as the dialogue writes them; for a material of one's own,
// its name in the name field and its coefficient after it: "alu( 23.1E-06 )".
void writeReportOf(const calc::Texts& texts, textio::ChannelNumber channelNumber,
                   const Material& material,
                   const calc::ExpansionConditions& conditions,
                   const calc::ExpansionResults& results);

class TableWriter {
 public:
  virtual ~TableWriter() = default;
  // One row: the material, the conditions of its calculation and what expansionOf
  // gave for them.
  virtual void row(const Material& material, const calc::ExpansionConditions& conditions,
                   const calc::ExpansionResults& results) = 0;
  // After the last row.
  virtual void finish() = 0;
};

// The fields of a row that stay the same from one row to the next (the material,
// its name and coefficient, the reference temperature and length), written once
// for each material as the text that stands before the row's own figures.
class RowLead {
 public:
  // json: keys and quotes as a json object has them; else csv.
  explicit RowLead(bool json) : json_(json) {}
  std::string_view of(const Material& material, const calc::ExpansionConditions& conditions);

 private:
  bool json_;
  std::string text_;
  std::int32_t key_ = 0;
  float figures_[3] = {};
};

// A csv or json row's text after its lead: its three figures and the text between
// and after them, written at text with room for rowFiguresRoom bytes; gives its end.
// Any thread may write rows at once.
inline constexpr std::size_t rowFiguresRoom = 3 * longestNumberText + 32;
char* csvFiguresAt(char* text, const calc::ExpansionConditions& conditions,
                   const calc::ExpansionResults& results);
char* jsonFiguresAt(char* text, const calc::ExpansionConditions& conditions,
                    const calc::ExpansionResults& results);
// Copies bytes to text; gives the end of the copy.
char* textAt(char* text, std::string_view bytes);
// What stands between two json rows.
inline constexpr std::string_view jsonRowSeparator = ",\n";

class CsvWriter final : public TableWriter {
 public:
  // Writes the header row.
  explicit CsvWriter(RawOutput& out);
  void row(const Material& material, const calc::ExpansionConditions& conditions,
           const calc::ExpansionResults& results) override;
  void finish() override;

 private:
  RawOutput& out_;
  RowLead lead_{false};
};

class JsonWriter final : public TableWriter {
 public:
  explicit JsonWriter(RawOutput& out);
  void row(const Material& material, const calc::ExpansionConditions& conditions,
           const calc::ExpansionResults& results) override;
  void finish() override;
  // Rows that were written to the output in this writer's place, after its head: the
  // rows that follow and the end take them as written before them.
  void rowsWrittenApart(std::uint64_t count) { first_ = first_ && count == 0; }

 private:
  RawOutput& out_;
  RowLead lead_{true};
  bool first_ = true;
};

// The report's records on the console, reports separated by one empty record.
class ReportWriter final : public TableWriter {
 public:
  explicit ReportWriter(const calc::Texts& texts) : texts_(texts) {}
  void row(const Material& material, const calc::ExpansionConditions& conditions,
           const calc::ExpansionResults& results) override;
  void finish() override;

 private:
  const calc::Texts& texts_;
  bool first_ = true;
};

// The material listing of the texts' catalogue: its screen's records, or csv and
// json rows of material, name, coefficient and coefficient_text.
void writeMaterialsText(const calc::Texts& texts);
void writeMaterialsCsv(const calc::Texts& texts, RawOutput& out);
void writeMaterialsJson(const calc::Texts& texts, RawOutput& out);

// The text of a field for a CSV file (quoted as RFC 4180 asks where it must be) and
// for a JSON string (escaped as RFC 8259 asks, with its quotes).
std::string csvField(std::string_view text);
std::string jsonString(std::string_view text);

}  // namespace cli
