// The script player's file layer: DOS files and the members of up to four
// open STK archives in one handle space. Member handles are 50 + 10 x
// archive + member slot (50-53, 60-63, 70-73, 80-83); every handle from 50
// to 99 is taken for a member handle, every other value for a DOS handle.
// A name is looked up among the archives' members first and then on disk,
// or the other way round with break_flag. On top: the whole-file loader
// and the LZSS unpacker of packed members. Names given to the routines
// that upper-case them are changed in place (pass writable strings).
#pragma once
#include <cstdint>

extern int16_t break_flag;  // developer mode: loose files win over members

// --- DOS level ------------------------------------------------------------

inline constexpr uint16_t FIO_READ = 1;
inline constexpr uint16_t FIO_WRITE = 2;
inline constexpr uint16_t FIO_READ_WRITE = 4;
inline constexpr uint16_t FIO_CREATE = 0x100;

inline constexpr int FIO_MAX_HANDLES = 30;
extern int16_t fio_open_handles[FIO_MAX_HANDLES];
extern int16_t fio_open_count;

int16_t fio_dos_open(const char* name, uint16_t flags);
void fio_dos_close(int16_t handle);
uint16_t fio_dos_read(int16_t handle, void* buffer, uint16_t count);
int32_t fio_dos_seek(int16_t handle, int32_t offset, uint8_t origin);
uint16_t fio_write(int16_t handle, const void* buffer, uint16_t count);

// --- Archive level --------------------------------------------------------

struct StkEntry {
    char name[13];
    uint32_t size;
    uint32_t offset;
    uint8_t packed;
} __attribute__((packed));
static_assert(sizeof(StkEntry) == 22);

struct ArcSlot {
    StkEntry* directory;  // in a memory block; null = slot free
    uint16_t count;
    int16_t handle;       // the archive's DOS handle (not in fio_open_handles)
};

struct ArcMember {
    uint32_t position;    // FFFFFFFFh = slot free
    uint32_t offset;      // of the stored data in the archive
    int32_t size;         // the stored size, negated when packed
    uint8_t positioned;   // the archive's DOS position is offset + position
};

inline constexpr int ARC_SLOTS = 4;
inline constexpr int ARC_MEMBERS = 4;
inline constexpr int16_t ARC_FIRST_HANDLE = 50;
extern ArcSlot arc_slots[ARC_SLOTS];
extern ArcMember arc_members[ARC_SLOTS * ARC_MEMBERS];
// The stored size of a packed member (or -1 for a stored one) that the
// last arc_member_size found; arc_load_member reads it right after.
extern int32_t arc_stored_size;

void arc_open(const char* name);
void arc_close_last();
int16_t arc_member_open(const char* name);
int16_t arc_member_close(int16_t handle);
int32_t arc_member_size(const char* name);
int32_t arc_member_seek(int16_t handle, int32_t offset, uint8_t origin);
// Bytes read, -2 for a handle outside 50-99, -1 for a member slot that is
// free or that no open hands out.
int32_t GXread(int16_t handle, void* buffer, uint16_t count);
void* arc_load_member(const char* name);

// --- File layer -----------------------------------------------------------

int16_t fio_open(char* name, uint16_t flags);
void fio_close(int16_t handle);
int32_t fio_read(int16_t handle, void* buffer, uint16_t count);
int32_t fio_seek(int16_t handle, int32_t offset, uint8_t origin);
int32_t fio_file_size(const char* name);
using FioReader = int32_t (*)(int16_t handle, void* buffer, uint16_t count);
void fio_read_big(FioReader read, int16_t handle, void* buffer, int32_t length);
void* fio_load(char* name);
void* fio_load_high(char* name);
// Tried first by fio_load; may rewrite the name in place.
extern void* (*fio_name_hook)(char* name);
// The size of what the last fio_load or arc_load_member returned, so that
// callers can bound their reads of it.
extern int32_t fio_loaded_size;

// Upper-cases a..z in place.
void fio_upper(char* name);
