// The engine library's way out and its whole-chunk loads: fatal_error
// (the machine handed back, the message on the text screen, exit code
// 255), hmalloc (the payload of one chunk, as stored, in a new DOS block)
// and chunk_read_far (file bytes into far memory through a near bounce
// buffer).
#pragma once
#include "chunk/services.h"

#include <cstdint>

// Everything handed back once through the hook that the program binds at
// its start (main_shutdown), then "%s\n", exit 255. Without a hook nothing
// is handed back.
extern void (*fatal_shutdown_hook)();
[[noreturn]] void fatal_error(const char* message);

// The chunk's payload in a new DOS block of its length; null when the
// file (a name or an open chunk file) or the chunk is missing. A block
// that cannot be had ends the program with "hmalloc".
void* hmalloc(const void* file, const char* path);

// length bytes from the file's position into dest, continuous across
// 64 KB boundaries; a short file ends the copy early.
void chunk_read_far(void* dest, uint32_t length, FileHandle file);
// The bounce buffer the last copy used (0: the 256 bytes on the stack).
extern uint16_t chunk_read_far_buffer;
