#pragma once
// Premultiplied 8-bit pixel arithmetic with exactly the rounding pixman uses, so the direct pixel
// routes leave the very pixels cairo leaves: a × b ÷ 255 rounded to nearest, and OVER as
// source + destination × (255 − source alpha), each channel saturated. Two channels are worked
// at once (bits 0-7 and 16-23) and nothing branches, so each function serves one pixel
// (uint32_t) or eight at once (Pixels8, a vector of the compiler's).

#include <cstdint>

// The eight-pixel vectors only pass between inline functions, never across a call boundary, so
// the note that their passing convention differs with AVX does not concern us.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace platform {

using Pixels8 = uint32_t __attribute__((vector_size(32)));

template <class P>
inline P MulPair(P pair, P m)
{
    P t = pair * m + 0x00800080u;
    t = ((t >> 8) & 0x00FF00FFu) + t;
    return (t >> 8) & 0x00FF00FFu;
}

// Eight pixels at once: each 8-bit value sits in its own 16-bit half and value × m stays below
// 2^16, so 16-bit lanes give exactly the same products, in one multiply where 32-bit lanes take two.
template <>
inline Pixels8 MulPair<Pixels8>(Pixels8 pair, Pixels8 m)
{
    using Halves = uint16_t __attribute__((vector_size(32)));
    Halves t = reinterpret_cast<Halves>(pair) * reinterpret_cast<Halves>(m | m << 16) + 0x80;
    t = ((t >> 8) + t) >> 8;
    return reinterpret_cast<Pixels8>(t);
}

template <class P>
inline P AddPairSaturated(P a, P b)
{
    P t = a + b;
    t |= 0x01000100u - ((t >> 8) & 0x00FF00FFu);
    return t & 0x00FF00FFu;
}

// Every byte of a pixel multiplied by m (0..255).
template <class P>
inline P ScalePixel(P pixel, P m)
{
    return MulPair<P>(pixel & 0x00FF00FFu, m) | MulPair<P>((pixel >> 8) & 0x00FF00FFu, m) << 8;
}

// A premultiplied source over a destination.
template <class P>
inline P Over(P src, P dst)
{
    const P keep = 255 - (src >> 24);
    const P low = AddPairSaturated<P>(MulPair<P>(dst & 0x00FF00FFu, keep), src & 0x00FF00FFu);
    const P high = AddPairSaturated<P>(MulPair<P>((dst >> 8) & 0x00FF00FFu, keep), (src >> 8) & 0x00FF00FFu);
    return low | high << 8;
}

// The source seen through coverage m, over the destination (m = 0 leaves it as it was).
template <class P>
inline P InOver(P src, P m, P dst)
{
    return Over<P>(ScalePixel<P>(src, m), dst);
}

}  // namespace platform
