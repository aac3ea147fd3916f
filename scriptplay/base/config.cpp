#include "scriptplay/base/config.h"

int16_t language = int16_t(0x8000);
uint8_t set_flag = 0;
int16_t display_mode = 0;
int16_t colour_count = 16;
uint8_t called_flag = 0;
uint8_t hw_vga_found = 0, hw_ega_found = 0, hw_cga_found = 0, hw_hercules_found = 0;
uint8_t hw_mouse_found = 0;
pc::FarPtr boot_saved_int5;
