// SPDX-License-Identifier: MIT
#include "lamp/lamp_strip.h"

#include <cstdio>

#include "lamp/bmp_reader.h"

namespace lamp {

StripLoad LoadStrip(std::span<const uint8_t> file) {
    StripLoad load;
    PixelImage decoded;
    const BmpError error = ReadBmp(file, &decoded);
    if (error != BmpError::kNone) {
        load.error =
            std::string("the lamp strip (bitmap 130) cannot be read: ") + BmpErrorText(error);
    } else if (decoded.width != kStripWidth || decoded.height != kStripHeight) {
        load.error = "the lamp strip (bitmap 130) is " + std::to_string(decoded.width) + " x " +
                     std::to_string(decoded.height) + " pixels, not " +
                     std::to_string(kStripWidth) + " x " + std::to_string(kStripHeight);
    } else {
        load.pixels = std::move(decoded);
    }
    return load;
}

// A damaged strip is a build fault, not the user's: the dialog still works, without lamps,
// and says why once.
const PixelImage& StripPixels() {
    static const PixelImage strip = [] {
        StripLoad load = LoadStrip(StripBmpFile());
        if (!load.error.empty()) {
            std::fprintf(stderr, "zentrik: %s; the lamps draw nothing\n", load.error.c_str());
        }
        return std::move(load.pixels);
    }();
    return strip;
}

}  // namespace lamp
