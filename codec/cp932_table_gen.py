# Reads glibc's CP932 converter through the iconv program and writes the tables of
# codec/cp932_table.h: `iconv -f CP932 -t UTF-8` for every single byte and every
# lead/trail byte pair, and `iconv -f UTF-8 -t CP932` for every Unicode scalar, which
# gives the code chosen where several CP932 codes decode to one character.
# Run it again with:  python3 codec/cp932_table_gen.py > codec/cp932_table.h
# The header goes to standard output; the same iconv gives the same bytes every time.
import os
import subprocess
import sys

LEAD_BYTES = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))
TRAIL_BYTES = list(range(0x40, 0x7F)) + list(range(0x80, 0xFD))
UNASSIGNED = 0xFFFD
LEAD_MARK = 0xFFFF
LINE_FEED = 0x0A


def fail(message):
    """Ends the run with message and no table."""
    sys.exit("cp932_table_gen.py: " + message)


def run_iconv(source, target, data, skip_invalid=False):
    """Returns (converted without complaint, output bytes)."""
    command = ["iconv", "-f", source, "-t", target] + (["-c"] if skip_invalid else [])
    environment = dict(os.environ, LC_ALL="C")
    result = subprocess.run(command, input=data, capture_output=True, env=environment)
    return result.returncode == 0, result.stdout


def decode_alone(data):
    """The scalar iconv gives for these bytes on their own, or None when it refuses them."""
    converted, output = run_iconv("CP932", "UTF-8", data)
    if not converted:
        return None
    text = output.decode("utf-8")
    if len(text) != 1:
        fail("iconv gave %d characters for %s" % (len(text), data.hex()))
    return ord(text)


def single_byte_characters():
    """One scalar per byte value: LEAD_MARK for lead bytes, UNASSIGNED where iconv refuses."""
    characters = []
    for byte in range(256):
        if byte in LEAD_BYTES:
            characters.append(LEAD_MARK)
            continue
        scalar = decode_alone(bytes([byte]))
        characters.append(UNASSIGNED if scalar is None else scalar)
    return characters


def double_byte_characters(single):
    """One scalar per (lead, trail), in LEAD_BYTES x TRAIL_BYTES order.

    One iconv -c run over every pair, each followed by a line feed, settles most pairs.
    iconv -c drops only the lead byte of some refused pairs and then decodes the trail
    byte alone, so a line that is empty or equals the trail byte's own character is
    asked again on its own. A last run without -c confirms the rest together.
    """
    pairs = [(lead, trail) for lead in LEAD_BYTES for trail in TRAIL_BYTES]
    batch = b"".join(bytes([lead, trail, LINE_FEED]) for lead, trail in pairs)
    _, output = run_iconv("CP932", "UTF-8", batch, skip_invalid=True)
    lines = output.decode("utf-8").split("\n")
    if len(lines) != len(pairs) + 1 or lines[-1] != "":
        fail("iconv -c lost the line structure of the pair list")
    characters = []
    confirmed = []
    for (lead, trail), line in zip(pairs, lines):
        if len(line) == 1 and ord(line) != single[trail]:
            characters.append(ord(line))
            confirmed.append((lead, trail, line))
        else:
            scalar = decode_alone(bytes([lead, trail]))
            characters.append(UNASSIGNED if scalar is None else scalar)
    check = b"".join(bytes([lead, trail]) for lead, trail, _ in confirmed)
    converted, output = run_iconv("CP932", "UTF-8", check)
    if not converted or output.decode("utf-8") != "".join(line for _, _, line in confirmed):
        fail("iconv without -c disagrees with iconv -c on the assigned pairs")
    return characters


