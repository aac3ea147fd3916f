// Animation objects: each a position, an animation of an animation layer,
// a frame and a play mode, its fields reached through far pointers (into
// the script variables for the table of operation 20). This header holds
// the records and the object-table state that the layers create and free.
#pragma once
#include "pc/core/farptr.h"

#include <cstdint>

struct AnimObject {
    pc::FarPtr x, y;  // s32 each
    pc::FarPtr state;  // an AnimState
    uint16_t delay_counter;
    int16_t old_left, old_right, old_top, old_bottom;  // left -1: nowhere
    uint8_t tile[13];
    uint8_t redraw;
    uint8_t unused[4];
    int16_t new_left, new_top, new_right, new_bottom;
};
static_assert(sizeof(AnimObject) == 48);

// The bytes of an AnimState (27 bytes).
inline constexpr int ANIM_STATE_BYTES = 27;
namespace anim {
inline constexpr int LAYER = 0, ANIMATION = 1, FRAME = 2, MODE = 3, DEPTH = 4, PAUSED = 5, VISIBILITY = 6,
                     DELAY = 7, NEXT_ANIMATION = 9, NEXT_LAYER = 10, OVERLAP = 11, ENDED = 12, QUEUED = 15,
                     RAISE = 17, TRACK_MODE = 23, LAST_LAYER = 24, LAST_ANIMATION = 25, LAST_FRAME = 26;
}

// The object table: its entries, count, the two work arrays of the update
// pass (count x 4 bytes and count bytes) and the object area (script
// coordinates).
extern AnimObject* obj_table;
extern int16_t obj_count;
extern uint8_t* obj_work_boxes;
extern uint8_t* obj_work_order;
extern int16_t obj_area_x, obj_area_y, obj_area_width, obj_area_height;

// The rectangle shared by all frame draws: the clip box of a call with
// flags bit 2 and the bounding box of a call without it (left -12,345:
// empty); beside it the rectangle of the first piece drawn into an empty
// bounding box (for the tile map).
inline constexpr int16_t OBJ_EMPTY = -12345;
extern int16_t obj_box_left, obj_box_top, obj_box_right, obj_box_bottom;
extern int16_t obj_first_left, obj_first_top, obj_first_right, obj_first_bottom;

// Flags of obj_draw_frame.
inline constexpr uint16_t OBJ_SAVE = 1, OBJ_CLIP_AREA = 2, OBJ_CLIP_BOX = 4, OBJ_BLIT_TOO = 8;
// x or y of 1000: the animation's default.
inline constexpr int16_t OBJ_DEFAULT = 1000;
inline constexpr uint8_t OBJ_NO_OVERLAP = 200;

// The animation of a layer (its 13-byte header and frames), null when the
// layer is not loaded or has no such animation.
uint8_t* obj_animation(int16_t layer, int16_t animation);
void obj_draw_frame(int16_t animation, int16_t frame, int16_t layer, uint16_t flags, int16_t x, int16_t y,
                    uint8_t draw);
void obj_update_all();       // 22
void xop_obj_draw_frame();   // 18
void xop_obj_set_coords();   // 23
void xop_anim_frame_info();  // 24
void xop_obj_bounds();       // 25
