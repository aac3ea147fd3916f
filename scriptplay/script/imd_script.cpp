/*
 * Keeps one current animation for the scripts, opened by name, and shows its frames one at a time.
 * scr_imd_open picks the destination frames are decoded to, and scr_imd_frames decodes one frame,
 * brings it to the screen and paces it; the play operation and the sequence player both go through
 * this pair. They share scr_imd, its stored position and the two frame buffers, which
 * scr_imd_release drops together. Frames are shown only after an open that returned 1.
 */
#include "scriptplay/script/imd_script.h"

#include "scriptplay/base/config.h"
#include "scriptplay/base/files.h"
#include "scriptplay/base/imd.h"
#include "scriptplay/base/keyboard.h"
#include "scriptplay/base/ltk.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/mouse.h"
#include "scriptplay/base/palette.h"
#include "scriptplay/base/timer.h"
#include "scriptplay/base/video.h"
#include "scriptplay/script/draw.h"
#include "scriptplay/script/exec.h"
#include "scriptplay/script/expr.h"
#include "scriptplay/script/frame.h"
#include "scriptplay/script/hotspot.h"
#include "scriptplay/script/input.h"
#include "scriptplay/script/ops.h"
#include "scriptplay/script/scene.h"
#include "scriptplay/script/video_ops.h"
#include "scriptplay/script/xop.h"

#include "pc/core/memory.h"

#include <algorithm>
#include <cstring>

ImdObject* scr_imd = nullptr;
char scr_imd_name[80] = "";
int16_t scr_imd_x = 0, scr_imd_y = 0;
// Set by the open that loads an animation; opening the same name again does not change it.
uint8_t scr_imd_direct = 0;

namespace {

bool is_library(const ImdObject* o) { return o->version == IMD_LIBRARY; }

// Release frees only a surface the open created; the screen and the back buffer are borrowed as
// destinations.
bool owned(const Surface* s) { return s && s != &vid_screen && s != demo_back_buffer; }

// The frame entry's type byte of a library animation.
uint8_t library_type(const ImdObject* o, int16_t n) {
    // Entries are 6 bytes with the type first, so frame 3 is read at byte 18.
    return o->frame_table && n >= 0 && n < int32_t(o->frames) ? o->frame_table[6 * uint16_t(n)] : 0;
}

// Each axis is tested on its own: (-1, 40) changes only y.
void keep_position(int16_t x, int16_t y) {
    if (x != -1) scr_imd_x = x;
    if (y != -1) scr_imd_y = y;
}

// The box at the stored position, or the coordinate entry of frame n
// moved by (dx, dy); nothing for an entry whose x1 is -1.
void dirty(const ImdObject* o, int16_t n, int16_t dx, int16_t dy) {
    // The offsets are other than 0 only for a frame decoded at the corner of a work surface, whose
    // coordinates lack the place on the screen.
    if (o->coords) {
        if (n < 0 || n >= int32_t(o->frames)) return;
        const ImdCoords c = o->coords[n];
        if (c.x1 == -1) return;
        scr_dirty_add(int16_t(c.x1 + dx), int16_t(c.y1 + dy), int16_t(c.x2 + dx), int16_t(c.y2 + dy));
        return;
    }
    // The corners are inclusive: width 100 at x 20 ends at 119.
    scr_dirty_add(scr_imd_x, scr_imd_y, int16_t(scr_imd_x + o->width - 1), int16_t(scr_imd_y + o->height - 1));
}

// The screen's pixels pointed at the hidden page for a call.
struct HiddenPage {
    pc::FarPtr kept;
    bool swapped = false;
    // Only the pixel pointer is exchanged, so whatever draws to vid_screen lands on the hidden
    // page until this object's scope ends; that must be before the screen update.
    explicit HiddenPage(bool swap) : kept(vid_screen.pixels) {
        if (swap && demo_back_buffer && demo_back_buffer != &vid_screen) {
            vid_screen.pixels = demo_back_buffer->pixels;
            swapped = true;
        }
    }
    ~HiddenPage() {
        if (swapped) vid_screen.pixels = kept;
    }
};

bool screen_is_shown() { return vid_screen.pixels.off == page_shown; }

}  // namespace

