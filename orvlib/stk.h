// The simulation's file access: one open STK archive (a directory of
// members, stored or LZSS-packed), the file calls that look in it and on
// disk in the order developer mode gives (the archive first normally, the
// loose file first with break_mode), and the whole-file loader the rest of
// the library loads with (the picture pack's hook first, then a packed
// member, then the file), with room reserved behind the data on request.
// Every name is upper-cased first; DOS finds it in any case.
#pragma once
#include <cstdint>

// The directory entry of an archive, as the file holds it.
struct StkEntry {
    char name[13];  // upper case, 8.3, zero-terminated within the 13 bytes
    uint32_t size;  // stored length
    uint32_t offset;  // from the start of the archive
    uint8_t packed;   // not 0: u32 unpacked size, then an LZSS stream
} __attribute__((packed));
static_assert(sizeof(StkEntry) == 22);

// The open archive (one at a time) and its open member.
struct StkArchive {
    int16_t handle = -1;           // DOS handle; -1 when none is open
    StkEntry* directory = nullptr;  // from the permanent heap
    uint16_t count = 0;
    uint32_t file_size = 0;        // members past it are damaged
    int16_t member = -1;           // the open member's index
    uint8_t member_open = 0;
    uint8_t member_packed = 0;
    uint32_t member_size = 0;
    uint32_t member_offset = 0;
    int32_t member_pos = 0;
};
extern StkArchive stk_archive;

// The library's open modes (DOS's open flags).
inline constexpr int16_t FILE_READ = 1;
inline constexpr int16_t FILE_WRITE = 2;
inline constexpr int16_t FILE_READ_WRITE = 4;
inline constexpr int16_t FILE_CREATE = 0x100;

// Set just before a load to have that many bytes reserved behind the
// data; the loader points load_extra_ptr at them and resets load_extra.
extern uint32_t load_extra;
extern uint8_t* load_extra_ptr;
// The stored size of the entry stk_entry_size found last, or -1 when that
// entry is not packed (the routine of that name has the same name in the
// original; the variable is renamed so the two can live together).
extern int32_t stk_found_size;
// The size of the data in the block the last whole-file load returned
// (the file's bytes, a packed member's unpacked size, or the pack's
// packed picture), so that the decoders stop at its end.
extern int32_t file_loaded_size;
// The picture pack's loader hook, asked first by file_load: a block or
// null. It sets file_loaded_size with the block it returns.
extern uint8_t* (*file_load_hook)(const char* name);

// The LZSS ring the simulation's archives pack with: 4,096 blanks, the
// write position at 4,078, and 18 bytes of room for the fast form's copies.
inline constexpr uint16_t LZSS_RING_ALLOC = 4096 + 18;
// Below this unpacked size the fast form decodes.
inline constexpr uint32_t LZSS_FAST_LIMIT = 65000;

void stk_open(const char* name);
void stk_close();
int32_t stk_entry_size(const char* name);
int16_t stk_open_entry(const char* name, int16_t mode);
int16_t stk_close_entry(int16_t handle);
// A read of a count above 32,767 is still a count, so the result is 32
// bits: -2 stays apart from it.
int32_t stk_read(int16_t handle, void* buffer, uint16_t count);
int32_t stk_seek(int16_t handle, int32_t offset, int16_t whence);

int16_t file_open(const char* name, int16_t mode);
void file_close(int16_t handle);
int16_t file_read(int16_t handle, void* buffer, uint16_t count);
int16_t file_write(int16_t handle, const void* buffer, uint16_t count);
int32_t file_seek(int16_t handle, int32_t offset, int16_t whence);
int32_t file_size(const char* name);

int16_t file_open_raw(const char* name, int16_t mode);
void file_close_raw(int16_t handle);
int16_t file_read_raw(int16_t handle, void* buffer, uint16_t count);
int32_t file_seek_raw(int16_t handle, int32_t offset, int16_t whence);

// heap 0 the main heap, 1 the permanent one.
uint8_t* file_load_in(const char* name, int16_t heap);
uint8_t* file_load(const char* name);
uint8_t* file_load_perm(const char* name);
uint8_t* stk_load_packed_in(const char* name, int16_t heap);
uint8_t* stk_load_packed(const char* name);
uint8_t* stk_load_packed_perm(const char* name);

// A packed block (u32 unpacked size, then the stream) of size bytes
// unpacked into output, which holds the unpacked size: that size, or -1
// when the stream ends before it (output holds what came out). The fast
// form takes the caller's ring of LZSS_RING_ALLOC bytes.
int32_t lzss_unpack_large(const uint8_t* packed, uint32_t size, uint8_t* output);
int32_t lzss_unpack(const uint8_t* packed, uint32_t size, uint8_t* output, uint8_t* ring);

// Upper-cases a..z of a name into out (room bytes with the NUL).
void stk_upper(const char* name, char* out, uint32_t room);
