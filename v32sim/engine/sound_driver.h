// Our sound drivers, native code behind the far entry of a loaded image of
// "sxcode.ovl": the silent driver ("nld"), the AdLib's OPL2 at 388h
// ("adl"), the speaker ("std") and the recording driver ("recorder"),
// which logs every call. The image's header names the driver, never the
// chunk's tag (sound_design.md).
#pragma once
#include <cstdint>

inline constexpr char SD_MAGIC[4] = {'S', 'D', 'R', 'V'};
inline constexpr uint8_t SD_VERSION = 1;
inline constexpr uint16_t SD_MIN_IMAGE = 24;  // header and settings
inline constexpr int SD_NAME = 8;

// One call: the function number, its inputs, a far address as a host
// pointer, and the results the function answers.
struct SoundCall {
    uint8_t fn = 0;
    int32_t a[3] = {};
    const void* p = nullptr;
    int32_t r[4] = {};
};
using SoundEntry = int32_t (*)(SoundCall& c);

struct BuiltinSoundDriver {
    const char* name;
    SoundEntry entry;
    void (*setup)(const uint8_t* image);  // the image's settings, at load
};

// The driver an image names, or null (another magic or version, a short
// image, a name none of ours).
const BuiltinSoundDriver* sd_find(const uint8_t* image, uint32_t bytes);

// The recording driver's log: a line a call, "fn a b c" with its inputs
// and "@SEG:OFF" for a far address (or "@0"); full, further lines are
// dropped and counted.
inline constexpr uint32_t SD_LOG_BYTES = 65536;
extern char sd_record_log[SD_LOG_BYTES];
extern uint32_t sd_record_length;
extern uint32_t sd_record_dropped;
extern uint32_t sd_record_calls[17];  // calls by function number
void sd_record_clear();
