/*
 * Opens animation libraries into a few slots and answers lookups by name with a filled ImdObject.
 * ltk_open reads the index file once, keeps a compact table of names and offsets, and installs
 * ltk_find as the open hook. ltk_find searches the slots from the lowest up, then goes back to the
 * LTK file for the full entry and frame table and to the ITK file for the palette. Libraries close
 * from the highest used slot down, and the hook goes with the last of them.
 */
#include "scriptplay/base/ltk.h"

#include "scriptplay/base/fatal.h"
#include "scriptplay/base/files.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/palette.h"
#include "scriptplay/base/pic256.h"

#include "pc/core/memory.h"
#include "pc/dos/dos.h"

#include <algorithm>
#include <cstring>

LtkSlot ltk_slots[LTK_SLOTS];

namespace {

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

int16_t dos_open(const char* base, const char* extension) {
    char name[IMD_NAME_ROOM];
    // The 1 is for the terminating NUL; a name that does not fit counts as a file that cannot be
    // opened.
    if (strlen(base) + strlen(extension) + 1 > sizeof name) return -1;
    strcpy(name, base);
    strcat(name, extension);
    uint16_t h = 0;
    return pc::dos::open(name, 0, &h) == 0 ? int16_t(h) : -1;
}

// Reads up to count bytes; the bytes read.
uint32_t dos_read(int16_t handle, void* buffer, uint32_t count) {
    auto* p = static_cast<uint8_t*>(buffer);
    uint32_t total = 0;
    while (total < count) {
        // DOS takes a 16-bit count, so a long read goes in pieces of at most 32,768 bytes. A piece
        // that comes back short is the end of the file and ends the loop.
        const uint16_t piece = uint16_t(std::min<uint32_t>(count - total, 0x8000));
        uint16_t done = 0;
        if (pc::dos::read(uint16_t(handle), p + total, piece, &done) != 0 || done == 0) break;
        total += done;
        if (done < piece) break;
    }
    return total;
}

uint32_t dos_seek(int16_t handle, int32_t offset, uint8_t origin) {
    uint32_t pos = 0;
    pc::dos::seek(uint16_t(handle), offset, origin, &pos);
    return pos;
}

}  // namespace

void ltk_open(const char* name) {
    int slot = 0;
    while (slot < LTK_SLOTS && ltk_slots[slot].flags) ++slot;
    if (slot == LTK_SLOTS) {
        System_Err(100, "Trop de LTK ouvert");
        return;
    }
    if (!name) return;
    // This first open only tests that the ITK file exists; the handle that is kept comes from the
    // second open.
    int16_t itk = dos_open(name, ".ITK");
    if (itk == -1) return;
    pc::dos::close(uint16_t(itk));
    const int16_t ltk = dos_open(name, ".LTK");
    if (ltk == -1) return;
    itk = dos_open(name, ".ITK");
    if (itk == -1) {
        pc::dos::close(uint16_t(ltk));
        return;
    }
    // The whole index file, read through its own handle.
    const uint32_t size = std::min<uint32_t>(dos_seek(ltk, 0, 2), RAM_MAX_REQUEST);
    // Measuring the size left the position at the end, so it has to go back before the read.
    dos_seek(ltk, 0, 0);
    auto* data = static_cast<uint8_t*>(ram_alloc_or_die(int32_t(std::max<uint32_t>(size, 2))));
    const uint32_t have = data ? dos_read(ltk, data, size) : 0;
    const uint16_t count = have >= 2 ? le16(data) : 0;
    // The walk stops at the end of the data: once to count, once to fill.
    auto walk = [&](LtkIndexEntry* index) {
        uint32_t at = 2;
        uint16_t n = 0;
        while (n < count && at + sizeof(LtkEntry) <= have) {
            if (index) {
                memcpy(index[n].name, data + at, 8);
                index[n].offset = at;
            }
            // An entry is followed by one frame entry more than its frame count, which is the word
            // at byte 26. With 10 frames it takes 36 + 6 x 11 = 102 bytes, so after an entry at 2
            // the next is at 104.
            at += sizeof(LtkEntry) + LTK_FRAME_ENTRY * (uint32_t(le16(data + at + 26)) + 1);
            ++n;
        }
        return n;
    };
    uint16_t n = walk(nullptr);
    LtkSlot& s = ltk_slots[slot];
    // Room for at least one entry, so an empty library does not ask for a block of 0 bytes.
    s.index = static_cast<LtkIndexEntry*>(ram_alloc_or_die(int32_t(std::max<uint16_t>(n, 1) * 12)));
    if (s.index)
        walk(s.index);
    else
        n = 0;
    if (data) ram_free(data);
    s.count = n;
    // The LTK handle stays open because the table holds only offsets: ltk_find reads the entries
    // themselves through it.
    s.ltk_handle = ltk;
    s.itk_handle = itk;
    s.flags = 1;
    imd_open_hook = ltk_find;
}

void ltk_close_last() {
    int slot = LTK_SLOTS - 1;
    while (slot >= 0 && !ltk_slots[slot].flags) --slot;
    if (slot < 0) return;
    LtkSlot& s = ltk_slots[slot];
    pc::dos::close(uint16_t(s.ltk_handle));
    if (s.index) ram_free(s.index);
    pc::dos::close(uint16_t(s.itk_handle));
    s = {0, 0, 0, 0, nullptr};
    bool any = false;
    for (const LtkSlot& t : ltk_slots) any = any || t.flags;
    if (!any) imd_open_hook = nullptr;
}

