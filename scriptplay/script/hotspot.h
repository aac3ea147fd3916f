// The hot spots of the scripts: rectangles of the screen with an id, a
// kind, a key and optional enter and leave handlers, kept in the run's
// table of 150 entries (scene.h) read in order up to the first free one;
// the table's 5 saved levels, the entry under the mouse (the hover), the
// handler calls and commands F8 and F9.
#pragma once
#include <cstdint>

struct HotspotEntry {
    uint16_t id;  // bit 14: inactive for the mouse; bit 15: enter and leave calls
    uint16_t left;  // HOT_FREE: a free entry
    uint16_t top, right, bottom;  // inclusive
    uint16_t kind;  // type 0-3, button 4-7, disabled 8-11, cursor shape 12-15
    uint16_t key;
    uint16_t enter, leave;  // script offsets of handler blocks (0: none)
    uint16_t source;        // script offset of the rectangle's expressions (0: none)
};
static_assert(sizeof(HotspotEntry) == 20);

inline constexpr int HOT_ENTRIES = 150;
inline constexpr uint16_t HOT_FREE = 0xFFFF;
inline constexpr int HOT_LEVELS = 5;
inline constexpr uint16_t HOT_ESCAPE = 0x011B;

// Entry i of the table, copied out and back (the table is plain bytes).
HotspotEntry hot_get(int16_t i);
void hot_put(int16_t i, const HotspotEntry& e);

// The kind's fields.
inline int16_t hot_type(uint16_t kind) { return int16_t(kind & 15); }
inline int16_t hot_button(uint16_t kind) { return int16_t((kind >> 4) & 15); }
inline bool hot_is_field(uint16_t kind) { return hot_type(kind) >= 3 && hot_type(kind) <= 10; }

// The hover: the key, index and id of the entry under the mouse (0: none).
extern int16_t hot_hover_key, hot_hover_index;
extern uint16_t hot_hover_id;
// Set while a handler block runs.
extern uint8_t hot_in_handler;
// Levels open, and pushes refused (a sixth level, or one asked while the
// executor leaves the script) whose pops do nothing.
extern int16_t hot_level_count, hot_levels_refused;
// The mouse as the last poll left it: position and pressed buttons.
extern int16_t hot_mouse_x, hot_mouse_y, hot_mouse_buttons;

void hot_table_clear();
// The first entry that is free or has this id; -1 when the table is full
// (nothing written).
int16_t hot_add(uint16_t id, int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t kind,
                uint16_t key, uint16_t enter, uint16_t leave);
void hot_remove(uint16_t id);
void hot_table_push(uint8_t all);
void hot_table_pop();
void hot_levels_reset();
void hot_input_reset(int16_t x, int16_t y);
// Mode 1: the entry under the mouse for the cursor and the hover; mode 0:
// the entry the pressed buttons click. Returns the key.
int16_t hot_find(int16_t mode, uint16_t* id, int16_t* index);
void hot_call(int16_t index, bool enter);
void hot_run_handler(uint16_t offset);
void hot_refresh_rects();

// The timed stop of a sample: at this millisecond clock the output
// stops with the value kept for it (0: no end time).
extern uint32_t snd_end_time;
extern int16_t snd_stop_value;

// One turn of every wait: the ambient sequence, the timed sample stop,
// the mouse (a click latched while no button is down counts) and the
// keyboard; returns the key (0: none).
int16_t hot_poll_input(int16_t* x, int16_t* y, int16_t* buttons, int16_t options);
// Polls until no button is down (shape 2 drawn meanwhile with options);
// returns the last key.
int16_t hot_wait_release(int16_t options);

// The wait for a key, a click or a time-out. Options bit 0 hides the
// cursor on return, bit 2 gives 0 for a left click beside every hot spot;
// options 0: no hot spots, a click is key 3. Time-out > 0: the pressed
// cursor held that many ms; < 0: give up after -time-out ms; -1 and above
// forget the hover first. A text field's click gives 0 and its id.
int16_t hot_wait(int16_t options, int32_t timeout, uint16_t* id, int16_t* index);

void op_hotspot_add();     // F8
void op_hotspot_remove();  // F9

// --- The cursor ---------------------------------------------------------
// Frames side by side on the cursor sheet (picture slot 23); each shape
// steps from its first to its last frame every delay x 10 ms; one without
// a delay shows the frame of its own number. A first frame of 255 leaves
// the shape undefined.
inline constexpr int CUR_SHAPES = 40;
inline constexpr uint8_t CUR_UNDEFINED = 255;
struct CursorShape {
    uint8_t delay, last, first;
};
extern CursorShape cur_shapes[CUR_SHAPES];
extern int16_t cur_kind;  // the shape shown; -1 hidden
extern int16_t cur_frame;
extern uint32_t cur_step_time;
extern int16_t cur_drawn_x, cur_drawn_y;  // where it was drawn
extern int16_t cur_frame_width, cur_frame_height;
extern uint8_t cur_transparent;

// Frame size 16 x 16, one frame, every shape undefined but shape 1.
void cur_reset();
// Kind -1: the shape the hot spot under the mouse asks for. Draws the
// cursor at the mouse and keeps the screen up to date.
void hot_check(int16_t kind);
void hot_cursor_hide();
// Shape 4 while a file or a font loads; the screen update takes it off.
void cur_draw_busy();
void cur_busy_remove();

void op_cursor_load();         // 30-3F
void op_hotspot_check();       // C9
void op_cursor_hide();         // CA
void xop_cursor_init();        // FE 7
void xop_cursor_anim_set();    // FE 8
void xop_cursor_anim_clear();  // FE 9