void scr_imd_release() {
    // scr_imd_name is left as it is; with scr_imd null, the next scr_imd_open clears it, so the
    // same name loads again.
    if (!scr_imd) return;
    if (owned(scr_imd->destination)) vid_surface_free(scr_imd->destination);
    imd_close(scr_imd);
    if (imd_frame_buffer) ram_free(imd_frame_buffer);
    if (imd_unpack_buffer) ram_free(imd_unpack_buffer);
    imd_frame_buffer = imd_unpack_buffer = nullptr;
    imd_frame_buffer_size = imd_unpack_buffer_size = 0;
    scr_imd = nullptr;
}

uint8_t scr_imd_open(const char* name, int16_t x, int16_t y, int16_t first, uint8_t flags, int16_t, int16_t) {
    // A name equal to the current one keeps the animation, its buffers and its destination; an
    // empty or null name also works on the current one. A failed load releases what it had and
    // clears the name, so the next call tries afresh.
    if (name && name[0]) {
        if (!scr_imd) scr_imd_name[0] = '\0';
        char upper[sizeof scr_imd_name];
        // The name is cut to 79 characters before the compare, so a long name still matches its
        // stored copy.
        strncpy(upper, name, sizeof upper - 1);
        upper[sizeof upper - 1] = '\0';
        fio_upper(upper);
        if (strcmp(upper, scr_imd_name) != 0) {
            scr_imd_release();
            scr_imd = imd_open(upper, nullptr, 2);
            if (!scr_imd) {
                scr_imd_name[0] = '\0';
                return 0;
            }
            ImdObject* o = scr_imd;
            scr_imd_x = o->x;
            scr_imd_y = o->y;
            strcpy(scr_imd_name, upper);
            // One byte a pixel and 500 more: a box of 100 x 50 asks for 5500.
            const uint32_t box = uint32_t(o->width) * o->height + 500;
            const uint32_t frame = is_library(o) ? uint32_t(imd_largest_frame) + 500 : box;
            const uint32_t unpack = is_library(o) ? uint32_t(imd_largest_unpacked) + 500 : box;
            imd_frame_buffer = frame <= uint32_t(RAM_MAX_REQUEST) ? static_cast<uint8_t*>(scr_alloc(int32_t(frame))) : nullptr;
            imd_unpack_buffer = imd_frame_buffer && unpack <= uint32_t(RAM_MAX_REQUEST)
                                    ? static_cast<uint8_t*>(scr_alloc(int32_t(unpack)))
                                    : nullptr;
            imd_frame_buffer_size = imd_frame_buffer ? frame : 0;
            imd_unpack_buffer_size = imd_unpack_buffer ? unpack : 0;
            // A size above RAM_MAX_REQUEST also ends here, since it gave no buffer.
            if (!imd_frame_buffer || !imd_unpack_buffer) {
                scr_imd_release();
                scr_imd_name[0] = '\0';
                return 0;
            }
            if (display_mode == 20) {
                scr_imd_direct = (flags & 0x80) ? 1 : 0;
                bool runs = false;
                // One frame with type bit 0 is enough to give a whole library the work surface;
                // the loop therefore looks at all of them.
                for (uint16_t f = 0; is_library(o) && f < o->frames; ++f) runs = runs || (library_type(o, int16_t(f)) & 1);
                const bool work = !(is_library(o) && !scr_imd_direct && !runs);
                if (work) {
                    // Frames are decoded to the surface's own corner, so the place on the screen
                    // stays apart in scr_imd_x and scr_imd_y.
                    imd_move(o, 0, 0);
                    o->destination = vid_surface_create(19, int16_t(o->width), int16_t(o->height), 0);
                } else {
                    // With page_hold the frames go to vid_screen, whose pixels are pointed at the
                    // hidden page when needed; otherwise they reach the screen from the back
                    // buffer.
                    o->destination = page_hold ? &vid_screen : demo_back_buffer;
                    if (x != -1 || y != -1) {
                        keep_position(x, y);
                        imd_move(o, scr_imd_x, scr_imd_y);
                    }
                }
                if (flags & 0x40) {
                    keep_position(x, y);
                    Surface* ws = o->destination;
                    if (work && ws && demo_back_buffer) {
                        // The picture under the box, from the planes into
                        // one byte a pixel.
                        Surface* planes = vid_surface_create(20, int16_t(o->width), int16_t(o->height), 0);
                        if (planes) {
                            vid_blit(demo_back_buffer, planes, scr_imd_x, scr_imd_y, int16_t(scr_imd_x + o->width - 1),
                                     int16_t(scr_imd_y + o->height - 1), 0, 0, 0);
                            const uint8_t* p = pc::mem_at(planes->pixels);
                            uint8_t* to = pc::mem_at(ws->pixels);
                            // Pixel i lies in plane i & 3 at byte i / 4 of its row: pixel 6 is
                            // byte 1 of plane 2. Columns from 4 * row on are not copied.
                            const uint32_t row = planes->width / 4u;
                            for (uint32_t j = 0; j < o->height; ++j)
                                for (uint32_t i = 0; i < o->width && i < 4 * row; ++i)
                                    to[j * ws->width + i] = p[(i & 3) * planes->plane_size + i / 4 + j * row];
                            vid_surface_free(planes);
                        }
                    }
                }
            } else {
                if (x != -1 || y != -1) {
                    keep_position(x, y);
                    imd_move(o, scr_imd_x, scr_imd_y);
                }
                scr_imd_direct = (flags & 0x80) ? 1 : 0;
                o->destination = scr_imd_direct ? &vid_screen : demo_back_buffer;
            }
            // Catches both a work surface that could not be made and an absent back buffer.
            if (!o->destination) {
                scr_imd_release();
                scr_imd_name[0] = '\0';
                return 0;
            }
        }
    }
    if (!scr_imd) return 0;
    // This comes after the load, so a new name with first -1 is opened and closed again at once.
    if (first == -1) {
        scr_imd_release();
        return 0;
    }
    keep_position(x, y);
    expr_var_put(4 * 7, 4, scr_imd->frames);
    return 1;
}

