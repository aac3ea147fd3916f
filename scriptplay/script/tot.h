// TOT script files: the script loaded whole and run in place, its texts
// (inside it or in the per-language file beside it), its resource table,
// the common picture file commun.imN, the script's ".EXT" file (open while
// the script runs) and the common data file commun.exN. Ids past the
// tables and offsets past the loaded data give null.
#pragma once
#include <cstdint>

// Header offsets.
inline constexpr uint32_t TOT_VERSION = 41;
inline constexpr uint32_t TOT_VARIABLES = 44;
inline constexpr uint32_t TOT_TEXTS = 48;
inline constexpr uint32_t TOT_RESOURCES = 52;
inline constexpr uint32_t TOT_STRING_ELEMENT = 56;
inline constexpr uint32_t TOT_FORMAT_LEVEL = 58;
inline constexpr uint32_t TOT_IMA_DIGIT = 59;
inline constexpr uint32_t TOT_EX_DIGIT = 60;
inline constexpr uint32_t TOT_NO_IMA = 61;
inline constexpr uint32_t TOT_MAIN = 100;
inline constexpr uint32_t TOT_FUNCTIONS = 102;  // + 2n for function n

extern int16_t language;  // 0x8000: not decided

// The current script level.
extern uint8_t* script_base;
extern int32_t tot_script_size;
extern uint8_t* tot_texts;      // the text table
extern int32_t tot_texts_size;
extern uint8_t tot_texts_loaded;  // the table is a file of its own (to be freed)
extern uint8_t* tot_resources;  // the resource table inside the script
extern uint8_t* tot_ima;        // common picture data
extern int32_t tot_ima_size;
extern uint8_t* tot_ext_index;  // u16 count, one byte, 10-byte entries
extern int16_t tot_ext_handle;  // the open ".EXT" file, -1 none
extern int16_t tot_format_level;
extern uint16_t tot_string_element;
extern char tot_name[24];      // the current script's name, ".tot" included (19 + 4)

// The extension of a language code's text file (".ANG" for any other).
const char* tot_language_ext(int16_t code);

void tot_load(const char* name);
void tot_load_texts();
void tot_load_ima();
void tot_load_ext_index();
uint8_t* tot_res_find(int16_t id);
uint8_t* tot_res_load_ext(int16_t id, int16_t* width, int16_t* height);
// A scene's loading order: the script (unless in memory), the format
// level, texts, resources, common pictures, the ".EXT" index, the string
// element size.
void tot_load_scene(const char* name);
// Releases what tot_load_scene took and closes the ".EXT" file.
void tot_free_scene();
