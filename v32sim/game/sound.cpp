/*
 * Turns queued sound requests into playing music voices. Callers queue requests by effect number,
 * and once a frame sfx_frame retires finished one-shots, gathers the audible requests into a play
 * list, ties loops to the voices already sounding, sorts the list and hands out voices. The play
 * list points into the two request arrays, so these must not be shifted or emptied between
 * gathering and assigning. Voices to be stopped collect in a stop list that is carried out only
 * after new sounds have started. A single delay timer, restarted whenever a voice is stopped,
 * holds back new starts.
 */
#include "v32sim/game/sound.h"

#include "v32sim/engine/ticks.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/game/hooks.h"
#include "v32sim/game/main.h"
#include "v32sim/game/util.h"
#include "pc/core/clock.h"

#include <algorithm>
#include <cstring>

// The columns are continuous, priority, kept_free and substitute. Effect 0 loops and turns into 15
// in the outside views; effect 15 keeps 2 voices free, so it can hold a voice only in the first
// five places of the play list.
const SoundEffect sfx_effects[SFX_EFFECTS] = {
    {1, 80, 0, 15}, {1, 80, 0, -1},  {1, 80, 0, -1},  {0, 120, 1, -1}, {0, 120, 1, -1}, {0, 120, 1, -1},
    {1, 80, 0, -1}, {0, 60, 0, -1},  {0, 80, 0, -1},  {0, 120, 0, -1}, {0, 120, 0, -1}, {1, 80, 0, -1},
    {0, 80, 0, -1}, {0, 80, 0, -1},  {0, 80, 0, -1},  {1, 80, 2, -1},  {1, 80, 0, -1},  {0, 80, 0, -1},
    {0, 80, 0, -1}, {1, 80, 0, -1},  {0, 80, 0, -1},  {0, 80, 0, -1},
};

const SoundProfile& sfx_profile(int16_t device) {
    static constexpr SoundProfile kProfiles[4] = {{5, 5, 0}, {8, 8, 0}, {8, 8, 1}, {20, 60, 1}};
    switch (device) {
    case 1: case 5: return kProfiles[1];
    case 2: case 4: return kProfiles[2];
    case 3: return kProfiles[3];
    default: return kProfiles[0];
    }
}

uint16_t sfx_ranges[SFX_EFFECTS];
SoundRequest sfx_one_shots[SFX_ONE_SHOTS];
int16_t sfx_one_shot_count = 0;
SoundRequest sfx_continuous[SFX_CONTINUOUS_REQUESTS];
int16_t sfx_continuous_count = 0;
SoundRequest* sfx_play_list[SFX_PLAY_LIST];
int32_t sfx_play_distance[SFX_PLAY_LIST];
int16_t sfx_play_count = 0;
Voice* sfx_voices = nullptr;
// Compared by address, not by coordinates: a source may move, but its position must stay at the
// same address for its loop to be recognised.
const LVec3* sfx_voice_position[SFX_VOICES];
uint8_t sfx_voice_effect[SFX_VOICES];
uint8_t** sfx_songs = nullptr;
uint8_t sfx_enabled = 0, sfx_initialised = 0, sfx_device3 = 0;
LVec3 sfx_listener;
IntervalTimer sfx_delay;
// Stands until sfx_init puts in the profile of the device.
SoundProfile sfx_tuning = {5, 5, 1};

