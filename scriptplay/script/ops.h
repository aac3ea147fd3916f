// The script commands that reach files, fonts, picture slots and the
// palette outside the drawing and text components: variables and
// pictures to and from files (CD, CE), file sizes (DF), archives (CF),
// the 8 font slots (CB, CC), picture slots (E6, E7), resource pictures
// (D1, A0-AF), colour-range cycling (F7 and its step), a line printed with
// variable values (F1), saved screen rectangles (F5, F6) and the date and
// time (E1). The cursor commands belong to the input component.
#pragma once
#include <cstdint>

// The 8 colour-cycle ranges (1 to 8 in the scripts); direction 1 up, -1
// down, 0 off. Cleared at each scene's start.
struct PalCycle {
    int16_t first, last;
    int8_t direction;
};
inline constexpr int PAL_CYCLES = 8;
extern PalCycle pal_cycles[PAL_CYCLES];
void pal_cycle_clear();
// One step of every active range (the frame end, the input waits).
void dac_cycle_step();

// The pixel bytes of a slot in the current video mode; 0 for an empty one.
int32_t pic_slot_bytes(int16_t slot);
// The file's size, or -1 when it cannot be opened (the file is closed
// again); the open's handle result in *handle.
int32_t file_size_lookup(char* name, int16_t* handle);
void scr_archive_open(const char* name);

// The F1 buffer: pieces of text and values are drawn when it would
// overflow, and at the end.
inline constexpr int PRT_BUFFER = 64;

void op_surface_new();        // E6
void op_surface_free();       // E7
void op_draw_resource();      // D1
void op_draw_resource_at();   // A0-AF
void op_font_load();          // CB
void op_font_free();          // CC
void op_file_read();          // CD
void op_file_write();         // CE
void op_archive_open();       // CF
void op_file_size();          // DF
void op_datetime();           // E1
void op_print_formatted();    // F1
void op_rect_save();          // F5
void op_rect_restore();       // F6
void op_palette_cycle_set();  // F7
