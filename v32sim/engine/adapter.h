// The display adapter: which of the video-mode codes the machine can
// honour, the Tandy 1000 test, and the BIOS display bits with the text
// mode the program ends in.
#pragma once
#include <cstdint>

// The display bits found at video set-up (FFh: none saved) and the code
// asked for; gr_video_init keeps them.
extern uint8_t gr_saved_display_bits;
extern uint8_t gr_requested_mode;

// The code to use for the requested one (0: detect), 0 when nothing fits.
int16_t gr_detect_adapter(int16_t requested);
// 1 on a Tandy 1000, which the drawing state's Tandy flag then records.
int16_t is_tandy1000();
// Bits 4-5 of the equipment word: the display the BIOS starts on.
uint8_t gr_bios_display_bits();
void gr_set_bios_mode(uint8_t bits);
// The colour adapter made the active display, in text mode 3.
void gr_set_text_mode();
// Back to text mode 3 on the display of the start; the saved bits (FFh
// when none were saved).
uint8_t gr_restore_video_mode();
