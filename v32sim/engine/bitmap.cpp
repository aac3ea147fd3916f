#include "v32sim/engine/bitmap.h"

#include "chunk/chunk.h"
#include "chunk/farmem.h"
#include "chunk/lzw.h"
#include "chunk/stream.h"
#include "v32sim/engine/draw.h"
#include "v32sim/engine/screen.h"
#include "v32sim/files/volume.h"
#include "pc/core/bus.h"
#include "pc/core/memory.h"
#include "pc/dos/dos_process.h"

#include <cstring>

BitmapSetEntry bm_sets[BM_SETS] = {};

namespace {

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

uint8_t* pixels_of(const BitmapRecord* b) { return pc::mem_at(pc::FarPtr(b->seg, b->off)); }

void set_address(BitmapRecord* b, const uint8_t* at) {
    const pc::FarPtr f = pc::FarPtr::normalised(pc::far_of(at).linear());
    b->seg = f.seg;
    b->off = f.off;
}

int16_t entry_of(BitmapSet set) {
    if (!set) return -1;
    for (int16_t k = 0; k < BM_SETS; ++k)
        if (bm_sets[k].count && bm_sets[k].set == set) return k;
    return -1;
}

// What one load holds, given back by release().
struct Load {
    FileHandle h = nullptr;
    bool given = false;
    BitmapSet set = nullptr;
    BitmapRecord* records = nullptr;
    uint8_t* pixels = nullptr;
    uint32_t bytes = 0;
    void* scratch = nullptr;
    void* work = nullptr;
    void* lent_before = nullptr;
    int stream = -1;

    void close_stream() {
        if (stream >= 0) cs_close(stream);
        stream = -1;
    }
    // The scratch buffer, the work area and the stream go back at every
    // end; the set's own blocks only when it failed.
    void finish(bool failed) {
        close_stream();
        if (scratch) fm_free(scratch);
        if (work) {
            cs_shared_work = lent_before;
            fm_free(work);
        }
        if (failed) {
            if (pixels) fm_free(pixels);
            if (records) sys_free(records);
            if (set) sys_free(set);
        }
        if (h && !given) chunk_close(h);
    }
};

// The decoded pixels into the block, 32,767 bytes a read; a stream
// longer than the block, or one that ends short, fails.
bool read_pixels(Load& l) {
    const uint32_t decoded = cs_size(l.stream);
    if (decoded == CS_FAIL || decoded > l.bytes) return false;
    for (uint32_t at = 0; at < decoded;) {
        const uint32_t n = decoded - at < BM_PIECE ? decoded - at : BM_PIECE;
        if (cs_read(l.stream, l.pixels + at, n) != int32_t(n)) return false;
        at += n;
    }
    gr_drv_bitmap_layout(l.set, l.pixels, decoded, l.scratch, l.bytes);
    return true;
}

// The 256-colour layer merged a piece at a time, never past the block.
void merge_layer(Load& l, bool plane) {
    uint32_t size = BM_PIECE;
    uint8_t* buffer = nullptr;
    while (!(buffer = static_cast<uint8_t*>(fm_alloc(size, 0, 0)))) {
        // A buffer too small to be worth reading through: no layer.
        if (size / 2 < BM_LAYER_FLOOR) return;
        size /= 2;
    }
    uint8_t* dest = l.pixels;
    uint8_t* const end = l.pixels + l.bytes;
    for (;;) {
        const uint32_t room = uint32_t(end - dest) / 2;  // high-nibble bytes the block still takes
        if (room == 0) break;
        uint32_t want = plane ? size / 4 : size;
        if (plane && want > (room + 3) / 4) want = (room + 3) / 4;
        if (!plane && want > room) want = room;
        const int32_t got = cs_read(l.stream, buffer, want);
        if (got <= 0) break;
        uint32_t count = uint32_t(got);
        if (plane) {
            gr_expand_bitplane(buffer, buffer, uint16_t(got));
            count = 4u * uint32_t(got);
        }
        if (count > room) count = room;
        gr_drv_bitmap_merge(buffer, dest, uint16_t(count));
        dest += 2 * count;
    }
    fm_free(buffer);
}

}  // namespace

int16_t bm_free_slot() {
    for (int16_t k = BM_SETS - 1; k >= 0; --k)
        if (!bm_sets[k].count) return k;
    return -1;
}

uint16_t bm_set_count(BitmapSet set) {
    const int16_t k = entry_of(set);
    return k < 0 ? 0 : bm_sets[k].count;
}

