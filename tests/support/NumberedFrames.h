#pragma once
// The numbered test clip: frame n shows n in binary as eight bars across (bit 0 on the left, white
// for 1), so a preview frame names itself whatever the player's clock says.

#include "media/VideoFrameStore.h"

#include <cstddef>
#include <cstdint>

inline int NumberShown(const VideoFrame& frame)
{
    int number = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const uint32_t pixel = frame.pixels[static_cast<size_t>(frame.height / 2) * frame.width + (bit * 20 + 10) * frame.width / 160];
        if (((pixel >> 8) & 0xFF) > 128)
            number |= 1 << bit;
    }
    return number;
}
