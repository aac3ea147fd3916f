/*
 * Ends the program with a message, and loads whole chunks into far memory. hmalloc finds a chunk,
 * takes a block of its length and has chunk_read_far fill it piece by piece through a near buffer.
 * A refused block goes to fatal_error, which does not return, so a null from hmalloc means that
 * the file or the chunk was not found.
 */
#include "v32sim/engine/fatal.h"

#include "chunk/chunk.h"
#include "chunk/farmem.h"
#include "v32sim/files/volume.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/dos/dosc.h"

#include <cstring>

uint16_t chunk_read_far_buffer = 0;
void (*fatal_shutdown_hook)() = nullptr;

void fatal_error(const char* message) {
    // The volume layer and the sound go too: every exit leaves the machine
    // as it found it.
    if (fatal_shutdown_hook) fatal_shutdown_hook();
    pc::dosc::printf("%s\n", message);
    pc::Regs r;
    r.ax = 0x4CFF;
    pc::int86(0x21, r);
    PC_FAIL("interrupt 21h function 4Ch returned");
}

void chunk_read_far(void* dest, uint32_t length, FileHandle file) {
    // The near heap is asked for 16,384 bytes, then 8,192, 4,096 and 2,048, then 256 fewer each
    // time. When even 256 are refused the stack's buffer serves, so a full heap slows the copy but
    // does not stop it.
    uint16_t size = 16384;
    void* heap = sys_malloc(size);
    while (!heap && size > 2048) heap = sys_malloc(size /= 2);
    while (!heap && size > 256) heap = sys_malloc(size = uint16_t(size - 256));
    uint8_t stack[256];
    uint8_t* buffer = heap ? static_cast<uint8_t*>(heap) : stack;
    if (!heap) size = sizeof stack;
    chunk_read_far_buffer = heap ? size : 0;
    // The destination as a linear address: a far pointer normalised at
    // each piece runs on across segment boundaries.
    const bool far = pc::in_image(dest);
    const uint32_t base = far ? pc::far_of(dest).linear() : 0;
    uint32_t done = 0;
    while (done < length) {
        uint16_t want = uint16_t(length - done < size ? length - done : size);
        uint16_t got = vol_fread(buffer, 1, want, file);
        // done no longer grows once a read gives nothing, so the loop would never end without
        // this.
        if (got == 0) break;
        uint8_t* to = far ? pc::mem_at(base + done) : static_cast<uint8_t*>(dest) + done;
        std::memcpy(to, buffer, got);
        done += got;
    }
    if (heap) sys_free(heap);
}

void* hmalloc(const void* file, const char* path) {
    const bool given = chunk_is_open(file);
    FileHandle h = given ? const_cast<void*>(file) : chunk_open(static_cast<const char*>(file));
    if (!h) return nullptr;
    void* block = nullptr;
    if (chunk_find(h, path, 1) != CHUNK_FAIL) {
        const uint32_t length = chunk_length(h);
        block = fm_alloc(length, 0, 0);
        if (!block) fatal_error("hmalloc");
        chunk_read_far(block, length, h);
    }
    if (!given) chunk_close(h);
    return block;
}
