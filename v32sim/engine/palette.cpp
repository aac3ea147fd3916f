/*
 * Loads palettes from chunk files into a table of slots, makes one of them current through the
 * video driver, and rotates colour ranges in the working block kept in slot 0. The chunk and file
 * name follow draw_state.video_mode, so the mode must be set before pal_load or gr_load_palette
 * runs. The current palette and the DAC source are borrowed pointers, which is why gr_free_palette
 * clears them along with the slot. gr_apply_cycle_ranges does nothing until gr_set_palette has
 * made the working block.
 */
#include "v32sim/engine/palette.h"

#include "chunk/chunk.h"
#include "chunk/farmem.h"
#include "v32sim/engine/panel_look.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/color.h"
#include "v32sim/files/exchange.h"
#include "pc/core/memory.h"

#include <cstring>

uint8_t* gr_palettes[GR_PALETTES] = {};
uint8_t* gr_current_palette = nullptr;
const uint8_t* gr_dac_source = nullptr;
int16_t gr_dac_count = 0;
CycleRange gr_cycle_ranges[GR_CYCLE_RANGES] = {};
int16_t gr_cycle_count = 0;

namespace {

constexpr int kCodes = 14;
constexpr const char* kTags[kCodes] = {"",         "PAL:CGA:", "PAL:EGA:", "PAL:EGA:", "PAL:CGA:",
                                       "PAL:VGA:", "",         "",         "PAL:VGA:", "PAL:VGA:",
                                       "PAL:VGA:", "PAL:EGA:", "PAL:EGA:", "PAL:EGA:"};
// Codes 9 to 13 are not in the game's table: those with the 256-colour
// palettes count 256, those with the EGA ones 16.
constexpr int16_t kColours[kCodes] = {16, 4, 16, 16, 4, 256, 16, 16, 256, 256, 256, 16, 16, 16};

bool colour256() { return draw_state.colour256 != 0; }

// The 32 words, copied aside first, become three 6-bit values each; the
// rest of the 768 bytes black.
void convert_amg(uint8_t* palette) {
    // Converting in place would destroy words not yet read: colour 1 is written to bytes 3 to 5,
    // where word 2 still lies at bytes 4 and 5.
    uint8_t words[2 * GR_AMG_WORDS];
    std::memcpy(words, palette, sizeof words);
    for (int i = 0; i < GR_AMG_WORDS; ++i) {
        const uint16_t w = uint16_t(words[2 * i] | (words[2 * i + 1] << 8));
        // Four bits times 4 spans 0 to 60 of the 6-bit range; the top four bits are ignored. The
        // word 0x0F84 gives red 60, green 32, blue 16.
        palette[3 * i] = uint8_t(((w >> 8) & 0x0F) * 4);
        palette[3 * i + 1] = uint8_t(((w >> 4) & 0x0F) * 4);
        palette[3 * i + 2] = uint8_t((w & 0x0F) * 4);
    }
    std::memset(palette + 3 * GR_AMG_WORDS, 0, GR_PALETTE_BYTES - 3 * GR_AMG_WORDS);
}

}  // namespace

const char* gr_palette_tag(int16_t code) { return code >= 0 && code < kCodes ? kTags[code] : ""; }

int16_t gr_colour_count(int16_t code) { return code >= 0 && code < kCodes ? kColours[code] : 16; }

uint8_t* gr_load_palette(const void* file) {
    int16_t entry = 0;
    // Slot 0 belongs to the working palette, so the search starts at 1 and an entry of 0 can mean
    // that no slot is free.
    for (int16_t k = 1; k < GR_PALETTES && !entry; ++k)
        if (!gr_palettes[k]) entry = k;
    if (!entry) return nullptr;
    const bool given = chunk_is_open(file);
    FileHandle h = given ? const_cast<void*>(file) : file ? chunk_open(static_cast<const char*>(file)) : nullptr;
    if (!h) return nullptr;
    uint8_t* palette = nullptr;
    const char* tag = gr_palette_tag(draw_state.video_mode);
    if (*tag && chunk_find(h, tag, 1) != CHUNK_FAIL) {
        palette = static_cast<uint8_t*>(gr_drv_load_palette(h, entry));
    } else if (colour256() && chunk_find(h, "PAL:AMG:", 1) != CHUNK_FAIL) {
        // convert_amg fills all 768 bytes, so the driver's block must be that long even though
        // only 64 bytes of words are used.
        palette = static_cast<uint8_t*>(gr_drv_load_palette(h, entry));
        if (palette) convert_amg(palette);
    }
    // A failed load stores null, which leaves the slot free for the next call.
    gr_palettes[entry] = palette;
    if (!given) chunk_close(h);
    return palette;
}

