#include "chunk/farmem.h"

#include <cstdlib>
#include <cstring>
#include <functional>

namespace {
int host_live = 0;

void* host_alloc(uint16_t paragraphs) {
    // A block of 0 paragraphs is still a block DOS hands out.
    size_t bytes = size_t(paragraphs ? paragraphs : 1) * 16u;
    void* p = std::aligned_alloc(16, bytes);
    if (p) ++host_live;
    return p;
}

void host_free(void* block) {
    if (!block) return;
    --host_live;
    std::free(block);
}

// The host has no DOS arena; it answers the most a request can ask for.
uint16_t host_largest() { return 0xFFFF; }
} // namespace

const FarMemoryServices fm_host_services = {host_alloc, host_free, host_largest};
const FarMemoryServices* far_memory = &fm_host_services;

void fm_bind(const FarMemoryServices* services) {
    far_memory = services ? services : &fm_host_services;
}

int fm_host_live_blocks() { return host_live; }

namespace {
void charge(uint32_t bytes) {
    if (bytes && far_memory->charge) far_memory->charge(bytes);
}
} // namespace

void* fm_alloc(uint32_t count, uint16_t reserved, uint16_t flags) {
    if (count == FM_QUERY) return nullptr;
    uint32_t paragraphs = count / 16u + (count % 16u ? 1u : 0u);
    if (paragraphs > 0xFFFFu) return nullptr;
    void* block = far_memory->alloc(uint16_t(paragraphs));
    if (block && (flags & FM_ZERO)) {
        std::memset(block, 0, count);
        charge(count);
    }
    return block;
}

uint32_t fm_largest_block() { return uint32_t(far_memory->largest()) * 16u; }

void fm_free(void* block) {
    if (block) far_memory->free(block);
}

void* fm_move(void* dest, const void* src, uint32_t count) {
    if (count && dest != src) std::memmove(dest, src, count);
    charge(count);
    return dest;
}

// An upward copy: where the areas overlap with the destination above the
// source, the bytes already copied are copied again, as the machine does.
void fm_copy(void* dest, const void* src, uint16_t count) {
    charge(count);
    if (!count || dest == src) return;
    auto* d = static_cast<uint8_t*>(dest);
    auto* s = static_cast<const uint8_t*>(src);
    if (std::less<const void*>()(s, d) && std::less<const void*>()(d, s + count)) {
        for (uint16_t i = 0; i < count; ++i) d[i] = s[i];
        return;
    }
    std::memmove(d, s, count);
}

void fm_fill(void* dest, uint8_t value, uint32_t count) {
    if (count) std::memset(dest, value, count);
    charge(count);
}

int fm_compare(const void* a, const void* b) {
    if (std::less<const void*>()(a, b)) return -1;
    if (std::less<const void*>()(b, a)) return 1;
    return 0;
}

// Host pointers are already linear addresses.
void* fm_normalize_far(void* p) { return p; }
