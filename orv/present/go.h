// The start program go: the hardware test, the short form of the
// introduction (the sun, the flight with INTRO.SEQ, the logo and the text
// pages), the picture LASER2 left on the screen, then the control centre
// DVOX1, which keeps that picture. A key in the sun skips the flight and
// the sequence; a key in the text ends it.
#pragma once
#include <cstdint>

// The lines printed on the text screen by a machine that fails the test.
extern const char* const go_requirement_lines[4];
// Set by a key in the sun, an interrupted flight or sequence; cleared
// again before the text, where a key sets it and ends the text.
extern uint8_t go_aborted;

int go_module_entry(int argc, char** argv);
int16_t go_run();
void go_show_requirements();
