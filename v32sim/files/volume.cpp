/*
 * Serves files from loose files or from members packed in numbered volume files, behind one handle
 * type, and adds DOS file calls and a small near heap. Opening tries a loose file first, then the
 * volume maps, and takes a record in packed_files. Later calls use plain_of to tell a stream from
 * a member; for a member, member_file selects its volume and brings the shared stream to the right
 * place. One volume file is open at a time, so each record keeps its own position. Closing a
 * member leaves the volume open, and shutdown puts back the old interrupt vector.
 */
#include "v32sim/files/volume.h"

#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_process.h"

#include <cstring>

namespace dosc = pc::dosc;

uint8_t vol_display_ready = 0;
int16_t disk_prompts_enabled = 0;
// Called from the retry loops with a volume number and a file name; the open is tried again as
// soon as it returns.
void (*vol_disk_prompt_hook)(int16_t volume, const char* name) = nullptr;
void (*vol_system_error_hook)(const char* path, uint16_t line, const char* text) = nullptr;

// The address of an element is the handle given to the caller, so a record must not move while it
// is open.
PackedFile packed_files[VOL_HANDLES];
// Indexed by volume number, from 1; the extra element 0 lets 0 stand for no volume.
VolumeRecord vol_records[VOL_VOLUMES + 1];
int16_t vol_total = 0;
// Splits the numbers between the maps: with three volumes in the first map this is 4, and the
// added map's volumes run from 4 up to vol_total.
int16_t vol_added_first = 1;
int16_t vol_added_count = 0;
// Row 0 belongs to the first map and row 1 to the added one; map_of picks the row.
int8_t vol_key_positions[2][4];
int16_t vol_current = 0;
// Counts records in use in packed_files. Raw streams opened while no map is loaded are not
// counted.
int16_t vol_open_count = 0;
// vol_in_retry picks the answer of the critical error handler. vol_disk_error tells a retry loop
// that the last attempt hit the disk, and vol_reopen makes the next vol_select open the volume
// again.
uint8_t vol_in_retry = 0, vol_disk_error = 0, vol_reopen = 0;
uint8_t vol_initialised = 0;

namespace {

pc::FarPtr saved_int24;
dosc::FILE* log_file = nullptr;
// Set when the test open in vol_select fails; it forces a full reopen even of the current volume.
uint8_t disk_changed = 0;
// The last handle looked up and its result. The result may be null, which records that the handle
// is a raw stream.
FileHandle cache_handle = nullptr;
PackedFile* cache_record = nullptr;

void clear_cache() {
    cache_handle = nullptr;
    cache_record = nullptr;
}

dosc::FILE* plain(FileHandle h) { return static_cast<dosc::FILE*>(h); }

// A prompt can be shown only with the display set up and the fonts in;
// until then a retry loop would never end.
bool can_prompt() { return vol_display_ready && disk_prompts_enabled && vol_disk_prompt_hook; }

// Does not return: PC_FAIL ends the run even when the hook is bound and comes back.
[[noreturn]] void system_error(const char* path, uint16_t line, const char* text) {
    if (vol_system_error_hook) vol_system_error_hook(path, line, text);
    PC_FAIL("the file layer's system error is not bound (%s:%u %s)", path, unsigned(line), text);
}

int16_t map_of(int16_t v) { return v >= vol_added_first ? 1 : 0; }

// Compares without regard to case; the end test comes after the comparison, so a name that is only
// the start of the other does not match.
bool name_equal(const char* a, const char* b) {
    for (int i = 0;; ++i) {
        if (vol_upper(a[i]) != vol_upper(b[i])) return false;
        if (!a[i]) return true;
    }
}

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) { return uint32_t(le16(p)) | (uint32_t(le16(p + 2)) << 16); }

// Clears the whole record, so a second call on the same volume does nothing more. vol_current is
// dropped with it, or vol_select would take the emptied record for an open volume.
void free_volume(int16_t v) {
    VolumeRecord& r = vol_records[v];
    if (r.file) dosc::fclose(r.file);
    if (r.keys) fm_free(r.keys);
    r = VolumeRecord{};
    if (vol_current == v) vol_current = 0;
}

