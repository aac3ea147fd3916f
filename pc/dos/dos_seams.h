// The seams between the parts of the machine's DOS and its neighbours: the
// file side (drives, handles, directories, the interrupt 21h dispatcher),
// the process side (memory blocks, exec, exit, the environment) and the
// input script, which makes drives absent and present.
#pragma once
#include "pc/core/regs.h"

#include <string>

namespace pc::dos_internal {

// File side.
void files_boot();     // a fresh machine: drives from PC_DRIVE_x, current drive, directories
void files_connect();  // every attach: int 21h, 23h, 24h, 2Fh residents
void close_all_files();  // a program ended or was replaced
// A DOS path resolved through the drives to a host path inside a drive's
// folder; false with the DOS error code (2 file not found, 3 path not
// found, 15 invalid drive, ...).
bool resolve_path(const std::string& dos_path, std::string* host_path, int* dos_error);
// A disk taken out of its drive or put back (the input script's disk change).
bool set_drive_present(char letter, bool present);

// Process side.
void process_boot();
void process_connect();
// Interrupt 21h functions of the process side (00h, 31h, 48h, 49h, 4Ah,
// 4Bh, 4Ch, 4Dh, 50h, 51h, 62h); false when the function is not one of them.
bool process_int21(Regs& r);

// The C layer (dosc.h): a program begins, its clock counts from here.
void c_layer_start();

} // namespace pc::dos_internal
