// What the parts of the DOS file side share: their state in the image (the
// first 64 KB of Slot::Dos), the drive and name resolution, the attribute
// table, the critical error, the console. Not for program code: dos.h is.
#pragma once
#include "pc/dos/dos.h"
#include "pc/core/farptr.h"
#include "pc/core/regs.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pc::dos_internal {

inline constexpr int kDrives = 26;
inline constexpr size_t kRootMax = 512;   // a drive's host folder
inline constexpr size_t kDirMax = 64;     // a directory without drive and first backslash
inline constexpr size_t kFilePathMax = kDirMax + 13;
inline constexpr size_t kPathArgMax = 128;  // a DOS path argument with its NUL
inline constexpr int kSearches = 16;
inline constexpr int kAttribs = 256;
inline constexpr uint32_t kFilesMagic = 0x53454C46;  // "FLES"

// Where the file side keeps its bytes in conventional memory (the DOS
// kernel's room): a block device header for the critical error's BP:SI and
// the DTA a search uses while no program has set one.
inline constexpr uint16_t kBlockDeviceSeg = 0x0060;
inline constexpr FarPtr kFallbackDta{0x0070, 0x0000};

// read_only: 1 a read-only drive, kCdDrive a CD-ROM drive (read-only too).
inline constexpr uint8_t kCdDrive = 2;
struct DriveState {
    uint8_t configured, present, read_only, has_label;
    uint16_t sectors_per_cluster, bytes_per_sector;
    uint32_t free_clusters, total_clusters;
    char label[12];
    char root[kRootMax];
    char cwd[kDirMax + 1];
};

enum HandleKind : uint8_t { kClosed = 0, kFile = 1, kDevice = 2 };

struct HandleState {
    uint8_t kind, access, device, drive;
    uint8_t written, reserved[3];
    int32_t fd;
    int32_t pid;    // the host process whose descriptor fd is
    uint32_t pos;
};

struct SearchSlot {
    uint32_t serial;
    uint8_t drive;
    char dir[kDirMax + 1];
};

struct AttribEntry {
    uint8_t used, drive, attrib;
    char path[kFilePathMax + 1];
};

struct FilesState {
    uint32_t magic;
    uint8_t current_drive;
    uint8_t break_check;      // 33h: check for Ctrl-C at every call
    uint8_t verify;
    uint8_t version_major, version_minor;
    uint8_t pending_scan;     // the second byte of an extended key (01h, 07h, 08h)
    uint8_t has_pending_scan;
    uint8_t break_pending;    // Ctrl-Break seen by int 1Bh
    uint8_t dta_set;
    uint8_t pending_configure;  // the PC_ words are read at the first attach
    uint8_t reserved0[2];
    uint32_t dta;             // far pointer
    uint16_t last_error;
    uint16_t year;
    uint8_t month, day;
    uint16_t empty_polls;     // input-status calls in a row that found no key
    uint32_t search_serial;
    uint8_t con_len, con_pos; // the rest of a console line (3Fh on CON)
    uint8_t con_line[130];
    DriveState drives[kDrives];
    HandleState handles[dos::kHandleCount];
    SearchSlot searches[kSearches];
    AttribEntry attribs[kAttribs];
};

FilesState& fst();
bool files_bound();

// A service call from program code costs what an interrupt does; calls
// nested inside the dispatcher cost nothing more.
struct ServiceScope {
    ServiceScope();
    ~ServiceScope();
    ServiceScope(const ServiceScope&) = delete;
    ServiceScope& operator=(const ServiceScope&) = delete;
};
// Marks the dispatcher as entered (int86 has charged the call already).
struct DispatchScope {
    DispatchScope();
    ~DispatchScope();
};

// --- Names ---------------------------------------------------------------

enum class Comp { Name, Dot, DotDot, Bad };
// One component of a DOS path as DOS takes it: upper case, cut to 8.3.
Comp parse_component(const std::string& in, bool wildcards, std::string* out);
// The DOS name of a host entry, false when it is not a valid 8.3 name (or
// names a device).
bool host_dos_name(const char* host, std::string* out);
// "NAME.EXT" as the 11 characters of a directory entry (blank padded,
// '*' expanded to '?').
std::string to_template(const std::string& name);
bool template_match(const std::string& tmpl, const std::string& name);
std::string upper(std::string s);