// Reads a map's volumes into the records from `first` on; the count of
// volumes taken. Volumes past the tenth record are ignored.
int16_t read_map(const char* name, int16_t first, int8_t positions[4]) {
    dosc::FILE* f = dosc::fopen(name, "rb");
    if (!f) return 0;
    uint8_t head[6] = {};
    int16_t taken = 0;
    // The map begins with four key position bytes and a 16-bit count, low byte first. Each volume
    // then has a name field, a 16-bit entry count and its entries of eight bytes.
    if (dosc::fread(head, 1, 6, f) == 6) {
        for (int k = 0; k < 4; ++k) positions[k] = int8_t(head[k]);
        uint16_t count = le16(head + 4);
        for (uint16_t i = 0; i < count && first + taken <= VOL_VOLUMES; ++i) {
            uint8_t rec[VOL_NAME_BYTES + 2];
            if (dosc::fread(rec, 1, sizeof rec, f) != sizeof rec) break;
            int16_t v = int16_t(first + taken);
            VolumeRecord& r = vol_records[v];
            r = VolumeRecord{};
            std::memcpy(r.name, rec, VOL_NAME_BYTES);
            r.name[VOL_NAME_BYTES] = 0;
            r.number = v;
            uint16_t n = le16(rec + VOL_NAME_BYTES);
            // One entry more than the map lists: the zero fill leaves a final zero key, where
            // scan_volume stops. Three entries take 32 bytes.
            r.keys = static_cast<VolumeKey*>(fm_alloc(uint32_t(n + 1u) * 8u, 0, FM_ZERO));
            ++taken;
            if (!r.keys) {
                // No room for the table: skip its entries, the volume lists nothing.
                dosc::fseek(f, long(n) * 8, 1);
                continue;
            }
            // A short table keeps its zero fill, which ends it.
            size_t got = dosc::fread(r.keys, 8, n, f);
            // The volume stays counted with the entries that were read, but the file has ended, so
            // no further volume can follow.
            if (got < n) break;
        }
    }
    dosc::fclose(f);
    return taken;
}

// A linear search that ends at the first zero key; when a key occurs twice, the first entry wins.
bool scan_volume(int16_t v, uint32_t key, uint32_t* offset) {
    const VolumeKey* k = vol_records[v].keys;
    if (!k) return false;
    for (; k->key; ++k)
        if (k->key == key) {
            *offset = k->offset;
            return true;
        }
    return false;
}

void log_open(const char* name, const char* mode) {
    if (log_file) dosc::fprintf(log_file, "my_fopen(\"%s\",\"%s\")\n", name, mode);
}

}  // namespace

// Answers DOS's critical error interrupt: 3 fails the call, 1 repeats it. Within a retry loop the
// call has to fail, so that control returns to the loop and the prompt can be shown.
void vol_int24(pc::Regs& r) {
    r.al = vol_in_retry ? 3 : 1;
    vol_disk_error = 1;
    vol_reopen = 1;
    // A retry waits for the disk: let time move so that it can come back.
    if (r.al == 1) pc::idle();
}

void vol_init() {
    if (vol_initialised) return;
    vol_initialised = 1;
    // The old vector must be saved before the new one is set, since vol_shutdown restores it. The
    // handler is in place before the map is read, so a disk error there is already answered by it.
    saved_int24 = pc::get_vector(0x24);
    pc::set_vector(0x24, pc::make_stub(vol_int24));
    vol_total = read_map("VOLUME.RMF", 1, vol_key_positions[0]);
    vol_added_first = int16_t(vol_total + 1);
    vol_added_count = 0;
}

void vol_add_map(const char* name) {
    vol_init();
    // A new added map replaces the previous one, whose files and key tables are released first;
    // the first map's volumes keep their numbers.
    for (int16_t v = vol_added_first; v < vol_added_first + vol_added_count; ++v) free_volume(v);
    vol_added_count = read_map(name, vol_added_first, vol_key_positions[1]);
    vol_total = int16_t(vol_added_first - 1 + vol_added_count);
    clear_cache();
}

void vol_shutdown() {
    // The log can be open without vol_init having run, so it is closed before the early return.
    if (log_file) {
        dosc::fclose(log_file);
        log_file = nullptr;
    }
    if (!vol_initialised) return;
    // Closes the loose files still held by records; raw streams that never had a record stay with
    // their callers.
    for (PackedFile& p : packed_files) {
        if (p.in_use && p.plain) dosc::fclose(p.plain);
        p = PackedFile{};
    }
    for (int16_t v = 1; v <= VOL_VOLUMES; ++v) free_volume(v);
    pc::set_vector(0x24, saved_int24);
    // Clearing this and the counts lets a later vol_init read the map afresh.
    vol_initialised = 0;
    vol_total = 0;
    vol_added_first = 1;
    vol_added_count = 0;
    vol_current = 0;
    vol_open_count = 0;
    vol_in_retry = vol_disk_error = vol_reopen = 0;
    disk_changed = 0;
    clear_cache();
}

