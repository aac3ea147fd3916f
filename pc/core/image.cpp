/*
 * Creates, checks and maps the shared memory behind an Image. create and attach both work out the
 * region offsets with layout_for: create writes them into the header, attach recomputes them from
 * the stored extended memory size and refuses a header that differs. The accessors of Image read
 * their offsets from that header, so they may be used only after one of the two has returned true.
 * A successful call leaves the Image owning both descriptor and mapping until release or a move.
 */
#include "pc/core/image.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pc {

// slot_room indexes kSlots by the enum value, so a Slot without a row would read past the table.
static_assert(static_cast<size_t>(Slot::Count) == sizeof(kSlots) / sizeof(kSlots[0]));

namespace {

// Each row must sit at the index of its enum value and start no earlier than the previous room
// ends; gaps are allowed. Clock ends at 0x1000, where Cpu starts, and Layer ends at 0x6D400,
// inside the 0x80000 of the region.
constexpr bool slots_in_order() {
    uint32_t end = 0;
    for (size_t i = 0; i < sizeof(kSlots) / sizeof(kSlots[0]); ++i) {
        if (static_cast<size_t>(kSlots[i].slot) != i || kSlots[i].offset < end) return false;
        end = kSlots[i].offset + kSlots[i].size;
    }
    return end <= kStateSize;
}
static_assert(slots_in_order(), "state slots overlap or run past the state region");

// Rounds up to a multiple of 4096: 0x1001 becomes 0x2000, 0x1000 stays.
constexpr uint64_t align_page(uint64_t v) { return (v + 0xFFF) & ~uint64_t(0xFFF); }

struct Layout {
    uint64_t mem, vram, state, rings, frames, xms, total;
};

// Extended memory comes last because its size alone varies, so the other offsets are the same in
// every image: mem 0x1000, vram 0x111000, state 0x211000, rings 0x291000, frames 0x391000, xms
// 0x491000.
Layout layout_for(uint64_t xms_bytes) {
    Layout l{};
    l.mem = sizeof(ImageHeader);
    l.vram = align_page(l.mem + kMemSize);
    l.state = align_page(l.vram + kVramSize);
    l.rings = align_page(l.state + kStateSize);
    l.frames = align_page(l.rings + kRingsSize);
    l.xms = align_page(l.frames + kFramesSize);
    l.total = align_page(l.xms + xms_bytes);
    return l;
}

} // namespace

uint64_t image_size(uint64_t xms_bytes) { return layout_for(xms_bytes).total; }

Image::Image(Image&& o) noexcept : fd_(o.fd_), base_(o.base_), size_(o.size_) {
    // The emptied source releases nothing when it is destroyed.
    o.fd_ = -1;
    o.base_ = nullptr;
    o.size_ = 0;
}

Image& Image::operator=(Image&& o) noexcept {
    if (this != &o) {
        release();
        fd_ = o.fd_;
        base_ = o.base_;
        size_ = o.size_;
        o.fd_ = -1;
        o.base_ = nullptr;
        o.size_ = 0;
    }
    return *this;
}

Image::~Image() { release(); }

void Image::release() {
    // munmap needs the mapped length, so size_ is cleared only afterwards. With the fields reset,
    // a second call does nothing.
    if (base_) munmap(base_, size_);
    if (fd_ >= 0) close(fd_);
    base_ = nullptr;
    fd_ = -1;
    size_ = 0;
}

bool Image::create(uint64_t xms_bytes, const std::string& profile, std::string* error) {
    release();
    Layout l = layout_for(xms_bytes);
    // Close-on-exec until an exec hands it on on purpose.
    int fd = memfd_create("pc-image", MFD_CLOEXEC);
    if (fd < 0) {
        *error = std::string("cannot create the machine image: ") + strerror(errno);
        return false;
    }
    // Growing the file fills it with zeros, so header fields not set below, such as generation and
    // booted, start at 0.
    if (ftruncate(fd, off_t(l.total)) != 0) {
        *error = std::string("cannot size the machine image: ") + strerror(errno);
        close(fd);
        return false;
    }
    void* p = mmap(nullptr, l.total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        *error = std::string("cannot map the machine image: ") + strerror(errno);
        close(fd);
        return false;
    }
    // base_ must be set before header() is called, which reads through it.
    fd_ = fd;
    base_ = static_cast<uint8_t*>(p);
    size_ = l.total;
    ImageHeader& h = header();
    memcpy(h.magic, kImageMagic, sizeof h.magic);
    h.version = kImageVersion;
    h.header_size = sizeof(ImageHeader);
    h.total_size = l.total;
    h.mem_offset = l.mem;
    h.mem_size = kMemSize;
    h.vram_offset = l.vram;
    h.vram_size = kVramSize;
    h.state_offset = l.state;
    h.state_size = kStateSize;
    h.rings_offset = l.rings;
    h.rings_size = kRingsSize;
    h.frames_offset = l.frames;
    h.frames_size = kFramesSize;
    h.xms_offset = l.xms;
    h.xms_size = xms_bytes;
    snprintf(h.profile, sizeof h.profile, "%s", profile.c_str());
    return true;
}

bool Image::attach(int fd, std::string* error) {
    release();
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        *error = "the machine image handed on is not an open file (descriptor " +
                 std::to_string(fd) + ")";
        return false;
    }
    if (uint64_t(st.st_size) < sizeof(ImageHeader)) {
        *error = "the machine image is too small to hold its header (" +
                 std::to_string(st.st_size) + " bytes)";
        return false;
    }
    // The checks work on a private copy, so nothing is mapped until the header has passed.
    ImageHeader h{};
    if (pread(fd, &h, sizeof h, 0) != ssize_t(sizeof h)) {
        *error = "cannot read the machine image header";
        return false;
    }
    if (memcmp(h.magic, kImageMagic, sizeof h.magic) != 0) {
        *error = "the file handed on is not a machine image";
        return false;
    }
    if (h.version != kImageVersion) {
        *error = "the machine image has layout version " + std::to_string(h.version) +
                 ", this program needs version " + std::to_string(kImageVersion);
        return false;
    }
    Layout l = layout_for(h.xms_size);
    if (h.total_size != uint64_t(st.st_size) || l.total != h.total_size ||
        h.header_size != sizeof(ImageHeader) || h.mem_offset != l.mem ||
        h.vram_offset != l.vram || h.state_offset != l.state || h.rings_offset != l.rings ||
        h.xms_offset != l.xms || h.frames_offset != l.frames ||
        h.frames_size != kFramesSize || h.mem_size != kMemSize || h.vram_size != kVramSize ||
        h.state_size != kStateSize || h.rings_size != kRingsSize) {
        *error = "the machine image has size " + std::to_string(st.st_size) +
                 " bytes, its layout needs " + std::to_string(l.total) + " bytes";
        return false;
    }
    void* p = mmap(nullptr, h.total_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        *error = std::string("cannot map the machine image: ") + strerror(errno);
        return false;
    }
    // Only now does the Image own fd; after a failure above it is still the caller's to close.
    fd_ = fd;
    base_ = static_cast<uint8_t*>(p);
    size_ = h.total_size;
    return true;
}

} // namespace pc
