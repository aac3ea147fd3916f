// The fixture of the music player's tests: drive C: with a driver file of
// our recording driver and song files laid out by the builders, the
// player at its load state, and the recording driver's log read back.
#pragma once
#include "engine_fixture.h"

#include "tools/v32sim/sound_builder.h"
#include "v32sim/engine/music.h"
#include "v32sim/engine/sound_driver.h"

#include <sstream>
#include <string>
#include <vector>

namespace v32test {

class MusicTest : public EngineOn<FileTest> {
protected:
    void reset() override {
        EngineOn<FileTest>::reset();
        music_reset();
        music_no_device_hook = nullptr;
        sd_record_clear();
    }
    void halt() override {
        music_reset();
        EngineOn<FileTest>::halt();
    }

    // The recording driver under "ADL:", loaded as device 2.
    void load_recorder(const tools::RecorderSettings& s = {}, std::vector<tools::SxcodeEntry> more = {}) {
        more.insert(more.begin(), {"ADL:", tools::sxcode_image("recorder", s)});
        put("GAME/SXCODE.OVL", tools::sxcode_file(more));
        ASSERT_EQ(music_load_driver(2, "SXCODE.OVL"), 1);
        sd_record_clear();
    }

    // Song blocks of one file read back, as the effect manager has them.
    uint8_t** load_songs(const std::vector<tools::Bytes>& blocks) {
        put("GAME/TEST.SNG", tools::song_file(blocks));
        uint8_t** s = music_load_songs("TEST.SNG");
        EXPECT_NE(s, nullptr);
        return s;
    }

    // A song of the recorder's section (device 9) from its text.
    static tools::Bytes song(const std::string& text) {
        tools::Song s;
        std::string error;
        EXPECT_TRUE(tools::song_from_text(text, &s, &error)) << error;
        if (s.sections.empty()) {
            tools::SongSection all{9, {}};
            for (size_t i = 0; i < s.tracks.size(); ++i) all.tracks.push_back(i);
            s.sections.push_back(all);
        }
        return tools::song_block(s);
    }

    // A voice on a block, volume 127.
    static Voice voice_on(uint8_t* block, uint8_t priority = 0) {
        Voice v{};
        v.marker = 0xFF;
        v.block = block;
        v.volume = 127;
        v.priority = priority;
        return v;
    }

    static std::vector<std::string> log_lines() {
        std::vector<std::string> out;
        std::istringstream in(std::string(sd_record_log, sd_record_length));
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    // The lines of the log that start with a prefix ("7 0 "), in order.
    static std::vector<std::string> lines_of(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& l : log_lines())
            if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
        return out;
    }
    static bool logged(const std::string& line) {
        for (const std::string& l : log_lines())
            if (l == line) return true;
        return false;
    }

    // Ticks until the line appears, at most limit; the tick it came in
    // (counted from 1), or 0.
    static int ticks_until(const std::string& line, int limit) {
        for (int t = 1; t <= limit; ++t) {
            sd_record_clear();
            music_tick();
            if (logged(line)) return t;
        }
        return 0;
    }
    static void ticks(int n) {
        for (int i = 0; i < n; ++i) music_tick();
    }
    // The first driver channel a voice owns, -1 none.
    static int out_of(const Voice* v) {
        for (int d = 0; d < MUSIC_CHANNELS; ++d)
            if (music.channels[d].owner == v) return d;
        return -1;
    }
    static int slot_of(const Voice* v) {
        for (int i = 0; i < MUSIC_SLOTS; ++i)
            if (music.slots[i] == v) return i;
        return -1;
    }
};

}  // namespace v32test