void vol_log_toggle() {
    // If the log cannot be opened the pointer stays null, and the next toggle tries again.
    if (log_file) {
        dosc::fclose(log_file);
        log_file = nullptr;
    } else {
        log_file = dosc::fopen("..\\psfiles.log", "wt");
    }
}

// Fills in the volume and the offset of the member's header, not of its data. The length stays 0
// because it is stored in that header, which my_fopen reads.
int16_t vol_find(const char* base, PackedFile* record) {
    if (vol_total < 1) return 0;
    int16_t start = vol_current >= 1 && vol_current <= vol_total ? vol_current : 1;
    uint32_t offset = 0;
    auto try_volume = [&](int16_t v) {
        // The key depends on the map's own positions, so it is worked out for each volume instead
        // of once.
        uint32_t key = vol_name_key(base, vol_key_positions[map_of(v)]);
        return scan_volume(v, key, &offset);
    };
    int16_t found = 0;
    if (try_volume(start)) found = start;
    // The current volume goes first to avoid a change, then the higher numbers, then the lower.
    // With volume 3 current out of 5 the order is 3, 4, 5, 2, 1.
    for (int16_t v = int16_t(start + 1); !found && v <= vol_total; ++v)
        if (try_volume(v)) found = v;
    for (int16_t v = int16_t(start - 1); !found && v >= 1; --v)
        if (try_volume(v)) found = v;
    if (!found) return 0;
    record->volume = uint16_t(found);
    record->start = offset;
    record->length = 0;
    record->position = 0;
    return 1;
}

// Makes a volume current with its file open, or closes the current one when v is 0. Handles stay
// valid across a change, since the positions of members are kept in their own records.
void vol_select(int16_t v) {
    if (v < 0 || v > VOL_VOLUMES) return;
    VolumeRecord& r = vol_records[v];
    // With no record open, a test open shows whether the volume's file can still be reached;
    // failure forces the reopen below.
    if (vol_open_count == 0 && v != 0) {
        dosc::FILE* f = dosc::fopen(r.name, "rb");
        if (f)
            dosc::fclose(f);
        else
            disk_changed = 1;
    }
    // The shortcut holds for the first map's volumes only; one from the added map is opened again
    // on each call.
    if (map_of(v) == 0 && v == vol_current && !disk_changed && !vol_reopen) return;
    if (vol_current > 0 && vol_records[vol_current].file) {
        dosc::fclose(vol_records[vol_current].file);
        vol_records[vol_current].file = nullptr;
    }
    vol_current = v;
    if (v != 0) {
        // Makes vol_int24 fail the open instead of repeating it, so a missing disk leads to the
        // prompt.
        vol_in_retry = 1;
        for (;;) {
            r.file = dosc::fopen(r.name, "rb");
            if (r.file) break;
            // Without a prompt nobody can bring the volume back: the wait
            // would never end.
            if (!can_prompt()) {
                vol_in_retry = 0;
                system_error("vol.c", 0, r.name);
            }
            vol_disk_prompt_hook(v, r.name);
        }
        vol_in_retry = 0;
    }
    // The fresh stream stands at 0. If the old position stayed here, member_file could skip a seek
    // it needs and read from the wrong place.
    r.position = 0;
    clear_cache();
    vol_reopen = 0;
    disk_changed = 0;
}

