#include "scriptplay/base/pending.h"

#include "pc/core/bus.h"

int16_t pas_detect() { return 0; }
int16_t sb_detect() { return 0; }
int16_t adl_detect() { return 0; }

uint8_t xms_store_active = 0;
void xms_store_init(int16_t, int32_t) {}
void xms_store_shutdown() { xms_store_active = 0; }

void (*adl_stop_hook)(int16_t) = nullptr;
void (*adl_reset_hook)() = nullptr;

// Nothing plays a sample until the sample Part lands.
void pcm_stop(int16_t) {}
// The gate and the data bit of port 61h off.
void spk_off() { pc::outb(0x61, uint8_t(pc::inb(0x61) & 0xFC)); }
