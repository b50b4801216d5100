// SPDX-License-Identifier: MIT
#include "lamp/lamp_strip.h"

#include "lamp/bmp_reader.h"

namespace lamp {

const PixelImage& StripPixels() {
    static const PixelImage strip = [] {
        PixelImage decoded;
        ReadBmp(StripBmpFile(), &decoded);
        return decoded;
    }();
    return strip;
}

}  // namespace lamp
