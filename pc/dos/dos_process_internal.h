// What the process side's two halves share: the state that outlives a
// program in the image (dos_process.cpp keeps the arena and the running
// program, dos_exec.cpp the two forms of exec) and the helpers both use.
#pragma once
#include "pc/core/regs.h"
#include "pc/dos/dos_process.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pc::process_internal {

inline constexpr uint32_t kProcessMagic = 0x434F5250;  // "PROC"
inline constexpr uint32_t kProcessOffset = 0x10000;    // the file side has the first 64 KB of the slot
inline constexpr size_t kPathMax = 128;
// Room the strings may take in a block: the trailer (a word count, the
// program's path and its NUL) must fit after them.
inline constexpr size_t kEnvStringsMax = kEnvBytes - 2 - kPathMax;

// Values of ProcessState::pending.
inline constexpr uint8_t kPendingNone = 0;
inline constexpr uint8_t kPendingReplace = 1;  // the next program replaces the last
inline constexpr uint8_t kPendingChild = 2;    // a child its parent waits for
// last_type while a child runs: still there when it ended without DOS's exit.
inline constexpr uint8_t kNoExitYet = 0xFF;

// What outlives a program in the image: the arena's bounds, the running
// program, the return code for 4Dh, and the hand-over of an exec.
struct ProcessState {
    uint32_t magic;
    uint16_t top;         // segment past conventional memory
    uint16_t psp;         // the running program's, 0 when none
    uint8_t running;
    uint8_t last_code, last_type;
    uint8_t pending;      // an exec handed the next program on
    char name[16];        // the running program's, for the exit line
    char pending_path[kPathMax];
    char pending_tail[kTailMax + 2];
    uint16_t env_bytes;   // of env: NAME=VALUE strings, each with its NUL
    char env[kEnvBytes];  // the environment the next program gets
    uint16_t parent_psp;  // of the program waiting for a child, 0 when none
};

ProcessState& ps();

inline uint32_t lin(uint16_t seg) { return uint32_t(seg) << 4; }
std::string upper(std::string s);
std::string read_asciiz(uint32_t a, size_t max, bool* ok);
std::vector<std::string> env_words(const char* block, size_t bytes);
std::vector<std::string> env_of_segment(uint16_t seg);
size_t env_size(const std::vector<std::string>& words);
bool store_next_env(const std::vector<std::string>& words);
std::string full_dos_path(const std::string& path);

// A program ends or is replaced: its files closed, its blocks released
// unless keep_blocks.
void finish_program(bool keep_blocks);

// The environment of the running program (or the one the next gets).
std::vector<std::string> running_env();

// Interrupt 21h 4B00h from the registers: DOS's load-and-return exec.
int exec_registers(const Regs& r);

} // namespace pc::process_internal
