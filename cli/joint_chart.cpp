/*
 * Draws the joint's table as an SVG chart in two passes over the same rows. The first gathers a
 * ChartFrame with the kinds of line, the titles, the materials and the ends of both axes, which
 * must be known before a point can be placed. The second turns the rows into points, numbering the
 * materials in the order in which the first pass stored them. Both need the same request: the
 * second relies on the frame's number of points to know when a line is complete.
 */
#include "cli/joint_chart.h"

#include <string_view>
#include <utility>
#include <vector>

namespace cli {

namespace {

// Copies the bytes unchanged; char8_t text does not convert to a std::string by itself.
std::string fromUtf8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

// The kinds of line: W(Ti), G(Ti) with the joint's width, and the level W last.
constexpr std::string_view installWidthKind = "install-width";
constexpr std::string_view setGapKind = "set-gap";
constexpr std::string_view widthKind = "width";

// Other code refers to the kinds by position: JointSvgWriter draws W(Ti) as 0 and G(Ti) as 1, and
// FrameWriter gives its levels the last. That is 2 with the joint's width and 1 without, so the
// order here must stay.
std::vector<ChartLineKind> kindsOf(const JointRequest& request) {
  std::vector<ChartLineKind> kinds;
  kinds.push_back({installWidthKind, "", fromUtf8(u8"必要目地幅 W(Ti) width needed when made at Ti")});
  if (request.jointWidth)
    kinds.push_back({setGapKind, "10 5", fromUtf8(u8"設定目地幅 G(Ti) gap to set at Ti")});
  kinds.push_back({widthKind, "2 3", fromUtf8(u8"必要目地幅 W width to specify")});
  return kinds;
}

// The conditions, each as the csv gives it.
std::string captionOf(const JointRequest& request) {
  std::string caption = fromUtf8(u8"長さ length ") + numberText(request.baseLength) +
                        fromUtf8(u8" mm, 設計温度範囲 design range ") +
                        numberText(request.lowTemperature) + fromUtf8(u8" ～ ") +
                        numberText(request.highTemperature) +
                        fromUtf8(u8" ℃, 許容変形率 movement capability ") +
                        numberText(request.extension) + " % / " + numberText(request.compression) +
                        fromUtf8(u8" %, 施工誤差 tolerance ") + numberText(request.tolerance) +
                        " mm";
  if (request.jointWidth)
    caption += fromUtf8(u8", 設計目地幅 joint width ") + numberText(*request.jointWidth) +
               fromUtf8(u8" mm at 基準温度 reference temperature ") +
               numberText(request.baseTemperature) + fromUtf8(u8" ℃");
  return caption;
}

// Gathers the frame from every row: the ends of the installation temperatures and of
// every value drawn, each line's widths at its first and last temperature (lines
// whose ends agree lie on each other) and each material's level.
class FrameWriter final : public JointWriter {
 public:
  explicit FrameWriter(const JointRequest& request) : request_(request) {
    frame_.kinds = kindsOf(request);
    frame_.title = "thermexp joint";
    frame_.caption = captionOf(request);
    frame_.xTitle = fromUtf8(u8"施工時温度 installation temperature (℃)");
    frame_.yTitle = fromUtf8(u8"目地幅 joint width (mm)");
    frame_.pointsPerLine = request.installCount();
  }
  void material(const Material& material, const JointFigures& figures) override {
    frame_.materials.push_back(material);
    // The line's ends start as 0 and are filled in by row(); the level finds its line by index, so
    // the line must be added first.
    frame_.lines.push_back({material.key, 0, 0});
    frame_.levels.push_back({frame_.lines.size() - 1, frame_.kinds.size() - 1, figures.width,
                             "W = " + numberText(figures.width)});
    // The level counts towards the vertical axis too, or W could lie outside it.
    value(figures.width);
    firstRow_ = true;
  }
  void row(const Material&, const JointFigures&, const JointRow& row) override {
    ChartLine& line = frame_.lines.back();
    // The first row sets one end, and each row overwrites the other, so the last one stays. A line
    // of one point has equal ends.
    if (firstRow_) line.lowestEnd = row.installWidth;
    line.highestEnd = row.installWidth;
    firstRow_ = false;
    // The first temperature is taken whatever it is: compared with the initial 0, a table from 10
    // to 40 would get 0 as its lowest. The rows need not come in rising order.
    if (!anyTemperature_ || row.installTemperature < lowestTemperature_)
      lowestTemperature_ = row.installTemperature;
    if (!anyTemperature_ || row.installTemperature > highestTemperature_)
      highestTemperature_ = row.installTemperature;
    anyTemperature_ = true;
    value(row.installWidth);
    // The gap counts even in a row without a strain, since its point is drawn all the same.
    if (request_.jointWidth) value(row.setGap);
  }
  void finish() override {
    // The axes' ends get their text here, so the frame is complete only after finish(). Its
    // elongation fields hold joint widths in this chart.
    frame_.lowestTemperature = numberText(lowestTemperature_);
    frame_.highestTemperature = numberText(highestTemperature_);
    frame_.lowestElongation = numberText(lowestValue_);
    frame_.highestElongation = numberText(highestValue_);
  }
  // Moves the frame out, which leaves the writer spent; hence it can be called on an rvalue alone.
  ChartFrame frame() && { return std::move(frame_); }

 private:
  void value(float value) {
    if (!anyValue_ || value < lowestValue_) lowestValue_ = value;
    if (!anyValue_ || value > highestValue_) highestValue_ = value;
    anyValue_ = true;
  }

  const JointRequest& request_;
  ChartFrame frame_;
  bool firstRow_ = false, anyTemperature_ = false, anyValue_ = false;
  float lowestTemperature_ = 0, highestTemperature_ = 0, lowestValue_ = 0, highestValue_ = 0;
};

}  // namespace

ChartFrame jointChartFrame(const calc::Texts& texts, const JointRequest& request) {
  FrameWriter writer(request);
  writeJointTable(texts, request, writer);
  return std::move(writer).frame();
}

JointSvgWriter::JointSvgWriter(RawOutput& out, const ChartFrame& frame, const JointRequest& request)
    : chart_(out, frame), gaps_(request.jointWidth.has_value()), pointsPerLine_(frame.pointsPerLine) {}

void JointSvgWriter::material(const Material&, const JointFigures&) {
  // The first material gets 0, the index of its line in the frame.
  line_ = materials_++;
  points_ = 0;
}

void JointSvgWriter::row(const Material&, const JointFigures&, const JointRow& row) {
  RawOutput& out = chart_.output();
  const bool first = points_ == 0;
  if (first) {
    out.append(chart_.polylineStart(line_, 0));
    // A row brings a point for both lines, but one element must be closed before the next begins.
    // So W(Ti) is written at once and G(Ti) is gathered; the assignment also drops the last
    // material's text.
    if (gaps_) gapLine_ = chart_.polylineStart(line_, 1);
  }
  out.append(chart_.pointText(row.installTemperature, row.installWidth, first));
  if (gaps_) gapLine_ += chart_.pointText(row.installTemperature, row.setGap, first);
  // The last point closes the element: with three points a line, the first two rows return here
  // and the third goes on. Fewer rows than the frame announced would leave it open.
  if (++points_ < pointsPerLine_) return;
  out.append("\"/>\n");
  if (gaps_) {
    out.append(gapLine_);
    out.append("\"/>\n");
  }
}

void JointSvgWriter::finish() { chart_.finish(); }

}  // namespace cli
