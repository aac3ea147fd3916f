/*
 * Puts plain DOS files and the members of opened archives behind one set of calls. arc_open reads
 * an archive's directory into memory and keeps its DOS handle; opening a member only claims a slot
 * in arc_members, and its reads go through that shared handle. Since members of one archive share
 * a single file position, a positioned flag tells gx_read when it must seek again. The fio_
 * routines pick the route by handle range, and fio_load tries the name hook, then a packed member,
 * then a plain read. An archive must be open before its members can be found.
 */
#include "scriptplay/base/files.h"

#include "scriptplay/base/fatal.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/unpack.h"

#include "pc/core/cpu.h"
#include "pc/dos/dos.h"

#include <cstring>

int16_t break_flag = 0;
int16_t fio_open_handles[FIO_MAX_HANDLES];
int16_t fio_open_count = 0;
ArcSlot arc_slots[ARC_SLOTS];
// Grouped by archive, four entries each. They are marked free explicitly, because a zeroed
// position would mean an open member at its first byte.
ArcMember arc_members[ARC_SLOTS * ARC_MEMBERS] = {
    {0xFFFFFFFFu, 0, 0, 0}, {0xFFFFFFFFu, 0, 0, 0}, {0xFFFFFFFFu, 0, 0, 0}, {0xFFFFFFFFu, 0, 0, 0},
    {0xFFFFFFFFu, 0, 0, 0}, {0xFFFFFFFFu, 0, 0, 0}, {0xFFFFFFFFu, 0, 0, 0}, {0xFFFFFFFFu, 0, 0, 0},
    {0xFFFFFFFFu, 0, 0, 0}, {0xFFFFFFFFu, 0, 0, 0}, {0xFFFFFFFFu, 0, 0, 0}, {0xFFFFFFFFu, 0, 0, 0},
    {0xFFFFFFFFu, 0, 0, 0}, {0xFFFFFFFFu, 0, 0, 0}, {0xFFFFFFFFu, 0, 0, 0}, {0xFFFFFFFFu, 0, 0, 0},
};
int32_t arc_stored_size = -1;
void* (*fio_name_hook)(char*) = nullptr;
int32_t fio_loaded_size = 0;

namespace {

constexpr uint32_t kFreeSlot = 0xFFFFFFFFu;
constexpr size_t kNameRoom = 128;  // 127 characters and the NUL

bool member_handle(int16_t h) { return h >= 50 && h <= 99; }

// The member slot of a handle that an open may have handed out; null for a
// free slot or for 54-59, 64-69, ...
ArcMember* member_of(int16_t h) {
    // The tens pick the archive and the units the slot: handle 62 gives a = 1, m = 2, so entry 6.
    int a = (h - 50) / 10, m = (h - 50) % 10;
    if (m >= ARC_MEMBERS) return nullptr;
    ArcMember* s = &arc_members[a * ARC_MEMBERS + m];
    return s->position == kFreeSlot ? nullptr : s;
}

void copy_name(char* out, const char* name) {
    size_t n = strnlen(name, kNameRoom - 1);
    memcpy(out, name, n);
    out[n] = 0;
    fio_upper(out);
}

// The first entry of that name in one archive (names compared exactly).
const StkEntry* find_entry(const ArcSlot& a, const char* name) {
    // At most 13 characters are compared, so a directory name that fills its field without a NUL
    // is not read past its end. Case matters here; fio_open and fio_load upper-case the name
    // beforehand.
    for (uint16_t i = 0; i < a.count; ++i)
        if (strncmp(a.directory[i].name, name, sizeof a.directory[i].name) == 0) return &a.directory[i];
    return nullptr;
}

uint32_t get_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int32_t dos_file_size(const char* name) {
    pc::dos::Dta dta{};
    if (pc::dos::find_first(name, 0, &dta) != 0) return -1;
    return int32_t(dta.size);
}

int32_t gx_read(int16_t handle, void* buffer, uint16_t count, bool from_fio_read) {
    if (!member_handle(handle)) return -2;
    ArcMember* m = member_of(handle);
    if (!m) return -1;
    int a = (handle - 50) / 10;
    if (!m->positioned) {
        // Moving the shared DOS position for this member spoils it for its neighbours, so their
        // flags are cleared before this one's is set. At most one member per archive is positioned
        // at a time.
        for (int k = 0; k < ARC_MEMBERS; ++k) arc_members[a * ARC_MEMBERS + k].positioned = 0;
        fio_dos_seek(arc_slots[a].handle, int32_t(m->offset + m->position), 0);
        m->positioned = 1;
    }
    // GXread may fetch the stored bytes of a packed member, while fio_read callers expect plain
    // data and are refused.
    if (m->size < 0 && from_fio_read) {
        // "GXread fichier compréssé." (é is 82h)
        System_Err(1, "GXread fichier compr\x82ss\x82.");
        return 0;
    }
    uint32_t size = m->size < 0 ? uint32_t(0) - uint32_t(m->size) : uint32_t(m->size);
    uint32_t n = count;
    // Clamps the read to the member, since the archive's next data follows it. With size 1000 and
    // position 900, a count of 200 becomes 100; a position sought past the end gives 0.
    if (m->position + n > size) n = m->position >= size ? 0 : size - m->position;
    fio_dos_read(arc_slots[a].handle, buffer, uint16_t(n));
    m->position += n;
    return int32_t(n);
}

}  // namespace

