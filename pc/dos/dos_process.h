// The process side of the machine's DOS: the memory blocks of conventional
// memory with their control-block chain, the running program's PSP and
// environment block, exec in both forms (dos_exec.cpp), exit with a code.
// Interrupt 21h
// reaches it through the file side's dispatcher (pc::dos_internal::
// process_int21); program code may also call the functions below.
//
// Every program's main goes through dos_program_main, which attaches to
// the machine, sets up what DOS gives a program and ends it as interrupt
// 21h 4Ch would.
//
// Conventional memory as a program finds it at its start (the default
// profile's 640 KB, segments in hex):
//   0000-005F   vectors, BIOS data, DOS data
//   0060-03FF   the DOS kernel's own tables (the file side's room)
//   0400        first arena header: DOS's system block (owner 0008h)
//   ...         the program's environment block (kEnvParas paragraphs)
//   ...         the program's PSP block (its PSP and nothing else: the
//               program's code and data are host memory)
//   ...-9FFF    the free block, Profile::free_bytes long (573,440 bytes)
// The free block is the largest one at every program's start; a program
// replaced by exec leaves nothing behind.
//
// Exec: a DOS executable on a drive is a link file (see kLinkMagic) naming
// one of our host programs, found in the folder PC_BIN_DIR names. Two
// forms: the C library's exec family (exec, exec_tail; the chains) starts
// the host program in this process's place with the machine handed on;
// interrupt 21h 4B00h loads and returns as DOS does: the child runs in a
// process of its own while the caller waits with its blocks, files and
// handlers kept (the child gets the free memory after them, the standard
// handles, and the caller's PSP as its parent; the caller's handlers,
// host code of its own process, are reset while the child runs and back
// afterwards), then 4Dh gives the child's code (a child stopped by the
// machine gives its status).
// DOS errors of exec: 2 file not found (also a link naming a host program
// that is not there), 3 path not found, 5 access denied, 10 a command tail
// over 126 characters or an environment over kEnvBytes (the C library
// reports both as "argument list too long"), 11 bad format (any file that
// is not a link).
#pragma once
#include "pc/core/farptr.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pc {

// The first line of a link file, then the host program's name on the
// second line (letters, digits, '_', '-', '.', '+'; no path). LF or CR LF.
inline constexpr const char* kLinkMagic = "PC-LINK 1";
inline constexpr size_t kLinkMaxBytes = 256;
inline constexpr size_t kLinkNameMax = 64;
// The environment word naming the folder of the host programs.
inline constexpr const char* kBinDirVar = "PC_BIN_DIR";
// The host program a link file's bytes name; false when they are not a link.
bool parse_link(const std::string& bytes, std::string* program);
bool valid_link_program(const std::string& name);

inline constexpr uint16_t kArenaFirstMcb = 0x0400;
inline constexpr uint16_t kEnvParas = 0x100;          // 4 KB environment blocks
inline constexpr size_t kEnvBytes = size_t(kEnvParas) * 16;
inline constexpr uint16_t kPspParas = 0x10;
inline constexpr size_t kTailMax = 126;               // characters of a command tail
inline constexpr uint16_t kOwnerFree = 0x0000;
inline constexpr uint16_t kOwnerDos = 0x0008;

// A memory-control block as it sits in the image, one paragraph before
// the block it heads.
struct Mcb {
    uint16_t segment;  // of the header itself
    char kind;         // 'M', or 'Z' for the last one
    uint16_t owner;    // PSP segment, 0 free, 8 DOS
    uint16_t paragraphs;
    std::string name;  // up to 8 characters
};

namespace dos {

// Memory blocks (interrupt 21h 48h, 49h, 4Ah). Return 0 or the DOS error:
// 7 memory control blocks destroyed, 8 insufficient memory (with the
// largest size that would have worked in *largest), 9 invalid block.
int allocate(uint16_t paragraphs, uint16_t* segment, uint16_t* largest);
int release(uint16_t segment);
int resize(uint16_t segment, uint16_t paragraphs, uint16_t* largest);
// The largest block interrupt 21h 48h could give now, in paragraphs.
uint16_t largest_block();
// The arena's headers in order; false when the chain is broken.
bool arena(std::vector<Mcb>* out);

// The running program.
uint16_t psp();
uint16_t environment_segment();
// A word of the DOS environment block, or nullptr. The host's environment
// is never read.
const char* getenv(const char* name);
// The program's own path as DOS puts it after the environment block.
std::string program_path();
// The command tail at PSP:80h, without its count byte and CR.
std::string command_tail();

// The C library's exec family: the arguments after args[0] joined with a
// blank before each, as the tail. Returns a DOS error code; never returns
// when the exec succeeds.
int exec(const char* path, const std::vector<std::string>& args);
// The same with the command tail as DOS carries it.
int exec_tail(const char* path, const std::string& tail);

// Ends the running program: the exit logged, its files closed, its blocks
// released, vectors 22h-24h restored from its PSP, the code recorded for
// interrupt 21h 4Dh. type: 0 normal, 1 Ctrl-C, 2 critical error, 3 stay
// resident (the blocks are kept).
[[noreturn]] void terminate(uint8_t code, uint8_t type = 0);

// The tail joined from arguments as the C library's exec does, and split
// into words as the C start-up does (blanks and tabs separate; double
// quotes group and are dropped).
std::string join_tail(const std::vector<std::string>& args);
std::vector<std::string> split_tail(const std::string& tail);

// The DOS environment the next program started gets: NAME=VALUE words.
// A fresh machine has COMSPEC, PATH and BLASTER (when the profile has a
// Sound Blaster); set_environment_word replaces a word of the same name
// (names are upper-cased as SET does) and an empty value removes it.
// False when the block would pass kEnvBytes.
bool set_environment_word(const std::string& word);
std::vector<std::string> next_environment();

// For harnesses that run program code in-process: sets up what DOS gives
// a program at its start, as dos_program_main does (args[0] is the DOS
// path, or just the program's name), and ends it without leaving the
// process (the exit logged, files closed, blocks released).
void begin_program(const char* name, const std::vector<std::string>& args);
void end_program(int code);

// Starts a program as pcrun does: the DOS name resolved through the drives,
// the link read, then a child process that execs it with the machine
// handed on; waits for the chain to end. Returns the child's status (its
// exit code, 128 + signal when killed), or -1 with the DOS error in
// *dos_error and a message when the exec could not start.
int run_and_wait(const char* path, const std::string& tail, int* dos_error, std::string* message);
// Its first half, for a launcher that keeps busy while the chain runs (the
// window): starts the chain and returns the child's process id, or -1 as
// above. The chain's process id stays the same across its execs.
int start_chain(const char* path, const std::string& tail, int* dos_error, std::string* message);

} // namespace dos

// What every program's main calls: attaches to the machine (pc::start),
// sets up the PSP, the command tail split into argv as the C start-up
// does, argv[0] the program's own DOS path, the environment; runs entry;
// a returning entry's value is the exit code, as with interrupt 21h 4Ch.
// Without the machine handed on (PC_IMAGE_FD: the program was started by
// hand) it ends at once with status 2 and a line that names pcrun.
int dos_program_main(int argc, char** argv, const char* name,
                     int (*entry)(int argc, char** argv));

} // namespace pc
