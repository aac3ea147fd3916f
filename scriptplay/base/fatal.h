// The script player's one way to end on an error: System_Err in its plain
// form ("Unknow error %d", the message into SYSTEM.ERR, exit with the code)
// with its running flag, so that a call made while one runs (a leak report
// of the shutdown, a handler firing on the way out) returns at once. Every
// layer of the program ends its fatal errors here.
#pragma once
#include <cstdint>

extern uint8_t sys_err_running;
// The shutdown the error runs before it exits; null until it lands.
extern void (*boot_shutdown_hook)();

// Returns only when an error is already being handled. The format is the
// C library's, with "%Fp" for the far address of a pointer into the image.
void System_Err(int16_t code, const char* format, ...);

// The divide-error road: what interrupt 0 does on a faulting division, and
// what script arithmetic takes on a zero divisor or an overflowing quotient.
void sys_divide_error();
