// The simulation library's loaders under fuzzing: one booted machine with
// drive C: in a temporary folder, fresh heaps for each input with
// LIB_RETURN_FAILURES set, and the fatal errors that end the program
// whatever the flag (a missing or damaged archive or pack -1, a missing
// palette -9, a full sprite cache -10, a request above 500,000 bytes -5)
// taken back to the target through the fatal hook, with everything closed
// (a streamed film's file too) and given back afterwards.
#pragma once
#include "orvlib/fatal.h"
#include "orvlib/gx/delta.h"
#include "orvlib/gx/pack.h"
#include "orvlib/gx/sprite.h"
#include "orvlib/gx/surface.h"
#include "orvlib/gx/text.h"
#include "orvlib/memory.h"
#include "orvlib/stk.h"
#include "orvlib/system.h"

#include "machine_harness.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_devices.h"

#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>

int module_entry(int, char**) { return 0; }
// A target that links the station's music glue has its hook from there.
#ifndef FUZZ_WITH_MUSIC_GLUE
void mus_error_hook(int16_t, const char*) {}
#endif

namespace fuzz_orv {

inline std::jmp_buf fatal_jump;
inline std::string folder;

inline void back_to_target(int16_t, const char*) { std::longjmp(fatal_jump, 1); }

// A DOS device name (its base, before any '.'), found in every directory.
inline bool is_device(const char* name) {
    std::string base;
    for (const char* p = name; *p && *p != '.'; ++p) base += char(std::toupper(static_cast<unsigned char>(*p)));
    return pc::dos_internal::find_device(base) >= 0;
}

inline void boot_once() {
    static bool booted = false;
    if (booted) return;
    booted = true;
    folder = fuzz_machine::boot_with_drive_c("FUZZ");
}

inline void write_host(const char* name, const uint8_t* data, size_t len) {
    FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
    if (!f) abort();
    if (len) std::fwrite(data, 1, len, f);
    std::fclose(f);
}

inline void start_input() {
    lib_config = LibConfig{};
    lib_config.lib_flags = LIB_RETURN_FAILURES;
    lib_config.display_type = 19;
    lib_config.clip_enabled = 1;
    heap_total = 10000000;
    perm_heap_limit = 1000000;
    sys_fatal_nesting = 0;
    sys_fatal_hook = back_to_target;
    load_extra = 0;
    mem_init(2000);
}

// Everything closed and given back, whatever state a fatal error left.
inline void end_input() {
    if (stk_archive.handle >= 0) pc::dos::close(uint16_t(stk_archive.handle));
    stk_archive = StkArchive{};
    if (pack_state.handle >= 0) pc::dos::close(uint16_t(pack_state.handle));
    pack_state = PackState{};
    gx_load_hook = nullptr;
    gx_unpack_hook = nullptr;
    file_load_hook = nullptr;
    for (auto& e : spr_list_cache) e = SprListEntry{};
    for (auto& e : spr_sheet_cache) e = SprSheetEntry{};
    for (auto& s : gx_font_slots) s = FontSlot{};
    gx_surface_count = 0;
    if (dlt_handle >= 0) pc::dos::close(uint16_t(dlt_handle));
    dlt_handle = -1;
    dlt_hard_disk = 0;
    mem_done();
    sys_fatal_nesting = 0;
}

}  // namespace fuzz_orv
