// Fuzz target: the rendering of a real field, renderReal.
//
// Input: four bytes of a single's bits (little-endian, zeros for missing bytes),
// then a byte whose value modulo 101 is the decimals and one whose value modulo 101
// is the width (at least 1).
//
// Invariant: the text is the one the field rules give, worked out from the
// value's exact decimal expansion with big integers (tests/support/exact_real_text.h):
// a wrong digit anywhere, the rounding digit above all, is a finding. The field that
// writeRealField forms in place (a blank before it) is that text right-justified, or
// stars where it is longer.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>

#include "number/real_text.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/exact_real_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < 4 && i < size; ++i) bits |= std::uint32_t{data[i]} << (8 * i);
  const int decimals = size > 4 ? data[4] % 101 : 2;
  const int width = size > 5 ? 1 + data[5] % 100 : 10;
  const float x = std::bit_cast<float>(bits);
  const std::string rendered = textio::renderReal(x, width, decimals);
  const std::string expected = testing_support::exactRealText(x, width, decimals);
  char value[64];
  std::snprintf(value, sizeof value, "%08x with %d decimals, width %d: ",
                static_cast<unsigned>(bits), decimals, width);
  FUZZ_CHECK(rendered == expected, std::string(value) + "'" + fuzzing::escaped(rendered) +
                                       "', exactly '" + fuzzing::escaped(expected) + "'");
  std::string field(1 + static_cast<std::size_t>(width), '?');
  textio::writeRealField(reinterpret_cast<unsigned char*>(field.data()), 1, x, width, decimals);
  const std::string expectedField =
      expected.size() > static_cast<std::size_t>(width)
          ? " " + std::string(static_cast<std::size_t>(width), '*')
          : std::string(1 + static_cast<std::size_t>(width) - expected.size(), ' ') + expected;
  FUZZ_CHECK(field == expectedField, std::string(value) + "field '" + fuzzing::escaped(field) +
                                         "', expected '" + fuzzing::escaped(expectedField) + "'");
  return 0;
}
