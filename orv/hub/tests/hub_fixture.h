// The fixture of the control centre's component tests: the station's
// screen fixture (mode 13h painted with its own picture, the mouse driver
// reset, no pointer, the save-under slots empty), a font of solid 8 x 8
// cells, the speaker as the sound, and a child process on a fresh machine that runs a modal
// routine with an input script and reports through a block of the image.
#pragma once
#include "orv/hub/edit.h"
#include "orv/station/tests/station_fixture.h"
#include "orvlib/gx/text.h"
#include "pc/bios/mouse.h"
#include "pc/chipset/pit.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/io/script.h"
#include "tools/orv/orv_formats.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace hubtest {

// What the child leaves, in the image the parent shares.
struct Report {
    int16_t result;
    int16_t cursor_index;
    uint8_t insert_mode;
    uint8_t selected;
    int16_t surfaces_left;  // surfaces and main-heap blocks more than before the call
    int16_t blocks_left;
    char buffer[40];        // the field's buffer
    char failure[240];      // what a check in the child found wrong, empty when nothing
};

// The polls of the input loop, seen at interrupt 16h function 1 (one a
// poll): at is called with each poll's number before the BIOS answers.
struct PollHook {
    static inline int polls = 0;
    static inline pc::FarPtr bios{};
    static inline std::function<void(int)> at;
    static void handler(pc::Regs& r) {
        if (r.ah == 1 && at) at(++polls);
        pc::chain(bios, r);
    }
    static void install(std::function<void(int)> f) {
        polls = 0;
        at = std::move(f);
        bios = pc::get_vector(0x16);
        pc::set_vector(0x16, pc::make_stub(handler));
    }
    // A key word put into the BIOS buffer from inside the hook.
    static void key(uint16_t word) {
        pc::Regs k;
        k.ah = 5;
        k.cx = word;
        pc::chain(bios, k);
    }
};

class HubFixture : public stationtest::StationFixture {
protected:
    void SetUp() override {
        StationFixture::SetUp();
        lib_config.sound_flags = SOUND_SPEAKER;
        lib_config.input_device = 1;
        tools::Bytes glyphs;
        for (int c = 32; c <= 127; ++c)
            for (int r = 0; r < 8; ++r) glyphs.push_back(c == ' ' ? 0x00 : c == '#' ? 0xFF : 0xFE);
        disk->put("CELLS.LET", tools::build_let(8, 8, 32, 127, glyphs));
        font_ = font_load("CELLS.LET");
        // In the shared heap, so that the child's writes reach the test;
        // the heap's blocks are only 2-aligned, the report's fields want 4.
        report_block_ = mem_alloc(int32_t(sizeof(Report) + 4));
        report_ = reinterpret_cast<Report*>((reinterpret_cast<uintptr_t>(report_block_) + 3) & ~uintptr_t(3));
        memset(report_, 0, sizeof(Report));
        edit_zones_clear();
    }
    void TearDown() override {
        mem_free(report_block_);
        font_free(font_);
        StationFixture::TearDown();
    }
    // f in a child on a fresh machine (a machine runs one input script)
    // with the script running and interrupts on; the child's status (-1
    // when f returned). What f needs of the configuration it sets itself.
    int child(const std::string& script, const std::function<void()>& f) {
        TearDown();
        SetUp();
        return exit_status([&] {
            pc::set_run_bound(pc::now_ps() + 60 * 1'000'000'000'000ull, "hub test");
            pc::sti();
            std::string error;
            if (!script.empty() && !pc::script_start(script, "hub", &error)) {
                fprintf(stderr, "%s\n", error.c_str());
                _exit(50);
            }
            f();
        });
    }
    // A check in the child: the first that fails is reported.
    void check(bool ok, const std::string& what) const {
        if (!ok && !report_->failure[0]) snprintf(report_->failure, sizeof report_->failure, "%s", what.c_str());
    }
    // The speaker's tones since the log position from: the timer divisor
    // it sounded with each time it fell silent again.
    static std::vector<uint32_t> tones_since(uint64_t from) {
        std::vector<uint32_t> v;
        const pc::PitState& pit = pc::pit_state();
        bool on = false;
        uint32_t reload = 0;
        for (uint64_t n = from; n < pit.speaker_events; ++n) {
            const pc::SpeakerEvent& e = pit.speaker_log[n % pc::kSpeakerLogSize];
            if ((e.port61 & 3) == 3) {
                on = true;
                reload = e.reload2;
            } else if (on) {
                on = false;
                v.push_back(reload);
            }
        }
        return v;
    }
    Font* font_ = nullptr;
    Report* report_ = nullptr;
    void* report_block_ = nullptr;
};

}  // namespace hubtest
