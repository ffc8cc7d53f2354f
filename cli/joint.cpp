/*
 * Runs the joint command: it parses the words, computes the whole table once as a check, then
 * computes it again and writes it in the format asked for. writeJointTable hands the figures to a
 * JointWriter, and the writers here differ in how they put them down. Csv and json share one list
 * of fields for a row, while the console and pdf writers wrap one report writer and add what goes
 * between two materials. The writers keep references to the request, so it must outlive them. Each
 * path ends the process, so control does not come back to the caller.
 */
#include "cli/joint.h"

#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "calc/report.h"
#include "calc/screen.h"
#include "cli/joint_chart.h"
#include "cli/options.h"
#include "cli/own_material.h"
#include "cli/pdf_output.h"
#include "codec/cp932_text.h"
#include "records/channel.h"
#include "records/program_end.h"
#include "records/records.h"

namespace cli {


namespace {

// Computes every figure and writes nothing: a result beyond single precision ends
// the run before the first byte of the table.
class CheckingWriter final : public JointWriter {
 public:
  void material(const Material&, const JointFigures&) override {}
  void row(const Material&, const JointFigures&, const JointRow&) override {}
  void finish() override {}
};

// The fields of a csv or json row in order: the name and its value's text (a json
// value: a number, null or a string).
class JointRowFields {
 public:
  // The name is kept as a view, not as a copy, so its text must outlive the row; rowFields passes
  // string literals, which last for the whole run.
  void add(std::string_view name, std::string value) { fields_.push_back({name, std::move(value)}); }
  // Numbers take the same numberText in both formats, so csv and json show the same digits for a
  // figure.
  void add(std::string_view name, float value) { add(name, numberText(value)); }
  void clear() { fields_.clear(); }
  struct Field {
    std::string_view name;
    std::string value;
  };
  const std::vector<Field>& fields() const { return fields_; }

 private:
  std::vector<Field> fields_;
};

// The fields of one row, json's values as json writes them; csv writes a null as an
// empty field and a string as its csv field.
void rowFields(const JointRequest& request, const Material& material, const JointFigures& figures,
               const JointRow& row, bool json, JointRowFields& out) {
  // A writer hands in the same object for row after row, so the last row's fields must go first or
  // the new ones would line up behind them.
  out.clear();
  // JointJsonWriter puts no quotes around a value, so a json string must already carry its own
  // when it is added.
  const auto text = [json](std::string_view value) {
    return json ? jsonString(value) : csvField(value);
  };
  const std::string none = json ? "null" : "";
  // A material of the user's own has no catalogue number: its row starts with null in json, and in
  // csv with an empty field, so with a comma.
  out.add("material", material.own() ? none : std::to_string(material.number));
  out.add("name", text(material.name));
  out.add("coefficient", material.coefficient);
  out.add("base_length_mm", request.baseLength);
  out.add("low_temperature_c", request.lowTemperature);
  out.add("high_temperature_c", request.highTemperature);
  out.add("extension_capability_percent", request.extension);
  out.add("compression_capability_percent", request.compression);
  out.add("tolerance_mm", request.tolerance);
  out.add("movement_mm", figures.movement);
  out.add("width_mm", figures.width);
  out.add("install_temperature_c", row.installTemperature);
  out.add("opening_mm", row.opening);
  out.add("closing_mm", row.closing);
  out.add("install_width_mm", row.installWidth);
  // Without the joint's width the row ends here at fifteen fields; with it five more follow,
  // twenty in all. The heading in JointCsvWriter makes the same choice and names the fields in the
  // same order, so a field added, moved or dropped here needs the same change there.
  if (!request.jointWidth) return;
  out.add("base_temperature_c", request.baseTemperature);
  out.add("joint_width_mm", *request.jointWidth);
  out.add("set_gap_mm", row.setGap);
  // The field is written even when there is no strain, so that state stays the twentieth field of
  // the row.
  out.add("strain_percent", row.strain ? numberText(*row.strain) : none);
  out.add("state", text(jointStateName(row.state)));
}

class JointCsvWriter final : public JointWriter {
 public:
  JointCsvWriter(RawOutput& out, const JointRequest& request) : out_(out), request_(request) {
    // The heading goes out on construction, ahead of any row, and so it stands even over an empty
    // table.
    out_.append(
        "material,name,coefficient,base_length_mm,low_temperature_c,high_temperature_c,"
        "extension_capability_percent,compression_capability_percent,tolerance_mm,movement_mm,"
        "width_mm,install_temperature_c,opening_mm,closing_mm,install_width_mm");
    if (request.jointWidth)
      out_.append(",base_temperature_c,joint_width_mm,set_gap_mm,strain_percent,state");
    out_.append('\n');
  }
  // A material's own figures are repeated in each of its rows, so there is nothing to write when
  // it starts.
  void material(const Material&, const JointFigures&) override {}
  void row(const Material& material, const JointFigures& figures, const JointRow& row) override {
    rowFields(request_, material, figures, row, false, fields_);
    bool first = true;
    for (const JointRowFields::Field& field : fields_.fields()) {
      if (!first) out_.append(',');
      first = false;
      out_.append(field.value);
    }
    out_.append('\n');
  }
  void finish() override { out_.flush(); }

