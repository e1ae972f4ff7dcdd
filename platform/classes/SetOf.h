// A small set of enumeration values held as a bit pattern, for the flag sets
// of the object model (component state and style, font styles, options).
// Bit n stands for the enumeration value of ordinal n, so the bit pattern is
// what reflection reads and writes for a set property.
#pragma once
#include <cstdint>
#include <initializer_list>

template <typename E>
class SetOf {
 public:
  constexpr SetOf() = default;
  constexpr SetOf(std::initializer_list<E> items) {
    for (E e : items) FBits |= Bit(e);
  }
  static constexpr SetOf FromBits(std::uint64_t bits) {
    SetOf s;
    s.FBits = bits;
    return s;
  }

  constexpr bool Contains(E e) const { return (FBits & Bit(e)) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr std::uint64_t Bits() const { return FBits; }
  constexpr SetOf& Include(E e) {
    FBits |= Bit(e);
    return *this;
  }
  constexpr SetOf& Exclude(E e) {
    FBits &= ~Bit(e);
    return *this;
  }

  friend constexpr SetOf operator+(SetOf a, SetOf b) { return FromBits(a.FBits | b.FBits); }
  friend constexpr SetOf operator-(SetOf a, SetOf b) { return FromBits(a.FBits & ~b.FBits); }
  friend constexpr SetOf operator*(SetOf a, SetOf b) { return FromBits(a.FBits & b.FBits); }
  friend constexpr bool operator==(SetOf a, SetOf b) = default;

 private:
  static constexpr std::uint64_t Bit(E e) { return std::uint64_t{1} << static_cast<unsigned>(e); }
  std::uint64_t FBits = 0;
};
