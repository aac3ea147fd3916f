// The scenes of a run: demo_run plays a chain of TOT scripts, each loaded,
// given its preset variables and run until its blocks end or it switches
// to another script (F2, tot_switch). tot_run is both the scene loop and
// the call of one function of the current script; extended operation 64
// (tot_call) runs another script's scene loop one level down, 65
// (tot_return) a function of a level further up. The levels' state is
// kept in records while another level runs.
//
// The screen surfaces of a run live here too: the back buffer (on the
// 640 x 400 screen the second page of video memory), the cursor sheet and
// its background, the split copies, all in the 50 picture slots.
#pragma once
#include "scriptplay/script/tot.h"

#include <cstdint>

struct Surface;

// Names of scripts: what a level record and the current name hold (19
// characters, ".TOT" and the terminator). A switch takes at most 14
// characters; a longer name, as a call's name of more than 19, is refused
// rather than cut, so that no other script is started by mistake.
inline constexpr int SCENE_NAME_ROOM = int(sizeof tot_name);
inline constexpr int SCENE_SWITCH_CHARS = 14;

// The script to run after the current scene; empty: none.
extern char next_script[SCENE_NAME_ROOM];

// The 50 picture slots: 0-19 the script's pictures, 20 the screen, 21 the
// back buffer, 22 the objects' background, 23 the cursor sheet, 24 and 25
// the split copies, 30-49 the saved rectangles. A number of 100 or more
// in a script names slot number - 80.
inline constexpr int PIC_SLOTS = 50;
inline constexpr int PIC_SCREEN = 20, PIC_BACK = 21, PIC_CURSOR = 23, PIC_SPLIT = 24;
extern Surface* pic_slots[PIC_SLOTS];

// The run's surfaces: the back buffer (the screen itself in a mode 20
// whose page passes 32,768 bytes), the cursor sheet (32 x 16, with a
// mask) and the cursor background (16 x 16).
extern Surface* demo_back_buffer;
extern Surface* demo_cursor_sheet;
extern Surface* demo_cursor_back;
// A split screen: the rows of the panel below (0: none, set by the
// video-mode operation) and the two copies of the screen record.
extern int16_t split_rows;
extern Surface* demo_split[2];

// The hot-spot table of the run (3,000 bytes), the cursor's two hot-point
// base variable numbers (-1: no hot point), and the millisecond clock when
// the run began (variable 12 counts from it).
inline constexpr int32_t HOT_TABLE_BYTES = 3000;
extern uint8_t* hot_table;
extern int16_t cur_hot_var[2];
extern uint32_t demo_time_origin;

// A script level as a record keeps it while another level runs.
struct ScriptLevel {
    int16_t hot_var[2];
    uint8_t* texts;
    int32_t texts_size;
    uint8_t texts_loaded;
    uint8_t* script;
    int32_t script_size;
    uint8_t* resources;
    uint8_t* ext_index;
    int16_t ext_handle;
    uint8_t* ima;
    int32_t ima_size;
    uint8_t* vars;
    uint32_t vars_size;
    int16_t format_level;
    uint16_t string_element;
    char name[SCENE_NAME_ROOM];
};
// Calls go 5 levels deep; a function run through tot_return from the
// deepest one saves a sixth record.
inline constexpr int16_t CALL_DEPTH_MAX = 5;
extern int16_t call_depth;
extern int16_t call_current;
extern ScriptLevel call_levels[CALL_DEPTH_MAX + 1];

// All scenes of the run, from the current script name.
void demo_run();
// -2 the first scene loop of a run, 0 a scene loop with a full reset, -1
// one that keeps the caller's graphics state; 1 or more: function n of
// the current script.
void tot_run(int16_t n);
void scr_level_reset(uint8_t full);
void demo_state_init();
void demo_screen_init();
void demo_screen_free();

// F2: the operand is a length byte and the characters, or a byte with bit
// 7 and a string expression.
void tot_switch();
// Extended operations 64 and 65 (their operands read by the dispatch):
// the name without ".TOT" and the flags (bit 0: own variables, bit 1:
// keep the graphics state); k and n.
void tot_call(const char* name, uint8_t flags);
void tot_return(int16_t k, int16_t n);

// Variables 5 to 11 from DOS's date and time (year, month, 0, day, hour,
// minute, second): a scene's start and the date-and-time command set them.
void scr_put_date_time();
