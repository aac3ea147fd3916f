// Walking and action animations on the tile map: play mode 100 walks an
// object cell by cell toward its target with the actions of its table
// (eight directions, standing, turning, the cell kinds' own actions on
// maps 640 pixels wide) and the sounds of their frames; play mode 101
// plays its current action in place with repeats and a queued follow-up.
// Here too operations 85 and 86 and the preparation of both modes by
// operation 23.
#pragma once
#include "scriptplay/script/objects.h"

#include <cstdint>

// Facings (state byte 16) and the directions of tile_turn_action.
inline constexpr int16_t FACE_LEFT = 0, FACE_UP = 2, FACE_RIGHT = 4, FACE_DOWN = 6;

int16_t tile_turn_action(int16_t facing, int16_t direction);
void obj_move(AnimObject& o);  // mode 100, one step
void obj_act(AnimObject& o);   // mode 101, one step
void obj_frame_sounds(const AnimObject& o);
void xop_obj_set_state();  // 85
void xop_obj_place();      // 86

// The update pass's step of modes 100 and 101, and operation 23's
// preparation of an object put into them.
void tile_object_step(int16_t n);
void tile_object_prepare(int16_t n);