 private:
  RawOutput& out_;
  const JointRequest& request_;
  JointRowFields fields_;
};

class JointJsonWriter final : public JointWriter {
 public:
  JointJsonWriter(RawOutput& out, const JointRequest& request) : out_(out), request_(request) {
    out_.append("[\n");
  }
  void material(const Material&, const JointFigures&) override {}
  void row(const Material& material, const JointFigures& figures, const JointRow& row) override {
    // The separator goes before a row and not after it, because row() cannot tell whether another
    // one will follow.
    if (!first_) out_.append(jsonRowSeparator);
    first_ = false;
    rowFields(request_, material, figures, row, true, fields_);
    // The opening brace takes the comma's place before the first field, so a row runs
    // {"material":3,"name": and so on without a test for the first field.
    char separator = '{';
    for (const JointRowFields::Field& field : fields_.fields()) {
      out_.append(separator);
      separator = ',';
      out_.append('"');
      out_.append(field.name);
      out_.append("\":");
      out_.append(field.value);
    }
    out_.append('}');
  }
  void finish() override {
    // row() leaves its line open, so after a row a line break must come before the bracket. With
    // no row the constructor has already ended the line, and the result is an empty array on two
    // lines.
    out_.append(first_ ? "]\n" : "\n]\n");
    out_.flush();
  }