namespace {

uint8_t stop_list[SFX_VOICES];
int16_t stop_count = 0;

bool free_voice(int16_t v) { return sfx_voices && sfx_voices[v].marker == 0xFF; }

// Entering each voice only once keeps the list within its SFX_VOICES places.
void add_stop(int16_t v) {
    for (int16_t i = 0; i < stop_count; ++i)
        if (stop_list[i] == v) return;
    stop_list[stop_count++] = uint8_t(v);
}

// The effect's song, null when the song file has none for it.
uint8_t** song_of(int16_t effect) {
    if (!sfx_songs) return nullptr;
    // The song table ends at a null, so it is walked from the start rather than indexed directly.
    // With three songs, effect 5 stops at entry 3 and nothing past the end is read.
    for (int16_t i = 0; i <= effect; ++i)
        if (!sfx_songs[i]) return nullptr;
    return &sfx_songs[effect];
}

int32_t distance_to(const LVec3* p) { return p ? fx_dist3d(p, &sfx_listener) : 0; }

// A one-shot is marked seen in its first frame and so gets one try at a voice. In a later frame it
// goes if it holds no voice, or if its voice has become free, which also starts the delay.
// Survivors are moved down in place; kept never passes i, so no unread entry is overwritten.
void drop_finished() {
    int16_t kept = 0;
    for (int16_t i = 0; i < sfx_one_shot_count; ++i) {
        SoundRequest r = sfx_one_shots[i];
        bool keep = true;
        if (!(r.flags & SFX_SEEN)) {
            r.flags |= SFX_SEEN;
        } else if (r.voice == SFX_NO_VOICE) {
            keep = false;
        } else if (free_voice(r.voice)) {
            itimer_start(&sfx_delay, sfx_tuning.after_one_shot);
            keep = false;
        }
        if (keep) sfx_one_shots[kept++] = r;
    }
    sfx_one_shot_count = kept;
}

void collect(SoundRequest* list, int16_t count) {
    for (int16_t i = 0; i < count; ++i) {
        SoundRequest& r = list[i];
        const int32_t D = distance_to(r.position);
        if (D >= SFX_REACH) continue;
        // The range table counts in units of 8, so the distance is scaled to match. A distance of
        // 8000 gives d = 1000; with a range of 2000, q is 64 and the volume 63. As d is below the
        // range here, q stays at 127 or less and the volume never turns negative.
        const int32_t d = D >> 3;
        const int32_t range = sfx_ranges[r.effect];
        if (range <= d) continue;
        // A volume already set is left alone, so a one-shot keeps the loudness of the first frame
        // that gave it one, even if the listener moves.
        if (r.volume == 0) {
            int32_t q = d * 128 / range;
            if (q > 32767) q = 32767;
            r.volume = int16_t(127 - q);
        }
        sfx_play_distance[sfx_play_count] = D;
        sfx_play_list[sfx_play_count++] = &r;
    }
}

// Runs after the distance test, which therefore used the range of the effect asked for, and before
// match_voices, so that on a change of view the old loop finds no match and is stopped.
void remap(int16_t outside) {
    if (!outside) return;
    for (int16_t i = 0; i < sfx_play_count; ++i) {
        const int8_t s = sfx_effects[sfx_play_list[i]->effect].substitute;
        if (s >= 0) sfx_play_list[i]->effect = uint8_t(s);
    }
}

// A renewed continuous request arrives without a voice; here it gets back the one already playing
// its loop, which then goes on instead of starting again. Busy loops that no request claims are
// put on the stop list. One-shots are passed over, as they keep their voice in their own request.
void match_voices() {
    if (!sfx_voices) return;
    for (int16_t v = 0; v < SFX_VOICES; ++v) {
        const Voice& voice = sfx_voices[v];
        if (voice.marker == 0xFF || !voice.loop) continue;
        bool matched = false;
        for (int16_t i = 0; i < sfx_play_count; ++i) {
            SoundRequest* r = sfx_play_list[i];
            if (r->effect == sfx_voice_effect[v] && r->position == sfx_voice_position[v]) {
                r->voice = uint8_t(v);
                matched = true;
                break;
            }
        }
        if (!matched) add_stop(v);
    }
}

void sort_play_list() {
    if (sfx_play_count < 2) return;
    // Sorting indices lets the requests and their distances be reordered alike. Higher priority
    // comes first, then greater volume; on a tie the order of gathering stays.
    int16_t order[SFX_PLAY_LIST];
    for (int16_t i = 0; i < sfx_play_count; ++i) order[i] = i;
    std::stable_sort(order, order + sfx_play_count, [](int16_t a, int16_t b) {
        const SoundRequest* x = sfx_play_list[a];
        const SoundRequest* y = sfx_play_list[b];
        if (x->priority != y->priority) return x->priority > y->priority;
        return x->volume > y->volume;
    });
    SoundRequest* list[SFX_PLAY_LIST];
    int32_t dist[SFX_PLAY_LIST];
    for (int16_t i = 0; i < sfx_play_count; ++i) list[i] = sfx_play_list[order[i]], dist[i] = sfx_play_distance[order[i]];
    for (int16_t i = 0; i < sfx_play_count; ++i) sfx_play_list[i] = list[i], sfx_play_distance[i] = dist[i];
}

int16_t limit(const SoundRequest* r) { return int16_t(SFX_VOICES - sfx_effects[r->effect].kept_free); }

void release_low() {
    for (int16_t i = 0; i < sfx_play_count; ++i) {
        SoundRequest* r = sfx_play_list[i];
        // Uses the same limit as assign_voices, so a request that has sunk too far in the list
        // gives its voice up and gets no other this frame.
        if (i >= limit(r) && r->voice != SFX_NO_VOICE) {
            add_stop(r->voice);
            r->voice = SFX_NO_VOICE;
        }
    }
}

void set_pitch(const SoundRequest* r, int32_t D, int16_t v) {
    if (!(r->flags & SFX_CONTINUOUS)) return;
    int32_t shift = 0;
    if (r->velocity && r->position) {
        const LVec3 moved{r->position->x + r->velocity->x, r->position->y + r->velocity->y,
                          r->position->z + r->velocity->z};
        // The distance now less the distance after one more frame of motion. Closing from 5000 to
        // 4700 gives +300 and lifts a pitch of 8192 to 8492; a receding source lowers it.
        shift = D - fx_dist3d(&moved, &sfx_listener);
        shift = std::clamp<int32_t>(shift, -SFX_SHIFT_MAX, SFX_SHIFT_MAX);
    }
    const int32_t pitch = std::clamp<int32_t>(int32_t(r->pitch) + shift, SFX_PITCH_MIN, SFX_PITCH_MAX);
    music_voice_pitch(&sfx_voices[v], uint8_t(sfx_tuning.pitch_channel), uint16_t(pitch));
}

int16_t first_free() {
    if (!sfx_voices) return -1;
    for (int16_t v = 0; v < SFX_VOICES; ++v)
        if (sfx_voices[v].marker == 0xFF && !std::count(stop_list, stop_list + stop_count, uint8_t(v))) return v;
    return -1;
}

void assign_voices() {
    const int16_t n = sfx_play_count < SFX_VOICES ? sfx_play_count : int16_t(SFX_VOICES);
    for (int16_t i = 0; i < n; ++i) {
        SoundRequest* r = sfx_play_list[i];
        if (i >= limit(r)) continue;
        // Falls with the place in the list: with seven entries the first gets 7 and the last 1.
        const uint8_t priority = uint8_t(n - i);
        if (r->voice != SFX_NO_VOICE) {
            Voice* v = &sfx_voices[r->voice];
            music_voice_volume(v, uint8_t(r->volume));
            music_voice_priority(v, priority);
            set_pitch(r, sfx_play_distance[i], r->voice);
            continue;
        }
        // The delay holds back new sounds only; voices already held were updated above.
        if (!itimer_expired(&sfx_delay)) continue;
        uint8_t** song = song_of(r->effect);
        if (!song) continue;
        const int16_t k = first_free();
        if (k < 0) continue;
        Voice* v = &sfx_voices[k];
        std::memset(v, 0, sizeof(Voice));
        v->loop = r->flags & SFX_CONTINUOUS ? 1 : 0;
        v->volume = uint8_t(r->volume);
        v->priority = priority;
        v->block = *song;
        // The data starts after two bytes plus the count in the block's second byte: a count of 6
        // puts it at offset 8.
        v->data = *song + 2 + (*song)[1];
        v->song_ref = song;
        v->marker = 0xFF;
        sfx_voice_position[k] = r->position;
        sfx_voice_effect[k] = r->effect;
        r->voice = uint8_t(k);
        music_start_voice(v, 0);
        set_pitch(r, sfx_play_distance[i], k);
    }
    for (int16_t i = 0; i < stop_count; ++i) sfx_stop_voice(stop_list[i]);
    stop_count = 0;
}

}  // namespace

