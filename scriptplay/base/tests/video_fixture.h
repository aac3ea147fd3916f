// The fixture of the video layer's tests: the base fixture with every
// driver slot empty, the video layer's globals at their load values, our
// GDR files on drive C:, and readers of a surface's pixels in each format.
#pragma once
#include "base_fixture.h"

#include "scriptplay/base/config.h"
#include "scriptplay/base/gdr.h"
#include "scriptplay/base/video.h"

#include "pc/core/memory.h"
#include "pc/video/vga.h"
#include "tools/scriptplay/gdr_writer.h"

#include <string>

namespace sptest {

class VideoTest : public BaseFixture {
protected:
    void SetUp() override {
        BaseFixture::SetUp();
        for (GdrSlot& s : gdr_slots) s = {nullptr, nullptr, &gdr_default_table};
        vid_surface_count = 0;
        vid_aux_surfaces[0] = vid_aux_surfaces[1] = nullptr;
        vid_clip_on = 1;
        vid_hw_switch = 1;
        vid_picture_hook = nullptr;
        vid_palette_hook = nullptr;
        vid_vesa_mode = 0;
        called_flag = 0;
        display_mode = 19;
        gdr_set_line_routine();
        ASSERT_TRUE(tools::write_gdr_files(root.string()));
    }

    // The mode set as the start-up and the mode operation do it.
    void set_mode(int16_t code) {
        display_mode = code;
        vid_set_mode(code);
    }
};

// A pixel of a surface, decoded from the image or the adapter's planes by
// the layout each format has.
inline uint8_t pixel_at(const Surface* s, int x, int y) {
    const uint16_t mode = s->mode & 0x7F;
    const bool screen = !(s->mode & VID_MEMORY);
    const uint8_t* m = screen ? nullptr : pc::mem_at(s->pixels);
    const uint32_t w = s->width;
    // A record of the screen may start past the first page (a back buffer
    // in video memory).
    const uint32_t page = screen && s->pixels.linear() >= 0xA0000u ? s->pixels.linear() - 0xA0000u : 0;
    switch (mode) {
    case 19:
        return screen ? pc::peekb(0xA0000u + page + uint32_t(y) * w + uint32_t(x)) : m[uint32_t(y) * w + uint32_t(x)];
    case 20: case 21: case 22: case 23: {
        uint32_t off = page + uint32_t(y) * (w / 4) + uint32_t(x) / 4;
        return screen ? pc::vga_plane_byte(x & 3, off) : m[uint32_t(x & 3) * s->plane_size + off];
    }
    case 13: {
        uint32_t off = page + uint32_t(y) * (w / 8) + uint32_t(x) / 8;
        uint8_t c = 0;
        for (int p = 0; p < 4; ++p) {
            uint8_t b = screen ? pc::vga_plane_byte(p, off) : m[uint32_t(p) * s->plane_size + off];
            c = uint8_t(c | (((b >> (7 - (x & 7))) & 1) << p));
        }
        return c;
    }
    case 5: {
        uint32_t off = screen ? uint32_t(y & 1) * 0x2000 + uint32_t(y >> 1) * 80 + uint32_t(x) / 4
                              : uint32_t(y) * ((w + 3) / 4) + uint32_t(x) / 4;
        uint8_t b = screen ? pc::peekb(0xB8000u + off) : m[off];
        return uint8_t((b >> (6 - 2 * (x & 3))) & 3);
    }
    default: return 0xEE;
    }
}

// The surface as rows of hex digits ('.' for 0).
inline std::string picture(const Surface* s, int w, int h) {
    std::string out;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t c = pixel_at(s, x, y);
            out += c == 0 ? '.' : "0123456789ABCDEF"[c & 15];
        }
        out += '\n';
    }
    return out;
}

}  // namespace sptest
