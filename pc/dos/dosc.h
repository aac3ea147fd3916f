// A small C library over the machine's DOS, for program code: streams,
// the directory search, the DOS environment, the DOS clock, the tick clock,
// printf to the standard output handle and the console (conio) on the
// BIOS keyboard and the colour text screen, with the period C library's
// behaviour, so that no program reaches the host's files, environment or
// clock.
//
// The names are the C library's, in namespace pc::dosc (call them
// qualified, or through a namespace alias: with a using-directive beside
// <cstdio> the calls would be ambiguous). EOF is -1 and the SEEK_ values
// are the C ones, 0, 1 and 2.
//
// Streams: fopen modes "r", "w", "a", each with '+' and 'b' or 't' ("rb",
// "wb", "a+b", "wt", "r+b", ...); any other mode gives nullptr. Text mode
// is the default, as it was: reading turns CR LF into LF and stops at
// Ctrl-Z (1Ah); writing turns LF into CR LF. ftell gives the byte offset in
// the file in both modes. "a" modes write at the end whatever the
// position. At most 20 streams are open, and a stream takes a DOS handle
// (of 20, the first five standard): fopen gives nullptr when none is left,
// with last_error() 4. printf writes to handle 1, the console, in text mode.
//
// The printf family takes the C conversions and "%Fp": the far address
// SSSS:OOOO (normalised, upper-case hexadecimal) of a host pointer into the
// machine's memory, as the machine's memory.h converts it; a pointer
// outside that memory has no far address and prints as 0000:0000; "%Fs"
// and "%Ns" are strings, "%F" alone the C library's float. (No
// format attribute on these: the compiler's checker takes %Fp for %F.)
#pragma once
#include "pc/dos/dos_process.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace pc::dosc {

struct FILE;

FILE* fopen(const char* path, const char* mode);
int fclose(FILE* f);
size_t fread(void* ptr, size_t size, size_t n, FILE* f);
size_t fwrite(const void* ptr, size_t size, size_t n, FILE* f);
int fseek(FILE* f, long offset, int whence);  // 0, or -1 (a position before the start)
long ftell(FILE* f);
void rewind(FILE* f);
int fgetc(FILE* f);
char* fgets(char* s, int n, FILE* f);
int fputc(int c, FILE* f);
int fputs(const char* s, FILE* f);
int feof(FILE* f);
int ferror(FILE* f);
int fprintf(FILE* f, const char* fmt, ...);
int vfprintf(FILE* f, const char* fmt, va_list ap);
int printf(const char* fmt, ...);
int vprintf(const char* fmt, va_list ap);
int sprintf(char* s, const char* fmt, ...);
int vsprintf(char* s, const char* fmt, va_list ap);
int snprintf(char* s, size_t n, const char* fmt, ...);
int vsnprintf(char* s, size_t n, const char* fmt, va_list ap);
// Writes nothing to the file (each write reaches DOS at once) and drops
// what was read ahead, so that the DOS handle stands where the program is;
// nullptr does it for every stream. 0, or -1 (EOF) for a closed stream.
int fflush(FILE* f);
// One byte pushed back, read again by the next read; EOF (nothing pushed)
// for c = EOF or when a byte is already pushed back. Clears end-of-file;
// fseek, rewind and fflush drop it. ftell counts it as not yet read.
int ungetc(int c, FILE* f);
// Buffering modes _IOFBF, _IOLBF and _IONBF (0, 1, 2, the C library's);
// writes reach DOS at once whatever the mode, so the mode and the buffer
// are checked and kept but change nothing. 0, or -1 for an unknown mode or
// a closed stream.
int setvbuf(FILE* f, char* buf, int mode, size_t size);
// The DOS handle of a stream (-1 for a closed one), and the size of an open
// handle's file (-1 with last_error() set when DOS refuses), its position
// kept.
int fileno(FILE* f);
long filelength(int handle);
// The DOS error of the last call that failed (0 after a success of fopen).
int last_error();

// The directory search, laid out as the DTA (Borland's ffblk).
struct ffblk {
    char ff_reserved[21];
    uint8_t ff_attrib;
    uint16_t ff_ftime;
    uint16_t ff_fdate;
    int32_t ff_fsize;
    char ff_name[13];
} __attribute__((packed));
static_assert(sizeof(ffblk) == 43);
// 0, or -1 when nothing (more) matches.
int findfirst(const char* path, ffblk* f, int attrib);
int findnext(ffblk* f);

// The DOS environment (the process side keeps it).
inline const char* getenv(const char* name) { return pc::dos::getenv(name); }

// The DOS clock as the C library gives it: seconds since 1970, the DOS
// date and time taken as UTC (no time zone is set), and ftime's
// milliseconds from the DOS hundredths.
struct timeb {
    std::time_t time;
    uint16_t millitm;
    int16_t timezone;
    int16_t dstflag;
};
std::time_t time(std::time_t* t);
void ftime(timeb* tb);

// The BIOS tick clock since the program started, at 18.2 ticks a second
// (clocks_per_sec), wrapping past midnight as the tick count does.
using clock_t = long;
inline constexpr double clocks_per_sec = 18.2;
clock_t clock();

// The console (conio). Keys come from the BIOS keyboard (interrupt 16h):
// getch waits without echo and returns the character; a key without one
// (an arrow, F1, Alt+letter) gives 0 and its scan code at the next call.
// kbhit: non-zero when getch would not wait.
int getch();
int kbhit();
// Text on the 80 x 25 colour text screen, written straight into video
// memory at B800h in the attribute textattr sets (07h at the start), at the
// BIOS cursor; x, y are 1-based column and row. cputs and cprintf do not
// translate: LF moves one row down, CR to the first column, BS one back,
// BEL is not written; past the last row the screen scrolls up, the new row
// blank in the attribute. The cursor is left after the text.
void textattr(int attr);
int gettextattr();
void gotoxy(int x, int y);
int wherex();
int wherey();
void clrscr();   // blanks in the attribute, cursor to 1, 1
void clreol();   // from the cursor to the end of its row
int putch(int c);
int cputs(const char* s);
int cprintf(const char* fmt, ...);
int vcprintf(const char* fmt, va_list ap);
// The cursor's shape: hidden, a full block or the normal underline.
inline constexpr int _NOCURSOR = 0, _SOLIDCURSOR = 1, _NORMALCURSOR = 2;
void _setcursortype(int type);

} // namespace pc::dosc
