// The file side of the machine's DOS: drives as host folders, DOS names,
// handles, directories and the directory search, the console, the date and
// time, and the interrupt 21h dispatcher (which hands the process side's
// functions to dos_process.h). Program code calls the functions below with
// host pointers; what a program does in registers goes through int86(0x21)
// with far addresses inside the image. Both roads behave the same.
//
// Drives. Each drive A..Z is a host folder. A fresh machine takes them from
// these environment words (they pass through an exec unchanged; pcrun sets
// them from its options):
//   PC_DRIVE_<L>=<folder>[,ro][,cd][,absent]
//       drive L is the host folder; ",ro" makes it read-only (writes and
//       creates fail with error 5, no critical error), ",cd" a read-only
//       CD-ROM drive (files read at its speed; other drives are hard
//       disks, see costs.h), ",absent" a drive with no
//       disk in it (every access raises the critical error "drive not
//       ready" through interrupt 24h until the disk is put back).
//   PC_DRIVE_FREE_<L>=<sectors per cluster>,<free clusters>,<bytes per sector>
//       the free-space answer of interrupt 21h 36h (each 1 to 65535, free
//       clusters 0 to 65535). The space is real: writes that would pass it
//       become short, as on a full disk. Default 64,65535,512 (0 free
//       clusters on a CD).
//   PC_DRIVE_LABEL_<L>=<volume label>   what a volume search finds (none
//       by default)
//   PC_CWD=<drive:\directory>   the current drive and its directory at boot
//       (default C:\, or the first drive there is)
//   PC_ATTRIB=<DOS path>=<letters>[;<DOS path>=<letters>...]
//       attributes of files already in a drive's folder: R read-only,
//       H hidden, S system, A archive (for test builders and people);
//       they add to the drives' own .pcattrib files (below) and win over
//       them for a file named in both
//   PC_DOS_VERSION=<major>.<minor>   what interrupt 21h 30h answers (5.0)
// A bad word stops the machine at boot with a message (status 98).
//
// A drive's folder may hold at its top the host file .pcattrib (not an 8.3
// name: DOS programs never see it), read at boot for every drive, present
// or not: one mark a line, "<path>=<letters>" as in PC_ATTRIB, the path
// from the drive's root (V32\HIDDEN.DAT, a leading \ allowed, no drive
// letter). Empty lines and lines starting with '#' are skipped; CR LF ends
// a line as LF does. A malformed line stops the machine as a bad word does;
// a mark on a file that is no longer there is logged and skipped (the
// folder may have changed since the marks were written).
//
// Names. A DOS path has an optional drive, '\' or '/' between components,
// any case. Each component is cut to 8.3 as DOS does ("LONGFILENAME.TEXT"
// is LONGFILE.TEX); a path longer than 127 characters, or whose directory
// part passes 64, fails with error 3. "." and ".." resolve inside the
// drive; climbing above its root fails with error 3. Host entries are found
// case-insensitively; a host name that is not a valid 8.3 name, a symbolic
// link, or anything but a file or folder is invisible, so nothing leads out
// of a drive's folder; a file with another name (a hard link) is read but
// never opened for writing nor created over (error 5), since that name may
// lie outside. New files and folders get the upper-case 8.3 name.
// The devices (NUL, CON, AUX, PRN, CLOCK$, COM1-4, LPT1-3 and the ones
// registered in dos_devices.h) are found in every directory, with any
// extension.
//
// Attributes. Host files carry no DOS attributes: the drive keeps a table
// in the image, keyed by the DOS path, of the files whose attributes are
// not the plain archive bit (set by 43h, by a create with attributes, by
// set_attributes or PC_ATTRIB). A host file without write permission reads
// as read-only too. Folders of the host are never changed for attributes.
//
// Open files and exec. The handle table (20 handles, 0-4 the standard
// devices CON, CON, CON, AUX, PRN) lives in the image, but host descriptors
// die with their process: when a program ends or is replaced, its files are
// closed (as DOS does) and the next program starts with the five standard
// handles only. A duplicated handle (45h, 46h) keeps its own file position:
// the programs rely on that. Files written get the DOS clock's date and
// time when closed, so no host time reaches a program.
//
// Critical errors. An access to an absent drive calls interrupt 24h with
// "drive not ready" (AH = 18h | write bit, AL = drive, DI = 2) and honours
// the answer: 1 retry, 2 abort (the program ends, type 2), 3 fail (the call
// fails with error 83); ignore is not allowed and counts as fail. The
// machine's own handler, there while a program has none, answers Fail and
// logs it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pc::dos {

// DOS error codes.
enum : int {
    kOk = 0,
    kErrInvalidFunction = 1,
    kErrFileNotFound = 2,
    kErrPathNotFound = 3,
    kErrTooManyFiles = 4,
    kErrAccessDenied = 5,
    kErrInvalidHandle = 6,
    kErrInvalidAccess = 12,
    kErrInvalidDrive = 15,
    kErrCurrentDirectory = 16,
    kErrNotSameDevice = 17,
    kErrNoMoreFiles = 18,
    kErrFileExists = 80,
    kErrFailOnInt24 = 83,
};

