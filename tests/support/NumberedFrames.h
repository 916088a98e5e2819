#pragma once
// The numbered test clip: frame n shows n in binary as eight bars across (bit 0 on the left, white
// for 1), so a preview frame names itself whatever the player's clock says.

#include "media/VideoFrameStore.h"

#include <cstddef>
#include <cstdint>

// The number the bars across the middle row of a `width` x `height` picture show.
inline int NumberInPixels(const uint32_t* pixels, int width, int height)
{
    int number = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const uint32_t pixel = pixels[static_cast<size_t>(height / 2) * width + (bit * 20 + 10) * width / 160];
        if (((pixel >> 8) & 0xFF) > 128)
            number |= 1 << bit;
    }
    return number;
}

inline int NumberShown(const VideoFrame& frame)
{
    return NumberInPixels(frame.pixels.data(), frame.width, frame.height);
}
