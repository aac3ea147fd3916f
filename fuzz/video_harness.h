// The video layer under fuzzing: the GDR drivers written into the
// harness's folder once, loaded again for each input (the arenas are
// fresh), and the memory surfaces a target draws on.
#pragma once
#include "scriptplay_harness.h"

#include "scriptplay/base/config.h"
#include "scriptplay/base/gdr.h"
#include "scriptplay/base/video.h"

#include "tools/scriptplay/gdr_writer.h"

namespace fuzz_sp {

inline void video_input() {
    static bool written = false;
    if (!written) {
        written = true;
        if (!tools::write_gdr_files(folder)) abort();
        gdr_set_line_routine();
    }
    for (GdrSlot& s : gdr_slots) s = {nullptr, nullptr, &gdr_default_table};
    vid_surface_count = 0;
    vid_clip_on = 1;
    vid_picture_hook = nullptr;
    for (int16_t code : {19, 13, 20, 5}) gdr_load(code);
}

}  // namespace fuzz_sp
