/*
 * Builds a picture's bytes from a three-byte head and a raw or packed body, and makes a test
 * picture with a palette to match.
 */
#include "tools/scriptplay/pic256_writer.h"

#include "tools/scriptplay/stk_writer.h"

namespace tools {

Bytes write_pic256(const Bytes& pixels, Pic256Form form, const LzssOptions& options) {
    Bytes out = {1, 2, uint8_t(form == Pic256Form::raw ? 2 : 1)};
    const Bytes body = form == Pic256Form::raw ? pixels
                                               : pack_stk_data(pixels, form == Pic256Form::long_match, options);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes pic256_test_pixels(int width, int height) {
    Bytes p(size_t(width) * size_t(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Bands take 1 to 254, leaving 255 to the frame: x 10, y 4 gives 1 + 18 / 3 = 7.
            uint8_t c = uint8_t(1 + ((x + 2 * y) / 3) % 254);
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1) c = 255;
            // Comes after the frame, so the cross cuts through it.
            if (x == width / 2 || y == height / 2) c = 0;
            p[size_t(y) * size_t(width) + size_t(x)] = c;
        }
    return p;
}

Bytes pic256_test_palette() {
    Bytes pal(768, 0);
    for (int i = 1; i < 255; ++i) {
        // Six ramps around the wheel, each 42 entries.
        const int h = (i - 1) % 252, part = h / 42, f = (h % 42) * 63 / 41;
        // Within a ramp f runs from 0 to 63. Entry 42 ends the first at red 63, green 63; entry 43
        // starts the second with the same colour. Entries 253 and 254 wrap to the first ramp.
        int r = 0, g = 0, b = 0;
        switch (part) {
        case 0: r = 63; g = f; break;
        case 1: r = 63 - f; g = 63; break;
        case 2: g = 63; b = f; break;
        case 3: g = 63 - f; b = 63; break;
        case 4: b = 63; r = f; break;
        default: b = 63 - f; r = 63; break;
        }
        pal[size_t(i) * 3] = uint8_t(r);
        pal[size_t(i) * 3 + 1] = uint8_t(g);
        pal[size_t(i) * 3 + 2] = uint8_t(b);
    }
    pal[255 * 3] = pal[255 * 3 + 1] = pal[255 * 3 + 2] = 63;
    return pal;
}

} // namespace tools