 private:
  RawOutput& out_;
  const JointRequest& request_;
  JointRowFields fields_;
  bool first_ = true;
};

// The joint's report, in the records of the calculator's own. Each label is padded
// to fourteen columns, so that the values line up.
using textio::LayoutItem;
using textio::RealField;
using textio::RecordBreak;
using textio::SkipItem;
using textio::TextItem;

// cp932 turns the Japanese literals into CP932 bytes at compile time; the plain ASCII texts have
// the same bytes there and go in as they are.
constexpr LayoutItem jointHeaderLayout[] = {
    TextItem{" "}, SkipItem{6}, TextItem{textio::cp932<u8"        ***** 目地幅の計算 *****">}, RecordBreak{},
    TextItem{" "}, SkipItem{6}, TextItem{"      thermexp  MIT License         "}, RecordBreak{},
    TextItem{" "}, SkipItem{6}, TextItem{"         Ver. 4.13  (H4.08.10)"},
};

// Kept apart from the other labels because the coefficient is printed as ready text and not
// through a RealField, so material() puts its line together at run time.
constexpr std::string_view coefficientLabel = textio::cp932<u8"線膨張係数：  ">;

// Values: baseLength, lowTemperature, highTemperature, extension, compression,
// tolerance.
constexpr LayoutItem jointConditionsLayout[] = {
    TextItem{"0"}, SkipItem{6}, TextItem{textio::cp932<u8"計算条件：">}, RecordBreak{},
    TextItem{" "}, SkipItem{10}, TextItem{textio::cp932<u8"長さ：        ">}, RealField{10, 2},
    SkipItem{3}, TextItem{"(mm)"}, RecordBreak{},
    TextItem{" "}, SkipItem{10}, TextItem{textio::cp932<u8"設計温度範囲：">}, RealField{10, 2},
    TextItem{textio::cp932<u8" ～">}, RealField{7, 2}, SkipItem{3}, TextItem{"(DEG-C)"}, RecordBreak{},
    TextItem{" "}, SkipItem{10}, TextItem{textio::cp932<u8"許容変形率：  ">}, RealField{10, 1},
    TextItem{" % /"}, RealField{6, 1}, TextItem{" %"}, SkipItem{3}, TextItem{textio::cp932<u8"(伸び / 縮み)">},
    RecordBreak{},
    TextItem{" "}, SkipItem{10}, TextItem{textio::cp932<u8"施工誤差：    ">}, RealField{10, 2},
    SkipItem{3}, TextItem{"(mm)"},
};

// With the joint's width. Values: baseTemperature, jointWidth.
constexpr LayoutItem jointWidthLayout[] = {
    TextItem{" "}, SkipItem{10}, TextItem{textio::cp932<u8"基準温度：    ">}, RealField{10, 2},
    SkipItem{3}, TextItem{"(DEG-C)"}, RecordBreak{},
    TextItem{" "}, SkipItem{10}, TextItem{textio::cp932<u8"設計目地幅：  ">}, RealField{10, 2},
    SkipItem{3}, TextItem{"(mm)"},
};

// Values: movement, the width as shown.
constexpr LayoutItem jointResultsLayout[] = {
    TextItem{"0"}, SkipItem{6}, TextItem{textio::cp932<u8"計算結果：">}, RecordBreak{},
    TextItem{" "}, SkipItem{10}, TextItem{textio::cp932<u8"目地の動きδ：">}, SkipItem{1}, RealField{10, 2},
    SkipItem{3}, TextItem{"(mm)"}, RecordBreak{},
    TextItem{" "}, SkipItem{10}, TextItem{textio::cp932<u8"必要目地幅 W：">}, RealField{10, 1},
    SkipItem{3}, TextItem{"(mm)"},
};

// The installer's table: the temperature in ten columns, the opening and the
// closing in nine, the widths in twelve, the strain in ten, then the state.
constexpr LayoutItem installHeadLayout[] = {
    TextItem{"0"}, SkipItem{6}, TextItem{textio::cp932<u8"施工時温度     開き     閉じ  必要目地幅">}, RecordBreak{},
    TextItem{" "}, SkipItem{6}, TextItem{"   (DEG-C)     (mm)     (mm)        (mm)"},
};
// The units line repeats the widths of the row's fields, 10, 9, 9, 12, 12 and 10 columns, so that
// a unit ends where its figures end. A width changed in the row layouts must change in both
// heading lines too.
constexpr LayoutItem installGapHeadLayout[] = {
    TextItem{"0"}, SkipItem{6},
    TextItem{textio::cp932<u8"施工時温度     開き     閉じ  必要目地幅  設定目地幅    変形率  判定">}, RecordBreak{},
    TextItem{" "}, SkipItem{6},
    TextItem{"   (DEG-C)     (mm)     (mm)        (mm)        (mm)       (%)"},
};
// Values: installTemperature, opening, closing, the width as shown; then, with the
// joint's width, setGap and strain (none where closed).
constexpr LayoutItem installRowLayout[] = {
    TextItem{" "}, SkipItem{6}, RealField{10, 2}, RealField{9, 2}, RealField{9, 2}, RealField{12, 1},
};
// The two columns skipped at the end part the strain from the state, which row() adds behind them.
constexpr LayoutItem installGapRowLayout[] = {
    TextItem{" "}, SkipItem{6}, RealField{10, 2}, RealField{9, 2}, RealField{9, 2}, RealField{12, 1},
    RealField{12, 2}, RealField{10, 1}, SkipItem{2},
};
// The twelve skipped columns stand for the strain's ten and the two after it, so the state starts
// in the same column with or without a strain.
constexpr LayoutItem installClosedRowLayout[] = {
    TextItem{" "}, SkipItem{6}, RealField{10, 2}, RealField{9, 2}, RealField{9, 2}, RealField{12, 1},
    RealField{12, 2}, SkipItem{12},
};
// Then, with the joint's width: setGap and strain, or setGap alone where closed.
constexpr std::string_view okText = textio::cp932<u8"可">;
constexpr std::string_view overText = textio::cp932<u8"超過">;
constexpr std::string_view closedText = textio::cp932<u8"閉塞">;

// The joint's reports on one channel, one for each material.
class JointReportWriter final : public JointWriter {
 public:
  JointReportWriter(const calc::Texts& texts, const JointRequest& request,
                    textio::ChannelNumber channelNumber)
      : texts_(texts), request_(request), channelNumber_(channelNumber) {}