uint8_t* gr_set_palette(uint8_t* palette) {
    // Done before the null test, so a call with null can still create the working block.
    if (colour256() && !gr_palettes[0])
        gr_palettes[0] = static_cast<uint8_t*>(fm_alloc(GR_WORKING_BYTES, 0, FM_ZERO));
    if (!palette) return gr_current_palette;
    gr_current_palette = palette;
    gr_drv_set_palette(palette);
    return palette;
}

void gr_free_palette(uint8_t* palette) {
    if (!palette) return;
    for (int k = 0; k < GR_PALETTES; ++k)
        if (gr_palettes[k] == palette) gr_palettes[k] = nullptr;
    // Nothing keeps pointing at the block once it is given back.
    if (gr_current_palette == palette) gr_current_palette = nullptr;
    if (gr_dac_source == palette) gr_dac_source = nullptr, gr_dac_count = 0;
    // A pointer outside the image is forgotten above but not handed to fm_free.
    if (pc::in_image(palette)) fm_free(palette);
}

void gr_palette_entry(int16_t first, int16_t count, const uint8_t* rgb) {
    // Only the pointer is kept: rgb must stay valid until another source replaces it or
    // gr_free_palette drops it, because gr_apply_cycle_ranges reads it later.
    gr_dac_source = rgb;
    gr_dac_count = count;
    gr_drv_dac(first, count, rgb);
}

int16_t gr_add_cycle_range(int16_t first, int16_t count, int16_t shift) {
    if (first < 0) {
        gr_cycle_count = 0;
        return 0;
    }
    // A range past colour 255 would rotate bytes beyond the palette.
    if (!colour256() || gr_cycle_count >= GR_CYCLE_RANGES || count <= 1 || int32_t(first) + count > 256) return 0;
    // Brings the shift into 0 to count - 1. With count 8, 19 becomes 3, -3 becomes 5, and -20 goes
    // through -12 and -4 to 4.
    int32_t s = shift < 0 ? int32_t(shift) + count : shift;
    s %= count;
    if (s < 0) s += count;
    gr_cycle_ranges[gr_cycle_count] = CycleRange{uint16_t(first * 3), uint16_t((first + count) * 3), uint16_t(s * 3)};
    return ++gr_cycle_count;
}

void gr_apply_cycle_ranges() {
    uint8_t* work = gr_palettes[0];
    if (!colour256() || !work) return;
    const uint8_t* base = work + GR_PALETTE_BYTES;
    // Starting again from the base keeps repeated calls from adding up their rotations; where
    // ranges overlap, the one added later wins.
    std::memcpy(work, base, GR_PALETTE_BYTES);
    for (int16_t r = 0; r < gr_cycle_count; ++r) {
        const CycleRange& c = gr_cycle_ranges[r];
        const int32_t count = (c.end - c.start) / 3, shift = c.shift / 3;
        for (int32_t i = 0; i < count; ++i)
            std::memcpy(work + c.start + 3 * i, base + c.start + 3 * ((i + shift) % count), 3);
    }
    if (gr_dac_source) gr_drv_dac(0, 256, gr_dac_source);
}

uint8_t* pal_load(int16_t picture) {
    if (picture < 0 || picture >= PAL_PICTURES) return nullptr;
    const int16_t code = draw_state.video_mode;
    const bool part = code == 2 || code == 3;
    char* name = color_file_name(part ? "part" : PAL_BASES[picture], gr_colour_count(code), "PAL");
    // Changes the returned name in place: eBR256.PAL becomes dBR256.PAL.
    if (!part && control_prefs.campaign > 2) name[0] = 'd';
    uint8_t* palette = gr_load_palette(name);
    // Only a palette that loaded takes the panel colours: there is
    // nothing to copy them into otherwise.
    if (palette && (code == 8 || part)) panel_copy_palette(palette);
    return palette;
}
