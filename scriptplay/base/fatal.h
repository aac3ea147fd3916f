// The script player's one way to end on an error: System_Err, with its
// running flag, so that a call made while one runs (a leak report of the
// shutdown, a handler firing on the way out) returns at once. Every layer
// of the program ends its fatal errors here.
//
// Two forms. With the developer tool T:\STICK.EXE on its drive, the
// developer screen: the code and the message on the screen as it stands
// (a 256-colour mode of code 20 or more first becomes mode 13h, keeping
// memory), and a wait for TAB. Otherwise the plain form: "Unknow error
// %d" on the console in text mode and the message into SYSTEM.ERR. Both
// shut the program down and exit with the code.
#pragma once
#include <cstdint>

extern uint8_t sys_err_running;
// The shutdown the error runs before it exits; null until the start-up
// sets it.
extern void (*boot_shutdown_hook)();

// Returns only when an error is already being handled. The format is the
// C library's, with "%Fp" for the far address of a pointer into the image;
// the message is cut at 255 characters.
void System_Err(int16_t code, const char* format, ...);

// The developer screen's wait: the BIOS keyboard emptied, TAB awaited in
// the key-state table, the buffer emptied again, the speaker off. Without
// the keyboard hook (an error before the start-up installed it) nothing is
// awaited, since nothing would ever mark the key.
void boot_wait_tab();

// The divide-error road: what interrupt 0 does on a faulting division, and
// what script arithmetic takes on a zero divisor or an overflowing quotient.
void sys_divide_error();
