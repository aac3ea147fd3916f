// The sound-card detection on the machine's profiles: the BLASTER word
// and the scan of the bases (250h left out), the Spectrum's probe with its
// version byte, its driver's answer or the defaults, the first model's
// serial mixer and the newer models' mixer texts, the AdLib's timer test,
// and the FM register writes with their settling reads.
#include "machine_fixture.h"

#include "scriptplay/base/cards.h"
#include "scriptplay/base/config.h"
#include "scriptplay/base/dma_play.h"

#include "pc/core/image.h"
#include "pc/sound/mixer.h"

#include <deque>

namespace {

using sptest::MachineFixture;

// A DSP at a base the profiles do not give: the reset's AAh, E0h's
// answer, never busy.
struct FakeDsp {
    // Just enough of a DSP for detection, with its ports counted from base: 6 is the reset, 0Ah
    // the data, 0Ch the commands and 0Eh the status.
    explicit FakeDsp(uint16_t at) : base(at) {}
    uint16_t base;
    // Bytes waiting to be read, oldest first. The status port reports data only while this is not
    // empty, and an empty queue reads as FFh.
    std::deque<uint8_t> out;
    uint8_t reset = 0, cmd = 0;
    static uint8_t read(void* c, uint16_t port) {
        auto* d = static_cast<FakeDsp*>(c);
        switch (port - d->base) {
        case 0x0A: {
            if (d->out.empty()) return 0xFF;
            uint8_t v = d->out.front();
            d->out.pop_front();
            return v;
        }
        case 0x0E: return d->out.empty() ? 0x00 : 0x80;
        case 0x0C: return 0x00;
        default: return 0xFF;
        }
    }
    static void write(void* c, uint16_t port, uint8_t v) {
        auto* d = static_cast<FakeDsp*>(c);
        if (port - d->base == 6) {
            // The answer comes on the falling edge, 1 then 0, as on the real chip. It replaces
            // what was still waiting, so AAh is the next byte read.
            if (d->reset == 1 && v == 0) d->out.assign(1, 0xAA);
            d->reset = v;
        } else if (port - d->base == 0x0C) {
            // E0h takes one more byte and answers its complement, so 55h would come back as AAh.
            // Any other byte is just kept as the latest command and has no effect.
            if (d->cmd == 0xE0) {
                d->out.push_back(uint8_t(~v));
                d->cmd = 0;
            } else {
                d->cmd = v;
            }
        }
    }
    // The device table holds a pointer to this object, so it must be unplugged before it goes out
    // of scope.
    void plug() { pc::register_ports(base, 16, pc::PortDevice{"fake dsp", read, write, this, true}); }
    void unplug() { pc::unregister_ports(base, 16); }
};

// The Spectrum's ports B88h-B8Bh as a test card: B8Bh keeps its low five
// bits as written and reads the version in the top three (or keeps them
// too, as a plain latch does); B88h records the serial stream.
struct FakePas {
    uint8_t version = 0;
    bool latch = false;
    uint8_t b8b = 0;
    std::vector<uint8_t> serial;
    static uint8_t read(void* c, uint16_t port) {
        auto* p = static_cast<FakePas*>(c);
        if (port != 0xB8B) return 0xFF;
        // version may use only the top three bits, since it is joined by OR: with 13h written and
        // version 40h the port reads 53h. As a latch the top bits follow the write instead, which
        // is how the probe can tell that no card is there.
        return p->latch ? p->b8b : uint8_t((p->b8b & 0x1F) | p->version);
    }
    static void write(void* c, uint16_t port, uint8_t v) {
        auto* p = static_cast<FakePas*>(c);
        if (port == 0xB8B) p->b8b = v;
        if (port == 0xB88) p->serial.push_back(v);
    }
    void plug() { pc::register_ports(0xB88, 4, pc::PortDevice{"fake pas", read, write, this, false}); }
    void unplug() { pc::unregister_ports(0xB88, 4); }
};

// The serial stream's commands: (letter, high byte) from ADh frames, and
// the bytes of BFh frames.
struct SerialDecoded {
    std::vector<std::pair<char, uint8_t>> commands;
    std::vector<uint8_t> bytes;
};
// Turns the recorded writes back into values. An ADh frame takes 51 writes and a BFh frame 27; a
// write that starts no complete frame is skipped, so a cut-off frame is missing from the result
// and the comparison fails.
SerialDecoded decode(const std::vector<uint8_t>& w) {
    SerialDecoded d;
    size_t i = 0;
    // Collects a byte from bit 0 of eight writes, lowest bit first. Each bit takes stride writes,
    // of which one is read: the letter 'A' (41h) has its ones at i + 1 and i + 13.
    auto bits = [&](size_t at, size_t stride) {
        uint8_t b = 0;
        for (int k = 0; k < 8; ++k) b = uint8_t(b | (w[at + size_t(k) * stride] & 1) << k);
        return b;
    };
    while (i < w.size()) {
        if (w[i] == 0xAD && i + 51 <= w.size()) {
            d.commands.emplace_back(char(bits(i + 1, 2)), bits(i + 18, 2));
            i += 51;
        } else if (w[i] == 0xBF && i + 27 <= w.size()) {
            d.bytes.push_back(bits(i + 2, 3));
            i += 27;
        } else {
            ++i;
        }
    }
    return d;
}

// Each test starts with no card found and with channel and interrupt at -1, the mark for not yet
// chosen. Detection fills in only what is -1, so whatever the command line or an earlier card has
// set is kept.
class CardsTest : public MachineFixture {
protected:
    void SetUp() override {
        MachineFixture::SetUp();
        sound_found = SND_SILENT_OK | SND_SPEAKER;
        card_dma = card_irq = -1;
        sb_base = 0;
        sb_dsp_ready = 0;
        pas_version = 0;
        pas_driver_found = 0;
        environment({});
    }
    // A DOS program gets its environment when it starts, so the running one is ended and a new one
    // begun around the change. The empty assignment first removes a word left by the profile or by
    // an earlier case.
    void environment(const std::vector<std::string>& words) {
        pc::dos::end_program(0);
        pc::dos::set_environment_word("BLASTER=");
        for (const auto& w : words) pc::dos::set_environment_word(w);
        pc::dos::begin_program("SCRIPTPL", {"SCRIPTPL"});
    }
};

// The profile is chosen in the constructor because SetUp boots the machine with it, before the
// test body runs. The two classes below do the same.
class CardsNoCard : public CardsTest {
protected:
    CardsNoCard() { profile = "nocard"; }
};
class CardsPas : public CardsTest {
protected:
    CardsPas() { profile = "pas"; }
};
class CardsNoAdlib : public CardsTest {
protected:
    CardsNoAdlib() { profile = "noadlib"; }
};

TEST_F(CardsTest, TheBlasterWordAndTheScan) {
    struct Case {
        const char* label;
        const char* blaster;  // null: no word
        int16_t dma_before, irq_before;
        int16_t dma, irq;
        uint32_t resets_at_210;  // writes to 216h: 210h tried before 220h
    } cases[] = {
        {"A220 D1 I5: found at once", "A220 D1 I5", -1, -1, 1, 5, 0},
        {"D:n and I:n kept", "A220 D1 I5", 3, 2, 3, 2, 0},
        {"no word: the scan from 210h", nullptr, -1, -1, 1, 7, 100},
        {"no D or I: the defaults", "A220", -1, -1, 1, 7, 0},
        {"no A: the scan", "D3 I5", -1, -1, 3, 5, 100},
        {"missing numbers leave the values", "A220 Dx I", -1, -1, 1, 7, 0},
        {"a number too large is bad", "A220 D99999 I3", -1, -1, 1, 3, 0},
        {"a lower-case a is no base", "a220 D3", -1, -1, 3, 7, 100},
        {"a base of its first hex digits", "A22G I5", -1, -1, 1, 5, 100},
    };
    // A base from the word is tried first, and the scan runs only if that fails. With A22G the
    // digits stop at the G, so 22h is tried, no card answers and the scan passes 210h on its way
    // to 220h.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        environment(c.blaster ? std::vector<std::string>{std::string("BLASTER=") + c.blaster}
                              : std::vector<std::string>{});
        // Detection adds its bit to this global, so it is reset for each case; otherwise the bit
        // from the case before would hide a failure.
        sound_found = SND_SILENT_OK | SND_SPEAKER;
        card_dma = c.dma_before;
        card_irq = c.irq_before;
        // The port counters run on for the whole test, so each case compares differences.
        const uint32_t at210 = pc::port_writes(0x216), at220 = pc::port_writes(0x226);
        const uint64_t t0 = pc::now_ps();
        EXPECT_EQ(sb_detect(), 1);
        EXPECT_GE(pc::now_ps() - t0, 299 * pc::kPsPerMs) << "the 300 ms after the card answered";
        EXPECT_EQ(sound_found, SND_SILENT_OK | SND_SPEAKER | SND_BLASTER);
        EXPECT_EQ(sb_base, 0x220);
        // The port handed to the output code is the DSP's command port, base + 0Ch.
        EXPECT_EQ(dig_get_sb_port(), 0x22C);
        EXPECT_EQ(sb_dsp_ready, 1);
        EXPECT_EQ(card_dma, c.dma);
        EXPECT_EQ(card_irq, c.irq);
        EXPECT_EQ(pc::port_writes(0x216) - at210, c.resets_at_210) << "50 resets of two writes at 210h";
        EXPECT_EQ(pc::port_writes(0x226) - at220, 2u) << "the first attempt at 220h";
    }
}

