// Exact binary fractions: a signed integer times a power of two, made from singles
// and combined by sums, differences and products without any rounding, then
// rounded once to single precision, alone or as the quotient of two of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace textio {

class BinaryFraction {
 public:
  // Room for the magnitudes of sums of products of a few singles, and for the
  // quotient's shifted dividend: no single spans more than 278 bits.
  static constexpr std::size_t limbCount = 48;

  // Zero.
  BinaryFraction() = default;
  // Exactly x; x must be finite.
  explicit BinaryFraction(float x);

  // -1, 0 or 1.
  int sign() const;
  BinaryFraction operator-() const;
  friend BinaryFraction operator+(const BinaryFraction& a, const BinaryFraction& b);
  friend BinaryFraction operator-(const BinaryFraction& a, const BinaryFraction& b) {
    return a + -b;
  }
  friend BinaryFraction operator*(const BinaryFraction& a, const BinaryFraction& b);
  // -1, 0 or 1 as a is below, equal to or above b.
  friend int compare(const BinaryFraction& a, const BinaryFraction& b);

  // a / b rounded to the nearest single, ties to even (b not zero); a result that
  // rounds to zero is +0.
  // overflow is set, and the infinity of the sign given, where the rounded
  // magnitude would be beyond the largest single.
  friend float quotientToSingle(const BinaryFraction& a, const BinaryFraction& b, bool& overflow);

 private:
  using Limbs = std::array<std::uint32_t, limbCount>;
  // The magnitude's limbs, lowest first; used_ of them, the top one not zero.
  Limbs limbs_{};
  std::size_t used_ = 0;
  bool negative_ = false;
  int exponent_ = 0;  // the value is (-1)^negative * magnitude * 2^exponent
};

float quotientToSingle(const BinaryFraction& a, const BinaryFraction& b, bool& overflow);
int compare(const BinaryFraction& a, const BinaryFraction& b);

// The value rounded to the nearest single, ties to even; one that rounds to zero is
// +0. overflow as
// quotientToSingle sets it.
float toSingle(const BinaryFraction& value, bool& overflow);

}  // namespace textio
