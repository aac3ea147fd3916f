/*
 * Saves pim_state to PIM.PIM and loads it back as a plain run of little-endian fields. pim_blocks
 * walks the fields in one fixed order, and the object passed to it decides whether they go to or
 * from the file or memory. The file calls share the handle, size and position in pim_file and have
 * to run between pim_open and pim_close. Closing after a read deletes the file, closing after a
 * write keeps it. Failures go through pim_fail, which closes the file and raises the fatal error.
 */
#include "orv/station/state.h"

#include "orvlib/fatal.h"
#include "orvlib/stk.h"
#include "pc/dos/dos.h"

#include <cstring>

PimState pim_state = {};
PimFile pim_file = {-1, 0, 0, 1, 0};

namespace {

constexpr const char kPimName[] = "PIM.PIM";

// The largest block: the 64 orbit objects.
constexpr uint16_t kBlockRoom = 64 * 12;

// A bad state file: the file is only a hand-over between the programs, so
// whatever of it is there goes, and the next start sees no state at all
// instead of failing on the same bytes again.
void pim_fail(bool drop_file) {
    if (pim_file.handle >= 0) file_close(pim_file.handle);
    // Cleared before System_Err, which can return: the blocks still to come then find no open file
    // instead of using a closed handle.
    pim_file.handle = -1;
    if (drop_file) pim_delete();
    System_Err(-38, nullptr);
}

// True when count bytes were read; false after the fatal error (which
// returns only while another one is being handled).
bool pim_take(void* buffer, uint16_t count) {
    pim_file.last_was_read = 1;
    if (pim_file.handle < 0) {
        pim_fail(false);
        return false;
    }
    // Added in 32 bits so that the sum cannot wrap: 65,530 + 10 gives 65,540, not 4, and is
    // refused.
    if (uint32_t(pim_file.position) + count > pim_file.size) {
        pim_fail(true);
        return false;
    }
    const int16_t got = file_read(pim_file.handle, buffer, count);
    // -1 is tested by itself because as uint16_t it would be 65,535, a possible count. A short
    // read fails as well.
    if (got == -1 || uint16_t(got) != count) {
        pim_fail(true);
        return false;
    }
    pim_file.position = uint16_t(pim_file.position + count);
    return true;
}

// Low byte first, whatever the host's order: 0x34, 0x12 gives 0x1234.
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) { return uint32_t(get16(p)) | (uint32_t(get16(p + 2)) << 16); }
void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, uint16_t(v));
    put16(p + 2, uint16_t(v >> 16));
}

// The reader's side of a block: its bytes from the file, then the fields.
struct BlockReader {
    uint8_t bytes[kBlockRoom];
    void s16(int16_t* field, uint16_t n) {
        // On failure the field keeps its old value; pim_take has already raised the error.
        if (!pim_take(bytes, uint16_t(2 * n))) return;
        for (uint16_t i = 0; i < n; ++i) field[i] = int16_t(get16(bytes + 2 * i));
    }
    void s32(int32_t* field, uint16_t n) {
        if (!pim_take(bytes, uint16_t(4 * n))) return;
        for (uint16_t i = 0; i < n; ++i) field[i] = int32_t(get32(bytes + 4 * i));
    }
    void u8(uint8_t* field, uint16_t n) {
        if (pim_take(bytes, n)) std::memcpy(field, bytes, n);
    }
    void chars(char* field, uint16_t n) {
        if (pim_take(bytes, n)) std::memcpy(field, bytes, n);
    }
    void objects(OrbitObject* field, uint16_t n) {
        if (!pim_take(bytes, uint16_t(12 * n))) return;
        for (uint16_t i = 0; i < n; ++i) {
            // An object takes 12 packed bytes. launch_time starts at offset 6, not a multiple of
            // 4, so the struct's layout in memory may differ and the fields are moved one by one.
            const uint8_t* p = bytes + 12 * i;
            field[i].kind = int16_t(get16(p));
            field[i].sat = int16_t(get16(p + 2));
            field[i].state = int16_t(get16(p + 4));
            field[i].launch_time = int32_t(get32(p + 6));
            field[i].malfunction = int16_t(get16(p + 10));
        }
    }
};

// The writer's side: the fields into bytes, then the bytes to the file.
struct BlockWriter {
    uint8_t bytes[kBlockRoom];
    void s16(const int16_t* field, uint16_t n) {
        for (uint16_t i = 0; i < n; ++i) put16(bytes + 2 * i, uint16_t(field[i]));
        pim_write(bytes, uint16_t(2 * n));
    }
    void s32(const int32_t* field, uint16_t n) {
        for (uint16_t i = 0; i < n; ++i) put32(bytes + 4 * i, uint32_t(field[i]));
        pim_write(bytes, uint16_t(4 * n));
    }
    void u8(const uint8_t* field, uint16_t n) { pim_write(field, n); }
    void chars(const char* field, uint16_t n) { pim_write(field, n); }
    void objects(const OrbitObject* field, uint16_t n) {
        for (uint16_t i = 0; i < n; ++i) {
            uint8_t* p = bytes + 12 * i;
            put16(p, uint16_t(field[i].kind));
            put16(p + 2, uint16_t(field[i].sat));
            put16(p + 4, uint16_t(field[i].state));
            put32(p + 6, uint32_t(field[i].launch_time));
            put16(p + 10, uint16_t(field[i].malfunction));
        }
        pim_write(bytes, uint16_t(12 * n));
    }
};