void fio_upper(char* name) {
    for (; *name; ++name)
        if (*name >= 'a' && *name <= 'z') *name = char(*name - 'a' + 'A');
}

// --- DOS level ------------------------------------------------------------

int16_t fio_dos_open(const char* name, uint16_t flags) {
    // Function 0Dh of INT 21h is the DOS disk reset, issued before the open while the current
    // drive is number 1.
    if (pc::dos::current_drive() == 1) {
        pc::Regs r;
        r.ah = 0x0D;
        pc::int86(0x21, r);
    }
    // The table is as full as DOS can be: the same road as its refusal.
    if (fio_open_count >= FIO_MAX_HANDLES) {
        System_Err(-11, "%s", name);
        return -1;
    }
    uint16_t h = 0;
    int err;
    if (flags & FIO_CREATE)
        err = pc::dos::create(name, 0, &h);
    else
        err = pc::dos::open(name, (flags & FIO_READ_WRITE) ? 2 : (flags & FIO_WRITE) ? 1 : 0, &h);
    // Running out of handles is reported, but other failures just return -1, so that fio_open can
    // go on to the archives.
    if (err == pc::dos::kErrTooManyFiles) {
        System_Err(-11, "%s", name);
        return -1;
    }
    if (err != 0) return -1;
    fio_open_handles[fio_open_count++] = int16_t(h);
    return int16_t(h);
}

void fio_dos_close(int16_t handle) {
    pc::dos::close(uint16_t(handle));
    for (int i = 0; i < fio_open_count; ++i) {
        if (fio_open_handles[i] == handle) {
            // The last entry fills the gap, so the table stays dense but loses its order: closing
            // 5 in {5, 6, 7} leaves {7, 6}. A handle not listed is still closed.
            fio_open_handles[i] = fio_open_handles[fio_open_count - 1];
            --fio_open_count;
            break;
        }
    }
}

uint16_t fio_dos_read(int16_t handle, void* buffer, uint16_t count) {
    uint16_t done = 0;
    // After an error the result is 0, the same as at end of file; a short count is not an error.
    if (pc::dos::read(uint16_t(handle), buffer, count, &done) != 0) {
        System_Err(-20, "Erreur de lecture %d", int(handle));
        return 0;
    }
    return done;
}

int32_t fio_dos_seek(int16_t handle, int32_t offset, uint8_t origin) {
    uint32_t pos = 0;
    if (pc::dos::seek(uint16_t(handle), offset, origin, &pos) != 0) return -1;
    return int32_t(pos);
}

uint16_t fio_write(int16_t handle, const void* buffer, uint16_t count) {
    uint16_t done = 0;
    // Members are read-only: their handles are turned away before reaching DOS. Unlike a failed
    // read, a failed write raises no error, so the caller has to check the count.
    if (member_handle(handle) || pc::dos::write(uint16_t(handle), buffer, count, &done) != 0) return 0;
    return done;
}

// --- Archive level --------------------------------------------------------