// --- Resolution ----------------------------------------------------------

enum class Want { File, Dir, Pattern };
enum class Entry { None, File, Dir };

struct Resolved {
    int drive = -1;
    std::vector<std::string> dirs;  // the canonical parent directory
    std::string name;               // the last component (File, Pattern)
    bool dot = false;               // the last component was "." or ".."
    int dir_fd = -1;                // the parent directory, open
    std::string host_dir;
    std::string host_name;          // the entry of name, when there is one
    Entry entry = Entry::None;
    int device = -1;
    std::string dos_dir() const;
    std::string dos_path() const;   // dir and name, without the drive
    Resolved() = default;
    Resolved(const Resolved&) = delete;
    Resolved& operator=(const Resolved&) = delete;
    ~Resolved();
};

// Resolves a DOS path through the drives (an absent drive raises the
// critical error first). Returns 0 or the DOS error.
int resolve(const char* path, Want want, bool writing, Resolved* out);
// Opens a drive's directory by its canonical components; -1 when gone.
int open_dir(int drive, const std::vector<std::string>& dirs, std::string* host_dir);
std::vector<std::string> split_dir(const char* dir);
std::string join_dir(const std::vector<std::string>& dirs);

// The entries of a host directory that DOS can see, sorted by DOS name.
struct DirEntry {
    std::string dos_name, host_name;
    bool is_dir;
    uint32_t size;
    int64_t mtime;
    bool host_writable;
};
std::vector<DirEntry> list_dir(int dir_fd);
Entry lookup(int dir_fd, const std::string& dos_name, std::string* host_name);

// 0 when the drive is ready, possibly after the handler's retries; else
// error 83 (the handler answered Fail). Abort ends the program.
int ensure_present(int drive, bool writing);
int drive_of_letter(char letter);  // -1 when not A..Z
void register_critical_error_resident();

// --- Attributes ----------------------------------------------------------

uint8_t attrib_of(int drive, const std::string& dos_path, bool is_dir, bool host_writable);
bool attrib_store(int drive, const std::string& dos_path, uint8_t attrib);
void attrib_forget(int drive, const std::string& dos_path);  // and all beneath
void attrib_move(int drive, const std::string& from, const std::string& to);

// --- Space ---------------------------------------------------------------

uint64_t cluster_bytes(const DriveState& d);
// How long a file of this size may become before the drive is full.
uint64_t growth_limit(const DriveState& d, uint64_t size);
void account(DriveState& d, uint64_t old_size, uint64_t new_size);

// --- Time ----------------------------------------------------------------

// Packed DOS time and date of a host time (seconds since 1970, taken as
// UTC) and back.
void host_to_dos_time(int64_t t, uint16_t* time, uint16_t* date);
int64_t dos_to_host_time(uint16_t time, uint16_t date);
void date_boot();

// --- Handles and the search ----------------------------------------------

void handles_reset_standard();
void handles_drop_foreign();  // at attach: descriptors of ended processes
FarPtr current_dta();

// --- The console (dos_console.cpp) ---------------------------------------

void console_register_residents();
void console_boot();
// Ctrl-C or Ctrl-Break waiting: int 23h is raised (and the program may end).
void check_break();
// Characters for the console functions and CON reads.
uint8_t console_read_raw(bool echo, bool check);
bool console_key_ready();
uint16_t console_read_line(uint8_t* buf, uint16_t count);
void console_write(const uint8_t* buf, uint16_t count);

// The interrupt 21h functions of the console, date and time, and the
// rest that are not files; false when the function is not one of them.
bool console_int21(Regs& r);

// Load-and-return exec: the waiting parent's handles and disk transfer
// area, kept while the child runs with the standard handles only, and put
// back once it has ended (its host descriptors were never closed).
struct OpenFiles {
    HandleState handles[dos::kHandleCount];
    uint32_t dta;
    uint8_t dta_set;
};
OpenFiles save_open_files();
void restore_open_files(const OpenFiles& saved);

} // namespace pc::dos_internal