// Returns a raw stream while no volume is known, otherwise a record. A loose file hides a member
// of the same name, and the mode plays no part in opening a member.
FileHandle my_fopen(const char* name, const char* mode) {
    log_open(name, mode);
    // After a disk error the volume's stream is dropped before anything else is tried.
    if (vol_reopen) vol_select(0);
    vol_init();
    if (vol_total < 1) return dosc::fopen(name, mode);
    clear_cache();
    PackedFile* rec = nullptr;
    for (PackedFile& p : packed_files)
        if (!p.in_use) {
            rec = &p;
            break;
        }
    // The table is full: the open fails before any file is touched.
    if (!rec) return nullptr;

    dosc::FILE* f = nullptr;
    vol_in_retry = 1;
    for (;;) {
        // Cleared before each attempt, because the handler only sets it. A null stream with this
        // still 0 is an ordinary failure, such as a missing file, and the search moves on to the
        // volumes.
        vol_disk_error = 0;
        f = dosc::fopen(name, mode);
        if (!vol_disk_error) break;
        // A disk error fails the plain attempt while no prompt can be shown.
        if (!can_prompt()) break;
        vol_disk_prompt_hook(vol_current ? vol_current : 1, name);
    }
    vol_in_retry = 0;
    if (f) {
        *rec = PackedFile{};
        rec->plain = f;
        rec->in_use = 1;
        ++vol_open_count;
        return rec;
    }

    const char* base = vol_base_name(name);
    PackedFile found{};
    if (!vol_find(base, &found)) return nullptr;
    vol_select(int16_t(found.volume));
    VolumeRecord& v = vol_records[found.volume];
    if (!v.file) return nullptr;
    uint8_t head[VOL_NAME_BYTES + 4];
    // At the found offset lies a header, the name field and a 32-bit length; the data follow
    // directly.
    if (dosc::fseek(v.file, long(found.start), 0) != 0 ||
        dosc::fread(head, 1, sizeof head, v.file) != sizeof head) {
        // The stream may have moved part of the way, so the true place is taken over for later
        // seeks.
        v.position = uint32_t(dosc::ftell(v.file));
        return nullptr;
    }
    v.position = found.start + uint32_t(sizeof head);
    char stored[VOL_NAME_BYTES + 1];
    std::memcpy(stored, head, VOL_NAME_BYTES);
    // A name that fills its whole field has no end byte of its own.
    stored[VOL_NAME_BYTES] = 0;
    // A key that matches a member of another name is no find.
    if (!name_equal(stored, base)) return nullptr;
    *rec = PackedFile{};
    rec->volume = found.volume;
    // From here on start means the first data byte, past the header, so position 0 is the start of
    // the contents.
    rec->start = v.position;
    rec->length = le32(head + VOL_NAME_BYTES);
    rec->position = 0;
    rec->in_use = 1;
    ++vol_open_count;
    return rec;
}

// Returns the record for a handle, or null for a raw stream or a null handle. A closed record is
// still returned, so callers must look at in_use.
PackedFile* vol_lookup(FileHandle h) {
    if (!h) return nullptr;
    if (h == cache_handle) return cache_record;
    PackedFile* rec = nullptr;
    // A handle is a record only when it points at one: a plain stream of
    // the time before a map was loaded stays a plain stream.
    for (PackedFile& p : packed_files)
        if (h == &p) rec = &p;
    cache_handle = h;
    cache_record = rec;
    return rec;
}

namespace {

// The stream behind a handle for the plain operations; null for a member.
dosc::FILE* plain_of(FileHandle h, PackedFile** member) {
    // There are three outcomes: a stream, a member, or neither. The last covers a null handle and
    // a closed record, and callers report it as an error.
    PackedFile* rec = vol_lookup(h);
    *member = nullptr;
    if (!rec) return plain(h);
    if (rec->plain) return rec->plain;
    *member = rec->in_use ? rec : nullptr;
    return nullptr;
}

// Brings the member's volume file to start + position.
VolumeRecord* member_file(PackedFile* m) {
    // Must come before the position test, as a reopen resets the volume's position to 0.
    vol_select(int16_t(m->volume));
    VolumeRecord& v = vol_records[m->volume];
    if (!v.file) return nullptr;
    uint32_t at = m->start + m->position;
    // Members of one volume share the stream, so another may have moved it. A member starting at
    // 1000 and read up to 20 needs 1020; reading straight on needs no seek.
    if (v.position != at) {
        if (dosc::fseek(v.file, long(at), 0) != 0) return nullptr;
        v.position = at;
    }
    return &v;
}

}  // namespace

int vol_fclose(FileHandle h) {
    if (!h) return -1;
    PackedFile* rec = vol_lookup(h);
    // The answer must not outlive the handle: the C library may use the same stream address again.
    clear_cache();
    if (!rec) return dosc::fclose(plain(h));
    if (!rec->in_use) return -1;
    int result = rec->plain ? dosc::fclose(rec->plain) : 0;
    *rec = PackedFile{};
    if (vol_open_count > 0) --vol_open_count;
    return result;
}

