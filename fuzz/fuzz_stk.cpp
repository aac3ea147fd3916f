// An STK archive of any bytes opened by the file layer: every member loaded
// with fio_load (packed ones unpacked), opened, read, sought and sized.
#include "scriptplay_harness.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    fuzz_sp::boot_once();
    fuzz_sp::write_host("FUZZ.STK", data, len);
    fuzz_sp::start_input();
    if (setjmp(fuzz_sp::fatal_jump) == 0) {
        arc_open("fuzz");
        const ArcSlot& a = arc_slots[0];
        uint16_t n = a.count < 24 ? a.count : 24;
        for (uint16_t i = 0; i < n; ++i) {
            char name[14];
            memcpy(name, a.directory[i].name, 13);
            name[13] = 0;
            break_flag = int16_t(i & 1);
            if (void* p = fio_load(name)) ram_free(p);
            fio_file_size(name);
            int16_t h = arc_member_open(name);
            if (h != -1) {
                uint8_t buf[512];
                GXread(h, buf, sizeof buf);
                arc_member_seek(h, int32_t(i) * 7, uint8_t(i % 3));
                GXread(h, buf, 100);
                arc_member_close(h);
            }
        }
        arc_close_last();
    }
    fuzz_sp::end_input();
    return 0;
}