BitmapSet bm_load_set(const void* file) {
    const int16_t slot = bm_free_slot();
    if (slot < 0) return nullptr;
    Load l;
    l.given = chunk_is_open(file);
    l.h = l.given ? const_cast<void*>(file) : file ? chunk_open(static_cast<const char*>(file)) : nullptr;
    if (!l.h) return nullptr;
    auto fail = [&]() -> BitmapSet {
        l.finish(true);
        return nullptr;
    };

    // 1-2. The sizes, widths then heights.
    uint8_t word[2];
    if (chunk_find(l.h, "BMP:INF:", 1) == CHUNK_FAIL || vol_fread(word, 1, 2, l.h) != 2) return fail();
    const uint16_t count = le16(word);
    // An empty set could not be told from a free table entry.
    if (count == 0 || chunk_length(l.h) < 2u + 4u * count) return fail();
    const uint32_t pointers = count + 1u;  // the null at the end
    if (pointers > 0xFFFFu) return fail();
    l.set = static_cast<BitmapSet>(sys_calloc(uint16_t(pointers), uint16_t(sizeof(BitmapRecord*))));
    if (!l.set) return fail();
    l.records = static_cast<BitmapRecord*>(sys_calloc(count, uint16_t(sizeof(BitmapRecord))));
    if (!l.records) return fail();
    for (uint16_t i = 0; i < count; ++i) l.set[i] = &l.records[i];
    for (int pass = 0; pass < 2; ++pass)
        for (uint16_t i = 0; i < count; ++i) {
            if (vol_fread(word, 1, 2, l.h) != 2) return fail();
            (pass ? l.records[i].height : l.records[i].width) = le16(word);
        }

    // 3. The pixel block and the scratch buffer the driver asks for, and
    // the streams' work area.
    uint16_t scratch = 0;
    l.bytes = gr_drv_bitmap_bytes(l.set, &scratch);
    l.pixels = static_cast<uint8_t*>(fm_alloc(l.bytes ? l.bytes : 1, 0, 0));
    if (!l.pixels) return fail();
    if (scratch && !(l.scratch = fm_alloc(scratch, 0, 0))) return fail();
    // Our LZW decoder's work area is larger than a segment: it is lent
    // from DOS memory when there is room to spare beside it.
    if (fm_largest_block() >= CS_LZW_WORK_BYTES + BM_WORK_SPARE && (l.work = fm_alloc(CS_LZW_WORK_BYTES, 0, 0))) {
        l.lent_before = cs_shared_work;
        cs_shared_work = l.work;
    }

    // 4. The laid-out pixels.
    if (chunk_find(l.h, "BMP:BIN:", 1) == CHUNK_FAIL) return fail();
    ChunkFileState last;
    if (!chunk_get_state(&last, l.h)) return fail();
    l.stream = cs_open(0, l.h, "r", chunk_length(l.h));
    if (l.stream < 0 || !read_pixels(l)) return fail();
    l.close_stream();

    // 5. The 256-colour layer.
    if (draw_state.colour256) {
        bool plane = false, found = chunk_find(l.h, "BMP:VGA:", 1) != CHUNK_FAIL;
        if (!found) found = plane = chunk_find(l.h, "BMP:AMG:", 1) != CHUNK_FAIL;
        if (found) {
            chunk_get_state(&last, l.h);
            l.stream = cs_open(0, l.h, "r", chunk_length(l.h));
            if (l.stream >= 0) merge_layer(l, plane);
            l.close_stream();
        }
    }

    // 6. The marker right after the last pixel chunk; the reading state
    // put back afterwards.
    char tag[4];
    if (vol_fseek(l.h, int32_t(last.position + last.length), 0) == 0 && vol_fread(tag, 1, 4, l.h) == 4) {
        if (std::memcmp(tag, "RLE:", 4) == 0) bm_pack_set(l.set, 16);
        if (std::memcmp(tag, "SCL:", 4) == 0)
            for (uint16_t i = 0; i < count; ++i) l.records[i].kind = BM_KIND_SCALED;
    }
    chunk_set_state(&last);

    // 7. Registered.
    bm_sets[slot] = BitmapSetEntry{l.set, count};
    BitmapSet set = l.set;
    l.finish(false);
    return set;
}

void bm_free_set(BitmapSet set) {
    const int16_t k = entry_of(set);
    if (k < 0) return;
    bm_sets[k] = BitmapSetEntry{};
    fm_free(pixels_of(set[0]));
    sys_free(set[0]);
    sys_free(set);
}

// ---- Packing ----

