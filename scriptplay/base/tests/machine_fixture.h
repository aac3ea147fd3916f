// The fixture of the machine-service tests: the base fixture without the
// memory manager (these services run before it, or beside it), with every
// hook of the services taken out again at the end, and a test device on
// the bus that records what a program writes to its port.
#pragma once
#include "base_fixture.h"

#include "scriptplay/base/dig_output.h"
#include "scriptplay/base/keyboard.h"
#include "scriptplay/base/timer.h"

#include "pc/chipset/pit.h"
#include "pc/core/bus.h"
#include "pc/core/costs.h"
#include "pc/core/cpu.h"

#include <vector>

namespace sptest {

// A port that records its writes with the channel-0 divisor at the time,
// and answers reads with a value the test sets.
struct TestPort {
    static constexpr uint16_t kPort = 0x2F0;
    std::vector<uint8_t> written;
    std::vector<uint32_t> divisors;
    uint16_t answer = 0;
    bool counting = false;  // each read answers one more

    static uint8_t read(void* ctx, uint16_t) {
        TestPort* t = static_cast<TestPort*>(ctx);
        uint8_t v = uint8_t(t->answer);
        if (t->counting) t->answer = uint16_t(t->answer + 1u);
        return v;
    }
    static void write(void* ctx, uint16_t, uint8_t v) {
        TestPort* t = static_cast<TestPort*>(ctx);
        t->written.push_back(v);
        t->divisors.push_back(pc::pit_reload(0));
    }
};

class MachineFixture : public BaseFixture {
protected:
    TestPort port;

    MachineFixture() { arenas = false; }
    void SetUp() override {
        BaseFixture::SetUp();
        pc::register_ports(TestPort::kPort, 1, pc::PortDevice{"test", TestPort::read, TestPort::write, &port, true});
        pcm_state = 0;
        pcm_done_count = 0;
        pcm_list_looped = 0;
        pcm_dma_stalled = 0;
        pcm_dma_running = 0;
        speed_flag = 1;
        dac_port = TestPort::kPort;
        tick_period_us = 1000;
        dig_set_volume(0xFFFF);
        dig_set_tick_off(0);
        tick_set_callback(pc::FarPtr());
        tick_set_dma_port(0xFF);
        key_nesting = 0;
        key_installed = 0;
    }
    void TearDown() override {
        if (pcm_state == 1) dig_start(0, 0, pc::FarPtr(), 0, 0, 0, 0);
        pcm_state = 0;
        tick_stop();
        key_unhook(1);
        pc::unregister_ports(TestPort::kPort, 1);
        BaseFixture::TearDown();
    }
    // Bytes in a DOS block of the image; the far pointer of the first.
    static pc::FarPtr place(const std::vector<uint8_t>& bytes) {
        uint16_t seg = 0, largest = 0;
        EXPECT_EQ(pc::dos::allocate(uint16_t(bytes.size() / 16 + 1), &seg, &largest), 0);
        for (size_t i = 0; i < bytes.size(); ++i) pc::pokeb(uint32_t(seg) * 16 + uint32_t(i), bytes[i]);
        return pc::FarPtr(seg, 0);
    }
    static void wait_idle_output() {
        pc::sti();
        while (pcm_state == 1) pc::idle();
    }
    static uint32_t bios_ticks() { return pc::peekd(pc::bda(0x6C)); }
    static void run_for_ms(uint64_t ms) {
        pc::sti();
        uint64_t end = pc::now_ps() + ms * pc::kPsPerMs;
        while (pc::now_ps() < end) pc::idle();
    }
};

}  // namespace sptest
