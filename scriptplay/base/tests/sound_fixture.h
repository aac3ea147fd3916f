// The fixture of the sample and DMA tests: the machine fixture with the
// memory manager, the clock running, the cards of the profile detected as
// the start-up detects them and their table entries taken, and .SND files
// from the song builder on drive C:.
#pragma once
#include "machine_fixture.h"

#include "scriptplay/base/cards.h"
#include "scriptplay/base/config.h"
#include "scriptplay/base/dma_play.h"
#include "scriptplay/base/pending.h"
#include "scriptplay/base/samples.h"
#include "scriptplay/base/xms.h"

#include "pc/core/image.h"
#include "pc/sound/mixer.h"
#include "tools/orv/song_builder.h"

#include <deque>

namespace sptest {

// A DSP that takes so many bytes and then stays busy.
struct BusyDsp {
    void plug() { pc::register_ports(base, 16, pc::PortDevice{"busy dsp", read, write, this, true}); }
    void unplug() { pc::unregister_ports(base, 16); }
    uint16_t base = 0x240;
    int accept = 0;
    std::deque<uint8_t> out;
    uint8_t reset = 0;
    static uint8_t read(void* c, uint16_t port) {
        auto* d = static_cast<BusyDsp*>(c);
        switch (port - d->base) {
        case 0x0C: return d->accept > 0 ? 0x00 : 0x80;
        case 0x0E: return d->out.empty() ? 0 : 0x80;
        case 0x0A: {
            if (d->out.empty()) return 0xFF;
            uint8_t v = d->out.front();
            d->out.pop_front();
            return v;
        }
        default: return 0xFF;
        }
    }
    static void write(void* c, uint16_t port, uint8_t v) {
        auto* d = static_cast<BusyDsp*>(c);
        if (port - d->base == 0x0C) --d->accept;
        if (port - d->base == 6) {
            if (d->reset == 1 && v == 0) d->out.assign(1, 0xAA);
            d->reset = v;
        }
    }
};


class SoundFixture : public MachineFixture {
protected:
    SoundFixture() { arenas = true; }
    void SetUp() override {
        MachineFixture::SetUp();
        pc::dos::end_program(0);
        pc::dos::set_environment_word("BLASTER=");
        pc::dos::begin_program("SCRIPTPL", {"SCRIPTPL"});
        no_high = 0;
        xms_present = 0;
        sound_found = SND_SILENT_OK | SND_SPEAKER;
        card_dma = card_irq = -1;
        sb_base = 0;
        sb_dsp_ready = 0;
        sb_start_after = 0;
        pas_detect();
        sb_detect();
        adl_detect();
        take_entries();
        sound_flags = sound_found & 0x1F;
        dac_port = 0;
        dig_set_threshold(8);
        tick_start();
        pc::sti();
    }
    void TearDown() override {
        pc::sti();
        pcm_stop(0);
        pcm_state = 0;
        if (card_irq_entry) pcm_irq_unhook(card_irq_entry[4]);
        xms_blocks = 0;
        xms_store_shutdown();
        MachineFixture::TearDown();
    }
    // The start-up's step: the entries of card_dma and card_irq.
    static void take_entries() {
        card_dma_entry = card_irq_entry = nullptr;
        for (const auto& e : snd_dma_table)
            if (card_dma >= 0 && e[0] == card_dma) card_dma_entry = e;
        for (const auto& e : snd_irq_table)
            if (card_irq >= 0 && (e[0] | (e[1] << 8)) == card_irq) card_irq_entry = e;
        tick_set_dma_port(card_dma_entry ? card_dma_entry[3] : 0xFF);
    }
    SampleRecord* load(const tools::Bytes& snd, uint16_t flags, const char* name = "S.SND") {
        file(name, snd);
        return pcm_load(name, flags);
    }
    static pc::SoundState& sound() { return pc::image().slot<pc::SoundState>(pc::Slot::Sound); }
    static void wait_idle() {
        pc::sti();
        while (pcm_state != 0) pc::idle();
    }
};

}  // namespace sptest