void arc_open(const char* name) {
    // The extra 4 bytes hold the extension: 127 characters, ".STK" and the NUL make 132.
    char copy[kNameRoom + 4];
    copy_name(copy, name);
    if (!strchr(copy, '.')) strcat(copy, ".STK");
    // Takes the lowest free slot. Member lookups stop at the first empty slot, so the used ones
    // must stay contiguous from 0; arc_close_last keeps this by freeing from the top.
    int slot = 0;
    while (slot < ARC_SLOTS && arc_slots[slot].directory) ++slot;
    if (slot == ARC_SLOTS) {
        System_Err(-1, "%s", copy);
        return;
    }
    uint16_t h = 0;
    if (pc::dos::open(copy, 0, &h) != 0) {
        System_Err(-1, "%s", copy);
        return;
    }
    uint8_t count_bytes[2] = {0, 0};
    uint16_t done = 0;
    pc::dos::read(h, count_bytes, 2, &done);
    uint16_t count = uint16_t(count_bytes[0] | count_bytes[1] << 8);
    auto* dir = static_cast<StkEntry*>(ram_alloc_or_die(int32_t(count) * int32_t(sizeof(StkEntry))));
    if (!dir) {
        pc::dos::close(h);
        return;
    }
    // A directory cut short reads as entries of no name.
    memset(dir, 0, size_t(count) * sizeof(StkEntry));
    size_t want = size_t(count) * sizeof(StkEntry);
    // A DOS read count has 16 bits, so a large directory comes in pieces: 3000 entries of 22 bytes
    // are 66000 bytes, read as 64000 and 2000.
    for (size_t at = 0; at < want;) {
        uint16_t piece = uint16_t(want - at > 64000 ? 64000 : want - at);
        if (pc::dos::read(h, reinterpret_cast<uint8_t*>(dir) + at, piece, &done) != 0 || done == 0) break;
        at += done;
    }
    // The slot is filled in last, so the early returns above leave it free.
    arc_slots[slot] = {dir, count, int16_t(h)};
    for (int k = 0; k < ARC_MEMBERS; ++k) arc_members[slot * ARC_MEMBERS + k].position = kFreeSlot;
}

// Closes the archive in the highest used slot. Members still open in it lose their slots, and
// GXread on their handles then returns -1.
void arc_close_last() {
    for (int slot = ARC_SLOTS - 1; slot >= 0; --slot) {
        if (!arc_slots[slot].directory) continue;
        ram_free(arc_slots[slot].directory);
        pc::dos::close(uint16_t(arc_slots[slot].handle));
        arc_slots[slot] = {nullptr, 0, 0};
        for (int k = 0; k < ARC_MEMBERS; ++k) arc_members[slot * ARC_MEMBERS + k].position = kFreeSlot;
        return;
    }
}

int16_t arc_member_open(const char* name) {
    for (int a = 0; a < ARC_SLOTS && arc_slots[a].directory; ++a) {
        int m = 0;
        while (m < ARC_MEMBERS && arc_members[a * ARC_MEMBERS + m].position != kFreeSlot) ++m;
        if (m == ARC_MEMBERS) return -1;
        if (const StkEntry* e = find_entry(arc_slots[a], name)) {
            ArcMember& s = arc_members[a * ARC_MEMBERS + m];
            // The sign carries the packed flag: 5000 stored bytes of a packed member become -5000,
            // which gx_read negates again for its limit.
            s.size = e->packed ? int32_t(0u - e->size) : int32_t(e->size);
            s.offset = e->offset;
            s.position = 0;
            // Forces a seek on the first read, as the archive's position may be anywhere.
            s.positioned = 0;
            return int16_t(ARC_FIRST_HANDLE + 10 * a + m);
        }
    }
    return -1;
}

int16_t arc_member_close(int16_t handle) {
    if (!member_handle(handle)) return 1;
    ArcMember* m = member_of(handle);
    if (!m) return 1;
    m->position = kFreeSlot;
    return 0;
}

int32_t arc_member_size(const char* name) {
    for (int a = 0; a < ARC_SLOTS && arc_slots[a].directory; ++a) {
        const StkEntry* e = find_entry(arc_slots[a], name);
        if (!e) continue;
        if (!e->packed) {
            arc_stored_size = -1;
            return int32_t(e->size);
        }
        // For a packed member the directory holds the stored size; the unpacked size is the
        // little-endian number in the first four bytes of its data.
        arc_stored_size = int32_t(e->size);
        uint8_t b[4] = {0, 0, 0, 0};
        fio_dos_seek(arc_slots[a].handle, int32_t(e->offset), 0);
        fio_dos_read(arc_slots[a].handle, b, 4);
        // The seek and read above moved the shared position, so open members of this archive must
        // seek again before their next read.
        for (int k = 0; k < ARC_MEMBERS; ++k) arc_members[a * ARC_MEMBERS + k].positioned = 0;
        return int32_t(get_u32(b));
    }
    // arc_stored_size keeps its earlier value here, so it means something only after a successful
    // lookup.
    return -1;
}

int32_t arc_member_seek(int16_t handle, int32_t offset, uint8_t origin) {
    if (!member_handle(handle)) return -1;
    ArcMember* m = member_of(handle);
    if (!m) return -1;
    // Unsigned addition lets a negative offset step back: position 100 and offset -20 give 80. DOS
    // is not called; clearing the flag leaves the actual seek to the next gx_read.
    m->position = origin == 0 ? uint32_t(offset) : m->position + uint32_t(offset);
    m->positioned = 0;
    return int32_t(m->position);
}

