// What gx_init asks of the sound devices: the AdLib presence test, the
// Sound Blaster search and the speaker tone; and the screens' short
// confirmation beep on the speaker.
#pragma once
#include <cstdint>

extern uint16_t snd_blaster_base;  // 0 until the search found a card
extern uint16_t smp_blaster_port;  // the DSP write port the sample player uses

void opl_write(uint8_t reg, uint8_t value);
void snd_detect_adlib();
void snd_detect_blaster();
void smp_set_blaster_port(uint16_t port);
void snd_speaker_tone(int16_t frequency);
void snd_speaker_off();
// 50 ms of the frequency on the speaker, then silence; nothing when
// sound_flags is 0.
void snd_beep(int16_t frequency);
