// The reads and writes of the three exchange files (their records in
// files/exchange.h), and the debriefing's result text written with them.
#pragma once
#include "v32sim/files/exchange.h"

#include <cstdint>

// One read of the whole record through the volume layer; a short file
// keeps the bytes not read. Missing: MAIN:140 (CONTROL.PRF), MAIN:152
// (SIM.IN).
void main_read_control_prefs();
void main_read_sim_in();

// The debriefing's result text: lines gathered with their NULs into the
// shared 1,470-byte buffer; a line that would not fit is not added.
inline constexpr uint16_t SNARIO_TEXT_BYTES = 1470;
extern char snario_text[SNARIO_TEXT_BYTES];
extern uint16_t snario_text_used;
extern uint8_t snario_text_lines;
void snario_text_clear();
// 1 when the line was added.
int16_t snario_text_add(const char* line);

// The end of the debriefing: SIM.OUT ("wb": the record with the line
// count and text size, then the text), then CONTROL.PRF ("wb") with the
// sound, joystick and mouse bytes given. A file that cannot be created or
// written whole is SNARIO:776 (SIM.OUT) or SNARIO:787 (CONTROL.PRF).
void snario_write_results(uint8_t sound_on, uint8_t joystick_on, uint8_t mouse_on);