// File attributes.
enum : uint8_t {
    kAttrReadOnly = 0x01,
    kAttrHidden = 0x02,
    kAttrSystem = 0x04,
    kAttrVolume = 0x08,
    kAttrDirectory = 0x10,
    kAttrArchive = 0x20,
};

inline constexpr int kHandleCount = 20;

// The marks file at the top of a drive's folder (see above).
inline constexpr char kAttribFileName[] = ".pcattrib";

// --- Drives --------------------------------------------------------------

struct DriveConfig {
    std::string folder;
    bool read_only = false;
    bool cd = false;             // a CD-ROM drive (read-only too)
    bool present = true;
    uint16_t sectors_per_cluster = 64;
    int32_t free_clusters = -1;  // -1: 65535, or 0 on a CD
    uint16_t bytes_per_sector = 512;
    std::string label;           // empty: none
};

// Mounts a drive (letter A..Z, any case) on a fresh or running machine;
// false with a message for a folder that is not there or a bad figure.
bool mount(char letter, const DriveConfig& config, std::string* error);
void unmount(char letter);
// The environment words above, as NAME=VALUE strings (words of other names
// are ignored); false with a message naming the word.
bool configure(const std::vector<std::string>& words, std::string* error);
bool drive_configured(char letter);
bool drive_present(char letter);

uint8_t current_drive();                 // 0 = A
// Selects a drive (0 = A) when it is configured; returns the number of
// drive letters (26), as 0Eh does.
uint8_t select_drive(uint8_t drive);

struct DiskFree {
    uint16_t sectors_per_cluster, free_clusters, bytes_per_sector, total_clusters;
};
// drive: 0 the current one, 1 = A. Capped so that clusters x sectors x
// bytes stays within 31 bits, as the programs compute it signed.
int disk_free(uint8_t drive, DiskFree* out);

// --- Files ---------------------------------------------------------------

// mode: bits 0-2 the access (0 read, 1 write, 2 both); the sharing and
// inheritance bits are accepted and ignored.
int open(const char* path, uint8_t mode, uint16_t* handle);
// Creates or truncates, opened for reading and writing.
int create(const char* path, uint16_t attrib, uint16_t* handle);
// The same, but error 80 when the file is there (5Bh).
int create_new(const char* path, uint16_t attrib, uint16_t* handle);
int close(uint16_t handle);
// A short count at the end of a file; on a full disk a write is short with
// no error. A write of 0 bytes sets the file's size to the position.
int read(uint16_t handle, void* buffer, uint16_t count, uint16_t* done);
int write(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done);
// whence: 0 start, 1 current, 2 end. The position is 32 bits and wraps,
// as DOS's does.
int seek(uint16_t handle, int32_t offset, uint8_t whence, uint32_t* position);
int dup(uint16_t handle, uint16_t* copy);
int dup2(uint16_t handle, uint16_t target);
int remove(const char* path);
int rename(const char* from, const char* to);
int get_attributes(const char* path, uint8_t* attrib);
int set_attributes(const char* path, uint8_t attrib);
// 57h: the packed DOS time and date of an open file.
int file_time(uint16_t handle, uint16_t* time, uint16_t* date);
int set_file_time(uint16_t handle, uint16_t time, uint16_t date);
// 44h 00h: bit 7 set for a device (then bit 0 stdin, 1 stdout, 2 NUL,
// 3 clock), else the drive number in bits 0-5 and bit 6 set while unwritten.
int device_info(uint16_t handle, uint16_t* info);

// --- Directories ---------------------------------------------------------

int mkdir(const char* path);
int rmdir(const char* path);
int chdir(const char* path);
// drive: 0 the current one, 1 = A. The directory without drive and first
// backslash, upper case ("" at the root).
int getcwd(uint8_t drive, std::string* dir);

// --- Directory search ----------------------------------------------------

// The disk transfer area of a search, as DOS lays it out (and as the C
// library's ffblk mirrors it): the first 21 bytes are the search's own.
struct Dta {
    uint8_t reserved[21];
    uint8_t attrib;
    uint16_t time;
    uint16_t date;
    uint32_t size;
    char name[13];
} __attribute__((packed));
static_assert(sizeof(Dta) == 43);

// attrib: hidden (2), system (4) and directory (10h) entries are found only
// when asked for; 8 alone finds the volume label only. Names come in sorted
// order; error 18 when nothing (more) matches.
int find_first(const char* pattern, uint16_t attrib, Dta* dta);
int find_next(Dta* dta);

// --- Date, time, version -------------------------------------------------

struct Date {
    uint16_t year;
    uint8_t month, day;
    uint8_t weekday;  // 0 = Sunday
};
struct Time {
    uint8_t hour, minute, second, hundredths;
};
// The DOS clock runs on the BIOS tick count (18.2 Hz), as DOS's does: a
// program that reprograms the timer without chaining makes it fall behind.
Date get_date();
Time get_time();
bool set_date(const Date& d);  // false for a date DOS refuses
bool set_time(const Time& t);
void set_version(uint8_t major, uint8_t minor);

// --- The console ---------------------------------------------------------

// A character to the screen as DOS writes it (TAB to the next multiple of
// 8), through interrupt 29h and the BIOS teletype.
void console_out(uint8_t ch);

// Packed DOS time and date (as in a directory entry).
uint16_t pack_time(const Time& t);
uint16_t pack_date(const Date& d);

} // namespace pc::dos
