// Chaining to the next program of the system: its command line rebuilt
// from the configuration, so that it comes up as this one was set, then
// DOS exec in overlay form.
#pragma once
#include <string>
#include <vector>

// The argument list of the next program (position 0 its file name).
using ChainArgs = std::vector<std::string>;

// Positions 0 to 8; sets display_type 19 when colour_count is 256.
ChainArgs sys_chain_args(const char* name, const char* extra);
// Never returns: the next program runs, or this one ends with status 1.
[[noreturn]] void sys_chain(const char* name, const char* extra);
