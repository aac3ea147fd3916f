// The file layer: every data file of the simulator is opened by name
// through my_fopen, first as a plain file of the current directory, then
// as a member of the resource volumes (large files holding many members,
// listed by VOLUME.RMF and by the volume set's added map CMP<n>.RMF).
// The vol_ operations read a member as if it were a file of its own; for
// a plain file they are the plain stream operations. The same layer
// supplies the chunk library's file service set (with the near heap and
// far memory on DOS blocks), so chunk files and compressed streams can be
// volume members. While it is open it holds interrupt 24h, turning a
// missing disk into a retry with the insert-disk prompt.
#pragma once
#include "chunk/farmem.h"
#include "chunk/services.h"
#include "v32sim/files/volume_key.h"
#include "pc/core/regs.h"
#include "pc/dos/dosc.h"

#include <cstdint>

// The layer's two conditions: the display is set up (set by the video
// start-up) and the disk prompts are enabled (set once the fonts are in).
// Only with both can a missing disk be asked for.
extern uint8_t vol_display_ready;
extern int16_t disk_prompts_enabled;

// The program's two answers to a missing volume, bound at its start: the
// insert-disk prompt (swap_request_disk), and the system error for a
// volume that cannot be had while no prompt can be shown ("vol.c", line 0,
// the volume's name; it does not return). Without a prompt hook no prompt
// can be shown.
extern void (*vol_disk_prompt_hook)(int16_t volume, const char* name);
extern void (*vol_system_error_hook)(const char* path, uint16_t line, const char* text);

inline constexpr int VOL_HANDLES = 10;
inline constexpr int VOL_VOLUMES = 10;  // volumes 1 to 10; record 0 is no volume

// One volume-map entry, also the layout of a key table's entries.
struct VolumeKey {
    uint32_t key;
    uint32_t offset;  // of the member's header in the volume file
};
static_assert(sizeof(VolumeKey) == 8);

struct VolumeRecord {
    char name[VOL_NAME_BYTES + 1];  // the volume file, cut at 13 characters
    int16_t number;
    pc::dosc::FILE* file;           // open while the volume is current
    uint32_t position;              // where that file stands
    VolumeKey* keys;                // far block of n + 1 entries, a zero key ends it
};

// The record behind a handle of my_fopen while volumes are loaded.
struct PackedFile {
    uint16_t volume;
    uint32_t start;   // the member's data in the volume file
    uint32_t length;
    uint32_t position;
    uint16_t in_use;
    pc::dosc::FILE* plain;  // the name was found as a plain file
};

extern PackedFile packed_files[VOL_HANDLES];
extern VolumeRecord vol_records[VOL_VOLUMES + 1];
extern int16_t vol_total;        // volumes 1 .. vol_total
extern int16_t vol_added_first;  // the first volume of the added map
extern int16_t vol_added_count;
extern int8_t vol_key_positions[2][4];  // VOLUME.RMF's, the added map's
extern int16_t vol_current;
extern int16_t vol_open_count;
extern uint8_t vol_in_retry, vol_disk_error, vol_reopen;
extern uint8_t vol_initialised;

// The handle, or null.
FileHandle my_fopen(const char* name, const char* mode);
int vol_fclose(FileHandle h);
uint16_t vol_fread(void* buffer, uint16_t size, uint16_t count, FileHandle h);
int vol_fseek(FileHandle h, int32_t offset, int whence);
int32_t vol_ftell(FileHandle h);
void vol_rewind(FileHandle h);
int vol_fgetc(FileHandle h);
int vol_feof(FileHandle h);
uint16_t vol_fwrite(const void* buffer, uint16_t size, uint16_t count, FileHandle h);
int vol_fputc(int c, FileHandle h);
int vol_setvbuf(FileHandle h, char* buffer, int mode, uint16_t size);
int32_t vol_filelength(FileHandle h);

// The record of a handle, null for a plain stream; through the one-entry
// lookup cache.
PackedFile* vol_lookup(FileHandle h);

void vol_init();
void vol_add_map(const char* name);
void vol_shutdown();
void vol_log_toggle();
// Finds a base name in the volumes; 1 with the record's volume, start,
// length and position filled, else 0.
int16_t vol_find(const char* base, PackedFile* record);
void vol_select(int16_t v);
void vol_int24(pc::Regs& r);

// The plain services of the set: the DOS-handle calls, the near heap and
// the string helpers.
int sys_open(const char* name, uint16_t access);
int sys_open_mode(const char* name, uint16_t access, uint16_t mode);
int sys_close(int fd);
int sys_read(int fd, void* buffer, uint16_t count);
int32_t sys_lseek(int fd, int32_t offset, int whence);
void* sys_malloc(uint16_t bytes);
void* sys_calloc(uint16_t count, uint16_t size);
void sys_free(void* block);
char* sys_strcat(char* dest, const char* src);
char* sys_strcpy(char* dest, const char* src);
const char* sys_strchr(const char* s, int c);

// The near heap: the data segment, whose top 3,100 bytes stay free for
// the stack.
inline constexpr uint32_t SYS_SEGMENT_BYTES = 65536;
inline constexpr uint16_t SYS_STACK_RESERVE = 3100;
inline constexpr uint16_t SYS_HEAP_BASE = 0x0010;
inline constexpr uint16_t SYS_HEAP_LIMIT = uint16_t(65535u - SYS_STACK_RESERVE);
extern uint8_t sys_data_segment[SYS_SEGMENT_BYTES];
// The block's offset in the data segment (for tests of the limit).
uint16_t sys_near_offset(const void* block);
int sys_heap_blocks();  // blocks in use

extern const FileServiceSet vol_service_set;
extern const FarMemoryServices vol_far_memory;
// Binds the file services and far memory above for the chunk library.
void vol_bind_services();