  // Writes what stands above a material's rows, down to the head of the table, and so must run
  // before the first of them. Values meet their RealFields by position alone: each array here has
  // to keep the order and the number of the fields in its layout.
  void material(const Material& material, const JointFigures& figures) override {
    textio::Channel& channel = textio::channelNamed(channelNumber_);
    textio::writeLayout(channel, textio::preparedForWriting<jointHeaderLayout>);
    calc::writeMaterialLine(texts_, channelNumber_, material.reportName);
    const std::string coefficient = catalogueCoefficientText(material.coefficient);
    const LayoutItem coefficientLayout[] = {
        TextItem{" "}, SkipItem{10}, TextItem{coefficientLabel}, TextItem{coefficient},
        SkipItem{3}, TextItem{"(1/DEG-C)"}};
    textio::writeLayout(channel, coefficientLayout);
    const float conditions[] = {request_.baseLength,  request_.lowTemperature,
                                request_.highTemperature, request_.extension,
                                request_.compression, request_.tolerance};
    textio::writeLayout(channel, textio::preparedForWriting<jointConditionsLayout>, conditions);
    if (request_.jointWidth) {
      const float width[] = {request_.baseTemperature, *request_.jointWidth};
      textio::writeLayout(channel, textio::preparedForWriting<jointWidthLayout>, width);
    }
    // The report prints the width as widthShown gives it, while csv and json carry figures.width
    // itself, so the two outputs can differ for the same joint.
    const float results[] = {figures.movement, widthShown(figures.width)};
    textio::writeLayout(channel, textio::preparedForWriting<jointResultsLayout>, results);
    // row() chooses its layout by the same test; if the two disagreed, figures would stand under
    // the wrong names.
    textio::writeLayout(channel, request_.jointWidth
                                     ? textio::preparedForWriting<installGapHeadLayout>
                                     : textio::preparedForWriting<installHeadLayout>);
  }

  void row(const Material&, const JointFigures&, const JointRow& row) override {
    textio::Channel& channel = textio::channelNamed(channelNumber_);
    const float figures[] = {row.installTemperature, row.opening, row.closing,
                             widthShown(row.installWidth)};
    if (!request_.jointWidth) {
      textio::writeLayout(channel, textio::preparedForWriting<installRowLayout>, figures);
      return;
    }
    // Whatever is neither Ok nor Over is printed as closed, so a state added to JointState needs
    // its own branch here.
    const std::string_view state = row.state == JointState::Ok     ? okText
                                   : row.state == JointState::Over ? overText
                                                                   : closedText;
    // The row's layout with its state at the end: the state is not a value.
    const textio::Layout head = row.strain ? textio::Layout(installGapRowLayout)
                                           : textio::Layout(installClosedRowLayout);
    // Room for the longer layout's nine items and the state. A closed row fills eight and the
    // state, so count, not the size of the array, says how much is passed on.
    LayoutItem layout[std::size(installGapRowLayout) + 1];
    std::size_t count = 0;
    for (const LayoutItem& item : head) layout[count++] = item;
    layout[count++] = TextItem{state};
    // The 0 for a missing strain just fills the sixth place and is not printed: the span below
    // then ends after five values, as many as the closed layout has RealFields.
    const float values[] = {figures[0], figures[1], figures[2], figures[3], row.setGap,
                            row.strain.value_or(0.0f)};
    textio::writeLayout(channel, textio::Layout(layout, count),
                        std::span<const float>(values, row.strain ? 6 : 5));
  }

  // Nothing to close here: the channel or the page is ended by the writer that wraps this one.
  void finish() override {}

 private:
  const calc::Texts& texts_;
  const JointRequest& request_;
  textio::ChannelNumber channelNumber_;
};

// The reports on the console, an empty record between two.
class JointConsoleWriter final : public JointWriter {
 public:
  JointConsoleWriter(const calc::Texts& texts, const JointRequest& request)
      : report_(texts, request, textio::ChannelNumber::console) {}
  void material(const Material& material, const JointFigures& figures) override {
    // The blank line goes before a report and not after it, so none trails the last one.
    if (!first_) calc::writeBlankLine();
    first_ = false;
    report_.material(material, figures);
  }
  void row(const Material& material, const JointFigures& figures, const JointRow& row) override {
    report_.row(material, figures, row);
  }
  void finish() override { textio::releaseChannel(textio::ChannelNumber::console); }

