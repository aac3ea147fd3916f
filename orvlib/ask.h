// The set-up questions: what gx_init left undecided (the display adapter,
// the input device, the sound devices) asked on the text screen before any
// graphics mode is set, in four screens (the detected configuration
// confirmed, the adapter, the input device, the sound). The texts come
// from ALL.ASK in the language of LibConfig; the library gives the
// positions, the colours, the adapters' descriptions and the keys. Also
// the library's direct writer of the colour text screen.
//
// ALL.ASK, loaded whole and searched as text: sections, each a tag line
// "@" letter digit ("0" + language) and CR LF, then its lines ended by CR
// LF (at most 79 characters); a "#" after the last section ends the part
// that is searched. Letters: P confirmation, G adapter, M input device,
// S sound.
#pragma once
#include <cstdint>

// The room a line is copied into: 79 characters and the zero byte.
inline constexpr int ASK_LINE_ROOM = 80;

// Text attributes of the screens.
inline constexpr uint8_t ASK_TITLE = 14;
inline constexpr uint8_t ASK_LABEL = 12;
inline constexpr uint8_t ASK_NAME = 15;
inline constexpr uint8_t ASK_TEXT = 3;
inline constexpr uint8_t ASK_GREY = 7;  // prompts and choices not available

// Called by gx_init only.
void ask_run();

// Over the loaded file: the reading point after the tag line of a section
// (the language's, else the first of that letter), and the next line.
void ask_find_section(char letter);
void ask_read_line(char* buffer);  // ASK_LINE_ROOM bytes

// column, row counted from 1 on the 80 x 25 screen.
void ask_print_at(int16_t column, int16_t row, int16_t colour, const char* text);
// A choice line. Not available: the label's brackets become bars and its
// letter lower case ("[D]" shows as "|d|"), and all of it is grey.
void ask_print_option(int16_t column, int16_t row, const char* label, const char* text, int16_t available);
void ask_print_choice(int16_t column, int16_t row, const char* label, const char* name, const char* description,
                      int16_t available);
// Straight into the text memory at B800h; past column 80 on at column 1 of
// the next row, past row 25 at row 1.
void con_write_at(int16_t column, int16_t row, uint8_t attribute, const char* text);

void ask_confirm_config();
void ask_video_card();
void ask_input_device();
void ask_sound_card();

// The file being asked from (null outside ask_run), its size and the
// reading point.
extern const uint8_t* ask_text;
extern int32_t ask_size;
extern int32_t ask_pos;
