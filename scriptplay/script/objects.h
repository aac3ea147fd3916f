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
