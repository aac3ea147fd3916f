// The tile map of a scene with walking figures: a grid of cells in the
// script variables (40 bytes a row), its geometry, the waypoints that
// lead figures around obstacles, the action tables of the map's objects
// and the map's sounds, loaded from a tile-map item of the ".EXT" data
// (operation 80) and released by operation 81 or the scene's end. Here
// too the direction step, the reachability test and the path set-up, the
// rule that stands an object on its cell, the map's static layers drawn
// over the objects by depth, operations 29 and 82 to 84, and the
// developer's grid view.
#pragma once
#include "scriptplay/script/objects.h"

#include <cstdint>

inline constexpr int TILE_ROW = 40;       // bytes a grid row, and at most this many columns
inline constexpr int TILE_SOUNDS = 60;
inline constexpr int TILE_ACTIONS = 101;  // action numbers 0 to 100
inline constexpr int TILE_WAYPOINTS_KIND1 = 40;
// A map the script must not ask for (a cell size of 0, more columns than
// a row holds, a grid outside the variables, more map objects than
// objects).
inline constexpr int16_t TILE_ERROR_CODE = -34;

// The moves of tile_step: the keypad's scan codes.
inline constexpr uint16_t TILE_UP_LEFT = 0x4700, TILE_UP = 0x4800, TILE_UP_RIGHT = 0x4900, TILE_LEFT = 0x4B00,
                          TILE_RIGHT = 0x4D00, TILE_DOWN_LEFT = 0x4F00, TILE_DOWN = 0x5000,
                          TILE_DOWN_RIGHT = 0x5100;

// Walk states (state byte 18).
inline constexpr uint8_t WALK_STOPPED = 0, WALK_STRAIGHT = 1, WALK_WAYPOINTS = 3, WALK_ARRIVED = 4,
                         WALK_STANDING = 5;

namespace anim {
inline constexpr int REPEAT_DELAY = 8, CURRENT = 13, NEXT = 14, FACING = 16, FOLLOW = 17, WALK = 18,
                     TARGET_X = 19, TARGET_Y = 20, REPEATS = 21, PAUSE_RULE = 22;
}

// The tile-map bytes of an AnimObject: the action table's far pointer,
// then the cell, the intermediate and final targets and the current and
// target waypoints.
namespace tile {
inline constexpr int CELL_X = 4, CELL_Y = 5, INTER_X = 6, INTER_Y = 7, FINAL_X = 8, FINAL_Y = 9, WAYPOINT = 10,
                     TARGET_WAYPOINT = 11;
}

extern uint8_t* tile_grid;
extern int16_t tile_map_width, tile_cell_width, tile_cell_height, tile_staggered;
extern uint8_t* tile_waypoints;  // 3-byte entries: cell x, cell y, flag (1: a barrier)
extern uint8_t tile_waypoint_count;
extern int16_t tile_object_count;  // -1: no map loaded
extern int16_t tile_sound_count;
extern int16_t tile_sounds[TILE_SOUNDS];  // bit 15: loaded before the map
// Operation 29: the static layers drawn over the objects and their piece
// lists; tile_layer_first -1 is none, tile_layer_second -1 too.
extern int16_t tile_layer_first, tile_layer_second;
extern uint8_t tile_list_first, tile_list_second;

int16_t tile_columns();
int16_t tile_rows();
// The cell's byte; 0 (blocked) outside the grid.
uint8_t tile_cell(int16_t x, int16_t y);

// The action table of an object (101 far pointers) and one of its
// records (layer, animation, entry count, 6-byte sound entries); null
// when there is none.
pc::FarPtr* tile_actions(const AnimObject& o);
uint8_t* tile_action(const AnimObject& o, int16_t action);
void tile_set_actions(AnimObject& o, pc::FarPtr* table);

uint16_t tile_step(int16_t x, int16_t y, int16_t tx, int16_t ty);
// o may be null (no barrier rule). 1: reached, 3: not.
int16_t tile_walk_check(const AnimObject* o, int16_t x, int16_t y, int16_t tx, int16_t ty);
void tile_path_setup(AnimObject& o);
int16_t tile_waypoint_advance(AnimObject& o, int16_t x, int16_t y);
// The waypoints in use: the count, or fewer when an entry ends the list.
int16_t tile_waypoints_used();
void tile_place(AnimObject& o);
int16_t num_count_odd(int16_t n);
void tile_draw_layer(int16_t row, int16_t layer, int16_t list);
void tile_debug_view();

void xop_map_load();     // 80
void tile_map_free();    // 81 and the scene's end
void xop_map_layers();   // 29
void xop_obj_target();   // 82
void xop_obj_cell();     // 83
void xop_obj_stop();     // 84

// The objects' side: whether a map is loaded, the map layers above depth
// d - 1, and (walk.cpp) the step and preparation of play modes 100 and
// 101.
uint8_t tile_map_loaded();
void tile_draw_layers(int16_t depth);
// The table's object n, null beyond it or without a map.
AnimObject* tile_object(int16_t n);