// The 46 blocks in file order, once for the reader and the writer alike.
template <class State, class Blocks>
void pim_blocks(State& s, Blocks& b) {
    // Order and counts are the file format: load_total fills bytes 0 to 3, capital 4 to 7,
    // hold_count 8 and 9. A change here shifts every later block. The blocks add up to 1,976
    // bytes, and none may outgrow kBlockRoom.
    b.s32(&s.load_total, 1);
    b.s32(&s.capital, 1);
    b.s16(&s.hold_count, 1);
    b.s16(&s.crew_count, 1);
    b.s16(s.launch_month, 32);
    b.s16(s.launch_year, 32);
    b.u8(s.launch_open, 32);
    b.s16(&s.hour, 1);
    b.s16(&s.minute, 1);
    b.s16(&s.second, 1);
    b.s16(&s.day, 1);
    b.s16(&s.month, 1);
    b.s16(&s.year, 1);
    b.objects(s.orbit_objects, 64);
    b.s16(s.hold_items, 8);
    b.s16(s.crew_items, 2);
    b.s16(s.orbit_of, 25);
    b.s16(s.orbit_pos, 25);
    b.s16(s.orbit_step, 25);
    // These 15 bytes start at offset 1,122, so the 16-bit fields after them lie at odd offsets.
    // get16 and put16 go byte by byte and need no alignment.
    b.chars(s.date_text, 15);
    b.s16(&s.frame_countdown, 1);
    b.s16(&s.time_speed, 1);
    b.s16(&s.life_support, 1);
    b.s16(&s.orbit_energy, 1);
    b.s16(&s.approach_energy, 1);
    b.s16(&s.level, 1);
    b.s16(s.modules, 32);
    b.s16(s.module_type, 32);
    b.s16(s.sat_price, 32);
    b.s16(s.sat_divisor, 32);
    b.s16(s.sat_film, 32);
    b.s16(s.sat_income, 32);
    b.s16(s.exp_price, 6);
    b.s16(s.exp_row2, 6);
    b.s16(s.rep_price, 3);
    b.s16(s.rep_cost, 3);
    b.u8(&s.reserved_byte, 1);
    b.s16(s.cargo, 16);
    b.s16(&s.cargo_slots, 1);
    b.s16(s.used_items, 128);
    b.s16(&s.used_count, 1);
    b.s16(s.cargo_months, 16);
    b.s32(s.cargo_stamp, 16);
    b.s32(&s.launch_cost, 1);
    b.s16(s.exp_reward, 6);
    b.s16(&s.best_rank, 1);
}

// The same blocks over bytes in memory: a decoder fills only the blocks
// its bytes cover whole and leaves the rest as they were.
struct MemoryDecoder {
    const uint8_t* p;
    uint16_t left;
    bool take(uint16_t count) {
        if (count > left) {
            // Ends the decoding for good, or a later, smaller block would take the wrong bytes.
            // With 20 bytes, 12 go to the first four fields; launch_month wants 64 of the
            // remaining 8 and fails, yet hour, wanting 2, would otherwise fit.
            left = 0;
            return false;
        }
        return true;
    }
    void done(uint16_t count) {
        p += count;
        left = uint16_t(left - count);
    }
    void s16(int16_t* field, uint16_t n) {
        if (!take(uint16_t(2 * n))) return;
        for (uint16_t i = 0; i < n; ++i) field[i] = int16_t(get16(p + 2 * i));
        done(uint16_t(2 * n));
    }
    void s32(int32_t* field, uint16_t n) {
        if (!take(uint16_t(4 * n))) return;
        for (uint16_t i = 0; i < n; ++i) field[i] = int32_t(get32(p + 4 * i));
        done(uint16_t(4 * n));
    }
    void u8(uint8_t* field, uint16_t n) {
        if (!take(n)) return;
        std::memcpy(field, p, n);
        done(n);
    }
    void chars(char* field, uint16_t n) { u8(reinterpret_cast<uint8_t*>(field), n); }
    void objects(OrbitObject* field, uint16_t n) {
        if (!take(uint16_t(12 * n))) return;
        for (uint16_t i = 0; i < n; ++i) {
            const uint8_t* q = p + 12 * i;
            field[i].kind = int16_t(get16(q));
            field[i].sat = int16_t(get16(q + 2));
            field[i].state = int16_t(get16(q + 4));
            field[i].launch_time = int32_t(get32(q + 6));
            field[i].malfunction = int16_t(get16(q + 10));
        }
        done(uint16_t(12 * n));
    }
};