TEST_F(CardsNoCard, NoBlasterAndNoneAt250h) {
    EXPECT_EQ(sb_detect(), 0);
    EXPECT_EQ(sound_found & SND_BLASTER, 0);
    EXPECT_EQ(card_dma, -1);
    FakeDsp at250{0x250};
    at250.plug();
    EXPECT_EQ(sb_detect(), 0) << "250h is not among the bases";
    // This count is for the whole test so far, so 0 means that the scan did not even try the base.
    EXPECT_EQ(pc::port_writes(0x256), 0u);
    at250.unplug();
    // The same fake is found at another base, which shows that the failure above came from the
    // base and not from the fake.
    FakeDsp at240{0x240};
    at240.plug();
    EXPECT_EQ(sb_detect(), 1) << "the same card at 240h is found";
    EXPECT_EQ(sb_base, 0x240);
    EXPECT_EQ(dig_get_sb_port(), 0x24C);
    at240.unplug();
    // At 250h through the word: tried first, and found.
    environment({"BLASTER=A250 D3 I5"});
    at250.plug();
    EXPECT_EQ(sb_detect(), 1);
    EXPECT_EQ(sb_base, 0x250);
    at250.unplug();
}

TEST_F(CardsPas, TheSpectrumThenTheBlasterLeaveTheChannelAndInterrupt) {
    EXPECT_EQ(pas_probe(), 0x20) << "the version byte";
    EXPECT_EQ(pas_detect(), 1);
    // The mask is compared with itself and not with 0, so every bit of SND_MEDIA has to be set.
    EXPECT_EQ(sound_found & SND_MEDIA, SND_MEDIA);
    EXPECT_EQ(pas_version, 0x20);
    EXPECT_EQ(pas_driver_found, 1);
    EXPECT_EQ(card_dma, 1);
    EXPECT_EQ(card_irq, 7);
    // The mixer texts went to the driver's device, each with its NUL.
    const pc::PasState& pas = pc::image().slot<pc::SoundState>(pc::Slot::Sound).pas;
    EXPECT_EQ(pas.mixer_commands, 11u);
    EXPECT_STREQ(pas.last_command, "SET INPUT MIXER EXT TO 100 PERCENT");
    EXPECT_EQ(fio_open_count, 0) << "the device closed again";
    // A Blaster found after it keeps them, whatever its word says.
    environment({"BLASTER=A220 D3 I5"});
    FakeDsp sb{0x220};
    sb.plug();
    EXPECT_EQ(sb_detect(), 1);
    // The Spectrum has already replaced both -1 marks, so the D3 and I5 of the word find nothing
    // left to fill. The next test is the counterpart, where no Spectrum comes first and the word
    // decides.
    EXPECT_EQ(card_dma, 1);
    EXPECT_EQ(card_irq, 7);
    sb.unplug();
}

