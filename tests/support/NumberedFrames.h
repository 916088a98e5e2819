#pragma once
// The numbered test clip: frame n shows n in binary as eight bars across (bit 0 on the left, white
// for 1), so a preview frame names itself whatever the player's clock says.

#include "media/VideoFrameStore.h"

#include <cstddef>
#include <cstdint>
#include <string>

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

// Eight bars of a frame's number as a strip `height` tall and `width` wide, a lavfi graph of `rate`
// pictures a second.
inline std::string NumberStrip(const std::string& rate, int width, int height)
{
    return "color=c=gray:size=160x120:rate=" + rate + ",geq=lum=if(bitand(N\\,pow(2\\,floor(X/20)))\\,235\\,16):cb=128:cr=128,"
           "scale=" + std::to_string(width) + ":" + std::to_string(height) + ":flags=neighbor";
}

// The encoder's inputs for a moving picture with the number strip across its middle and a tone,
// `seconds` long, up to an open filter graph whose picture the caller ends and names.
inline std::string NumberedPicture(int width, int height, const std::string& rate, double seconds)
{
    const std::string duration = std::to_string(seconds);
    return "-f lavfi -i testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=" + rate
         + ":duration=" + duration + " -f lavfi -i \"" + NumberStrip(rate, width, height / 4) + "\" -f lavfi -i sine=duration="
         + duration + " -filter_complex \"[0][1]overlay=0:" + std::to_string(height * 3 / 8) + ":shortest=1";
}
