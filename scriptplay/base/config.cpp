/*
 * Holds the storage for the settings the layers share, with the values they have until the
 * start-up changes them.
 */
#include "scriptplay/base/config.h"

uint16_t sound_flags = SND_AUTO;
uint16_t sound_found = SND_AUTO;
uint8_t input_device = 2;
uint8_t joystick_flag = 0;
int16_t language = int16_t(0x8000);
int16_t display_mode = 0;
int16_t colour_count = 16;
int16_t card_irq = -1;
int16_t card_dma = -1;
int16_t lpt_port = 1;
int16_t debug_flag = 0;
uint8_t set_flag = 0;
uint8_t no_umb = 0, no_high = 0;
uint8_t called_flag = 0;
uint8_t cfg_missing = 0;
// The two names and extra_args have no initialiser, so static storage starts them as empty strings
// and null pointers.
char run_program[BOOT_NAME_ROOM];
char call_program[BOOT_NAME_ROOM];
const char* extra_args[BOOT_EXTRA_ARGS];
int16_t install_code = 0;
char cd_driver_name[16];
uint8_t hw_vga_found = 0, hw_ega_found = 0, hw_cga_found = 0, hw_hercules_found = 0;
uint8_t hw_mouse_found = 0;
pc::FarPtr boot_saved_int5;
