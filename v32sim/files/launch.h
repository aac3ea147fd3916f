// Starting a program the way the front end starts the simulator: DOS's
// load-and-execute (interrupt 21h 4B00h) with a command tail and the
// parent's environment, then the child's exit code (4Dh).
#pragma once
#include <string>

// The child's code, or -1 when it could not be started.
int launch_program(const char* program, const std::string& tail);
