// The hundred pairs of decimal digits, "00" to "99", one after another: a
// number's text written two digits at a time takes each pair from here (a
// division by 100 costs what one by 10 does). Internal to platform/rtl.
#pragma once

namespace rtl_digits {

inline constexpr char kPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The two digits of `v` (below 100) at `to`.
template <typename TChar>
inline void PutPair(unsigned v, TChar* to) {
  to[0] = static_cast<TChar>(kPairs[2 * v]);
  to[1] = static_cast<TChar>(kPairs[2 * v + 1]);
}

}  // namespace rtl_digits
