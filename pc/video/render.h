// The renderer: the picture the adapter shows, derived from its registers
// alone (CRTC display end, offset, start address, maximum scan line and
// doubling, line compare, pel panning, the sequencer's chaining and
// clocking, the attribute palette and colour select, the DAC, the cursor
// and blink), never from the BIOS mode number.
//
// A frame has one pixel per pixel clock and one row per distinct scan line
// the CRTC fetches (scan lines repeated by doubling or by the maximum scan
// line of a graphics mode fold into one row): 320x200 in mode 13h, 720x400
// in 80x25 text with 9-dot characters (640x400 with 8), 640x480 in mode
// 12h, 640x400 in mode 0Eh once CRTC 09h is 00h. Pixels are DAC indices;
// the frame carries the palette as 8-bit RGB.
//
// At each vertical retrace the program process renders into the back one
// of two frames in the image's frame region and flips: the viewer waits
// only on the frame counter. Each frame's hash goes to the frame hash log,
// the file the environment word PC_FRAME_LOG names (one line a frame:
// number, virtual time in ps, width x height, hash in hex). A retrace
// renders only while someone takes the frames (a viewer that said so, or
// the log): a run of virtual hours with nobody looking costs no renders.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

inline constexpr uint32_t kFrameMaxWidth = 800;
inline constexpr uint32_t kFrameMaxHeight = 600;

struct FrameHeader {
    uint32_t number;      // frames rendered since boot
    uint32_t width, height;
    uint32_t reserved;
    uint64_t time_ps;
    uint64_t hash;        // of the picture, see frame_hash
    uint8_t palette[256][3];
};

struct FrameBuffer {
    FrameHeader h;
    uint8_t pixels[kFrameMaxWidth * kFrameMaxHeight];
};

// The image's frame region.
struct FrameRing {
    std::atomic<uint32_t> counter;  // bumped after each flip
    std::atomic<uint32_t> front;    // 0 or 1: the frame to show
    std::atomic<uint32_t> watchers; // viewers taking the frames
    std::atomic<uint32_t> bell;     // bumped and woken (host_wait.h) when a viewer has news
    uint8_t reserved[48];
    FrameBuffer frame[2];
};

// The current picture, rendered now into f.
void render_now(FrameBuffer& f);

// The frame last flipped, and how many there were.
const FrameBuffer& front_frame();
uint32_t frame_counter();
// Rings the frame ring's bell: a new picture, or sound that is not quiet.
// The viewer sleeps until it rings (or its own events come).
void viewer_bell();
// A viewer (or a test) that takes the frames says so, and when it stops.
void frames_watch();
void frames_unwatch();
bool frames_watched();

// XXH3 over width and height (32 bits each, little-endian), the DAC index
// of each pixel and all 256 palette entries: a palette change is a new
// frame (pc/host/frame_hash.cpp).
uint64_t frame_hash(const FrameBuffer& f);
// XXH3 of n bytes with a seed, for fingerprints chained from one another.
uint64_t bytes_hash(const void* p, size_t n, uint64_t seed);

// Writes f as an RGB PNG (pc/host/png.cpp).
bool write_png(const FrameBuffer& f, const char* path, std::string* error);
// Renders the current picture and writes it.
bool capture_png(const char* path, std::string* error);

// Called by the adapter at the start of each vertical retrace, while
// frames_wanted() says someone takes them. True when the picture changed
// (a new frame was drawn).
bool render_at_retrace();
bool frames_wanted();
// Whether a frame hash log is written (every retrace then has its line).
bool frames_logged();
// Whether the picture's inputs differ from the last frame's (a cheap
// fingerprint, see render.cpp).
bool display_changed();

namespace render_internal {
void reset_process_state();
// Whether text rows may be drawn with the processor's vector instructions
// (where it has them); off, the cell-by-cell path draws them. For tests
// that check both give the same pixels. Returns the setting before.
bool set_text_vectors(bool on);
}

} // namespace pc