void scr_imd_frames(int16_t n, int16_t type, int16_t palette_first, int16_t palette_last, int16_t palette_frame,
                    int16_t last) {
    // The order is fixed: palette data, decoding, the palette changes of types 16 and 8, the
    // screen update, the fades of types 2 and 4, then the wait.
    ImdObject* o = scr_imd;
    if (!o || n < 0 || n > last) return;
    // Type 8 is due twice: with palette frame 0 and last 9 it acts at 0 and 9, while type 4 acts
    // at 0 only.
    const bool due = n == palette_frame || (n == last && type == 8);
    if (due) {
        scr_palette_pending = 0;
        if (type >= 4 && o->palette && pal_current && !pal_current->rgb.is_null()) {
            uint8_t* rgb = pc::mem_at(pal_current->rgb);
            if (palette_first == -1) {
                memcpy(rgb, o->palette, PAL_RGB_BYTES);
            } else {
                // The bounds are inclusive: 16 to 31 copies 48 bytes from byte 48. A first above
                // the last copies nothing.
                const int32_t a = std::clamp<int32_t>(palette_first, 0, 255);
                const int32_t b = std::clamp<int32_t>(palette_last, 0, 255);
                if (a <= b) memcpy(rgb + 3 * a, o->palette + 3 * a, size_t(3 * (b - a + 1)));
            }
        }
        // Direct drawing shows the frame while it is decoded, so the colours must be there before;
        // otherwise they are set after decoding.
        if (type == 8 && scr_imd_direct && pal_current) vid_set_palette(pal_current);
    }
    Surface* dest = o->destination;
    uint16_t status;
    if (dest && dest->mode == 20) {
        {
            HiddenPage hidden(page_hold && screen_is_shown());
            status = imd_frame(o, n);
        }
        if (!page_hold) dirty(o, n, 0, 0);
    } else if (is_library(o) && display_mode == 20 && page_hold && (library_type(o, n) & 0x40) && !scr_imd_direct) {
        // Such a frame bypasses the work surface: for one decode the object takes its screen
        // position and the hidden page as destination. Both must be put back, as the next frame
        // may need the surface.
        o->destination = screen_is_shown() ? demo_back_buffer : &vid_screen;
        imd_move(o, scr_imd_x, scr_imd_y);
        status = imd_frame(o, n);
        imd_move(o, 0, 0);
        o->destination = dest;
    } else {
        status = imd_frame(o, n);
        if (!(status & IMD_NO_DATA) && !scr_imd_direct) {
            if (display_mode == 20) {
                if (page_hold) {
                    HiddenPage hidden(screen_is_shown());
                    imd_show_frame(o, n, scr_imd_x, scr_imd_y);
                } else {
                    {
                        // The copy goes to the back buffer, and the dirty box then takes it to the
                        // screen in the update.
                        HiddenPage hidden(true);
                        imd_show_frame(o, n, scr_imd_x, scr_imd_y);
                    }
                    dirty(o, n, scr_imd_x, scr_imd_y);
                }
            } else {
                dirty(o, n, 0, 0);
            }
        }
    }
    if (due && type == 16) {
        // The whole picture is copied before the fade, so that the fade brings up the new picture
        // and not the previous one.
        if (demo_back_buffer && demo_back_buffer != &vid_screen && !scr_imd_direct)
            vid_blit(demo_back_buffer, &vid_screen, 0, 0, int16_t(demo_back_buffer->width - 1),
                     int16_t(demo_back_buffer->height - 1), scroll_x, scroll_y, 0);
        dac_fade_to(pal_current, -2, 0);
        scr_clean = 1;
    }
    if (due && type == 8 && !scr_imd_direct && pal_current) vid_set_palette(pal_current);
    const bool data = !(status & IMD_NO_DATA) && !(status & IMD_NONE);
    if (data) {
        // hot_check updates the screen as well as drawing the cursor, so the other two ways are
        // for a hidden cursor.
        if (cur_kind != -1) {
            hot_check(-1);
        } else if (page_hold) {
            // Shows the page just drawn. page_shown must change with the flip, because
            // screen_is_shown uses it to find the hidden page for the next frame.
            page_shown = screen_is_shown() && demo_back_buffer ? demo_back_buffer->pixels.off : vid_screen.pixels.off;
            crtc_set_page(page_shown);
        } else {
            scr_screen_update();
        }
    }
    if (due && (type == 2 || type == 4)) dac_fade_to(pal_current, -2, 0);
    if (data) {
        scr_frame_wait();
    } else if (scr_frame_carry != 0) {
        // A frame without data uses up carried time first: a carry of 45 becomes 15, then 0, and
        // only then is there a real wait.
        scr_frame_carry = std::max<int32_t>(scr_frame_carry - 30, 0);
    } else {
        tick_delay_ms(30);
    }
    dac_cycle_step();
}