// Returns null when sound is off, the effect is unknown or its list is full. The effect table, not
// the caller, decides which list is used. The position is kept by pointer, so it must stay valid
// while the request is in use.
SoundRequest* sfx_request(int16_t effect, const LVec3* position, uint8_t flags) {
    if (!sfx_enabled || !sfx_valid_id(effect)) return nullptr;
    SoundRequest* r;
    if (sfx_effects[effect].continuous) {
        if (sfx_continuous_count >= SFX_CONTINUOUS_REQUESTS) return nullptr;
        r = &sfx_continuous[sfx_continuous_count++];
        flags |= SFX_CONTINUOUS;
    } else {
        if (sfx_one_shot_count >= SFX_ONE_SHOTS) return nullptr;
        r = &sfx_one_shots[sfx_one_shot_count++];
    }
    *r = SoundRequest{};
    r->position = position;
    r->pitch = SFX_BASE_PITCH;
    r->effect = uint8_t(effect);
    r->priority = sfx_effects[effect].priority;
    r->voice = SFX_NO_VOICE;
    r->flags = flags;
    return r;
}

// Returns 1 when the request was queued, which does not mean that it will be heard.
int16_t sfx_play(int16_t effect, const LVec3* position) { return sfx_request(effect, position, 0) ? 1 : 0; }

