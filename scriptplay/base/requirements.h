// The requirements check of the start-up: free disk space, a mouse
// driver, a VGA adapter and conventional memory. A requirement not met
// draws a text-mode screen at B800h from the numbered messages of the
// message file (ALL.ASK or INSTALL.ASK, in the run's language), waits for
// a key and ends the program with exit code 0; for memory the user may go
// on with Enter. It runs before the memory manager, so the message file
// sits in a DOS block of its own.
//
// Message file: CR LF lines "NNN text" (a three-digit number, a blank,
// the text), empty lines between them allowed, every '~' a blank, the
// last byte the end marker. Message n of language L is numbered n + 200 x
// L (American English takes British English's n + 400); French is n.
#pragma once
#include <cstdint>

extern int16_t req_disk_kb;        // 1,000-byte units on the current drive; 0 no check
extern int16_t req_mouse;          // non-zero: a mouse driver is needed
extern int16_t req_adapter_class;  // 17: a VGA adapter is needed
extern int16_t req_memory_kb;      // 1,000-byte units of conventional memory

// The message file in memory (null while it is not loaded), its size, and
// the flag that the BIOS text mode is still to be set.
extern uint8_t* req_msg_buffer;
extern uint16_t req_msg_size;
extern uint8_t req_first_screen;

inline constexpr int REQ_FORMAT_MAX = 200;

// 1 when the titles may run; otherwise text mode 3, interrupt 5 restored
// and exit code 0.
int16_t req_check_or_exit();
int16_t req_check_all();
int16_t req_check_disk(int16_t kb);
int16_t req_check_memory(int16_t kb);  // 1 also when the user answers Enter
int16_t req_screen_mouse();
int16_t req_screen_adapter();

// Ends the program with "%s is missing." when neither file opens.
void req_msg_load();
void req_msg_free();
// Beside the program, else the current directory and then PATH; null when
// the file is nowhere. The path is the routine's own buffer.
const char* req_msg_path(const char* name);
// The text of message n in the run's language, or null.
const char* req_msg_text(int16_t n);

void req_screen();
void req_frame(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t attr);
void req_put_text(int16_t x, int16_t y, uint8_t attr, const char* text);
// 1 for Enter, 0 for Esc; every other key is ignored.
int16_t req_wait_answer();
