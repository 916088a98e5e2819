#pragma once
// The plain colours the painting tests fill with and read back, as 0xRRGGBB.

#include <cstdint>

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00, kGrey = 0x808080;
constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000;
