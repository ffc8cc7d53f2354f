// Fuzz target: the working arithmetic, textio::Extended, against the x87 unit.
//
// Input: two operands, each taken from the bytes in turn: a byte whose lowest bit
// chooses the form, then either four bytes of a single (little-endian) or ten bytes
// of an 80-bit value (eight of significand, two of sign and exponent), whose
// exponent is folded into -8000..8000 so that no result leaves the unit's normal
// range; an exponent field of all ones gives an infinity or, with fraction bits, a
// quiet NaN by way of a double. Missing bytes are zeros.
//
// Invariant: the sum, difference and product, and each rounded to binary32 and
// binary64, equal the unit's bit for bit, with the same invalid and overflow
// conditions. Without an x87 unit there is nothing to compare and the target only
// runs the operations.
#include <bit>
#include <cstdint>
#include <string>

#include "number/extended.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/x87.h"

namespace {

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint64_t take(int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i, ++next_)
      value |= std::uint64_t{next_ < size_ ? data_[next_] : 0u} << (8 * i);
    return value;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t next_ = 0;
};

textio::Extended operand(Bytes& bytes) {
  if ((bytes.take(1) & 1) != 0)
    return textio::Extended(std::bit_cast<float>(static_cast<std::uint32_t>(bytes.take(4))));
  const std::uint64_t significand = bytes.take(8);
  const std::uint64_t signAndExponent = bytes.take(2);
  const bool negative = (signAndExponent & 0x8000) != 0;
  const std::uint64_t field = signAndExponent & 0x7FFF;
  if (field == 0x7FFF) {
    const std::uint64_t fraction = significand << 1 >> 12;
    return textio::Extended(std::bit_cast<double>(
        (negative ? std::uint64_t{1} << 63 : 0) | 0x7FF0000000000000u |
        (fraction != 0 ? fraction | std::uint64_t{1} << 51 : 0)));
  }
  if (significand == 0) return negative ? -textio::Extended() : textio::Extended();
  const int exponent = static_cast<int>(field % 16001) - 8000;
  return textio::Extended::fromRounding(negative, exponent, significand | std::uint64_t{1} << 63,
                                        false, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes bytes(data, size);
  const textio::Extended a = operand(bytes);
  const textio::Extended b = operand(bytes);
#if THERMEXP_HAVE_X87
  testing_support::setUpX87();
  const std::string difference = testing_support::x87Difference(a, b);
  FUZZ_CHECK(difference.empty(), testing_support::describeX87(testing_support::bitsOf(a)) +
                                     " and " +
                                     testing_support::describeX87(testing_support::bitsOf(b)) +
                                     ": " + difference);
#else
  unsigned conditions = 0;
  (void)(a + b).toSingle(conditions);
  (void)(a - b).toDouble(conditions);
  (void)(a * b).toSingle(conditions);
#endif
  return 0;
}