TEST_F(CardsNoCard, WithoutTheSpectrumTheBlastersWordSetsThem) {
    environment({"BLASTER=A220 D3 I5"});
    FakeDsp sb{0x220};
    sb.plug();
    EXPECT_EQ(pas_detect(), 0);
    EXPECT_EQ(sb_detect(), 1);
    EXPECT_EQ(card_dma, 3);
    EXPECT_EQ(card_irq, 5);
    sb.unplug();
}

// The driver's multiplex answer as a test sets it.
int driver_mode = 0;  // 0 no answer, 1 "MV" with 3 and 5
// Kept outside the test because the handler gets only the registers and needs the old vector to
// pass other calls on.
pc::FarPtr saved_2f;
// Answers AX = BC04h itself and chains every other call. With mode 0 the registers go back
// unchanged and the profile's own driver is not asked, which looks like a machine without one.
void test_2f(pc::Regs& r) {
    if (r.ax == 0xBC04) {
        if (driver_mode == 1) {
            // "MV" in ASCII: 4Dh is M and 56h is V. The channel goes back in BX and the interrupt
            // in CX.
            r.ax = 0x4D56;
            r.bx = 3;
            r.cx = 5;
        }
        return;
    }
    pc::chain(saved_2f, r);
}

TEST_F(CardsPas, TheDriversAnswerOrTheDefaults) {
    struct Case {
        const char* label;
        int mode;
        int16_t dma_before, irq_before, dma, irq;
        uint8_t answered;
    } cases[] = {
        {"no answer: interrupt 7 and channel 1", 0, -1, -1, 1, 7, 0},
        {"the driver's BX and CX", 1, -1, -1, 3, 5, 1},
        {"the command line's kept", 1, 0, 2, 0, 2, 1},
        {"kept without the driver too", 0, 3, -1, 3, 7, 0},
    };
    saved_2f = pc::get_vector(0x2F);
    pc::set_vector(0x2F, pc::make_stub(test_2f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        driver_mode = c.mode;
        card_dma = c.dma_before;
        card_irq = c.irq_before;
        // Cleared for each case: the last one runs after two answered ones and must end at 0.
        pas_driver_found = 0;
        EXPECT_EQ(pas_detect(), 1);
        EXPECT_EQ(card_dma, c.dma);
        EXPECT_EQ(card_irq, c.irq);
        EXPECT_EQ(pas_driver_found, c.answered);
    }
    // The vector points to a handler of this test, so the old one goes back before the machine is
    // taken down.
    pc::set_vector(0x2F, saved_2f);
}

TEST_F(CardsNoCard, TheProbeAndTheFirstModel) {
    FakePas card;
    card.plug();
    struct Case {
        const char* label;
        uint8_t version;
        bool latch;
        int16_t probe;
    } cases[] = {
        {"the first model", 0x00, false, 0},
        {"a later model", 0x40, false, 0x40},
        {"a plain latch is no card", 0x00, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        card.version = c.version;
        card.latch = c.latch;
        // A mixed pattern in the low five bits, so that a probe which leaves the register cleared
        // or filled would show.
        card.b8b = 0x13;
        EXPECT_EQ(pas_probe(), c.probe);
        EXPECT_EQ(card.b8b & 0x1F, 0x13) << "the register put back";
    }
    card.unplug();
    EXPECT_EQ(pas_probe(), -1) << "nothing there reads FFh";
    card.plug();
    // The first model: the serial mixer, 'D' and 'E' as 40 - h.
    card.version = 0;
    card.latch = false;
    card.serial.clear();
    // Version 0 means the first model, which has no driver device to open: its mixer is set bit by
    // bit through B88h, and the fake records that stream.
    EXPECT_EQ(pas_detect(), 1);
    EXPECT_EQ(pas_version, 0);
    EXPECT_EQ(sound_found & SND_MEDIA, SND_MEDIA);
    SerialDecoded d = decode(card.serial);
    // 'D' and 'E' arrive as 16, which is 40 - 24; the other letters carry their value unchanged.
    EXPECT_EQ(d.commands, (std::vector<std::pair<char, uint8_t>>{
                              {'A', 0}, {'A', 0}, {'B', 3}, {'C', 3}, {'D', 16}, {'E', 16}}));
    std::vector<uint8_t> want;
    // Each pair is a mixer register and its level, and goes out as three bytes: the register with
    // bit 7 set, the level and C0h. The first pair becomes 81h, 69h, C0h, and the 14 pairs make 42
    // bytes.
    for (auto [r, v] : std::vector<std::pair<uint8_t, uint8_t>>{{1, 105}, {8, 105}, {2, 18}, {9, 18}, {3, 105},
                                                                {10, 105}, {4, 105}, {11, 105}, {5, 68}, {12, 68},
                                                                {6, 105}, {13, 105}, {7, 105}, {14, 105}})
        want.insert(want.end(), {uint8_t(r | 0x80), v, 0xC0});
    EXPECT_EQ(d.bytes, want);
    // Every data bit is clocked: bit 1 toggles between a pair's writes.
    card.serial.clear();
    pas_serial_command('E', 0x0500);
    ASSERT_EQ(card.serial.size(), 51u);
    // The letter's eight bits take writes 1 to 16, two for each bit. Bit 1 has to differ within a
    // pair, as it is the clock that makes the chip take the data bit.
    for (size_t k = 1; k < 17; k += 2) {
        EXPECT_EQ((card.serial[k] ^ card.serial[k + 1]) & 0x02, 0x02) << k;
    }
    // The value is in the high byte, 05h: 'E' sends 40 - 5 = 35, while 'C' below sends the 5 as it
    // is.
    EXPECT_EQ(decode(card.serial).commands, (std::vector<std::pair<char, uint8_t>>{{'E', 35}}));
    card.serial.clear();
    pas_serial_command('C', 0x0500);
    EXPECT_EQ(decode(card.serial).commands, (std::vector<std::pair<char, uint8_t>>{{'C', 5}}));
    card.unplug();
}

TEST_F(CardsNoCard, ALaterModelWithoutItsDeviceIsNotFound) {
    FakePas card;
    card.version = 0x40;
    card.plug();
    // The probe succeeds, but a later model is driven through its device, and this profile has
    // none. The detection must then undo what it has set: no bit, no channel and no open file may
    // stay behind.
    EXPECT_EQ(pas_detect(), 0);
    std::string screen;
    // A cell of the text screen is two bytes, character then attribute, so only the even addresses
    // are read. The rows are joined without breaks.
    for (uint32_t i = 0; i < 80 * 25; ++i) screen += char(pc::peekb(0xB8000u + 2 * i));
    EXPECT_NE(screen.find("Can't open the MVPROAS device!"), std::string::npos);
    EXPECT_EQ(sound_found & SND_MEDIA, 0) << "0010h removed again";
    EXPECT_EQ(card_dma, -1);
    EXPECT_EQ(fio_open_count, 0);
    card.unplug();
}

TEST_F(CardsTest, TheAdlibTimerTest) {
    EXPECT_EQ(adl_detect(), 1);
    EXPECT_EQ(sound_found & SND_ADLIB_PCM, SND_ADLIB_PCM);
}

TEST_F(CardsNoAdlib, NoAdlib) {
    EXPECT_EQ(adl_detect(), 0);
    EXPECT_EQ(sound_found & SND_ADLIB_PCM, 0);
}

TEST_F(CardsTest, AnFmRegisterWithItsSettlingReads) {
    pc::watch_port_writes(0x388);
    pc::watch_port_writes(0x389);
    pc::clear_port_write_log();
    // The reads of the status port only pass time until the chip is ready for the next write. The
    // expected 41 are the usual 6 after the index and 35 after the data, though only the sum is
    // checked here.
    const uint32_t reads = pc::port_reads(0x388);
    adl_write(0xB0, 0x2E);
    EXPECT_EQ(pc::port_reads(0x388) - reads, 41u);
    ASSERT_EQ(pc::port_write_log().size(), 2u);
    EXPECT_EQ(pc::port_write_log()[0].port, 0x388);
    EXPECT_EQ(pc::port_write_log()[0].value, 0xB0);
    EXPECT_EQ(pc::port_write_log()[1].port, 0x389);
    EXPECT_EQ(pc::port_write_log()[1].value, 0x2E);
    pc::watch_port_writes(0x388, false);
    pc::watch_port_writes(0x389, false);
}

}  // namespace