namespace {

// The packed form of one bitmap into out (at most room bytes); its length,
// 0 when it does not fit or a colour cannot be told in 4 bits.
uint32_t pack_bitmap(const uint8_t* px, uint16_t w, uint16_t h, uint8_t* out, uint32_t room) {
    const uint32_t total = uint32_t(w) * h;
    uint8_t base = 1;
    if (draw_state.colour256) {
        base = 0;
        for (uint32_t i = 0; i < total; ++i)
            if (px[i] && (!base || px[i] < base)) base = px[i];
        if (!base) base = 1;
    }
    for (uint32_t i = 0; i < total; ++i)
        if (px[i] && (px[i] < base || px[i] - base > 15)) return 0;
    uint32_t n = 0;
    auto emit = [&](uint8_t b) {
        if (n < room) out[n] = b;
        ++n;
    };
    emit(base);
    uint32_t pos = 0;  // where the drawer stands, counted along the rows
    for (uint32_t i = 0; i < total && n <= room;) {
        if (!px[i]) {
            ++i;
            continue;
        }
        // From pos to i: skips, or a new row moved back (with more rows).
        if (i > pos) {
            const uint32_t d = i - pos, skips = (d + 62) / 63;
            const uint32_t rows = (d + w - 1) / w, back = pos + rows * w - i;
            const uint32_t row_cost = 1 + (back >= 64) + (rows - 1);
            if (back < 512 && row_cost < skips) {
                emit(uint8_t(back & 0x3F));
                if (back >= 64) emit(uint8_t(back >> 6));
                for (uint32_t r = 1; r < rows; ++r) emit(0x00);
            } else {
                for (uint32_t left = d; left;) {
                    const uint32_t s = left > 63 ? 63 : left;
                    emit(uint8_t(0x40 + s));
                    left -= s;
                }
            }
        }
        // The opaque pixels from i on: runs of three or more, literals
        // between them.
        uint32_t end = i;
        while (end < total && px[end]) ++end;
        while (i < end) {
            uint32_t run = 1;
            while (i + run < end && run < 63 && px[i + run] == px[i]) ++run;
            if (run >= 3) {
                emit(uint8_t(0x80 + run));
                emit(uint8_t(px[i] - base));
                i += run;
                continue;
            }
            uint32_t lit = 0;
            while (i + lit < end && lit < 63) {
                uint32_t r = 1;
                while (i + lit + r < end && r < 3 && px[i + lit + r] == px[i + lit]) ++r;
                if (r >= 3) break;
                ++lit;
            }
            emit(uint8_t(0xC0 + lit));
            for (uint32_t k = 0; k < lit; k += 2) {
                const uint8_t hi = uint8_t(px[i + k] - base);
                const uint8_t lo = k + 1 < lit ? uint8_t(px[i + k + 1] - base) : 0;
                emit(uint8_t(hi << 4 | lo));
            }
            i += lit;
        }
        pos = end;
    }
    emit(0x40);
    return n <= room ? n : 0;
}

// The bytes of a bitmap packed before, its end code included.
uint32_t packed_length(const uint8_t* data, uint32_t w, uint32_t h) {
    const uint8_t* s = data + 1;
    const uint32_t total = w * h;
    for (uint32_t pos = 0; pos <= total;) {
        const uint8_t c = *s++;
        if (c == 0x40) break;
        if (c < 0x40) {
            uint32_t back = c;
            if (*s >= 1 && *s <= 7) back |= uint32_t(*s++) << 6;
            pos += w - back;
            while (*s == 0) pos += w, ++s;
        } else if (c < 0x80) {
            pos += c - 0x40u;
        } else if (c < 0xC0) {
            ++s;
            pos += c - 0x80u;
        } else {
            s += (c - 0xC0u + 1) / 2;
            pos += c - 0xC0u;
        }
    }
    return uint32_t(s - data);
}

}  // namespace

uint32_t bm_pack_set(BitmapSet set, int16_t values) {
    if (!set || !set[0] || values != 16) return 0;
    uint8_t* const block = pixels_of(set[0]);
    uint32_t largest = 0;
    for (BitmapSet s = set; *s; ++s) {
        const uint32_t size = uint32_t((*s)->width) * (*s)->height;
        if ((*s)->kind == 0 && size > largest) largest = size;
    }
    // The packed bitmap goes to a scratch buffer first: only one that is
    // no longer than its pixels is moved into the block.
    uint8_t* scratch = largest ? static_cast<uint8_t*>(fm_alloc(largest, 0, 0)) : nullptr;
    uint8_t* out = block;
    for (BitmapSet s = set; *s; ++s) {
        BitmapRecord* b = *s;
        uint8_t* src = pixels_of(b);
        // A bitmap packed before keeps its packed bytes.
        const uint32_t size = b->kind == BM_KIND_PACKED ? packed_length(src, b->width, b->height)
                                                        : uint32_t(b->width) * b->height;
        const uint32_t packed = b->kind == 0 && scratch ? pack_bitmap(src, b->width, b->height, scratch, size) : 0;
        if (packed) {
            fm_move(out, scratch, packed);
            b->kind = BM_KIND_PACKED;
        } else if (out != src) {
            fm_move(out, src, size);
        }
        set_address(b, out);
        out += packed ? packed : size;
    }
    if (scratch) fm_free(scratch);
    const uint32_t used = uint32_t(out - block);
    uint16_t largest_free = 0;
    const uint32_t paragraphs = (used + 15) / 16;
    pc::dos::resize(pc::far_of(block).seg, uint16_t(paragraphs ? paragraphs : 1), &largest_free);
    return used;
}

