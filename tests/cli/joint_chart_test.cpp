/*
 * Runs the joint command in process on the fake platform and compares the SVG chart it writes with
 * a complete expected document. The arguments go through the fixture's run, which sets up a
 * console that is not a terminal and hands back the exit status and the bytes of both output
 * streams. Because the whole document is compared, a change to any coordinate, colour, attribute
 * order or label shows up here, in the parts shared with other charts too.
 */
#include "cli/joint_chart.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/cli/command_line_run.h"
#include "tests/support/bytes.h"

namespace {

// Adds nothing to its base: it gives the tests their suite name and brings the inherited run
// within their reach. GoogleTest builds a new fixture object for each test.
class JointChart : public testing_support::CommandLineTest {};

// The worked example at the README's three installation temperatures, whole: the
// calculator's head and axes with the joint's titles and caption, W(Ti) through the
// csv's 25.92, 19.44 and 16.2, the level W = 32.4, the legend with the kinds of line.
TEST_F(JointChart, TheWorkedExampleByteForByte) {
  // The this-> is needed because the variable is also called run, and inside its own initializer
  // the plain name would mean the variable. The expected widths follow from these arguments and
  // the upper coefficient, 18E-06: over the whole range of 100 degrees the movement is 3600 * 100
  // * 18E-06 = 6.48 mm, and divided by the 20 % capability that gives 32.4. Made at 0 degrees, the
  // joint has 80 degrees left to the top of the range, so 5.184 / 0.2 = 25.92; at 20 degrees 60
  // are left, giving 19.44.
  const testing_support::CommandRun run = this->run(
      {"joint", "-m", "11", "-l", "3600", "-r", "-20:80", "-x", "20", "-i", "0,20,30", "-f",
       "svg"});
  // The status would be -1 if the command line returned without ending the program, so 0 also
  // shows that it went through the platform's exit. A mismatch does not stop the test, and the
  // comparisons below still report what was written.
  EXPECT_EQ(run.status, 0);
  // The delimiter svg is required: the text contains a closing parenthesis followed by a quote, as
  // in rotate(-90)", which would end a plain raw string. Every space and line break inside counts,
  // so the block must not be reindented. To check a point by hand, 30 degrees span 560 units from
  // x = 90, and 18 mm span 400 units upwards from y = 460. The width 19.44 at 20 degrees is
  // therefore at x = 90 + 20 * 560 / 30 = 463.33 and y = 460 - 3.44 * 400 / 18 = 383.56.
  EXPECT_BYTES(testing_support::utf8(
                   u8R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="1144.00" height="560.00" viewBox="0 0 1144.00 560.00" font-family="'IPAexGothic', 'IPAGothic', 'Noto Sans CJK JP', 'Source Han Sans JP', 'VL Gothic', 'Takao Gothic', sans-serif" font-size="13.00">
<title>thermexp joint</title>
<rect x="0" y="0" width="1144.00" height="560.00" fill="#FFFFFF"/>
<defs>
<marker id="marker0" markerWidth="10" markerHeight="10" refX="5" refY="5" markerUnits="userSpaceOnUse"><circle cx="5" cy="5" r="3.5" fill="#000000"/></marker>
</defs>
<text x="90.00" y="35.00">長さ length 3600 mm, 設計温度範囲 design range -20 ～ 80 ℃, 許容変形率 movement capability 20 % / 20 %, 施工誤差 tolerance 0 mm</text>
<line class="grid" x1="90.00" y1="60.00" x2="90.00" y2="460.00" stroke="#E4E4E4"/>
<line class="grid" x1="183.33" y1="60.00" x2="183.33" y2="460.00" stroke="#E4E4E4"/>
<line class="grid" x1="276.67" y1="60.00" x2="276.67" y2="460.00" stroke="#E4E4E4"/>
<line class="grid" x1="370.00" y1="60.00" x2="370.00" y2="460.00" stroke="#E4E4E4"/>
<line class="grid" x1="463.33" y1="60.00" x2="463.33" y2="460.00" stroke="#E4E4E4"/>
<line class="grid" x1="556.67" y1="60.00" x2="556.67" y2="460.00" stroke="#E4E4E4"/>
<line class="grid" x1="650.00" y1="60.00" x2="650.00" y2="460.00" stroke="#E4E4E4"/>
<line class="grid" x1="90.00" y1="460.00" x2="650.00" y2="460.00" stroke="#E4E4E4"/>
<line class="grid" x1="90.00" y1="415.56" x2="650.00" y2="415.56" stroke="#E4E4E4"/>
<line class="grid" x1="90.00" y1="371.11" x2="650.00" y2="371.11" stroke="#E4E4E4"/>
<line class="grid" x1="90.00" y1="326.67" x2="650.00" y2="326.67" stroke="#E4E4E4"/>
<line class="grid" x1="90.00" y1="282.22" x2="650.00" y2="282.22" stroke="#E4E4E4"/>
<line class="grid" x1="90.00" y1="237.78" x2="650.00" y2="237.78" stroke="#E4E4E4"/>
<line class="grid" x1="90.00" y1="193.33" x2="650.00" y2="193.33" stroke="#E4E4E4"/>
<line class="grid" x1="90.00" y1="148.89" x2="650.00" y2="148.89" stroke="#E4E4E4"/>
<line class="grid" x1="90.00" y1="104.44" x2="650.00" y2="104.44" stroke="#E4E4E4"/>
<line class="grid" x1="90.00" y1="60.00" x2="650.00" y2="60.00" stroke="#E4E4E4"/>
<rect class="plot-area" x="90.00" y="60.00" width="560.00" height="400.00" data-x-min="0" data-x-max="30" data-y-min="16" data-y-max="34" fill="none" stroke="#666666"/>
<line x1="90.00" y1="460.00" x2="90.00" y2="466.00" stroke="#666666"/>
<line x1="183.33" y1="460.00" x2="183.33" y2="466.00" stroke="#666666"/>
<line x1="276.67" y1="460.00" x2="276.67" y2="466.00" stroke="#666666"/>
<line x1="370.00" y1="460.00" x2="370.00" y2="466.00" stroke="#666666"/>
<line x1="463.33" y1="460.00" x2="463.33" y2="466.00" stroke="#666666"/>
<line x1="556.67" y1="460.00" x2="556.67" y2="466.00" stroke="#666666"/>
<line x1="650.00" y1="460.00" x2="650.00" y2="466.00" stroke="#666666"/>
<text x="90.00" y="482.00" text-anchor="middle">0</text>
<text x="183.33" y="482.00" text-anchor="middle">5</text>
<text x="276.67" y="482.00" text-anchor="middle">10</text>
<text x="370.00" y="482.00" text-anchor="middle">15</text>
<text x="463.33" y="482.00" text-anchor="middle">20</text>
<text x="556.67" y="482.00" text-anchor="middle">25</text>
<text x="650.00" y="482.00" text-anchor="middle">30</text>
<line x1="84.00" y1="460.00" x2="90.00" y2="460.00" stroke="#666666"/>
<text x="80.00" y="464.33" text-anchor="end">16</text>
<line x1="84.00" y1="415.56" x2="90.00" y2="415.56" stroke="#666666"/>
<text x="80.00" y="419.89" text-anchor="end">18</text>
<line x1="84.00" y1="371.11" x2="90.00" y2="371.11" stroke="#666666"/>
<text x="80.00" y="375.44" text-anchor="end">20</text>
<line x1="84.00" y1="326.67" x2="90.00" y2="326.67" stroke="#666666"/>
<text x="80.00" y="331.00" text-anchor="end">22</text>
<line x1="84.00" y1="282.22" x2="90.00" y2="282.22" stroke="#666666"/>
<text x="80.00" y="286.56" text-anchor="end">24</text>
<line x1="84.00" y1="237.78" x2="90.00" y2="237.78" stroke="#666666"/>
<text x="80.00" y="242.11" text-anchor="end">26</text>
<line x1="84.00" y1="193.33" x2="90.00" y2="193.33" stroke="#666666"/>
<text x="80.00" y="197.67" text-anchor="end">28</text>
<line x1="84.00" y1="148.89" x2="90.00" y2="148.89" stroke="#666666"/>
<text x="80.00" y="153.22" text-anchor="end">30</text>
<line x1="84.00" y1="104.44" x2="90.00" y2="104.44" stroke="#666666"/>
<text x="80.00" y="108.78" text-anchor="end">32</text>
<line x1="84.00" y1="60.00" x2="90.00" y2="60.00" stroke="#666666"/>
<text x="80.00" y="64.33" text-anchor="end">34</text>
<text x="370.00" y="508.00" text-anchor="middle">施工時温度 installation temperature (℃)</text>
<text transform="translate(24.00 260.00) rotate(-90)" text-anchor="middle">目地幅 joint width (mm)</text>
<line class="width" data-material="11" data-value="32.4" x1="90.00" y1="95.56" x2="650.00" y2="95.56" stroke="#000000" stroke-width="2" stroke-dasharray="2 3"/>
<text class="width-label" x="640.00" y="91.56" text-anchor="end" fill="#000000">W = 32.4</text>
<text class="legend-heading" x="680.00" y="72.33">材料 material, 線膨張係数 coefficient (/℃)</text>
<g class="legend" data-material="11"><path d="M680.00,88.00 L700.00,88.00 L720.00,88.00" fill="none" stroke="#000000" stroke-width="2" marker-mid="url(#marker0)"/><text x="728.00" y="92.33" xml:space="preserve">11 <tspan class="name">ベルターム・コートパネル(BT-QN)</tspan> 15to18E-06<tspan class="level" dx="13.00">W = 32.4</tspan></text></g>
<g class="legend-kind" data-kind="install-width"><path d="M680.00,128.00 L720.00,128.00" fill="none" stroke="#666666" stroke-width="2"/><text x="728.00" y="132.33">必要目地幅 W(Ti) width needed when made at Ti</text></g>
<g class="legend-kind" data-kind="width"><path d="M680.00,148.00 L720.00,148.00" fill="none" stroke="#666666" stroke-width="2" stroke-dasharray="2 3"/><text x="728.00" y="152.33">必要目地幅 W width to specify</text></g>
<polyline class="install-width" data-material="11" fill="none" stroke="#000000" stroke-width="2" marker-start="url(#marker0)" marker-mid="url(#marker0)" marker-end="url(#marker0)" points="90.00,239.56 463.33,383.56 650.00,455.56"/>
</svg>
)svg"),
               run.output);
  // Standard error is captured apart from the chart, so a message printed beside a correct chart
  // would pass the comparison above and fail here.
  EXPECT_BYTES("", run.errorOutput);
}

}  // namespace
