// The machine as a process sees it: boot a fresh one or attach to the
// image handed on across execv, and hand it on to the next program. Every
// program's main goes through here before the program's own entry.
#pragma once
#include "pc/core/cpu.h"
#include "pc/core/image.h"
#include "pc/core/profile.h"

#include <cstdint>
#include <string>

namespace pc {

struct BootOptions {
    std::string profile = kDefaultProfile;
    bool real_time = false;
    uint32_t watchdog_ms = 10000;   // 0: no watchdog
    std::string program = "program";
};

// A fresh machine in a new image, booted by the BIOS, attached to this
// process. Returns false with a message (an unknown profile lists the
// known ones).
bool boot(const BootOptions& options, std::string* error);

// Attaches to the image behind fd (checked for size and version first).
bool attach(int fd, const BootOptions& options, std::string* error);

// What every program's main calls: attaches to the image named by the
// environment word PC_IMAGE_FD, or boots a fresh machine with the profile
// PC_PROFILE names. The other PC_ words: PC_TIME=real, PC_WATCHDOG_MS.
// On failure prints the message and exits with status 98.
void start(const char* program);

// Releases this process's hold on the machine (for tests that boot many).
void shutdown();

bool attached();
Image& image();
const Profile& profile();
uint32_t generation();
// Vectors found pointing at ended programs' handlers at the last attach.
uint32_t stale_vectors_reset();

// Replaces this process by a host program, handing the machine on. Returns
// only on failure, with errno's value.
int exec_host(const char* path, char* const argv[]);

namespace machine_internal {
// Load-and-return exec: what the waiting parent keeps of the processor's
// state (its generation, its stubs, the vector table) while a child
// attaches, and the parent's attach again once the child has ended: its
// handlers and vectors back, the devices' next edges scheduled anew.
struct ChildSave {
    uint32_t generation;
    uint32_t stub_owner[kStubCount];
    uint32_t vectors[256];
};
ChildSave before_child();
void after_child(const ChildSave& saved);
}

// The environment word that names the image's descriptor.
inline constexpr const char* kImageFdVar = "PC_IMAGE_FD";

} // namespace pc
