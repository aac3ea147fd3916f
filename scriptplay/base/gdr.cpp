#include "scriptplay/base/gdr.h"

#include "scriptplay/base/config.h"
#include "scriptplay/base/fatal.h"
#include "scriptplay/base/files.h"
#include "scriptplay/base/gdr_drivers.h"
#include "scriptplay/base/lines.h"
#include "scriptplay/base/memory.h"

#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/dos/dosc.h"

#include <algorithm>
#include <cstring>

GdrSlot gdr_slots[GDR_SLOTS];

namespace {

// System_Err returns only while another error is being handled; the
// drawing is given up then.
void missing() { System_Err(-9, nullptr); }

void no_args() { missing(); }

// What the callback word pair holds until the start-up installs the line
// routine.
void paint_absent(pc::Regs&) { pc::dosc::printf("Init Paint absent\n"); }

// The line routine with its register arguments: AX x1, BX y1, CX x2, DX y2.
void line_edges_far(pc::Regs& r) {
    vid_line_edges(int16_t(r.ax), int16_t(r.bx), int16_t(r.cx), int16_t(r.dx));
}


GdrEntries bound[GDR_SLOTS];

void wr16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void bind_entry(GdrEntries& t, const GdrEntries& n, int k) {
    switch (k) {
    case 0: t.leave_graphics = n.leave_graphics; break;
    case 1: t.enter_graphics = n.enter_graphics; break;
    case 2: t.fill = n.fill; break;
    case 3: t.blit = n.blit; break;
    case 4: t.glyph = n.glyph; break;
    case 5: t.packed = n.packed; break;
    case 6: t.pixel = n.pixel; break;
    case 7: t.rect_op = n.rect_op; break;
    case 8: t.palette_entry = n.palette_entry; break;
    case 9: t.line = n.line; break;
    case 10: t.entry_2a = n.entry_2a; break;
    case 11: t.entry_34 = n.entry_34; break;
    case 12: t.entry_38 = n.entry_38; break;
    case 13: t.colour_table = n.colour_table; break;
    default: t.entry_40 = n.entry_40; break;
    }
}

// The slot's entries: each one whose far address leads to the stub of its
// number inside the loaded bytes, bound to the named driver.
void bind(int slot, uint8_t* header, uint16_t size) {
    GdrEntries& t = bound[slot];
    t = gdr_default_table;
    if (size < GDR_FILE_SIZE || memcmp(header + GDR_RECORD, GDR_MAGIC, 8) != 0) return;
    char name[9];
    memcpy(name, header + GDR_NAME, 8);
    name[8] = 0;
    const GdrNative* n = gdr_native(name);
    if (!n) return;
    const uint32_t base = pc::far_of(header).linear();
    auto& h = *reinterpret_cast<GdrHeader*>(header);
    for (int k = 0; k < GDR_ENTRY_COUNT; ++k) {
        const pc::FarPtr at = gdr_entry(h, k);
        uint32_t off = at.linear() - base;
        if (at.linear() < base || off + 4 > size) continue;
        const uint8_t* stub = header + off;
        if (stub[0] == 'E' && stub[1] == k) bind_entry(t, n->entries, k);
    }
}

} // namespace

const GdrEntries gdr_default_table = {
    no_args,
    no_args,
    [](Surface*, int16_t, int16_t, int16_t, int16_t, int16_t) { missing(); },
    [](Surface*, Surface*, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) { missing(); },
    [](int16_t, int16_t, int16_t, FontInfo*, int16_t, int16_t, int16_t, Surface*) { missing(); },
    [](const uint8_t*, int16_t, int16_t, int16_t, int16_t, int16_t, Surface*, int16_t) { missing(); },
    [](int16_t, int16_t, int16_t, Surface*) { missing(); },
    [](Surface*, int16_t, int16_t, int16_t, int16_t) { missing(); },
    [](int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) { missing(); },
    [](Surface*, int16_t, int16_t, int16_t, int16_t, int16_t) { missing(); },
    no_args,
    no_args,
    no_args,
    [](const uint16_t*) { missing(); },
    no_args,
};

namespace {
struct DefaultTables {
    DefaultTables() {
        for (GdrSlot& s : gdr_slots) s = {nullptr, nullptr, &gdr_default_table};
    }
} default_tables;

int16_t resolve(int16_t mode) { return mode == 0 ? display_mode : mode; }

int slot_of(int16_t mode) {
    if (mode < 0 || mode > 24) return 0;
    return gdr_slot_table[mode];
}
} // namespace