void scr_imd_object_frame(const char* name, const uint8_t* e, uint8_t, int16_t counter) {
    int16_t x = -1, y = -1;
    if (scr_flags & 0x100) {
        x = int16_t(expr_var_get(4 * 55, 2));
        y = int16_t(expr_var_get(4 * 56, 2));
    }
    const int16_t number = int16_t(e[2] | e[3] << 8);
    if (number == -1) {
        scr_imd_release();
        return;
    }
    // Entry bit 0x20 becomes the open's direct flag 0x80, so 0x24 turns into 0xA4 without bit
    // 0x20, that is 0x84; the mask 0x7F below takes it off the type.
    uint8_t flags = e[9];
    if (flags & 0x20) flags = uint8_t((flags & ~0x20) | 0x80);
    const uint8_t pf = e[14], pl = e[15];
    if (!scr_imd_open(name, x, y, 0, flags, pf, pl)) return;
    int16_t lo = int16_t(e[10] | e[11] << 8), hi = int16_t(e[12] | e[13] << 8);
    if (lo == -1) lo = 0;
    if (hi == -1) hi = int16_t(scr_imd->frames - 1);
    // Last below first: nothing to show.
    if (hi < lo) return;
    const int32_t span = int32_t(hi) - lo + 1;
    // The counter runs on while the range repeats: frames 4 to 6 with counter 7 show frame 5. The
    // range's first frame is also the palette frame, so each round renews the palette.
    const int16_t n = int16_t(lo + int32_t(counter) % span);
    scr_imd_frames(n, int16_t(flags & 0x7F), pf, pl, lo, hi);
}