def encodings():
    """Sorted (scalar, code) for every scalar iconv converts to CP932.

    One iconv -c run over every scalar but the line feed, each followed by a line feed:
    a scalar without a CP932 form leaves its line empty. A run without -c confirms the
    converted ones together.
    """
    scalars = [s for s in range(0x110000) if not 0xD800 <= s <= 0xDFFF and s != LINE_FEED]
    batch = "".join(chr(s) + "\n" for s in scalars).encode("utf-8")
    _, output = run_iconv("UTF-8", "CP932", batch, skip_invalid=True)
    lines = output.split(b"\n")
    if len(lines) != len(scalars) + 1 or lines[-1] != b"":
        fail("iconv -c lost the line structure of the scalar list")
    found = [(s, line) for s, line in zip(scalars, lines) if line]
    converted, line_feed = run_iconv("UTF-8", "CP932", b"\n")
    if not converted or line_feed != b"\n":
        fail("iconv does not keep the line feed")
    found.append((LINE_FEED, line_feed))
    found.sort()
    check_input = "".join(chr(s) for s, _ in found).encode("utf-8")
    converted, output = run_iconv("UTF-8", "CP932", check_input)
    if not converted or output != b"".join(line for _, line in found):
        fail("iconv without -c disagrees with iconv -c on the convertible scalars")
    result = []
    for scalar, code in found:
        if scalar > 0xFFFF:
            fail("U+%X converts, but the table holds only the basic plane" % scalar)
        if len(code) > len(chr(scalar).encode("utf-8")):
            fail("U+%X is longer in CP932 than in UTF-8" % scalar)
        if len(code) == 1:
            result.append((scalar, code[0]))
        elif len(code) == 2 and code[0] in LEAD_BYTES and code[1] in TRAIL_BYTES:
            result.append((scalar, code[0] << 8 | code[1]))
        else:
            fail("U+%X converts to %s, not one CP932 code" % (scalar, code.hex()))
    return result


def rows(items, per_line):
    """The items as indented lines of per_line items each."""
    lines = []
    for start in range(0, len(items), per_line):
        lines.append("    " + " ".join(items[start:start + per_line]))
    return "\n".join(lines)


def header(single, double, encoded):
    """The text of codec/cp932_table.h."""
    return """\
// Generated by codec/cp932_table_gen.py from glibc's CP932 (iconv); do not edit.
// The CP932 tables the codec is built with. Plain integer arrays, usable in constant
// expressions.
#pragma once

#include <cstdint>

namespace textio::cp932_table {

// The character of a code that CP932 leaves unassigned.
inline constexpr char16_t unassigned = 0xFFFD;
// In singleByteCharacters: a lead byte, whose character needs the byte after it.
inline constexpr char16_t leadByteMark = 0xFFFF;

// Whether the byte can follow a lead byte: 0x40..0x7E or 0x80..0xFC.
constexpr bool isTrailByte(unsigned byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

inline constexpr int leadByteCount = 60;    // 0x81..0x9F, 0xE0..0xFC
inline constexpr int trailByteCount = 188;  // 0x40..0x7E, 0x80..0xFC

// Position in doubleByteCharacters of a lead byte (leadByteMark in
// singleByteCharacters) and a trail byte (isTrailByte): rows of 188 trail bytes, one
// row per lead byte in increasing order.
constexpr int doubleByteIndex(unsigned lead, unsigned trail) {
  int leadIndex = static_cast<int>(lead < 0xE0 ? lead - 0x81 : lead - 0xC1);
  int trailIndex = static_cast<int>(trail < 0x80 ? trail - 0x40 : trail - 0x41);
  return leadIndex * trailByteCount + trailIndex;
}

// The character of each byte on its own, by byte value: leadByteMark for lead bytes,
// unassigned where CP932 has no character.
inline constexpr char16_t singleByteCharacters[256] = {
%s
};

// The character of each lead and trail byte pair, at doubleByteIndex(lead, trail);
// unassigned where CP932 has no character.
inline constexpr char16_t doubleByteCharacters[leadByteCount * trailByteCount] = {
%s
};

// A Unicode scalar and its CP932 code: below 0x100 a single byte, otherwise
// lead << 8 | trail.
struct Encoding {
  char16_t scalar;
  std::uint16_t code;
};

// Every scalar CP932 has a form for, in increasing order, with the one code it is
// written as where several codes decode to it.
inline constexpr Encoding encodings[%d] = {
%s
};

}  // namespace textio::cp932_table
""" % (
        rows(["0x%04X," % value for value in single], 16),
        rows(["0x%04X," % value for value in double], 16),
        len(encoded),
        rows(["{0x%04X, 0x%04X}," % pair for pair in encoded], 8),
    )


def main():
    """Asks iconv and writes the header to standard output."""
    single = single_byte_characters()
    double = double_byte_characters(single)
    encoded = encodings()
    sys.stdout.write(header(single, double, encoded))


if __name__ == "__main__":
    main()
