// The fixture of the sound tests: the library's fixture with its heaps
// built and the sound state at its load values, drive C: for the files
// the builders write, the chip's registers as pc/ holds them, and the
// register writes of the AdLib and the other sound ports from the bus's
// log of watched ports.
#pragma once
#include "orvlib/sound/adlib.h"
#include "orvlib/sound/sample.h"
#include "orvlib/sound/song.h"
#include "orvlib/stk.h"
#include "orvlib/tests/disk_fixture.h"
#include "orvlib/tests/lib_fixture.h"
#include "pc/bios/bios.h"
#include "pc/core/image.h"
#include "pc/sound/mixer.h"
#include "tools/orv/song_builder.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace sndtest {

struct OplWrite {
    uint8_t reg, value;
    bool operator==(const OplWrite& o) const { return reg == o.reg && value == o.value; }
};

class SoundFixture : public libtest::LibFixture {
protected:
    void SetUp() override {
        LibFixture::SetUp();
        reset_sound();
        disk_ = std::make_unique<libtest::Disk>();
        libtest::reset_files();
        mem_init(2000);
        lib_config.sound_flags = SOUND_ADLIB;
        lib_config.sound_detected = SOUND_SPEAKER | SOUND_ADLIB;
        for (uint16_t p : {0x388, 0x389}) pc::watch_port_writes(p);
    }
    void TearDown() override {
        song_stop();
        smp_stop(0);
        tmr_remove();
        disk_.reset();
        reset_sound();
        LibFixture::TearDown();
    }
    void reboot_sound(const char* profile) {
        reboot(profile);
        reset_sound();
        disk_ = std::make_unique<libtest::Disk>();
        libtest::reset_files();
        mem_init(2000);
        for (uint16_t p : {0x388, 0x389}) pc::watch_port_writes(p);
    }
    static void reset_sound() {
        opl_state = OplDriver{};
        song_playing = 0;
        song_state = SongState{};
        song_bad_status = -1;
        smp_playing = 0;
        smp_passes = 0;
        smp_rate = 0;
        smp_engine = SmpEngine{};
        smp_engine.volume = 32767;
        smp_blaster_port = 0;
        snd_blaster_base = 0;
        tmr_sample_link = nullptr;
        tmr_step_hook = nullptr;
    }
    void put(const std::string& name, const tools::Bytes& bytes) { disk_->put(name, bytes); }
    template <class F>
    libtest::Outcome run(F f) {
        return libtest::Disk::run(f);
    }

    static const uint8_t* chip() { return pc::image().slot<pc::SoundState>(pc::Slot::Sound).adlib.opl.regs; }
    // The register writes at 388h/389h since the log was last cleared.
    static std::vector<OplWrite> opl_writes() {
        std::vector<OplWrite> w;
        uint8_t reg = 0;
        for (const pc::PortWrite& e : pc::port_write_log()) {
            if (e.port == 0x388) reg = e.value;
            if (e.port == 0x389) w.push_back({reg, e.value});
        }
        return w;
    }
    static std::vector<uint8_t> opl_registers_written() {
        std::vector<uint8_t> r;
        for (const OplWrite& w : opl_writes()) r.push_back(w.reg);
        return r;
    }
    // Writes to one port of the log, in order.
    static std::vector<pc::PortWrite> writes_to(uint16_t port) {
        std::vector<pc::PortWrite> w;
        for (const pc::PortWrite& e : pc::port_write_log())
            if (e.port == port) w.push_back(e);
        return w;
    }
    static void clear_log() { pc::clear_port_write_log(); }
    static uint32_t bios_ticks() { return pc::peekd(pc::bda(pc::kBdaTicks)); }
    // Virtual time passing as a waiting program lets it.
    static void wait_ps(uint64_t ps) {
        const uint64_t end = pc::now_ps() + ps;
        while (pc::now_ps() < end) pc::idle();
    }

    std::unique_ptr<libtest::Disk> disk_;
};

}  // namespace sndtest
