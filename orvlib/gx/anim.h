// Animations (.ANI) and scenes (.DEC), both built on sprite sets. An .ANI
// file holds animations whose frames are lists of sprites placed at
// offsets from the animation's origin; a .DEC file holds a background
// picture and scene objects, each a list of sprites with a depth 0..9
// drawn from the back. Both name the sprite sets they use: loading a file
// loads them through the shared caches, freeing it releases them.
//
// Every walk of the file data stops at its end: a file too short for what
// its counts say is fatal -1 with its name (none under
// LIB_RETURN_FAILURES); a part naming a set that is not loaded, or a
// rectangle its list does not hold, is left out (and leaves ani_box
// alone).
#pragma once
#include "orvlib/gx/sprite.h"
#include "orvlib/memory.h"
#include "orvlib/gx/surface.h"

#include <cstdint>

inline constexpr uint32_t ANI_HEAD = 6;   // bytes before the name fields
inline constexpr uint32_t ANI_NAME = 13;  // a name field

// The records as the files hold them (little-endian). An animation is its
// AniHeader and the parts of all its frames; an object its DecObject and
// its parts.
struct AniHeader {
    uint8_t unused[28];
    int16_t x_origin;
    int16_t y_origin;
    uint8_t unused_32[4];
    uint8_t transparent;  // 0: frames drawn opaque; other: blit mode 3
    uint16_t frames;
} __attribute__((packed));
static_assert(sizeof(AniHeader) == 39);

struct AniPart {
    uint8_t set;    // bits 0-3 the set (1 .. S - 1), 4-5 the high bits of y, 6-7 of x
    uint8_t rect;   // the sprite in the set
    int8_t x_low;
    int8_t y_low;
    uint8_t next;   // ANI_MORE, ANI_LAST, or any other value: the frame's last
} __attribute__((packed));
static_assert(sizeof(AniPart) == 5);

struct DecObject {
    uint8_t unused[26];
    uint16_t parts;
} __attribute__((packed));
static_assert(sizeof(DecObject) == 28);

struct DecPart {
    uint8_t set;    // 1-based; 0: not drawn
    uint8_t rect;
    int8_t depth;   // 0 (back) .. 9 (front); other values are never drawn
    int16_t x;      // of the sprite's top-left pixel
    int16_t y;
    uint8_t mode;   // blit mode (bit 0 transparent)
} __attribute__((packed));
static_assert(sizeof(DecPart) == 8);

inline constexpr uint32_t ANI_HEADER = sizeof(AniHeader);
inline constexpr uint32_t ANI_PART = sizeof(AniPart);
inline constexpr uint32_t DEC_OBJECT = sizeof(DecObject);
inline constexpr uint32_t DEC_PART = sizeof(DecPart);

inline constexpr uint8_t ANI_MORE = 1;     // another part of the frame follows
inline constexpr uint8_t ANI_LAST = 0xFF;  // the last part of the last frame

// The fatal codes of a frame number beyond the animation.
inline constexpr int16_t ANI_BAD_FRAME = -8;
inline constexpr int16_t ANI_BAD_FRAME_BOX = -49;

// The records and their tables live in the heaps (blocks aligned on 2
// bytes).
#pragma pack(push, 2)
struct AniFile {
    uint16_t count;                // animations
    uint16_t sets;                 // S: name fields, sets 1 .. S - 1
    MemPtr<uint8_t>* animations;   // into data
    MemPtr<RxyRect>* lists;        // sets 1 .. S - 1
    MemPtr<GxSurface>* sheets;
    uint8_t* data;                 // the file
    uint32_t size;                 // of the file
};

struct DecScene {
    uint16_t count;                // objects
    uint16_t sets;
    uint8_t* background;           // the picture stream, or null
    MemPtr<uint8_t>* objects;      // into data
    MemPtr<RxyRect>* lists;
    MemPtr<GxSurface>* sheets;
    uint8_t* data;
    uint32_t background_size;
    uint32_t size;
};
#pragma pack(pop)

struct AniBox {
    int16_t left, top, right, bottom;  // inclusive
};
extern AniBox ani_box;

// The position of a part: the signed low byte extended away from zero by
// 128 times its two high bits (-511..511).
int16_t ani_part_offset(uint8_t low, uint8_t high_bits);

AniFile* ani_load(const char* name);
void ani_draw_frame(int16_t animation, int16_t frame, GxSurface* target, AniFile* ani);
void ani_frame_box(int16_t animation, int16_t frame, AniFile* ani);
void ani_free(AniFile* ani);

DecScene* dec_load(const char* name);
void dec_draw(int16_t object, DecScene* scene, GxSurface* target);
void dec_free(DecScene* scene);