// ---- Scaled drawing ----

namespace {

constexpr int16_t kShift[14] = {0, 2, 3, 1, 3, 0, 0, 0, 0, 3, 1, 3, 3, 3};

uint16_t columns[BM_MAX_WIDTH];
uint32_t row_offsets[BM_MAX_HEIGHT];

// n entries stepping in 16.16 from 0 to last (the first fraction one half
// for steps below one half, else the step's own), filled backward when
// reversed.
template <typename T>
void step_table(T* table, int32_t n, uint32_t last, uint32_t scale, bool reversed) {
    const uint32_t step = n > 1 ? (last << 16) / uint32_t(n - 1) : 0;
    uint32_t at = step < 0x8000 ? 0x8000 : (step & 0xFFFF);
    for (int32_t i = 0; i < n; ++i, at += step) table[reversed ? n - 1 - i : i] = T((at >> 16) * scale);
}

}  // namespace

int16_t bm_row_shift(int16_t code) { return code >= 0 && code < 14 ? kShift[code] : 0; }

void bm_draw_scaled(const BitmapRecord* b, int16_t cx, int16_t cy, int16_t flags, int16_t scale) {
    if (!b) return;
    const int32_t w = int32_t(b->width) * scale >> 10, h = int32_t(b->height) * scale >> 10;
    auto narrow = [](int32_t v) { return int16_t(v > 32767 ? 32767 : v < -32767 ? -32767 : v); };
    bm_draw_scaled_clip(b, narrow(cx - w / 2), narrow(cy - h / 2), flags, narrow(w), narrow(h));
}

void bm_draw_scaled_clip(const BitmapRecord* b, int16_t x, int16_t y, int16_t flags, int16_t width, int16_t height) {
    // Packed bitmaps have no rows to index.
    if (!b || b->kind == BM_KIND_PACKED || b->width == 0 || b->height == 0) return;
    int32_t w = width, h = height;
    if (w < 0) w = -w, flags = int16_t(flags | 2);
    if (h < 0) h = -h, flags = int16_t(flags | 1);
    if (w > BM_MAX_WIDTH) w = BM_MAX_WIDTH;
    if (h > BM_MAX_HEIGHT) h = BM_MAX_HEIGHT;
    const uint32_t stride = uint32_t(b->width) >> bm_row_shift(draw_state.video_mode);
    step_table(columns, w, b->width - 1u, 1, flags & 2);
    step_table(row_offsets, h, b->height - 1u, stride, flags & 1);

    // The box cut to the page always (the driver's rows are not), and to
    // the window with clipping on.
    int32_t x0 = x, y0 = y, x1 = x0 + w - 1, y1 = y0 + h - 1;
    int32_t lo_x = 0, hi_x = int32_t(screen_desc.width) - 1, lo_y = 0, hi_y = int32_t(screen_desc.height) - 1;
    const DrawState& s = draw_state;
    if (s.clip_enable) {
        if (s.clip_x_min > lo_x) lo_x = s.clip_x_min;
        if (s.clip_x_max < hi_x) hi_x = s.clip_x_max;
        if (s.clip_y_min > lo_y) lo_y = s.clip_y_min;
        if (s.clip_y_max < hi_y) hi_y = s.clip_y_max;
    }
    if (hi_y >= GR_ROW_TABLE) hi_y = GR_ROW_TABLE - 1;
    const int32_t first_col = x0 < lo_x ? lo_x - x0 : 0, first_row = y0 < lo_y ? lo_y - y0 : 0;
    if (x0 < lo_x) x0 = lo_x;
    if (y0 < lo_y) y0 = lo_y;
    if (x1 > hi_x) x1 = hi_x;
    if (y1 > hi_y) y1 = hi_y;
    const int32_t cols = x1 - x0 + 1, rows = y1 - y0 + 1;
    if (rows < 1 || cols < 2) return;

    if (s.plane_mode == 16) {
        // Write mode 0, set/reset off, for the driver's row copies.
        pc::outb(0x3CE, 5);
        pc::outb(0x3CF, 0);
        pc::outb(0x3CE, 1);
        pc::outb(0x3CF, 0);
    }
    uint16_t seg = s.drawing_page;
    if (screen_desc.page_mapping) seg = gr_drv_page_segment(seg);
    const uint8_t* src = pixels_of(b);
    for (int32_t r = 0; r < rows; ++r) {
        const pc::FarPtr dest(seg, uint16_t(screen_desc.row_offset[y0 + r] + x0));
        gr_drv_scaled_row(src + row_offsets[first_row + r], dest, int16_t(first_col), int16_t(cols), columns);
    }
    gr_ega_write_mode();
}
