// The requirements test program of the script player: what the start-up
// does before the check (interrupt 5 saved, the mouse driver and the VGA
// found as the start-up finds them, the parameters of a normal medium),
// then req_check_or_exit. It ends with 1 when the machine may run the
// titles, so that a run shows which way it went; a requirement not met
// ends it with 0 from inside the check.
#include "scriptplay/base/config.h"
#include "scriptplay/base/requirements.h"

#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"

namespace {

int entry(int, char**) {
    pc::sti();
    boot_saved_int5 = pc::get_vector(5);
    // A mouse driver: a vector that is neither null nor an IRET.
    pc::FarPtr m = pc::get_vector(0x33);
    hw_mouse_found = !m.is_null() && pc::peekb(m) != 0xCF;
    // A VGA: the display combination answers 1Ah.
    pc::Regs r;
    r.ax = 0x1A00;
    pc::int86(0x10, r);
    hw_vga_found = r.al == 0x1A;
    language = 0;
    req_disk_kb = 50;
    req_mouse = 21;
    req_adapter_class = 17;
    req_memory_kb = 550;
    req_check_or_exit();
    pc::dosc::printf("Requirements met, display mode %d.\n", int(display_mode));
    return 1;
}

}  // namespace

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "sptest_req", entry); }
