/*
 * Stands in for commands and scene steps that have no component yet. The command handlers pass
 * their own names to one helper that stops the run with a message, while the tile map steps return
 * quietly.
 */
#include "scriptplay/script/pending.h"

#include "scriptplay/base/fatal.h"
#include "scriptplay/script/exec.h"
#include "scriptplay/script/xop.h"

namespace {

void pending(const char* name) {
    // Under FE the sub-operation tells the commands apart, so xop_map_load called as number 80
    // reports "Commande FE 80 xop_map_load".
    if (scr_command == 0xFE)
        System_Err(SCR_PENDING_CODE, "Commande FE %d %s", int(xop_number), name);
    else
        System_Err(SCR_PENDING_CODE, "Commande %02X %s", unsigned(scr_command), name);
}

}  // namespace

void xop_map_layers() { pending("xop_map_layers"); }
void xop_map_load() { pending("xop_map_load"); }
void xop_obj_target() { pending("xop_obj_target"); }
void xop_obj_cell() { pending("xop_obj_cell"); }
void xop_obj_stop() { pending("xop_obj_stop"); }
void xop_obj_set_state() { pending("xop_obj_set_state"); }
void xop_obj_place() { pending("xop_obj_place"); }

void tile_map_free() {}
// 0 tells callers that no map is loaded.
uint8_t tile_map_loaded() { return 0; }
void tile_draw_layers(int16_t) {}
void tile_object_step(int16_t) {}
void tile_object_prepare(int16_t) {}