 private:
  JointReportWriter report_;
  bool first_ = true;
};

// The reports on pages of their own, through thermexp-pdf.
class JointPdfWriter final : public JointWriter {
 public:
  JointPdfWriter(textio::Platform& raw, RawOutput& out, const calc::Texts& texts,
                 const JointRequest& request)
      : pages_(raw, out, texts), report_(texts, request, textio::ChannelNumber::printer) {}
  void material(const Material& material, const JointFigures& figures) override {
    // Nothing marks a material's last row, so its page is ended when the next material starts or
    // in finish(). open_ keeps endPage from being called before the first page has started, or at
    // the end of a table with no material.
    if (open_) PdfWriter::endPage();
    pages_.startPage();
    open_ = true;
    report_.material(material, figures);
  }
  void row(const Material& material, const JointFigures& figures, const JointRow& row) override {
    report_.row(material, figures, row);
  }
  void finish() override {
    if (open_) PdfWriter::endPage();
    open_ = false;
    pages_.finish();
  }

 private:
  PdfWriter pages_;
  JointReportWriter report_;
  bool open_ = false;
};

void writeRawText(textio::Platform& raw, int handle, std::string_view text) {
  // Text for standard output passes through a RawOutput and must be flushed here, as the callers
  // end the process straight afterwards. Other handles get the text directly.
  if (handle == textio::standardOutput) {
    RawOutput out(raw);
    out.append(text);
    out.flush();
    return;
  }
  textio::writeWhole(raw, handle, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

}  // namespace

// The exit status is 2 for a refused command line and 0 once the help or the table is written.
void runJointCommand(int argc, char* argv[], textio::Platform& raw, const calc::Texts& texts) {
  std::variant<JointRequest, Refusal> parsed = parseJointArguments(argc, argv);
  // The process must end inside this branch: std::get below throws when the variant holds a
  // Refusal.
  if (const Refusal* refusal = std::get_if<Refusal>(&parsed)) {
    const std::string message = "thermexp: " + refusal->message +
                                "\nTry 'thermexp joint --help' for more information.\n";
    writeRawText(raw, textio::standardError, message);
    textio::endProcessOn(raw, 2);
  }
  // This refers into parsed, which lasts to the end of the function, and so longer than the
  // writers that keep the reference.
  const JointRequest& request = std::get<JointRequest>(parsed);
  if (request.action == JointRequest::Action::Help) {
    writeRawText(raw, textio::standardOutput, jointHelpText);
    textio::endProcessOn(raw, 0);
  }
  // Every figure first: a result beyond single precision ends the run with nothing
  // of the table written. The chart's frame is made of them.
  std::optional<ChartFrame> frame;
  // For a chart, gathering the frame already runs through the whole table and so serves as the
  // check; the other formats need a pass of their own, whose rows are dropped.
  if (request.format == Format::Svg) {
    frame = jointChartFrame(texts, request);
  } else {
    CheckingWriter check;
    writeJointTable(texts, request, check);
  }
  // The report goes through the textio channels and ends with endProgram; the other formats write
  // to raw through a RawOutput and end with endProcessOn. The branch must not fall through, or
  // json would follow the report.
  if (request.format == Format::Report) {
    JointConsoleWriter writer(texts, request);
    writeJointTable(texts, request, writer);
    textio::endProgram(0);
  }
  auto out = std::make_unique<RawOutput>(raw);
  if (request.format == Format::Pdf) {
    JointPdfWriter writer(raw, *out, texts, request);
    writeJointTable(texts, request, writer);
  } else if (frame) {
    // The frame is set for svg alone, so this tests the format and the presence of a frame at
    // once.
    JointSvgWriter writer(*out, *frame, request);
    writeJointTable(texts, request, writer);
  } else if (request.format == Format::Csv) {
    JointCsvWriter writer(*out, request);
    writeJointTable(texts, request, writer);
  } else {
    JointJsonWriter writer(*out, request);
    writeJointTable(texts, request, writer);
  }
  // Nothing here flushes out, so the writer's finish() must have done so before the process ends.
  textio::endProcessOn(raw, 0);
}

}  // namespace cli
