// The script player's IMD animations: a box of one-byte pixels at a place
// on the screen, an optional palette and frames of one or more parts, each
// raw, in skip/draw runs, in quad pixels or in doubled rows, optionally
// packed with the frame LZSS. The reader opens a file (or, through the
// open hook, an animation of a library) into an ImdObject, reads frame n
// into the object's destination, writes the four planes of the unchained
// 320 x 200 screen itself, and copies changed rectangles of a work surface
// to that screen. The user allocates the two frame buffers before the
// first frame.
#pragma once
#include <cstdint>

struct Surface;

struct ImdHeader {
    uint16_t zero;         // 0 in every valid file
    uint16_t version;      // bit 15: a coordinate table; low byte: 2 up
    uint16_t frames;
    int16_t x, y;
    uint16_t width, height;
    uint16_t palette_word; // low byte 'I': a palette follows
    uint16_t data_start;
};
static_assert(sizeof(ImdHeader) == 18);

struct ImdRect {
    int16_t x, y, width, height;
};

// A coordinate-table entry: the rectangle a frame changes (x1 = -1:
// nothing).
struct ImdCoords {
    int16_t x1, y1, x2, y2;
};

inline constexpr int IMD_MAX_RECTS = 8;
inline constexpr uint16_t IMD_LIBRARY = 98;

struct ImdObject {
    int16_t handle;
    uint16_t version;   // low byte of the file's word; 98 for a library's
    uint16_t frames;
    int16_t x, y;       // the box, replaced by each rectangle during a frame
    uint16_t width, height;
    uint16_t palette_word;
    int16_t current_frame;
    uint8_t* palette;       // 768 bytes or null
    Surface* destination;   // null: frames are read, not decoded
    uint8_t* frame_table;   // u32 a frame; 6-byte entries for a library's
    uint32_t data_start;
    int16_t rect_count;
    ImdRect rects[IMD_MAX_RECTS];
    uint32_t file_position;
    uint32_t coords_offset;
    ImdCoords* coords;      // one a frame, or null
} __attribute__((packed));  // a block of the memory manager: 2-byte aligned

// imd_frame's status bits; the low byte ors the parts' type bytes.
inline constexpr uint16_t IMD_NONE = 0x8000;
inline constexpr uint16_t IMD_FROM_LIBRARY = 0x4000;
inline constexpr uint16_t IMD_SEEKED = 0x2000;
inline constexpr uint16_t IMD_RECTS = 0x1000;
inline constexpr uint16_t IMD_NO_DATA = 0x0800;

using ImdOpenHook = ImdObject* (*)(const char* name, Surface* destination, uint8_t palette_mode);
extern ImdOpenHook imd_open_hook;

// The buffers of one part as read and as unpacked, and their sizes (parts
// that do not fit are skipped); the sizes the next allocation should take.
extern uint8_t* imd_frame_buffer;
extern uint8_t* imd_unpack_buffer;
extern uint32_t imd_frame_buffer_size;
extern uint32_t imd_unpack_buffer_size;
extern uint16_t imd_largest_frame;
extern uint16_t imd_largest_unpacked;
// 1 while imd_decode_unchained asks imd_copy_rect for doubled rows.
extern uint8_t imd_double_rows;
// The "_IMD_" prefix, read once a run (imd_prefix_read says it was).
inline constexpr int IMD_NAME_ROOM = 80;
extern char imd_prefix[IMD_NAME_ROOM];
extern uint8_t imd_prefix_read;

// Palette mode 0 skips the palette, 1 loads and sets it, 2 loads it only.
ImdObject* imd_open(const char* name, Surface* destination, uint8_t palette_mode);
void imd_close(ImdObject* object);
uint16_t imd_frame(ImdObject* object, int16_t n);
// The part of length bytes in imd_frame_buffer into the destination at the
// object's box (the second for destinations of mode 20, four planes in
// video memory); 0 when the part was skipped (its palette missing, its
// unpacked size beyond the unpack buffer or the destination).
uint8_t imd_decode(ImdObject* object, uint32_t length);
uint8_t imd_decode_unchained(ImdObject* object, uint32_t length);
// Frame LZSS: u16 unpacked size, the optional words 1234h 5678h, the
// stream; the ring's upper part is kept from the last part. Unpacks into
// at most room bytes; -1 when the unpacked size does not fit (nothing
// written), else the bytes written.
int32_t imd_lzss_unpack(const uint8_t* source, uint32_t source_len, uint8_t* destination, uint32_t room);
// The rectangle (x1, y1)-(x2, y2) of a one-byte-a-pixel source to (dx, dy)
// of a four-plane destination (the screen a plane at a time, or a memory
// surface's planes); the parts outside either surface are left out.
void imd_copy_rect(Surface* source, Surface* destination, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                   int16_t dx, int16_t dy);
// What frame n changed, from the object's work surface to the screen
// surface at (ox, oy).
void imd_show_frame(ImdObject* object, int16_t n, int16_t ox, int16_t oy);
void imd_move(ImdObject* object, int16_t x, int16_t y);
