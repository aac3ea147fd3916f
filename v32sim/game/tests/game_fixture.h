// The fixtures of the game's tests: those of the engine and the file layer
// with the game's own state at its start values and the services bound as
// the program's start binds them (main_bind_services). GameTest on the
// bare machine, GameFileTest with drive C:, GameVideoTest with the video.
#pragma once
#include "../../engine/tests/video_fixture.h"

#include "v32sim/game/main.h"
#include "v32sim/game/message.h"
#include "v32sim/game/prefs.h"
#include "v32sim/game/sound.h"
#include "v32sim/game/swap.h"

namespace v32test {

template <class Base>
class GameOn : public Base {
protected:
    void reset() override {
        Base::reset();
        swap_current_set = -1;
        swap_from_disks = -1;
        for (auto& b : swap_disk_map) b = 0;
        snario_text_clear();
        main_shutdown_done = 0;
        main_bind_services();
        // Sound requests point at positions of an earlier test's objects.
        sfx_one_shot_count = sfx_continuous_count = sfx_play_count = 0;
        for (auto& p : sfx_voice_position) p = nullptr;
        // The radio's save-under blocks were an earlier machine's.
        msg_strip_save = msg_portrait_save = nullptr;
    }
};

class GameTest : public GameOn<EngineTest> {};
class GameFileTest : public GameOn<EngineOn<FileTest>> {};
class GameVideoTest : public GameOn<VideoTest> {};

}  // namespace v32test
