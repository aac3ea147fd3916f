/*
 * Brings a script and the data beside it into memory and turns resource ids into pointers.
 * tot_load_scene loads the script first, because its header tells where the texts, the resource
 * table and the common pictures are, and its name gives the names of the files beside it. A
 * resource is then found in place by tot_res_find, or read from disk into a block of its own by
 * tot_res_load_ext through the index and the handle that tot_load_ext_index left open.
 * tot_free_scene releases the tables together, and pointers from tot_res_find end with them.
 */
#include "scriptplay/script/tot.h"

#include "scriptplay/base/files.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/unpack.h"
#include "scriptplay/script/expr.h"

#include <cstring>

uint8_t* script_base = nullptr;
int32_t tot_script_size = 0;
uint8_t* tot_texts = nullptr;
int32_t tot_texts_size = 0;
uint8_t tot_texts_loaded = 0;
uint8_t* tot_resources = nullptr;
uint8_t* tot_ima = nullptr;
int32_t tot_ima_size = 0;
uint8_t* tot_ext_index = nullptr;
int16_t tot_ext_handle = -1;
int16_t tot_format_level = 2;
uint16_t tot_string_element = 0;
char tot_name[24];

namespace {

constexpr const char* kLanguageExt[] = {".DAT", ".ALL", ".ANG", ".ESP", ".ITA", ".USA", ".NDL", ".KOR", ".ISR"};

// Built byte by byte, low byte first, so p needs no alignment: the 10-byte entries start after a
// 3-byte head.
uint16_t u16_at(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t u32_at(const uint8_t* p) { return uint32_t(u16_at(p)) | (uint32_t(u16_at(p + 2)) << 16); }
// -1 stands for a header that is absent or too short; tot_load_scene must tell it from 0, which
// sends it to a text file of its own.
int32_t header_s32(uint32_t off) {
    return script_base && tot_script_size >= int32_t(off + 4) ? int32_t(u32_at(script_base + off)) : -1;
}
uint8_t header_u8(uint32_t off) {
    return script_base && tot_script_size > int32_t(off) ? script_base[off] : 0;
}

// The script's name with its last four characters replaced.
void side_name(char* out, size_t room, const char* ext) {
    // "intro.tot" has 9 characters, so 5 are kept and ".EXT" makes "intro.EXT". A name under 4
    // characters leaves the extension alone, and a base too long for room is cut so that the
    // extension and the closing zero fit.
    size_t n = strnlen(tot_name, sizeof tot_name);
    n = n >= 4 ? n - 4 : 0;
    if (n + strlen(ext) + 1 > room) n = room - strlen(ext) - 1;
    memcpy(out, tot_name, n);
    strcpy(out + n, ext);
}

// A whole file quietly: null when it is missing.
uint8_t* load_quiet(char* name, int32_t* size) {
    // The old flags are put back afterwards rather than the bit cleared, so a caller that had it
    // set keeps it.
    int16_t saved = mem_flags;
    mem_flags |= MEM_QUIET;
    auto* p = static_cast<uint8_t*>(fio_load(name));
    mem_flags = saved;
    *size = p ? fio_loaded_size : 0;
    return p;
}

int32_t ext_count() { return tot_ext_index ? u16_at(tot_ext_index) : 0; }

// Reads n bytes in pieces of 32,000.
void read_pieces(int16_t h, uint8_t* p, int32_t n) {
    while (n > 32000) {
        fio_read(h, p, 32000);
        p += 32000;
        n -= 32000;
    }
    if (n > 0) fio_read(h, p, uint16_t(n));
}

}  // namespace

const char* tot_language_ext(int16_t code) {
    // The undecided language 0x8000 is negative as an int16_t, so it takes ".ANG" too.
    return code >= 0 && code <= 8 ? kLanguageExt[code] : ".ANG";
}

void tot_load(const char* name) {
    size_t n = strnlen(name, sizeof tot_name - 1);
    memcpy(tot_name, name, n);
    tot_name[n] = 0;
    char copy[sizeof tot_name];
    strcpy(copy, tot_name);
    script_base = load_quiet(copy, &tot_script_size);
    script_end = script_base ? script_base + tot_script_size : nullptr;
}

void tot_load_texts() {
    char name[sizeof tot_name + 4];
    side_name(name, sizeof name, tot_language_ext(language));
    tot_texts = load_quiet(name, &tot_texts_size);
    tot_texts_loaded = tot_texts ? 1 : 0;
}

void tot_load_ima() {
    tot_ima = nullptr;
    tot_ima_size = 0;
    // Digit 3 gives commun.im3 and digit 0 leaves commun.im1; the TOT_NO_IMA byte counts only
    // while the digit is 0.
    uint8_t digit = header_u8(TOT_IMA_DIGIT);
    if (header_u8(TOT_NO_IMA) != 0 && digit == 0) return;
    char name[] = "commun.im1";
    if (digit != 0) name[9] = char('0' + digit);
    tot_ima = load_quiet(name, &tot_ima_size);
}

void tot_load_ext_index() {
    tot_ext_index = nullptr;
    tot_ext_handle = -1;
    char name[sizeof tot_name + 4];
    side_name(name, sizeof name, ".EXT");
    int16_t saved = mem_flags;
    mem_flags |= MEM_QUIET;
    int16_t h = fio_open(name, FIO_READ);
    if (h != -1) {
        uint8_t head[3] = {0, 0, 0};
        fio_read(h, head, 3);
        uint16_t n = u16_at(head);
        tot_ext_index = static_cast<uint8_t*>(ram_alloc(3 + 10 * int32_t(n)));
        if (tot_ext_index) {
            memcpy(tot_ext_index, head, 3);
            // Cleared first, so that entries a short read does not reach hold 0.
            memset(tot_ext_index + 3, 0, 10 * size_t(n));
            read_pieces(h, tot_ext_index + 3, 10 * int32_t(n));
            // The file stays open for tot_res_load_ext until tot_free_scene closes it. Without a
            // block for the index it is closed at once and both globals keep their "none" values.
            tot_ext_handle = h;
        } else {
            fio_close(h);
        }
    }
    mem_flags = saved;
}

uint8_t* tot_res_find(int16_t id) {
    if (!tot_resources || !script_base || id < 0) return nullptr;
    int64_t table = tot_resources - script_base;
    if (table + 3 > tot_script_size) return nullptr;
    int32_t n = u16_at(tot_resources);
    if (id >= n || table + 3 + 10 * int64_t(n) > tot_script_size) return nullptr;
    // The offset is signed. From 0 up it counts from the end of the table: with the table at 1000,
    // 5 entries and offset 20, the data is at 1000 + 3 + 50 + 20 = 1073.
    int64_t o = int32_t(u32_at(tot_resources + 3 + 10 * id));
    if (o >= 0) {
        int64_t at = table + 3 + 10 * int64_t(n) + o;
        return at < tot_script_size ? script_base + at : nullptr;
    }
    // A negative offset is a 1-based index into the 32-bit offsets that open the common pictures:
    // -3 reads the entry at byte 8, so at least 12 bytes must be there.
    int64_t k = -o;
    if (!tot_ima || 4 * k > tot_ima_size) return nullptr;
    uint32_t at = u32_at(tot_ima + 4 * (k - 1));
    return at < uint32_t(tot_ima_size) ? tot_ima + at : nullptr;
}

// The caller owns the block returned, unlike a pointer from tot_res_find. Ids run from 30000 to
// 30000 + count - 1.
uint8_t* tot_res_load_ext(int16_t id, int16_t* width, int16_t* height) {
    if (!tot_ext_index) return nullptr;
    int32_t i = int32_t(id) - 30000;
    int32_t n = ext_count();
    if (i < 0 || i >= n) return nullptr;
    const uint8_t* e = tot_ext_index + 3 + 10 * i;
    int64_t o = int32_t(u32_at(e));
    uint32_t size = u16_at(e + 4);
    uint16_t w = u16_at(e + 6), h = u16_at(e + 8);
    if (width) *width = int16_t(w & 0x7FFF);
    if (height) *height = int16_t(h);
    // With a height of 0 the low 15 bits of the width word extend the size: width 2 and size
    // 0x1000 make 0x21000 bytes.
    if (h == 0) size |= uint32_t(w & 0x7FFF) << 16;
    int16_t file = tot_ext_handle;
    bool common = o < 0;
    if (common) {
        // The ".EXT" file is closed while the common file is read and opened again below, so
        // tot_ext_handle can change here and a copy kept elsewhere goes stale.
        fio_close(tot_ext_handle);
        tot_ext_handle = -1;
        char name[] = "commun.ex0";
        name[9] = char('0' + header_u8(TOT_EX_DIGIT));
        int16_t saved = mem_flags;
        mem_flags |= MEM_QUIET;
        file = fio_open(name, FIO_READ);
        mem_flags = saved;
        // Offsets into the common file are negative and 1-based: -1 is its first byte.
        if (file != -1) fio_seek(file, int32_t(-o - 1), 0);
    } else {
        fio_seek(file, int32_t(3 + 10 * int64_t(n) + o), 0);
    }
    uint8_t* data = nullptr;
    if (file != -1) {
        data = static_cast<uint8_t*>(ram_alloc(int32_t(size)));
        if (data) read_pieces(file, data, int32_t(size));
    }
    if (common) {
        if (file != -1) fio_close(file);
        char name[sizeof tot_name + 4];
        side_name(name, sizeof name, ".EXT");
        tot_ext_handle = fio_open(name, FIO_READ);
    }
    // Bit 15 of the width word marks packed data. It begins with its unpacked length in 4 bytes,
    // hence the check on size.
    if (!data || !(w & 0x8000)) return data;
    if (size < 4) {
        ram_free(data);
        return nullptr;
    }
    uint32_t unpacked = u32_at(data);
    auto* out = static_cast<uint8_t*>(ram_alloc(int32_t(unpacked)));
    if (out) unp_lzss(data, out, int32_t(size));
    ram_free(data);
    return out;
}

void tot_load_scene(const char* name) {
    // A script already in memory is kept and name is not used; the files beside it follow
    // tot_name.
    if (!script_base) tot_load(name);
    if (!script_base) return;
    tot_format_level = header_u8(TOT_FORMAT_LEVEL);
    if (tot_format_level < 2) tot_format_level = 2;
    int32_t texts = header_s32(TOT_TEXTS);
    tot_texts = nullptr;
    tot_texts_size = 0;
    tot_texts_loaded = 0;
    if (texts == 0) {
        tot_load_texts();
    } else if (texts > 0 && texts < tot_script_size) {
        tot_texts = script_base + texts;
        tot_texts_size = tot_script_size - texts;
    }
    int32_t res = header_s32(TOT_RESOURCES);
    tot_resources = res >= 0 && res < tot_script_size ? script_base + res : nullptr;
    tot_load_ima();
    tot_load_ext_index();
    tot_string_element = tot_script_size >= 58 ? u16_at(script_base + TOT_STRING_ELEMENT) : 0;
}

void tot_free_scene() {
    if (tot_ext_handle != -1) fio_close(tot_ext_handle);
    tot_ext_handle = -1;
    ram_free(tot_ext_index);
    tot_ext_index = nullptr;
    ram_free(tot_ima);
    tot_ima = nullptr;
    // A table inside the script is part of the script's block, so freeing it here would hand
    // ram_free a pointer into the middle of that block.
    if (tot_texts_loaded) ram_free(tot_texts);
    tot_texts = nullptr;
    tot_texts_loaded = 0;
    tot_resources = nullptr;
    ram_free(script_base);
    script_base = nullptr;
    script_end = nullptr;
    tot_script_size = 0;
}
