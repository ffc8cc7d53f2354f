// A real field's value against MPFR: random field texts and texts next to the
// rounding boundaries of binary32, binary64 and the 64-bit significand. MPFR reads
// the value the field rules define in a normal form (the significant digits kept
// and a plain decimal exponent), rounds it at 64 bits, then to a double, and the
// single comes from that double. Exits 77 where MPFR cannot run the comparison.
//
//   real_field_mpfr_test [cases]      (THERMEXP_MPFR_CASES also sets the count)

#include <mpfr.h>

#include <bit>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "records/failures.h"
#include "records/field_conversion.h"

namespace {

// A field's text and the same value in the normal form MPFR reads.
struct FieldText {
  std::string text;
  int decimals = 0;
  std::string digits;  // the kept significant digits, empty for zero
  long power = 0;      // value = digits * 10^power
};

std::mt19937_64 randomBits(20261221);

long uniform(long low, long high) {
  return low + static_cast<long>(randomBits() % static_cast<std::uint64_t>(high - low + 1));
}

// Writes digits (leading zeros allowed) as a field: a point after pointAt digits
// (or none: the last `decimals` digits are the fraction), an exponent in one of the
// spellings, and works out the normal form independently of the conversion.
FieldText makeField(const std::string& allDigits, long pointAt, long exponent, int decimals) {
  FieldText field;
  field.decimals = decimals;
  if (uniform(0, 3) == 0) field.text += uniform(0, 1) != 0 ? "-" : "+";
  long fractionDigits;
  if (pointAt < 0) {
    field.text += allDigits;
    fractionDigits = decimals;
  } else {
    field.text += allDigits.substr(0, static_cast<std::size_t>(pointAt)) + "." +
                  allDigits.substr(static_cast<std::size_t>(pointAt));
    fractionDigits = static_cast<long>(allDigits.size()) - pointAt;
  }
  if (exponent != 0 || uniform(0, 4) == 0) {
    static const char* const letters[] = {"E", "e", "D", "d", "E+", "D+", ""};
    const char* letter = letters[uniform(0, 6)];
    if (exponent < 0) {
      field.text += std::string(letter[0] != '\0' ? std::string(1, letter[0]) : "") + "-";
    } else {
      field.text += letter[0] != '\0' ? letter : "+";
    }
    field.text += std::to_string(std::labs(exponent));
  }
  const std::size_t first = allDigits.find_first_not_of('0');
  if (first == std::string::npos) return field;
  const std::string significant = allDigits.substr(first);
  const long dropped = significant.size() > 18 ? static_cast<long>(significant.size()) - 18 : 0;
  field.digits = significant.substr(0, 18);
  field.power = exponent - fractionDigits + dropped;
  return field;
}

std::string randomDigits(long count) {
  std::string digits;
  for (long i = 0; i < count; ++i) digits += static_cast<char>('0' + uniform(0, 9));
  return digits;
}

FieldText randomField() {
  std::string digits = std::string(static_cast<std::size_t>(uniform(0, 2) == 0 ? uniform(0, 4) : 0),
                                   '0') +
                       randomDigits(uniform(1, 24));
  const long pointAt = uniform(0, 2) == 0 ? -1 : uniform(0, static_cast<long>(digits.size()));
  long exponent = 0;
  switch (uniform(0, 3)) {
    case 0: break;
    case 1: exponent = uniform(-50, 50); break;
    case 2: exponent = uniform(-360, 330); break;
    default: exponent = uniform(0, 1) != 0 ? uniform(-70, -30) : uniform(20, 45); break;
  }
  return makeField(digits, pointAt, exponent, static_cast<int>(uniform(0, 3)));
}

// A text of 17 to 19 significant digits next to a boundary b given as an MPFR value:
// b rounded to that many digits, moved by up to two units of its last digit.
FieldText fieldNear(const mpfr_t boundary) {
  const long count = uniform(17, 19);
  mpfr_exp_t decimalExponent;
  char* text = mpfr_get_str(nullptr, &decimalExponent, 10, static_cast<std::size_t>(count),
                            boundary, MPFR_RNDN);
  std::string digits(text);
  mpfr_free_str(text);
  // Up or down by a unit or two of the last digit, in decimal.
  for (long step = uniform(-2, 2); step != 0; step += step > 0 ? -1 : 1) {
    std::size_t i = digits.size();
    if (step > 0) {
      while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
      if (i == 0) return makeField(digits, -1, decimalExponent - count, 0);
      ++digits[i - 1];
    } else {
      while (i > 0 && digits[i - 1] == '0') digits[--i] = '9';
      if (i == 0) return makeField(digits, -1, decimalExponent - count, 0);
      --digits[i - 1];
    }
  }
  // Value = 0.digits * 10^decimalExponent: written with the point somewhere inside
  // and the exponent to match.
  const long pointAt = uniform(0, count);
  return makeField(digits, pointAt, decimalExponent - pointAt, 0);
}

// A boundary of one of the roundings: halfway between neighbouring binary32,
// binary64 or 64-bit values, or an end of a format's range.
void randomBoundary(mpfr_t boundary) {
  mpfr_t low;
  mpfr_init2(low, 80);
  const long kind = uniform(0, 4);
  int bits = kind == 0 ? 24 : kind == 1 ? 53 : 64;
  long exponent = uniform(-1074 - 10, 1024 + 2);
  if (kind == 0 || uniform(0, 1) == 0) exponent = uniform(-155, 130);
  if (kind == 3) exponent = uniform(-20, 20);  // plain values, 64-bit ties
  const std::uint64_t significand = randomBits() | (std::uint64_t{1} << 63);
  // Subnormal binary32 and binary64 steps are wider: a boundary there is halfway
  // between multiples of the least subnormal.
  if (bits == 24 && exponent < -126) bits = static_cast<int>(24 - (-126 - exponent));
  if (bits == 53 && exponent < -1022) bits = static_cast<int>(53 - (-1022 - exponent));
  if (bits < 1) bits = 1;
  mpfr_set_ui_2exp(low, static_cast<unsigned long>(significand >> (64 - bits)),
                   exponent - bits + 1, MPFR_RNDN);
  mpfr_set_prec(boundary, 200);
  mpfr_set_ui_2exp(boundary, 1, exponent - bits, MPFR_RNDN);  // half a step
  mpfr_add(boundary, boundary, low, MPFR_RNDN);
  if (kind == 4) {
    static const double ends[] = {FLT_MAX, DBL_MAX, FLT_MIN, DBL_MIN, 0x1p-149, 0x1p-1074};
    mpfr_set_d(boundary, ends[uniform(0, 5)], MPFR_RNDN);
    mpfr_t half;
    mpfr_init2(half, 200);
    mpfr_set(half, boundary, MPFR_RNDN);
    mpfr_nextabove(half);  // not a step of the format, just beside the end
    if (uniform(0, 1) != 0) mpfr_set(boundary, half, MPFR_RNDN);
    mpfr_clear(half);
  }
  mpfr_clear(low);
}

struct Expected {
  int status = 0;
  std::uint32_t bits = 0;
  bool wideKnown = false;
  std::uint64_t wideSignificand = 0;
  long wideExponent = 0;
};

// What the rules give, by MPFR.
Expected reference(const FieldText& field) {
  Expected expected;
  if (field.digits.empty()) return expected;  // +0
  const bool negative = field.text[0] == '-';
  if (field.power > 400) {
    expected.status = textio::failure::realOutOfRange;
    return expected;
  }
  mpfr_t x;
  mpfr_init2(x, 64);
  const std::string normal = field.digits + "e" + std::to_string(field.power);
  mpfr_set_str(x, normal.c_str(), 10, MPFR_RNDN);
  {
    mpz_t significand;
    mpz_init(significand);
    expected.wideExponent = mpfr_get_z_2exp(significand, x) + 63;
    expected.wideSignificand = 0;
    for (int i = 3; i >= 0; --i) {
      mpz_t part;
      mpz_init(part);
      mpz_tdiv_q_2exp(part, significand, 16 * static_cast<mp_bitcnt_t>(i));
      expected.wideSignificand = expected.wideSignificand << 16 | (mpz_get_ui(part) & 0xFFFF);
      mpz_clear(part);
    }
    expected.wideKnown = true;
    mpz_clear(significand);
  }
  const double wide = mpfr_get_d(x, MPFR_RNDN);
  mpfr_clear(x);
  if (!(wide <= std::nextafter(static_cast<double>(FLT_MAX), INFINITY))) {
    expected.status = textio::failure::realOutOfRange;
    return expected;
  }
  float single = wide > FLT_MAX ? FLT_MAX : static_cast<float>(wide);
  if (negative) single = -single;
  expected.bits = std::bit_cast<std::uint32_t>(single);
  return expected;
}

#if defined(__x86_64__) || defined(__i386__)
// The value as the program computed it before its arithmetic was its own: the kept
// digits scaled by the x87 unit's powl, rounded to double, then to single.
bool powlResult(const FieldText& field, std::uint32_t& bits) {
  if (field.digits.empty()) return false;
  long double value = static_cast<long double>(std::strtoull(field.digits.c_str(), nullptr, 10));
  if (field.power > 0) {
    value *= std::pow(10.0L, static_cast<long double>(field.power));
  } else if (field.power < 0) {
    value /= std::pow(10.0L, static_cast<long double>(-field.power));
  }
  if (!(value <= static_cast<long double>(DBL_MAX))) return false;
  const double wide = static_cast<double>(value);
  if (wide > std::nextafter(static_cast<double>(FLT_MAX), INFINITY)) return false;
  float single = wide > FLT_MAX ? FLT_MAX : static_cast<float>(wide);
  if (field.text[0] == '-') single = -single;
  bits = std::bit_cast<std::uint32_t>(single);
  return true;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  long cases = 100000;
  if (const char* count = std::getenv("THERMEXP_MPFR_CASES")) cases = std::atol(count);
  if (argc > 1) cases = std::atol(argv[1]);
  long compared = 0, nearBoundary = 0, wideCompared = 0, failures = 0, powlDifferences = 0;
  mpfr_t boundary;
  mpfr_init2(boundary, 200);
  auto check = [&](const FieldText& field) {
    float value = 0.0f;
    const int status = textio::convertReal(field.text, field.decimals, value);
    const Expected expected = reference(field);
    ++compared;
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    bool same = status == expected.status && (status != 0 || bits == expected.bits);
    if (same && expected.wideKnown && field.power >= -400 && field.power <= 330) {
      const textio::Extended wide =
          textio::decimalValue(std::strtoull(field.digits.c_str(), nullptr, 10),
                               static_cast<int>(field.power));
      ++wideCompared;
      same = wide.significand() == expected.wideSignificand &&
             wide.exponent() == expected.wideExponent;
    }
    if (!same && ++failures <= 20) {
      std::printf("'%s' (decimals %d, %se%ld): status %d bits %08" PRIx32
                  ", MPFR: status %d bits %08" PRIx32 "\n",
                  field.text.c_str(), field.decimals, field.digits.c_str(), field.power, status,
                  bits, expected.status, expected.bits);
    }
#if defined(__x86_64__) || defined(__i386__)
    std::uint32_t old = 0;
    const bool oldTaken = powlResult(field, old);
    if (same && status == 0 && oldTaken && old != bits) {
      ++powlDifferences;
      std::printf("powl differs: '%s' (decimals %d) was %08" PRIx32 " (%.9g), is %08" PRIx32
                  " (%.9g)\n",
                  field.text.c_str(), field.decimals, old,
                  static_cast<double>(std::bit_cast<float>(old)), bits,
                  static_cast<double>(value));
    }
#endif
  };
  check(makeField("100000005960464478", 1, 0, 0));  // 1.00000005960464478: 0x1p+0
  for (long i = 0; i < cases; ++i) {
    if (i % 2 == 0) {
      check(randomField());
    } else {
      randomBoundary(boundary);
      check(fieldNear(boundary));
      ++nearBoundary;
    }
  }
  mpfr_clear(boundary);
  std::printf("compared %ld field texts with MPFR (%ld next to a rounding boundary, %ld also at "
              "64 bits), %ld differ; %ld whose value the old powl scaling rounded otherwise\n",
              compared, nearBoundary, wideCompared, failures, powlDifferences);
  return failures == 0 ? 0 : 1;
}
