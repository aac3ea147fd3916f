// File names with a number (s3.sss, eBR256.PAL) and the unchecked
// whole-file read beside them.
#pragma once
#include <cstdint>

inline constexpr int COLOR_NAME_BYTES = 20;

// <base><n>.<extension> in one static buffer of 20 bytes (cut to fit); the
// number is left out when n is negative.
char* color_file_name(const char* base, int16_t n, const char* extension);
// Reads count items of size bytes of the file; answers the items read (0
// when the file is missing).
uint16_t color_load_file(void* buffer, uint16_t size, uint16_t count, const char* name);