int32_t GXread(int16_t handle, void* buffer, uint16_t count) { return gx_read(handle, buffer, count, false); }

void* arc_load_member(const char* name) {
    // With break_flag, a file on disk wins. The open only tests that it exists, and null sends
    // fio_load on to read it.
    if (break_flag) {
        int16_t h = fio_dos_open(name, FIO_READ);
        if (h != -1) {
            fio_dos_close(h);
            return nullptr;
        }
    }
    int32_t size = arc_member_size(name);
    int32_t stored = arc_stored_size;
    // Members stored unpacked are left to fio_load's plain read.
    if (size == -1 || stored == -1) return nullptr;
    int16_t h = arc_member_open(name);
    if (h == -1) return nullptr;
    void* out = ram_alloc(size);
    // Tried only once out exists, so the single test of in covers both failures.
    void* in = out ? ram_alloc(stored) : nullptr;
    if (!in) {
        arc_member_close(h);
        ram_free(out);
        return nullptr;
    }
    // Goes through GXread because fio_read refuses packed members. The data keeps its four-byte
    // length in front when it reaches unp_lzss.
    fio_read_big(GXread, h, in, stored);
    arc_member_close(h);
    unp_lzss(in, out, stored);
    ram_free(in);
    fio_loaded_size = size;
    return out;
}

// --- File layer -----------------------------------------------------------

int16_t fio_open(char* name, uint16_t flags) {
    fio_upper(name);
    bool writing = (flags & (FIO_WRITE | FIO_READ_WRITE)) != 0;
    // An open for writing goes to DOS alone and never falls back to a member.
    if (break_flag || writing) {
        int16_t h = fio_dos_open(name, flags);
        if (h == -1 && !writing) h = arc_member_open(name);
        return h;
    }
    int16_t h = arc_member_open(name);
    if (h != -1) return h;
    return fio_dos_open(name, flags);
}

void fio_close(int16_t handle) {
    if (member_handle(handle))
        arc_member_close(handle);
    else
        fio_dos_close(handle);
}

int32_t fio_read(int16_t handle, void* buffer, uint16_t count) {
    if (member_handle(handle)) return gx_read(handle, buffer, count, true);
    return fio_dos_read(handle, buffer, count);
}

int32_t fio_seek(int16_t handle, int32_t offset, uint8_t origin) {
    if (member_handle(handle)) return arc_member_seek(handle, offset, origin);
    return fio_dos_seek(handle, offset, origin);
}

int32_t fio_file_size(const char* name) {
    char copy[kNameRoom];
    copy_name(copy, name);
    // A member of size 0 counts as missing, so the search can go on to the disk.
    auto member = [&] {
        int32_t s = arc_member_size(copy);
        return s <= 0 ? -1 : s;
    };
    int32_t size;
    if (break_flag) {
        size = dos_file_size(copy);
        if (size == -1) size = member();
    } else {
        size = member();
        if (size == -1) size = dos_file_size(copy);
    }
    // MEM_QUIET lets a caller probe for a file; gdr_file_size does so before trying a second path.
    if (size == -1 && !(mem_flags & MEM_QUIET)) System_Err(-1, "%s", copy);
    return size;
}

// Splits a long read to fit the 16-bit count: 150000 bytes become 64000, 64000 and 22000. A length
// of 0 or less reads nothing.
void fio_read_big(FioReader read, int16_t handle, void* buffer, int32_t length) {
    auto* p = static_cast<uint8_t*>(buffer);
    while (length > 64000) {
        read(handle, p, 64000);
        p += 64000;
        length -= 64000;
    }
    if (length > 0) read(handle, p, uint16_t(length));
}

void* fio_load(char* name) {
    fio_upper(name);
    if (fio_name_hook) {
        if (void* p = fio_name_hook(name)) return p;
    }
    if (void* p = arc_load_member(name)) return p;
    int32_t size = fio_file_size(name);
    if (size == -1) return nullptr;
    void* block = ram_alloc(size);
    if (!block) return nullptr;
    int16_t h = fio_open(name, FIO_READ);
    fio_read_big(fio_read, h, block, size);
    fio_close(h);
    fio_loaded_size = size;
    return block;
}

// Restores the earlier ram_high instead of clearing it, so a caller that had already set it keeps
// it.
void* fio_load_high(char* name) {
    uint8_t saved = ram_high;
    ram_high = 1;
    void* p = fio_load(name);
    ram_high = saved;
    return p;
}
