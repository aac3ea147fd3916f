// The library's one way to fail, System_Err (banner, message, the line of
// the error-text file, the TAB wait, shutdown, exit with the code), the
// orderly shutdown gxclose with its leak checks, and the handlers of Print
// Screen (developer mode), divide error and Ctrl-Break.
#pragma once
#include <cstdint>

// Supplied by each program: stops the music.
void mus_error_hook(int16_t code, const char* message);

// Installed by the sample player and the archive reader of a program that
// links them; null in one that does not.
extern void (*smp_stop_hook)(int16_t how);
extern void (*stk_close_hook)();

extern uint8_t sys_fatal_nesting;
// Called first by a fatal error with its code and its message as printed
// (null normally): a harness takes the road back to its caller there
// instead of the error screen and the exit.
extern void (*sys_fatal_hook)(int16_t code, const char* text);

// Returns only when a fatal error is already being handled.
// The message is a format of the C layer's printf family ("%Fp" among its
// conversions, which the compiler's format checker would take for %F).
void System_Err(int16_t code, const char* message, ...);
// The shutdown of a fatal error without its screen (no banner, no TAB
// wait): the sound stopped, text mode 3, gxclose, the Print Screen vector,
// the exit with code. Returns only when a fatal error is already being
// handled.
void sys_fatal_exit(int16_t code);
void gxclose();
void sys_wait_tab();

// Vectors the library saves and puts back; only a saved one is restored.
void sys_save_prtsc();
void sys_restore_prtsc();
void sys_install_break_handler();
void sys_install_fault_handlers();  // divide error and Ctrl-Break
