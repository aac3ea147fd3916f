// A small C library over the machine's DOS, for program code: streams,
// the directory search, the DOS environment, the DOS clock and printf to
// the standard output handle, with the period C library's behaviour, so
// that no program reaches the host's files, environment or clock.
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
#pragma once
#include "pc/dos/dos_process.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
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
int fprintf(FILE* f, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int vfprintf(FILE* f, const char* fmt, va_list ap);
int printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int vprintf(const char* fmt, va_list ap);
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

} // namespace pc::dosc
