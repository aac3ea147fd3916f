/*
 * Brings the emulated PC up for this process and takes it down again. start chooses by the
 * environment between attach, for an image handed on, and boot, for a new one; both fill the_image
 * and the_profile and end in connect, which points the components at their slots and redoes what
 * lives only in the process. before_child and after_child bracket a child program that uses the
 * same image, and exec_host hands the image's descriptor to the program that replaces this one.
 */
#include "pc/core/machine.h"

#include "pc/bios/bios.h"
#include "pc/core/bus.h"
#include "pc/io/capture.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/dos/dos_seams.h"
#include "pc/chipset/kbc.h"
#include "pc/core/log.h"
#include "pc/core/memory.h"
#include "pc/sound/mixer.h"
#include "pc/chipset/pic.h"
#include "pc/chipset/pit.h"
#include "pc/chipset/rtc.h"
#include "pc/io/input_ring.h"
#include "pc/io/script.h"
#include "pc/video/adapters.h"
#include "pc/chipset/joystick.h"
#include "pc/bios/mouse.h"
#include "pc/video/render.h"
#include "pc/video/vga.h"
#include "pc/bios/vga_bios.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace pc {

namespace memory_internal {
// Host address of emulated address 0; null while no image is bound.
uint8_t* base = nullptr;
}

// The distance from base is the linear address: base + 0xB8000 gives B800:0000, base + 0x100010
// gives FFFF:0020. The pointer must lie in the image's memory, which in_image can tell; it is not
// checked here.
FarPtr far_of(const void* host) {
    auto p = static_cast<const uint8_t*>(host);
    return FarPtr::normalised(uint32_t(p - memory_internal::base));
}

bool in_image(const void* host, size_t bytes) {
    auto p = static_cast<const uint8_t*>(host);
    auto b = memory_internal::base;
    // The whole range must fit; one that ends exactly at the end of memory still counts as inside.
    return b && p >= b && p + bytes <= b + kMemSize;
}

using machine_internal::ChildSave;

