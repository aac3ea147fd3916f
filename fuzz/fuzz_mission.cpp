// The mission on any decoded stream: the input is the stream, stored in
// CMP1\s0.sss. A stream the check refuses is one the load or the rules
// stop on with a system error; one it takes is loaded without a briefing,
// and then every trigger is asked, the events run, the goals checked,
// every text list walked, every unit destroyed and the score worked out,
// twice over. Freeing the mission gives back what it took.
#include "tools/chunk/stream_writer.h"
#include "v32sim/files/exchange.h"
#include "v32sim/files/volume.h"
#include "v32sim/game/pyro.h"
#include "v32sim/game/snario.h"
#include "machine_harness.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

std::string folder;

void setup() {
    folder = fuzz_machine::boot_with_drive_c("V32SIM");
    std::filesystem::create_directories(folder + "/CMP1");
    vol_bind_services();
    control_prefs.campaign = 1;
}

void walk(const TextEntry* list, int16_t count, int16_t score) {
    snario_text_begin(list, count, score);
    while (snario_text_next())
        for (int16_t i = 0; i < snario_text_line_count; ++i)
            if (!snario_text_line[i]) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    static bool ready = (setup(), true);
    (void)ready;
    if (len > 200000 || snario_check(data, uint32_t(len)) != 0) return 0;
    const tools::Bytes file = tools::encode_stream(0, tools::Bytes(data, data + len));
    FILE* f = std::fopen((folder + "/CMP1/s0.sss").c_str(), "wb");
    if (!f) __builtin_trap();
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    const int heap = sys_heap_blocks();
    const uint16_t largest = pc::dos::largest_block();
    sim_in = SimInRecord{};
    sim_in.skip_briefing = 1;
    sim_in.play_mode = 2;
    pyro_init();
    snario_load();
    for (int round = 0; round < 2; ++round) {
        sim_in.level = int16_t(round + 1);
        for (int16_t t = 0; t < snario_trigger_count; ++t) snario_trigger(uint16_t(t));
        snario_clock += 1000;
        snario_run_events();
        int16_t points = 0;
        snario_check_goals(&points);
        walk(snario_debrief_display, snario_debrief_display_count, points);
        walk(snario_debrief_results, snario_debrief_result_count, int16_t(points * 3));
        for (int16_t i = 0; i < snario_map_entry_count; ++i) snario_string(snario_map_entries[i].text);
        for (int16_t i = 0; i < snario_message_count; ++i) snario_string(snario_messages[i].text);
        snario_goal_points = points;
        snario_score();
        if (sim_out.score < 0 || sim_out.score > 99990) __builtin_trap();
        for (int16_t u = int16_t(round); u < mission_object_count; u = int16_t(u + 2))
            snario_count_kill(&mission_objects[u]);
    }
    pyro_init();
    snario_free();
    if (sys_heap_blocks() != heap || pc::dos::largest_block() != largest) __builtin_trap();
    return 0;
}
