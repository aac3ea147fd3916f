// The handlers of the commands whose components are still to come. Each
// is one named function that ends the run through System_Err with
// SCR_PENDING_CODE and the command in the message, so that a script that
// needs one fails loudly. Below them, the steps the scene loop takes in
// Parts still to come, each doing nothing. A component that lands takes
// its names out of here and defines them itself.
#pragma once
#include <cstdint>

inline constexpr int16_t SCR_PENDING_CODE = -31;

// Sub-operations of FE.
void xop_map_layers();       // 29
void xop_map_load();         // 80
void xop_obj_target();       // 82
void xop_obj_cell();         // 83
void xop_obj_stop();         // 84
void xop_obj_set_state();    // 85
void xop_obj_place();        // 86

// --- Steps of the scene loop ------------------------------------------------
// Each does nothing: nothing of its Part exists before the Part lands (no
// sequence, layer, map, sound or IMD loaded, no rectangle saved, nothing
// drawn to update), so there is nothing to reset, save or release. The scene loop calls them where its
// steps stand.

// The tile map (also sub-operation 81).
void tile_map_free();
// The tile map's parts of the objects: whether a map is loaded (then
// the update pass orders equal depths by their bottoms), the map's
// static layers drawn above depth d - 1, the walking and action step of
// play modes 100 and 101, and the preparation of an object put into them
// by operation 23.
uint8_t tile_map_loaded();
void tile_draw_layers(int16_t depth);
void tile_object_step(int16_t n);
void tile_object_prepare(int16_t n);