namespace {

Image the_image;
BootOptions the_options;
const Profile* the_profile = nullptr;

// The day the machine's clock starts from, unless a run sets another.
constexpr CalendarTime kBootDate{1995, 6, 1, 10, 0, 0, 0};

// The components keep pointers into the mapping, so this has to run again whenever the_image is
// mapped anew.
void bind_all(Image& img) {
    memory_internal::base = img.mem();
    clock_internal::bind(&img.slot<ClockState>(Slot::Clock));
    cpu_internal::bind(&img.slot<CpuState>(Slot::Cpu));
    pic_internal::bind(&img.slot<PicState>(Slot::Pic));
    pit_internal::bind(&img.slot<PitState>(Slot::Pit));
    rtc_internal::bind(&img.slot<RtcState>(Slot::Rtc));
    kbc_internal::bind(&img.slot<KbcState>(Slot::Kbc));
    vga_internal::bind(&img.slot<VgaState>(Slot::Video));
    mouse_internal::bind(&img.slot<MouseState>(Slot::Mouse));
    joystick_internal::bind(&img.slot<JoystickState>(Slot::Joystick));
    sound_internal::bind(&img.slot<SoundState>(Slot::Sound));
}

void unbind_all() {
    memory_internal::base = nullptr;
    clock_internal::bind(nullptr);
    cpu_internal::bind(nullptr);
    pic_internal::bind(nullptr);
    pit_internal::bind(nullptr);
    rtc_internal::bind(nullptr);
    kbc_internal::bind(nullptr);
    vga_internal::bind(nullptr);
    mouse_internal::bind(nullptr);
    joystick_internal::bind(nullptr);
    sound_internal::bind(nullptr);
}

// keep_handlers is set on the return from a child, when the parent goes on with the handlers it
// had registered.
void reset_process(bool keep_handlers = false) {
    stop_watchdog();
    clock_internal::reset_process_state();
    if (!keep_handlers) cpu_internal::reset_process_state();
    bus_internal::reset_process_state();
    pit_internal::reset_process_state();
    rtc_internal::reset_process_state();
    kbc_internal::reset_process_state();
    sound_internal::reset_process_state();
    vga_internal::reset_process_state();
    render_internal::reset_process_state();
    input_ring_internal::reset_process_state();
}

// The ports the run's port log watches unless it is told others: the
// timer, port 61h, the AdLib, the converters and the Sound Blaster's DSP.
std::string sound_ports(const Profile& p) {
    std::string s = "40-43,61,388-389,3E0";
    char part[16];
    for (uint16_t lpt : p.lpt) {
        // A zero entry is a printer port the profile lacks. With a port at 378h and sb_base 220h
        // the list gains ",378,226-22C".
        if (!lpt) continue;
        snprintf(part, sizeof part, ",%X", unsigned(lpt));
        s += part;
    }
    if (p.sb_base) {
        snprintf(part, sizeof part, ",%X-%X", unsigned(p.sb_base + 6), unsigned(p.sb_base + 0x0C));
        s += part;
    }
    return s;
}

// What a program finds when it attaches: its devices on the bus, the
// resident services at their stubs, the stale vectors reset, the devices'
// next edges scheduled.
void connect(const BootOptions& o, const ChildSave* back = nullptr) {
    // After a child, o is the_options itself, and this assignment changes nothing.
    the_options = o;
    reset_process(back != nullptr);
    bind_all(the_image);
    clock_internal::set_processor(the_profile->kips, the_profile->cpu_class);
    pic_internal::register_ports();
    pit_internal::register_ports();
    rtc_internal::register_ports();
    kbc_internal::register_ports();
    vga_internal::register_ports(*the_profile);
    joystick_internal::register_ports(*the_profile);
    bios_internal::set_profile(the_profile);
    bios_internal::register_residents();
    mouse_internal::register_residents(*the_profile);
    ImageHeader& h = the_image.header();
    if (back) {
        // The parent's handlers are its own again, and its vectors as it
        // left them; the child's stubs died with it.
        CpuState& c = the_image.slot<CpuState>(Slot::Cpu);
        // The stub owners restored below carry the parent's generation, so the number must go back
        // with them.
        h.generation = back->generation;
        c.generation = back->generation;
        memcpy(c.stub_owner, back->stub_owner, sizeof c.stub_owner);
        for (uint32_t v = 0; v < 256; ++v) set_vector(uint8_t(v), FarPtr::from_dword(back->vectors[v]));
    } else {
        h.generation += 1;
        // Owner values 0 and 1 mean free and resident. A new image goes from 0 to 1 and is lifted
        // to 2 here, the next program gets 3, and a counter that wraps to 0 also resumes at 2.
        if (h.generation < 2) h.generation = 2;  // 1 marks the resident services
        cpu_internal::attach(h.generation);
    }
    dos_internal::files_connect();
    dos_internal::process_connect();
    bus_internal::connect_port_log(sound_ports(*the_profile));
    sound_internal::connect();
    pit_internal::resume();
    rtc_internal::resume();
    kbc_internal::resume();
    vga_internal::resume();
    cli();
    // sti delivers what is pending at once, so it waits until handlers, vectors and devices are in
    // place. Interrupts are on from here, whatever the image held.
    sti();
    set_real_time(o.real_time);
    capture_internal::connect();
    script_internal::connect();  // after the clock's mode: its bound depends on it
    input_ring_internal::connect();
    start_watchdog(o.watchdog_ms, o.program.c_str());
}

} // namespace

namespace machine_internal {

// Copies out what a child's own attach would change in the image: the generation, the stub owners
// and the vectors. The caller keeps the result and gives it to after_child.
ChildSave before_child() {
    // The sound so far is the parent's: out before the child's.
    sound_internal::reset_process_state();
    ChildSave s;
    const CpuState& c = the_image.slot<CpuState>(Slot::Cpu);
    s.generation = the_image.header().generation;
    memcpy(s.stub_owner, c.stub_owner, sizeof s.stub_owner);
    for (uint32_t v = 0; v < 256; ++v) s.vectors[v] = get_vector(uint8_t(v)).dword();
    return s;
}

// Connects with the options stored earlier; the saved state makes connect restore the parent's
// generation instead of counting up.
void after_child(const ChildSave& saved) { connect(the_options, &saved); }

} // namespace machine_internal