uint16_t vol_fread(void* buffer, uint16_t size, uint16_t count, FileHandle h) {
    if (!h || !buffer) return 0;
    PackedFile* m;
    if (dosc::FILE* f = plain_of(h, &m)) return uint16_t(dosc::fread(buffer, size, count, f));
    if (!m || size == 0) return 0;
    // The fit test in 32 bits: a 16-bit product would wrap and let a
    // request run past the member's end.
    uint32_t left = m->position < m->length ? m->length - m->position : 0;
    uint32_t n = count;
    // Cuts the request to whole items: with 25 bytes left, four items of 10 become two, and the
    // last 5 bytes stay unread.
    if (uint32_t(size) * n > left) n = left / size;
    if (n == 0) return 0;
    VolumeRecord* v = member_file(m);
    if (!v) return 0;
    size_t got = dosc::fread(buffer, 1, size_t(size) * n, v->file);
    // Both positions move by the bytes really read, so they still match the stream after a short
    // read; the result counts whole items only.
    m->position += uint32_t(got);
    v->position += uint32_t(got);
    return uint16_t(got / size);
}

int vol_fgetc(FileHandle h) {
    PackedFile* m;
    if (dosc::FILE* f = plain_of(h, &m)) return dosc::fgetc(f);
    if (!m || m->position >= m->length) return -1;
    VolumeRecord* v = member_file(m);
    if (!v) return -1;
    int c = dosc::fgetc(v->file);
    if (c < 0) return -1;
    // Moved only after a byte has arrived, so a failed read can be repeated at the same place.
    ++m->position;
    ++v->position;
    return c;
}

int vol_fseek(FileHandle h, int32_t offset, int whence) {
    PackedFile* m;
    if (dosc::FILE* f = plain_of(h, &m)) return dosc::fseek(f, long(offset), whence);
    if (!m) return -1;
    int64_t at = offset;
    if (whence == 1) at = int64_t(m->position) + offset;
    // For a member the offset from the end counts backwards: with length 100, an offset of 30
    // gives 70, and 100 or more gives 0. A loose file gets the C library's own rule.
    if (whence == 2) at = offset >= 0 && uint32_t(offset) >= m->length ? 0 : int64_t(m->length) - offset;
    // Beyond the length, or before the start, is the end.
    if (at < 0 || at > int64_t(m->length)) at = m->length;
    m->position = uint32_t(at);
    return 0;
}

int32_t vol_ftell(FileHandle h) {
    PackedFile* m;
    if (dosc::FILE* f = plain_of(h, &m)) return int32_t(dosc::ftell(f));
    return m ? int32_t(m->position) : -1;
}

void vol_rewind(FileHandle h) {
    PackedFile* m;
    if (dosc::FILE* f = plain_of(h, &m)) return dosc::rewind(f);
    vol_fseek(h, 0, 0);
}

int vol_feof(FileHandle h) {
    PackedFile* m;
    if (dosc::FILE* f = plain_of(h, &m)) return dosc::feof(f);
    // A member is at its end as soon as the position reaches the length, without a read having to
    // fail first; an empty member is there from the start. An invalid handle also counts as ended.
    return m ? m->position >= m->length : 1;
}

uint16_t vol_fwrite(const void* buffer, uint16_t size, uint16_t count, FileHandle h) {
    PackedFile* m;
    if (dosc::FILE* f = plain_of(h, &m)) return uint16_t(dosc::fwrite(buffer, size, count, f));
    // Members are read only, so nothing is written.
    return 0;
}

int vol_fputc(int c, FileHandle h) {
    PackedFile* m;
    if (dosc::FILE* f = plain_of(h, &m)) return dosc::fputc(c, f);
    return -1;
}

// The streams of the machine's C library are unbuffered: there is nothing
// to set for a plain file either.
int vol_setvbuf(FileHandle h, char* buffer, int mode, uint16_t size) { return 0; }

int32_t vol_filelength(FileHandle h) {
    PackedFile* m;
    if (dosc::FILE* f = plain_of(h, &m)) {
        // The length is found by seeking to the end, so the caller's place is saved and put back
        // afterwards.
        long here = dosc::ftell(f);
        dosc::fseek(f, 0, 2);
        long end = dosc::ftell(f);
        dosc::fseek(f, here, 0);
        return int32_t(end);
    }
    return m ? int32_t(m->length) : -1;
}