// p moves on with each block and no bound is checked, so the buffer has to hold all of them.
struct MemoryEncoder {
    uint8_t* p;
    void s16(const int16_t* field, uint16_t n) {
        for (uint16_t i = 0; i < n; ++i, p += 2) put16(p, uint16_t(field[i]));
    }
    void s32(const int32_t* field, uint16_t n) {
        for (uint16_t i = 0; i < n; ++i, p += 4) put32(p, uint32_t(field[i]));
    }
    void u8(const uint8_t* field, uint16_t n) {
        std::memcpy(p, field, n);
        p += n;
    }
    void chars(const char* field, uint16_t n) { u8(reinterpret_cast<const uint8_t*>(field), n); }
    void objects(const OrbitObject* field, uint16_t n) {
        for (uint16_t i = 0; i < n; ++i, p += 12) {
            put16(p, uint16_t(field[i].kind));
            put16(p + 2, uint16_t(field[i].sat));
            put16(p + 4, uint16_t(field[i].state));
            put32(p + 6, uint32_t(field[i].launch_time));
            put16(p + 10, uint16_t(field[i].malfunction));
        }
    }
};

bool within(int16_t v, int16_t low, int16_t high) { return v >= low && v <= high; }

}  // namespace

// The counts may equal the length of their lists: a hold_count of 8 means that all of hold_items
// is in use.
bool pim_state_valid(const PimState& s) {
    if (!within(s.hold_count, 0, 8) || !within(s.crew_count, 0, 2) || !within(s.cargo_slots, 0, 16) ||
        !within(s.used_count, 0, 128))
        return false;
    bool ended = false;
    // -1 marks the end of the list; without one, a scan for it would run past the 32 entries.
    for (int16_t m : s.modules) ended = ended || m == -1;
    if (!ended) return false;
    for (int i = 0; i < PIM_ORBIT_USED; ++i)
        if (!within(s.orbit_of[i], 0, 4) || !within(s.orbit_pos[i], 0, 399)) return false;
    // The date needs its closing zero inside the array to be usable as a string.
    return std::memchr(s.date_text, 0, sizeof s.date_text) != nullptr;
}

void pim_open(int16_t) {
    pim_file.handle = file_open(kPimName, FILE_READ_WRITE);
    pim_file.created = 0;
    if (pim_file.handle < 0) {
        pim_file.handle = file_open(kPimName, FILE_CREATE | FILE_READ_WRITE);
        // A new file has size 0, so a read from it fails at the first block and pim_fail removes
        // it again.
        pim_file.size = 0;
        pim_file.created = pim_file.handle >= 0;
    } else {
        // A file past 64 KB reads as far as the blocks go, like any long one.
        const int32_t end = file_seek(pim_file.handle, 0, 2);
        file_seek(pim_file.handle, 0, 0);
        // The size is held in 16 bits: 70,000 becomes 65,535, and a failed seek gives 0, which
        // makes the first read fail.
        pim_file.size = end < 0 ? uint16_t(0) : end > 0xFFFF ? uint16_t(0xFFFF) : uint16_t(end);
    }
    pim_file.position = 0;
    // Until something is written, pim_close will delete the file.
    pim_file.last_was_read = 1;
}

void pim_read(void* buffer, uint16_t count) { pim_take(buffer, count); }

void pim_write(const void* buffer, uint16_t count) {
    pim_file.last_was_read = 0;
    if (pim_file.handle < 0) {
        pim_fail(false);
        return;
    }
    const int16_t put = file_write(pim_file.handle, buffer, count);
    // A full or write-protected disk: a partial state must not pass for one.
    if (put == -1 || uint16_t(put) != count) {
        pim_fail(true);
        return;
    }
    pim_file.position = uint16_t(pim_file.position + count);
}

void pim_close() {
    if (pim_file.handle >= 0) file_close(pim_file.handle);
    pim_file.handle = -1;
    // A state that has been read is used up; left in place, it would be found again at the next
    // start.
    if (pim_file.last_was_read) pim_delete();
}

void pim_delete() { pc::dos::remove(kPimName); }

void pim_read_state() {
    pim_open(0);
    BlockReader r;
    pim_blocks(pim_state, r);
    // Counts and indexes the screens use unchecked: a file that breaks them
    // is as bad as a short one.
    if (pim_file.handle >= 0 && !pim_state_valid(pim_state)) {
        pim_fail(true);
        return;
    }
    pim_close();
}

void pim_write_state() {
    pim_open(0);
    BlockWriter w;
    pim_blocks(pim_state, w);
    pim_close();
}

void pim_encode(const PimState& state, uint8_t out[PIM_FILE_SIZE]) {
    MemoryEncoder e{out};
    pim_blocks(state, e);
}

// Unlike pim_read_state, too few bytes raise no error: 12 bytes fill load_total, capital,
// hold_count and crew_count, and the rest of state stays. The ranges are not checked here;
// pim_state_valid does that.
void pim_decode(PimState& state, const uint8_t* bytes, uint16_t count) {
    MemoryDecoder d{bytes, count};
    pim_blocks(state, d);
}
