// The file service set: the 19 file and memory services that the chunk
// reader and the compressed streams reach their files through. Each program
// binds its own set before it opens a chunk file or a stream: splitter
// binds its service layer (cw_*, chunk/splitter/host_services.h), whose
// services forward to the standard library; v32sim binds the services of
// its resource-volume layer, so that chunk files and streams can be members
// of its volumes.
#pragma once
#include <cstdint>

// A file stream handle is whatever the bound open service returns: a
// standard-library stream in splitter, a volume handle in v32sim.
using FileHandle = void*;

// The services, in the order of splitter's service layer.
struct FileServiceSet {
    int (*open)(const char* name, uint16_t access);
    int (*open_mode)(const char* name, uint16_t access, uint16_t mode);
    int (*close)(int fd);
    int (*read)(int fd, void* buffer, uint16_t count);
    FileHandle (*fopen)(const char* name, const char* mode);
    int (*fseek)(FileHandle h, int32_t offset, int origin);
    int32_t (*ftell)(FileHandle h);
    uint16_t (*fread)(void* buffer, uint16_t size, uint16_t count, FileHandle h);
    uint16_t (*fwrite)(const void* buffer, uint16_t size, uint16_t count, FileHandle h);
    int (*fputc)(int c, FileHandle h);
    void (*rewind)(FileHandle h);
    int (*fclose)(FileHandle h);
    void* (*malloc)(uint16_t count);
    void (*free)(void* block);
    char* (*strcat)(char* dest, const char* src);
    char* (*strcpy)(char* dest, const char* src);
    const char* (*strchr)(const char* s, int c);
    void* (*calloc)(uint16_t count, uint16_t size);
    int (*fgetc)(FileHandle h);
};

// The set the library calls through: none until the program binds one.
// While none is bound, every call that would reach a service answers its
// failure (chunk_open null, cs_open -1, ...) and touches nothing; a memory
// stream still reads and seeks, which needs no service.
extern const FileServiceSet* file_services;
void file_services_bind(const FileServiceSet* set);

// Access flags of the low-level open (the DOS compiler's values).
inline constexpr uint16_t CW_O_RDONLY = 0x0000;
inline constexpr uint16_t CW_O_WRONLY = 0x0001;
inline constexpr uint16_t CW_O_RDWR = 0x0002;
inline constexpr uint16_t CW_O_APPEND = 0x0008;
inline constexpr uint16_t CW_O_CREAT = 0x0100;
inline constexpr uint16_t CW_O_TRUNC = 0x0200;
inline constexpr uint16_t CW_O_EXCL = 0x0400;
inline constexpr uint16_t CW_O_TEXT = 0x4000;
inline constexpr uint16_t CW_O_BINARY = 0x8000;
