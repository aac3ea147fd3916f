/*
 * Holds the screens' shared resources, null, zero or empty until they are set.
 */
#include "orv/station/resources.h"

PaletteDesc* play_palette = nullptr;
Font* panel_font = nullptr;
Font* bold_font = nullptr;
Font* small_font = nullptr;
GxSurface* pointer_sprite = nullptr;
uint8_t fast_cpu = 0;
uint8_t beep_enabled = 0;
char text_file_name[16] = {};