pc::FarPtr gdr_line_routine;

pc::FarPtr gdr_line_callback() {
    return gdr_line_routine.is_null() ? pc::make_stub(paint_absent) : gdr_line_routine;
}

void gdr_set_line_routine() { gdr_line_routine = pc::make_stub(line_edges_far); }

int32_t gdr_file_size(int16_t mode, char* name) {
    const char* file = gdr_file_names[slot_of(resolve(mode))];
    strcpy(name, file);
    int16_t saved = mem_flags;
    mem_flags = int16_t(mem_flags | MEM_QUIET);
    int32_t size = fio_file_size(name);
    mem_flags = saved;
    if (size <= 0) {
        strcpy(name, "T:\\");
        strcat(name, file);
        size = fio_file_size(name);
    }
    return size;
}

int16_t gdr_load(int16_t mode) {
    // Code 24 draws through its own driver (LVESA.GDR, slot 5): the mode-19
    // driver that the loader once took for it cannot reach the banks, and
    // slot 5 was never loaded, so that every drawing ended in the
    // missing-driver error.
    mode = resolve(mode);
    int slot = slot_of(mode);
    if (slot < 1 || slot > 5) {
        System_Err(-10, nullptr);
        return 1;
    }
    GdrSlot& s = gdr_slots[slot];
    if (s.block) return 1;
    char name[16];
    int32_t size = gdr_file_size(mode, name);
    if (size <= 0) return 1;
    // A file shorter than the header still gets room for the header the
    // loader patches; what the file does not give reads as 0.
    const int32_t room = std::max<int32_t>(size, int32_t(sizeof(GdrHeader))) + 32;
    auto* block = static_cast<uint8_t*>(ram_alloc(room));
    if (!block) return 1;
    memset(block, 0, size_t(room));
    pc::FarPtr at = pc::far_of(block);
    uint8_t* header = block;
    if (at.off != 0) header = pc::mem_at(pc::FarPtr(uint16_t(at.seg + 2), 0));
    void* loaded = fio_load(name);
    uint16_t count = uint16_t(uint32_t(size));  // a 16-bit count
    if (loaded) {
        memcpy(header, loaded, count);
        ram_free(loaded);
    }
    auto* h = reinterpret_cast<GdrHeader*>(header);
    if (h->version != GDR_VERSION) {
        ram_free(block);
        System_Err(-9, "Version GDR incorrecte.");
        return 1;
    }
    const uint16_t seg = pc::far_of(header).seg;
    for (int k = 0; k < GDR_ENTRY_COUNT; ++k) gdr_entry(*h, k).seg = seg;
    // The program's data is not in the machine: the near addresses are
    // those of the edge tables in the program's edge record (table A at
    // 0, table B 400 bytes on, then the first-row and last-row words).
    h->edge_table = 0;
    h->first_row = 2 * GDR_EDGE_DISTANCE;
    h->last_row = 2 * GDR_EDGE_DISTANCE + 2;
    h->edge_distance = GDR_EDGE_DISTANCE;
    pc::FarPtr cb = gdr_line_callback();
    uint16_t at_off = h->callback_offset_at, at_seg = h->callback_segment_at;
    if (uint32_t(at_off) + 2 <= count) wr16(header + at_off, cb.off);
    if (uint32_t(at_seg) + 2 <= count) wr16(header + at_seg, cb.seg);
    s.block = block;
    s.header = header;
    bind(slot, header, count);
    s.table = &bound[slot];
    return 1;
}

void gdr_unload(int16_t mode) {
    int slot = slot_of(resolve(mode));
    if (slot < 1 || slot > 5) return;
    GdrSlot& s = gdr_slots[slot];
    if (s.block) ram_free(s.block);
    s = {nullptr, nullptr, &gdr_default_table};
}

void gdr_unload_all() {
    for (int slot = 1; slot <= 5; ++slot) {
        GdrSlot& s = gdr_slots[slot];
        if (s.block) ram_free(s.block);
        s = {nullptr, nullptr, &gdr_default_table};
    }
}

const GdrEntries& gdr_entries_of(uint16_t mode) {
    int slot = slot_of(int16_t(mode & 0x7F));
    return *gdr_slots[slot].table;
}
