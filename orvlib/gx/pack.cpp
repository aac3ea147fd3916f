#include "orvlib/gx/pack.h"

#include "orvlib/fatal.h"
#include "orvlib/gx/vga256.h"
#include "orvlib/memory.h"
#include "orvlib/system.h"
#include "pc/dos/dos.h"

#include <cstring>

PackState pack_state;
uint8_t pack_palette[768];

namespace {

bool soft() { return (lib_config.lib_flags & LIB_RETURN_FAILURES) != 0; }

bool open_pack() { return pack_state.handle >= 0 && pack_state.directory && lib_config.pack_on; }

const StkEntry* find(const char* name) {
    for (uint16_t i = 0; i < pack_state.count; ++i)
        if (strncmp(pack_state.directory[i].name, name, sizeof(StkEntry::name)) == 0)
            return &pack_state.directory[i];
    return nullptr;
}

bool inside(const StkEntry& e) {
    return e.offset <= pack_state.file_size && e.size <= pack_state.file_size - e.offset;
}

bool read_at(uint32_t offset, uint8_t* buffer, uint32_t count) {
    uint32_t pos = 0;
    if (pc::dos::seek(uint16_t(pack_state.handle), int32_t(offset), 0, &pos) != 0) return false;
    while (count) {
        uint16_t piece = count > 0xFFFF ? uint16_t(0xFFFF) : uint16_t(count), done = 0;
        if (pc::dos::read(uint16_t(pack_state.handle), buffer, piece, &done) != 0 || done != piece)
            return false;
        buffer += piece;
        count -= piece;
    }
    return true;
}

// The name with its last three characters replaced by "BIN", upper case;
// false for a name too short to have them.
bool bin_name(const char* name, char* out, uint32_t room) {
    stk_upper(name, out, room);
    size_t n = strlen(out);
    if (n < 3) return false;
    memcpy(out + n - 3, "BIN", 3);
    return true;
}

// The header of a pack picture becomes the surface's pixel count, all 32
// bits of it, so that the picture never comes out longer than the surface
// (the low 16 bits alone would let a wider one run on). Only 256-colour
// surfaces hold a byte a pixel; the other drivers draw nothing.
bool unpack_picture(uint8_t* data, uint32_t size, GxSurface* surface, const char* name) {
    if ((surface->type & ~GX_MEMORY_SURFACE) != 19) return true;
    if (size < 4) {
        if (!soft()) System_Err(-1, "%s", name);
        return true;
    }
    uint32_t pixels = uint32_t(surface->width) * surface->height;
    for (int i = 0; i < 4; ++i) data[i] = uint8_t(pixels >> (8 * i));
    const int32_t n = lzss_unpack_large(data, size, surface->pixels);
    if (n < 0 && !soft()) System_Err(-1, "%s", name);
    // The decoder decides each byte (a literal, or a byte of a match
    // through the ring): a step and a byte written a pixel.
    if (n > 0) vga_charge_walk(surface, uint32_t(n), uint32_t(n));
    return true;
}

// The blocks the loader hook handed out, so that the unpack hook takes
// only those for pack pictures.
constexpr int kHanded = 32;
struct Handed {
    const uint8_t* block;
    uint32_t size;
    char name[13];
};
Handed handed[kHanded];
int handed_next = 0;

}  // namespace