// ---- The plain services ----

int sys_open(const char* name, uint16_t access) {
    if (!name) return -1;
    uint16_t h = 0;
    uint8_t rw = uint8_t(access & 3u);
    // The open is tried first even when creating, since its result tells whether there is a file
    // to refuse or to truncate.
    int err = pc::dos::open(name, rw, &h);
    if (access & CW_O_CREAT) {
        if (err == 0 && (access & CW_O_EXCL)) {
            pc::dos::close(h);
            return -1;
        }
        if (err == 0 && (access & CW_O_TRUNC)) {
            pc::dos::close(h);
            // DOS's create call empties an existing file, which does the truncation; the first
            // handle is closed before that, or it would be lost.
            err = pc::dos::create(name, 0, &h);
        } else if (err != 0) {
            err = pc::dos::create(name, 0, &h);
        }
    } else if (err == 0 && (access & CW_O_TRUNC) && rw != 0) {
        pc::dos::close(h);
        err = pc::dos::create(name, 0, &h);
    }
    // Moves to the end once, at opening; later writes follow the handle's position.
    if (err == 0 && (access & CW_O_APPEND)) {
        uint32_t pos;
        pc::dos::seek(h, 0, 2, &pos);
    }
    return err == 0 ? int(h) : -1;
}

// A permission mode means nothing to DOS's open.
int sys_open_mode(const char* name, uint16_t access, uint16_t mode) { return sys_open(name, access); }

int sys_close(int fd) {
    // DOS handles have 16 bits; a larger number would be cut down to some other handle.
    if (fd < 0 || fd > 0xFFFF) return -1;
    return pc::dos::close(uint16_t(fd)) == 0 ? 0 : -1;
}

int sys_read(int fd, void* buffer, uint16_t count) {
    if (fd < 0 || fd > 0xFFFF || !buffer) return -1;
    uint16_t done = 0;
    if (pc::dos::read(uint16_t(fd), buffer, count, &done) != 0) return -1;
    // Fewer bytes than asked for is a success, and 0 means the end of the file.
    return done;
}

int32_t sys_lseek(int fd, int32_t offset, int whence) {
    if (fd < 0 || fd > 0xFFFF || whence < 0 || whence > 2) return -1;
    uint32_t pos = 0;
    if (pc::dos::seek(uint16_t(fd), offset, uint8_t(whence), &pos) != 0) return -1;
    return int32_t(pos);
}

// ---- The near heap ----
// Blocks follow each other from the heap's base: a header (the block's
// bytes, in use) and the block, both in 16-byte steps so that a block can
// hold any host record. The program's static data are host
// memory, so the heap has the segment to itself below the stack reserve.

alignas(16) uint8_t sys_data_segment[SYS_SEGMENT_BYTES];

namespace {
// Blocks fill the space from the base up to here without gaps, so stepping by header and size
// visits every one.
uint32_t heap_top = SYS_HEAP_BASE;  // end of the last block
int heap_used_blocks = 0;

struct HeapHeader {
    // The size of the block without its header, a multiple of 16.
    uint16_t bytes;
    uint16_t used;
};
constexpr uint32_t kHeader = 16;

HeapHeader* header_at(uint32_t off) { return reinterpret_cast<HeapHeader*>(sys_data_segment + off); }

void heap_merge() {
    // Free neighbours become one block; a free last block gives its room back.
    uint32_t off = SYS_HEAP_BASE, last_start = 0;
    bool have_last = false;
    while (off < heap_top) {
        HeapHeader* h = header_at(off);
        uint32_t next = off + kHeader + h->bytes;
        // Repeats while the next block is free too: free blocks of 32 and 48 bytes become one of
        // 96, as the header between them is gained.
        while (!h->used && next < heap_top && !header_at(next)->used) {
            h->bytes = uint16_t(h->bytes + kHeader + header_at(next)->bytes);
            next = off + kHeader + h->bytes;
        }
        last_start = off;
        have_last = true;
        off = next;
    }
    // One step back is enough, since the merging has left no free block in front of the last one.
    // After this the last block is in use, or the heap is empty.
    if (have_last && !header_at(last_start)->used) heap_top = last_start;
}
}  // namespace