void xop_imd_play() {
    char name[sizeof scr_imd_name] = "";
    if (expr_eval_store(nullptr) == KIND_STRING) {
        strncpy(name, result_string, sizeof name - 1);
        name[sizeof name - 1] = '\0';
    }
    // All operands are read before the open, so the script position is past them even when it
    // fails.
    const int16_t x = expr_eval(), y = expr_eval(), first = expr_eval(), last_operand = expr_eval();
    const int16_t key = expr_eval(), flags = expr_eval(), pf = expr_eval(), pl = expr_eval();
    if (!scr_imd_open(name, x, y, first, uint8_t(flags), pf, pl)) return;
    // Any negative operand plays to the final frame, but only -1 also closes the animation
    // afterwards.
    const int16_t last = last_operand < 0 ? int16_t(scr_imd->frames - 1) : last_operand;
    // Type numbers of 16 and up shift to nothing.
    const int shift = flags & 0x3F;
    // The type number becomes one bit: 3 gives type 8.
    const int16_t type = shift < 16 ? int16_t(1 << shift) : 0;
    for (int16_t n = first; n <= last && scr_imd; ++n) {
        scr_imd_frames(n, type, pf, pl, 0, last);
        if (key != 0) {
            mse_get(&hot_mouse_x, &hot_mouse_y, &hot_mouse_buttons);
            hot_key_to_vars(key_poll());
            // The stop key is compared in the form hot_key_to_vars stores, so Escape is 27 and not
            // 0x011B.
            if (int16_t(expr_var_get(0, 4)) == key) break;
        }
        // One more step would overflow the 16-bit n, and with last 32767 the loop would not end.
        if (n == 32767) break;
    }
    if (last_operand == -1) scr_imd_release();
}

void xop_imd_info() {
    char name[sizeof scr_imd_name] = "";
    if (expr_eval_store(nullptr) == KIND_STRING) {
        strncpy(name, result_string, sizeof name - 1);
        name[sizeof name - 1] = '\0';
    }
    uint16_t at[5];
    // The targets are read before the file is opened; a file that does not open puts -1 in all
    // five. The object is separate from scr_imd.
    for (uint16_t& a : at) a = expr_var_index();
    ImdObject* o = imd_open(name, nullptr, 2);
    const int32_t values[5] = {o ? o->x : -1, o ? o->y : -1, o ? int32_t(o->frames) : -1, o ? int32_t(o->width) : -1,
                               o ? int32_t(o->height) : -1};
    for (int i = 0; i < 5; ++i) expr_var_put(at[i], 4, uint32_t(values[i]));
    imd_close(o);
}

void xop_ltk_open() {
    char name[sizeof scr_imd_name] = "";
    if (expr_eval_store(nullptr) == KIND_STRING) {
        strncpy(name, result_string, sizeof name - 1);
        name[sizeof name - 1] = '\0';
    }
    // The operand is used up even when it is no string; nothing is opened then.
    if (name[0]) ltk_open(name);
}

void xop_ltk_close() { ltk_close_last(); }
