// The machine image: everything of the emulated PC that outlives one DOS
// program (memory, adapter memory and registers, device state, the clock,
// the input script's position, DOS state, extended memory and the rings
// shared with the viewer), in one shared mapping. A program creates it or
// attaches to the one its predecessor handed on across execv; a test
// harness can create it, prepare it and read it after a program ended.
//
// The layout is fixed and versioned. A component that needs state in the
// image takes it from the slot reserved for it below; a slot that grows
// past its room, or a new slot, bumps kImageVersion.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

inline constexpr char kImageMagic[8] = {'O', 'R', 'V', 'P', 'C', 'I', 'M', 'G'};
inline constexpr uint32_t kImageVersion = 2;

// The first megabyte plus the high memory area, so that FFFF:FFFF is inside.
inline constexpr size_t kMemSize = 0x110000;
// The adapter's own memory: four 256 KB planes, enough for the VESA modes.
inline constexpr size_t kVramSize = 0x100000;

// Device and service state slots inside the state region. Offsets are
// relative to the start of the state region; sizes are the room reserved.
enum class Slot : uint8_t {
    Clock, Cpu, Pic, Pit, Rtc, Kbc, Bios, Video, Dos, Mouse, Joystick, Xms,
    Sound, Input, Capture, Layer, Count
};

struct SlotRoom {
    Slot slot;
    uint32_t offset;
    uint32_t size;
};

inline constexpr SlotRoom kSlots[] = {
    {Slot::Clock, 0x00000, 0x01000},
    {Slot::Cpu, 0x01000, 0x08000},      // stub owners and boot vectors
    {Slot::Pic, 0x09000, 0x00400},
    {Slot::Pit, 0x09400, 0x04000},      // counters and the port 61h level log
    {Slot::Rtc, 0x0D400, 0x00400},
    {Slot::Kbc, 0x0D800, 0x00800},
    {Slot::Bios, 0x0E000, 0x01000},
    {Slot::Video, 0x0F000, 0x10000},    // registers and DAC of every adapter
    {Slot::Dos, 0x1F000, 0x20000},      // drives, directories, handles, blocks
    {Slot::Mouse, 0x3F000, 0x01000},
    {Slot::Joystick, 0x40000, 0x00400},
    {Slot::Xms, 0x40400, 0x04000},
    {Slot::Sound, 0x44400, 0x20000},    // AdLib, Blaster, DMA, converters
    {Slot::Input, 0x64400, 0x04000},    // the input script's position
    {Slot::Capture, 0x68400, 0x04000},  // frame and capture counters
    {Slot::Layer, 0x6C400, 0x01000},    // layer settings carried along a chain
};
inline constexpr uint32_t kStateSize = 0x80000;  // the rest is spare room

inline constexpr SlotRoom slot_room(Slot s) { return kSlots[static_cast<size_t>(s)]; }

// The rings shared with the viewer process (input in, sound and frames out).
inline constexpr size_t kRingsSize = 0x100000;  // input events 0x0-0xFFFF (input script, viewer), sound 0x10000-0x8FFFF (mixer.h)
// The renderer's two frames, written at each vertical retrace and read by
// the viewer (layout in pc/video/render.h).
inline constexpr size_t kFramesSize = 0x100000;

struct ImageHeader {
    char magic[8];
    uint32_t version;
    uint32_t header_size;
    uint64_t total_size;
    uint64_t mem_offset, mem_size;
    uint64_t vram_offset, vram_size;
    uint64_t state_offset, state_size;
    uint64_t rings_offset, rings_size;
    uint64_t xms_offset, xms_size;
    uint64_t frames_offset, frames_size;
    char profile[32];        // the machine profile the image was booted with
    uint32_t generation;     // bumped by every program that attaches
    uint32_t booted;         // 1 once the BIOS has set the machine up
    uint8_t reserved[3936];
};
static_assert(sizeof(ImageHeader) == 4096);

// Size of an image with the given amount of extended memory.
uint64_t image_size(uint64_t xms_bytes);

class Image {
public:
    Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    Image(Image&& other) noexcept;
    Image& operator=(Image&& other) noexcept;
    ~Image();

    // A fresh, zeroed image in a new memfd. Returns false with a message.
    bool create(uint64_t xms_bytes, const std::string& profile, std::string* error);
    // Maps the image behind fd, after checking its size, magic and version.
    bool attach(int fd, std::string* error);
    void release();

    bool valid() const { return base_ != nullptr; }
    int fd() const { return fd_; }
    ImageHeader& header() const { return *reinterpret_cast<ImageHeader*>(base_); }
    uint8_t* mem() const { return base_ + header().mem_offset; }
    uint8_t* vram() const { return base_ + header().vram_offset; }
    uint8_t* state() const { return base_ + header().state_offset; }
    uint8_t* rings() const { return base_ + header().rings_offset; }
    uint8_t* xms() const { return base_ + header().xms_offset; }
    uint8_t* frames() const { return base_ + header().frames_offset; }
    uint64_t xms_size() const { return header().xms_size; }

    template <class T> T& slot(Slot s) const {
        return *reinterpret_cast<T*>(state() + slot_room(s).offset);
    }

private:
    int fd_ = -1;
    uint8_t* base_ = nullptr;
    uint64_t size_ = 0;
};

// Compile-time check that a state record fits its slot and can live in
// shared memory.
template <class T> constexpr bool fits_slot(Slot s) {
    return sizeof(T) <= slot_room(s).size;
}

} // namespace pc