void ltk_close_all() {
    // Each call closes at most one library and does nothing when none is open, so one call a slot
    // is enough.
    for (int i = 0; i < LTK_SLOTS; ++i) ltk_close_last();
}

ImdObject* ltk_find(const char* name, Surface* destination, uint8_t palette_mode) {
    if (!name) return nullptr;
    char want[IMD_NAME_ROOM];
    size_t len = 0;
    // The name ends at its first dot, so "INTRO.IMD" is looked up as "INTRO".
    while (name[len] && name[len] != '.' && len + 1 < sizeof want) {
        want[len] = name[len];
        ++len;
    }
    want[len] = '\0';
    fio_upper(want);
    // The name's NUL takes part in the comparison, over 8 bytes at most.
    const size_t span = std::min<size_t>(len + 1, 8);
    const LtkSlot* found_slot = nullptr;
    uint32_t offset = 0;
    for (const LtkSlot& s : ltk_slots) {
        if (!s.flags || !s.index) continue;
        for (uint16_t i = 0; i < s.count && !found_slot; ++i) {
            if (memcmp(s.index[i].name, want, span) == 0) {
                found_slot = &s;
                offset = s.index[i].offset;
            }
        }
        if (found_slot) break;
    }
    if (!found_slot) return nullptr;
    auto* o = static_cast<ImdObject*>(ram_alloc(int32_t(sizeof(ImdObject))));
    if (!o) return nullptr;
    memset(o, 0, sizeof *o);
    // -1 until the duplicate exists, so an early failure hands imd_close an object that holds no
    // file handle.
    o->handle = -1;
    o->version = IMD_LIBRARY;
    LtkEntry e;
    dos_seek(found_slot->ltk_handle, int32_t(offset), 0);
    if (dos_read(found_slot->ltk_handle, &e, sizeof e) != sizeof e) {
        imd_close(o);
        return nullptr;
    }
    const uint32_t table = LTK_FRAME_ENTRY * (uint32_t(e.frames) + 1);
    o->frame_table = static_cast<uint8_t*>(ram_alloc(int32_t(table)));
    if (!o->frame_table) {
        imd_close(o);
        return nullptr;
    }
    memset(o->frame_table, 0, table);
    dos_read(found_slot->ltk_handle, o->frame_table, table);
    uint16_t copy = 0;
    // A DOS duplicate stays open when the library's own handle is closed, but the two share one
    // file position, so the palette read below seeks first.
    if (pc::dos::dup(uint16_t(found_slot->itk_handle), &copy) != 0) {
        imd_close(o);
        return nullptr;
    }
    o->handle = int16_t(copy);
    o->frames = e.frames;
    o->x = e.x;
    o->y = e.y;
    o->width = e.width;
    o->height = e.height;
    o->palette_word = 'I';
    o->destination = destination;
    // The box is cut at the bottom of the 200-row screen: y 150 with height 80 leaves 50 rows, and
    // a y of 200 or more leaves none.
    if (int32_t(o->y) + int32_t(o->height) > 200) o->height = uint16_t(std::max<int32_t>(200 - o->y, 0));
    if (palette_mode != 0) {
        o->palette = static_cast<uint8_t*>(ram_alloc(PAL_RGB_BYTES));
        if (!o->palette) {
            imd_close(o);
            return nullptr;
        }
        memset(o->palette, 0, PAL_RGB_BYTES);
        dos_seek(o->handle, int32_t(e.palette_at), 0);
        dos_read(o->handle, o->palette, PAL_RGB_BYTES);
        if (palette_mode == 1 && pal_current) {
            // The current palette record borrows the new colours for this one call with pic256_on
            // forced to 1. Both are put back afterwards, so the record never keeps a pointer into
            // the object.
            const pc::FarPtr kept = pal_current->rgb;
            const uint8_t kept_on = pic256_on;
            pal_current->rgb = pc::far_of(o->palette);
            pic256_on = 1;
            vid_set_palette(pal_current);
            pal_current->rgb = kept;
            pic256_on = kept_on;
        }
    }
    // One rectangle at most: the entry holds one.
    o->rect_count = int16_t(std::min<uint16_t>(e.rect_count, 1));
    // Without a rectangle of its own the entry counts as changing the whole box, after the cut
    // above.
    if (o->rect_count == 0)
        o->rects[0] = {o->x, o->y, int16_t(o->width), int16_t(o->height)};
    else
        o->rects[0] = {e.rect[0], e.rect[1], e.rect[2], e.rect[3]};
    // The low-byte-first offset in bytes 2 to 5 of the first frame entry is where frame 0 lies in
    // the ITK file. The handle is left there, with file_position recording the place.
    const uint8_t* first = o->frame_table;
    const uint32_t at = uint32_t(first[2]) | uint32_t(first[3]) << 8 | uint32_t(first[4]) << 16 |
                        uint32_t(first[5]) << 24;
    o->data_start = at;
    o->file_position = dos_seek(o->handle, int32_t(at), 0);
    o->current_frame = 0;
    imd_largest_frame = e.largest_frame;
    imd_largest_unpacked = e.largest_unpacked;
    return o;
}
