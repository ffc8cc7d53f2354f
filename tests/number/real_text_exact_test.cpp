#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "number/real_text.h"
#include "tests/support/bytes.h"
#include "tests/support/exact_real_text.h"

namespace {

// The field that writeRealField should leave: blanks, then the exact text
// right-justified in width bytes, or stars where it is longer.
std::string expectedField(float x, int width, int decimals, std::size_t blanks) {
  const std::string text = testing_support::exactRealText(x, width, decimals);
  const auto room = static_cast<std::size_t>(width);
  if (text.size() > room) return std::string(blanks, ' ') + std::string(room, '*');
  return std::string(blanks + room - text.size(), ' ') + text;
}

std::string writtenField(float x, int width, int decimals, std::size_t blanks) {
  std::string field(blanks + static_cast<std::size_t>(width), '?');
  textio::writeRealField(reinterpret_cast<unsigned char*>(field.data()), blanks, x, width,
                         decimals);
  return field;
}

// The rendering of a sample of singles against the exact reference: values of
// every binade, the singles next to each power of ten and next to the halfway
// points of the shown digits, every count of decimals up to 12 and a few up to 100.
// THERMEXP_REAL_TEXT_CASES sets how many random values.
TEST(RealTextExact, AgainstExactDecimals) {
  long cases = 100000;
  if (const char* count = std::getenv("THERMEXP_REAL_TEXT_CASES")) cases = std::atol(count);
  std::mt19937_64 random(20261221);
  long compared = 0, failures = 0;
  auto check = [&](float x, int decimals) {
    ++compared;
    const std::string expected = testing_support::exactRealText(x, 12, decimals);
    const std::string rendered = textio::renderReal(x, 12, decimals);
    if (expected != rendered && ++failures <= 10)
      ADD_FAILURE() << std::hex << std::bit_cast<std::uint32_t>(x) << std::dec << " with "
                    << decimals << " decimals: '" << testing_support::escapeBytes(rendered)
                    << "', exactly '" << testing_support::escapeBytes(expected) << "'";
    for (const int width : {12, 6}) {
      const std::string field = writtenField(x, width, decimals, 2);
      if (field == expectedField(x, width, decimals, 2)) continue;
      if (++failures <= 10)
        ADD_FAILURE() << std::hex << std::bit_cast<std::uint32_t>(x) << std::dec << " with "
                      << decimals << " decimals in " << width << " bytes: "
                      << testing_support::sameBytes(expectedField(x, width, decimals, 2), field)
                             .message();
    }
  };
  static constexpr int decimalCounts[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20, 45, 100};
  for (long i = 0; i < cases; ++i) {
    const std::uint32_t bits = static_cast<std::uint32_t>(random());
    check(std::bit_cast<float>(bits), decimalCounts[random() % std::size(decimalCounts)]);
  }
  // Values of the magnitudes the program shows, where the fields are formed from
  // their scaled values: random bits seldom land there.
  for (long i = 0; i < cases; ++i) {
    const double magnitude = std::pow(10.0, std::uniform_real_distribution<double>(-4, 8)(random));
    const float x = static_cast<float>(random() % 2 == 0 ? magnitude : -magnitude);
    check(x, static_cast<int>(random() % 13));
  }
  // Next to powers of ten and to halves of a unit of the last place shown.
  for (int power = -45; power <= 38; ++power) {
    for (double base : {1.0, 5.0, 9.9999995, 1.5, 2.5, 0.5}) {
      const float near = static_cast<float>(base * std::pow(10.0, power));
      std::uint32_t bits = std::bit_cast<std::uint32_t>(near);
      for (std::uint32_t step = 0; step < 5; ++step) {
        for (int decimals = 0; decimals <= 12; ++decimals) {
          check(std::bit_cast<float>(bits + step - 2), decimals);
          check(-std::bit_cast<float>(bits + step - 2), decimals);
        }
      }
    }
  }
  for (std::uint32_t special : {0x00000000u, 0x80000000u, 0x00000001u, 0x7F7FFFFFu, 0x7F800000u,
                                0xFF800000u, 0xFFC00000u, 0x7FC00001u, 0x7F800001u}) {
    for (int decimals : {0, 2, 7}) check(std::bit_cast<float>(special), decimals);
  }
  std::printf("compared %ld rendered singles with their exact decimals\n", compared);
  EXPECT_EQ(0, failures);
}

}  // namespace