// Takes the first free block that fits and otherwise grows the heap at its top. A request of 0
// still gets a block of its own, of 16 bytes.
void* sys_malloc(uint16_t bytes) {
    if (bytes == 0xFFFF) return nullptr;
    if (bytes == 0) bytes = 1;
    uint32_t need = (uint32_t(bytes) + 15u) & ~15u;
    for (uint32_t off = SYS_HEAP_BASE; off < heap_top; off += kHeader + header_at(off)->bytes) {
        HeapHeader* h = header_at(off);
        if (h->used || h->bytes < need) continue;
        // Splits only if the rest can hold a header and 16 bytes. For 32 bytes, a block of 64
        // leaves a free one of 16, while a block of 48 is given out whole.
        if (h->bytes >= need + 2u * kHeader) {
            HeapHeader* rest = header_at(off + kHeader + need);
            rest->bytes = uint16_t(h->bytes - need - kHeader);
            rest->used = 0;
            h->bytes = uint16_t(need);
        }
        h->used = 1;
        ++heap_used_blocks;
        return sys_data_segment + off + kHeader;
    }
    // A block ending above the limit would eat the stack's room.
    if (heap_top + kHeader + need > SYS_HEAP_LIMIT) return nullptr;
    HeapHeader* h = header_at(heap_top);
    h->bytes = uint16_t(need);
    h->used = 1;
    void* block = sys_data_segment + heap_top + kHeader;
    heap_top += kHeader + need;
    ++heap_used_blocks;
    return block;
}

void* sys_calloc(uint16_t count, uint16_t size) {
    // The product in 32 bits: a 16-bit one would wrap to a smaller block.
    uint32_t bytes = uint32_t(count) * uint32_t(size);
    if (bytes > 0xFFFFu) return nullptr;
    void* block = sys_malloc(uint16_t(bytes));
    // A product of 0 still has a block, and its first byte is cleared.
    if (block) std::memset(block, 0, bytes ? bytes : 1);
    return block;
}

void sys_free(void* block) {
    if (!block) return;
    auto* p = static_cast<uint8_t*>(block);
    // Null and pointers outside the blocks are ignored; the rest must come from sys_malloc or
    // sys_calloc, as the header is taken to lie 16 bytes before.
    if (p < sys_data_segment + SYS_HEAP_BASE + kHeader || p >= sys_data_segment + heap_top) return;
    HeapHeader* h = header_at(uint32_t(p - sys_data_segment) - kHeader);
    // A block already marked free is left alone, so the count does not drop twice.
    if (!h->used) return;
    h->used = 0;
    --heap_used_blocks;
    heap_merge();
}

// The block must lie in sys_data_segment; the result is its distance from the segment's start.
uint16_t sys_near_offset(const void* block) {
    return uint16_t(static_cast<const uint8_t*>(block) - sys_data_segment);
}

int sys_heap_blocks() { return heap_used_blocks; }

char* sys_strcat(char* dest, const char* src) { return std::strcat(dest, src); }
char* sys_strcpy(char* dest, const char* src) { return std::strcpy(dest, src); }
const char* sys_strchr(const char* s, int c) { return std::strchr(s, c); }

// ---- The service set and far memory ----

const FileServiceSet vol_service_set = {
    sys_open,   sys_open_mode, sys_close,  sys_read,    my_fopen,   vol_fseek, vol_ftell,
    vol_fread,  vol_fwrite,    vol_fputc,  vol_rewind,  vol_fclose, sys_malloc, sys_free,
    sys_strcat, sys_strcpy,    sys_strchr, sys_calloc,  vol_fgetc,
};

namespace {
// The size is in paragraphs of 16 bytes. The caller gets a host pointer to the segment's first
// byte, which dos_free turns back into the segment that DOS wants.
void* dos_alloc(uint16_t paragraphs) {
    uint16_t seg = 0, largest = 0;
    if (pc::dos::allocate(paragraphs, &seg, &largest) != 0) return nullptr;
    return pc::mem_at(pc::FarPtr(seg, 0));
}
void dos_free(void* block) {
    if (block) pc::dos::release(pc::far_of(block).seg);
}
uint16_t dos_largest() { return pc::dos::largest_block(); }
}  // namespace

// Filled by position, like the set above, so the order must follow the type's fields.
const FarMemoryServices vol_far_memory = {dos_alloc, dos_free, dos_largest};

void vol_bind_services() {
    file_services_bind(&vol_service_set);
    fm_bind(&vol_far_memory);
}