bool boot(const BootOptions& o, std::string* error) {
    const Profile* p = find_profile(o.profile);
    if (!p) {
        *error = "unknown machine profile \"" + o.profile + "\"; the known ones are " +
                 profile_names();
        return false;
    }
    // The profile lookup comes first, so an unknown name leaves a running machine alone; a failure
    // to create the image does not.
    shutdown();
    Image img;
    if (!img.create(uint64_t(p->xms_kb) * 1024, p->name, error)) return false;
    the_image = std::move(img);
    the_profile = p;
    reset_process();
    // The boot steps below set up device state in the slots, so the bindings must exist first.
    bind_all(the_image);
    ClockState& c = the_image.slot<ClockState>(Slot::Clock);
    c.now_ps = 0;
    c.spend_ps_per_iteration = profile_work_ps(*p, Work::LoopPass, 1);
    // The BIOS needs the devices and its handlers in place to set up.
    bios_internal::set_profile(p);
    pic_internal::boot();
    pit_internal::boot();
    rtc_internal::boot(kBootDate, p->conventional_kb, p->xms_kb);
    kbc_internal::boot();
    bios_internal::boot(*p);
    vga_internal::boot(*p);
    adapters_internal::boot(*p);
    vga_bios_internal::boot(*p);
    mouse_internal::boot(*p);
    joystick_internal::boot(*p);
    sound_internal::boot();
    dos_internal::files_boot();
    dos_internal::process_boot();
    // Recorded after the last boot step and before connect, so the table holds the vectors of the
    // setup and none of a program.
    cpu_internal::record_boot_vectors();
    the_image.slot<CpuState>(Slot::Cpu).interrupts_on = 1;
    // attach refuses an image without this mark, so it is set only when the setup is complete.
    the_image.header().booted = 1;
    // The process that boots the machine is also its first program and connects like a later one.
    connect(o);
    return true;
}

bool attach(int fd, const BootOptions& o, std::string* error) {
    shutdown();
    // Held locally until the checks pass. Once img.attach has succeeded, an early return destroys
    // img and closes fd with it.
    Image img;
    if (!img.attach(fd, error)) return false;
    // strnlen bounds the read to the field, should the name fill it without a terminator.
    std::string name(img.header().profile, strnlen(img.header().profile, sizeof img.header().profile));
    const Profile* p = find_profile(name);
    if (!p) {
        *error = "the machine image names an unknown profile \"" + name + "\"";
        return false;
    }
    if (!img.header().booted) {
        *error = "the machine image was never booted";
        return false;
    }
    the_image = std::move(img);
    the_profile = p;
    connect(o);
    return true;
}

void start(const char* program) {
    BootOptions o;
    o.program = program;
    // Only the exact text "real" selects real time; any other value turns it off.
    if (const char* t = getenv("PC_TIME")) o.real_time = std::string(t) == "real";
    if (const char* w = getenv("PC_WATCHDOG_MS")) o.watchdog_ms = uint32_t(strtoul(w, nullptr, 10));
    if (const char* l = getenv("PC_LOG")) set_log_file(l);
    std::string error;
    bool ok;
    // The variable's presence decides. PC_PROFILE is not consulted then, because the image names
    // its own profile.
    if (const char* fdtext = getenv(kImageFdVar)) {
        char* end = nullptr;
        long fd = strtol(fdtext, &end, 10);
        // Refuses empty text, trailing characters such as "12x", negative numbers and anything
        // above 65535.
        if (!*fdtext || *end || fd < 0 || fd > 65535) {
            error = std::string("PC_IMAGE_FD is not a descriptor number: \"") + fdtext + "\"";
            ok = false;
        } else {
            ok = attach(int(fd), o, &error);
        }
    } else {
        if (const char* p = getenv("PC_PROFILE")) o.profile = p;
        ok = boot(o, &error);
    }
    if (!ok) {
        fprintf(stderr, "pc: %s\n", error.c_str());
        exit(kStatusMachineError);
    }
}

// The order matters: components are reset while their pointers are still valid, then unbound, and
// only then is the memory unmapped. boot and attach call this even when no machine exists.
void shutdown() {
    reset_process();
    unbind_all();
    the_image.release();
    the_profile = nullptr;
}

bool attached() { return the_image.valid(); }
Image& image() { return the_image; }
// Valid only between a successful boot or attach and shutdown, since the pointer is null
// otherwise.
const Profile& profile() { return *the_profile; }
uint32_t generation() { return the_image.header().generation; }
uint32_t stale_vectors_reset() { return the_image.slot<CpuState>(Slot::Cpu).stale_reset; }

// Returns only on failure, with the errno value; on success the new program takes the process
// over.
int exec_host(const char* path, char* const argv[]) {
    int fd = the_image.fd();
    int flags = fcntl(fd, F_GETFD);
    // The descriptor is close-on-exec by default, and execv would close it without this.
    if (flags < 0 || fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC) != 0) return errno;
    char text[16];
    snprintf(text, sizeof text, "%d", fd);
    setenv(kImageFdVar, text, 1);
    stop_watchdog();
    // execv discards unwritten stdio buffers, so they go out first.
    fflush(nullptr);
    execv(path, argv);
    // Saved before the calls below can overwrite errno. They put the descriptor flags and the
    // watchdog back, so the program can carry on.
    int err = errno;
    fcntl(fd, F_SETFD, flags);
    start_watchdog(the_options.watchdog_ms, the_options.program.c_str());
    return err;
}

} // namespace pc