int16_t sfx_play_pitch(int16_t effect, const LVec3* position, int16_t pitch, const Vec3* velocity, uint8_t flags) {
    SoundRequest* r = sfx_request(effect, position, flags);
    if (!r) return 0;
    // Only continuous effects make use of the pitch and velocity, since set_pitch passes over the
    // others.
    r->pitch = pitch;
    r->velocity = velocity;
    return 1;
}

void sfx_frame(const LVec3* listener, int16_t outside) {
    // A null listener keeps the position of the frame before.
    if (listener) sfx_listener = *listener;
    stop_count = 0;
    drop_finished();
    sfx_play_count = 0;
    collect(sfx_one_shots, sfx_one_shot_count);
    collect(sfx_continuous, sfx_continuous_count);
    remap(outside);
    match_voices();
    sort_play_list();
    release_low();
    assign_voices();
}

// The loops sound on until the next sfx_frame, which stops those not asked for again.
void sfx_clear_positional() { sfx_continuous_count = 0; }

void sfx_enable() { sfx_enabled = 1; }

void sfx_disable() {
    if (sfx_enabled) sfx_stop_voices();
    sfx_enabled = 0;
}

int16_t sfx_is_enabled() { return sfx_enabled; }

int16_t sfx_set_enabled(int16_t on) {
    if ((on != 0) != (sfx_enabled != 0)) {
        if (on) sfx_enable();
        else sfx_disable();
    }
    itimer_reset(&sfx_delay);
    return 1;
}

void sfx_stop_voice(int16_t voice) {
    // The delay starts even when there is no such voice to free.
    itimer_start(&sfx_delay, sfx_tuning.after_stop);
    if (sfx_voices && voice >= 0 && voice < SFX_VOICES) music_free_voice(&sfx_voices[voice]);
}

void sfx_stop_voices() {
    if (!sfx_voices) return;
    for (int16_t v = 0; v < SFX_VOICES; ++v)
        if (sfx_voices[v].marker != 0xFF) sfx_stop_voice(v);
}

void sfx_stop_all() {
    if (sfx_voices)
        for (int16_t v = 0; v < SFX_VOICES; ++v) sfx_stop_voice(v);
    sfx_clear_positional();
}

int16_t sfx_valid_id(int16_t id) { return id >= 0 && id < SFX_EFFECTS ? 1 : 0; }

int16_t sfx_init(const char* driver, const char* songs, int16_t device, int16_t skip) {
    if (skip) return 0;
    sfx_device3 = device == 3 ? 1 : 0;
    // On failure nothing further is set up, and sfx_shutdown will do nothing. Success does not
    // turn the effects on: requests are refused until sfx_enable.
    if (!music_load_driver(device, driver)) return 0;
    util_load_file(sfx_ranges, 2, SFX_EFFECTS, "snd.dat");
    sfx_voices = music_alloc_voices();
    sfx_songs = music_load_songs(songs);
    timer_install(13);
    task_add(music_tick, 4);
    task_add(sys_tick_isr, 1);
    sfx_initialised = 1;
    sfx_tuning = sfx_profile(device);
    itimer_reset(&sfx_delay);
    main_sound_shutdown_hook = music_driver_stop;
    if (draw_state.video_mode == 3) sys_port_c4_clear();
    return 1;
}

void sfx_shutdown(int16_t stop_driver) {
    if (!sfx_initialised) return;
    sfx_initialised = 0;
    // The voices hold pointers into the songs, so they are stopped before the songs are freed.
    sfx_stop_all();
    if (stop_driver || main_is_developer() || !sfx_device3) music_driver_stop();
    music_free_songs(sfx_songs);
    sfx_songs = nullptr;
    // Waits for timer_countdown to run out, so it has to come before the timer is removed.
    sfx_wait10();
    timer_remove();
}

int16_t sfx_no_device() { return sfx_device3 && !main_is_developer() ? 1 : 0; }

uint16_t sfx_countdown() { return timer_countdown; }

void sfx_wait10() {
    timer_countdown = 10;
    while (timer_countdown) pc::idle();
}

namespace {
int16_t play_hook(int16_t effect, const LVec3* position) { return sfx_play(effect, position); }
int no_device() { return sfx_no_device(); }
}  // namespace

void sfx_bind_hooks() {
    sfx_play_hook = play_hook;
    music_no_device_hook = no_device;
}
