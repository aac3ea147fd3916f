// splitter's service layer: the file service set on host files, each
// service forwarding to the standard library. splitter binds it before it
// opens its input; the tests of the chunk library bind it to read the
// files they build.
#pragma once
#include "chunk/services.h"

int cw_open(const char* name, uint16_t access);
int cw_open_mode(const char* name, uint16_t access, uint16_t mode);
int cw_close(int fd);
int cw_read(int fd, void* buffer, uint16_t count);
FileHandle cw_fopen(const char* name, const char* mode);
int cw_fseek(FileHandle h, int32_t offset, int origin);
int32_t cw_ftell(FileHandle h);
uint16_t cw_fread(void* buffer, uint16_t size, uint16_t count, FileHandle h);
uint16_t cw_fwrite(const void* buffer, uint16_t size, uint16_t count, FileHandle h);
int cw_fputc(int c, FileHandle h);
void cw_rewind(FileHandle h);
int cw_fclose(FileHandle h);
void* cw_malloc(uint16_t count);
void cw_free(void* block);
char* cw_strcat(char* dest, const char* src);
char* cw_strcpy(char* dest, const char* src);
const char* cw_strchr(const char* s, int c);
void* cw_calloc(uint16_t count, uint16_t size);
int cw_fgetc(FileHandle h);

extern const FileServiceSet cw_service_set;