void pack_open(const char* name) {
    char path[128];
    stk_upper(name, path, sizeof path);
    gx_load_hook = pack_picture_hook;
    file_load_hook = pack_loader_hook;
    gx_unpack_hook = pack_unpack_hook;
    int16_t h = file_open_raw(path, FILE_READ);
    if (h < 0) {
        System_Err(-1, "%s", path);
        return;
    }
    pack_state = PackState{};
    pack_state.handle = h;
    uint32_t end = 0;
    pc::dos::seek(uint16_t(h), 0, 2, &end);
    pack_state.file_size = end;
    uint8_t head[2] = {0, 0};
    bool ok = end >= 2 && read_at(0, head, 2);
    uint16_t count = uint16_t(head[0] | head[1] << 8);
    ok = ok && uint32_t(count) * 22u <= end - 2u;
    StkEntry* dir = nullptr;
    if (ok && count) {
        dir = static_cast<StkEntry*>(mem_alloc(int32_t(count) * 22));
        ok = dir && read_at(2, reinterpret_cast<uint8_t*>(dir), uint32_t(count) * 22u);
    }
    if (!ok) {
        if (dir) mem_free(dir);
        pc::dos::close(uint16_t(h));
        pack_state = PackState{};
        System_Err(-1, "%s", path);
        return;
    }
    // The read buffer holds the largest entry whole (entries past the end
    // of the file are damaged and never read).
    uint32_t largest = 0;
    for (uint16_t i = 0; i < count; ++i)
        if (inside(dir[i]) && dir[i].size > largest) largest = dir[i].size;
    pack_state.directory = dir;
    pack_state.count = count;
    pack_state.buffer_size = largest + 32;
    pack_state.buffer = static_cast<uint8_t*>(mem_alloc(int32_t(pack_state.buffer_size)));
    for (auto& e : handed) e = Handed{};
    lib_config.pack_on = 1;
}

// pack_on stays set: the palettes keep their 256-entry paths. As with the
// archive's directory, a block a mem_release has already given back is
// not freed again.
void pack_close() {
    gx_load_hook = nullptr;
    file_load_hook = nullptr;
    gx_unpack_hook = nullptr;
    if (pack_state.buffer && mem_is_block(pack_state.buffer)) mem_free(pack_state.buffer);
    if (pack_state.directory && mem_is_block(pack_state.directory)) mem_free(pack_state.directory);
    if (pack_state.handle >= 0) pc::dos::close(uint16_t(pack_state.handle));
    pack_state = PackState{};
    for (auto& e : handed) e = Handed{};
}

uint8_t* pack_load_palette(const char* name) {
    char path[128];
    stk_upper(name, path, sizeof path);
    const StkEntry* e = open_pack() ? find(path) : nullptr;
    // A palette entry too short to hold 768 bytes is as bad as none.
    bool ok = e && e->size >= 768 && inside(*e) && read_at(e->offset, pack_palette, 768);
    if (!ok) {
        if (e && soft()) return nullptr;
        System_Err(-9, "%s", path);
    }
    return pack_palette;
}

bool pack_picture_hook(const char* name, GxSurface* surface) {
    if (!open_pack() || !pack_state.buffer) return false;
    char bin[128];
    if (!bin_name(name, bin, sizeof bin)) return false;
    const StkEntry* e = find(bin);
    if (!e) return false;
    if (!inside(*e) || e->size > pack_state.buffer_size || !read_at(e->offset, pack_state.buffer, e->size)) {
        if (!soft()) System_Err(-1, "%s", bin);
        return true;
    }
    return unpack_picture(pack_state.buffer, e->size, surface, bin);
}

uint8_t* pack_loader_hook(const char* name) {
    if (!open_pack()) return nullptr;
    char bin[128];
    stk_upper(name, bin, sizeof bin);
    size_t n = strlen(bin);
    if (n < 3 || strcmp(bin + n - 3, "CMP") != 0) return nullptr;
    memcpy(bin + n - 3, "BIN", 3);
    const StkEntry* e = find(bin);
    if (!e) return nullptr;
    uint8_t* block = inside(*e) ? static_cast<uint8_t*>(mem_alloc(int32_t(e->size))) : nullptr;
    if (!block || !read_at(e->offset, block, e->size)) {
        if (block) mem_free(block);
        if (!soft()) System_Err(-1, "%s", bin);
        return nullptr;
    }
    handed[handed_next] = {block, e->size, {}};
    memcpy(handed[handed_next].name, e->name, 12);
    handed_next = (handed_next + 1) % kHanded;
    file_loaded_size = int32_t(e->size);
    return block;
}

bool pack_unpack_hook(const uint8_t* data, uint32_t size, int16_t, int16_t, uint16_t, GxSurface* surface) {
    if (!open_pack() || !data) return false;
    for (const auto& h : handed) {
        if (h.block != data || h.size != size || !mem_is_block(data)) continue;
        // The block is the pack's own copy: its header is rewritten as the
        // picture hook rewrites its buffer.
        return unpack_picture(const_cast<uint8_t*>(data), size, surface, h.name);
    }
    return false;
}
