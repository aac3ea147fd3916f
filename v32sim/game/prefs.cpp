/*
 * Loads the control preferences and the simulator's input record from disk, gathers the result
 * lines in memory and writes both out at the end. snario_text_clear must come before a new set of
 * lines; snario_write_results then saves what has been added. A file that cannot be opened, or
 * written whole, goes to system_error_exit.
 */
#include "v32sim/game/prefs.h"

#include "v32sim/files/volume.h"
#include "v32sim/game/main.h"

#include <cstring>

char snario_text[SNARIO_TEXT_BYTES];
uint16_t snario_text_used = 0;
uint8_t snario_text_lines = 0;

namespace {

// Bytes one at a time, so that a short file fills what it has.
void read_record(const char* name, void* record, uint16_t bytes, uint16_t line) {
    FileHandle h = my_fopen(name, "rb");
    if (!h) system_error_exit("main.c", line, name);
    vol_fread(record, 1, bytes, h);
    vol_fclose(h);
}

// The write counted and the close checked: a full disk is no normal end.
bool write_whole(FileHandle h, const void* data, uint16_t bytes) {
    // Zero bytes count as written, which is the case of an empty result text.
    return bytes == 0 || vol_fwrite(data, 1, bytes, h) == bytes;
}

}  // namespace

void main_read_control_prefs() { read_record("CONTROL.PRF", &control_prefs, sizeof control_prefs, 140); }
void main_read_sim_in() { read_record("SIM.IN", &sim_in, sizeof sim_in, 152); }

// Only the counters are reset; the old bytes stay in the buffer but are no longer counted.
void snario_text_clear() {
    snario_text_used = 0;
    snario_text_lines = 0;
}

// The size includes the NUL, and an exact fit is accepted: with 1460 bytes used, a line of 9
// characters goes in and one of 10 is refused, leaving text and counters unchanged.
int16_t snario_text_add(const char* line) {
    size_t n = std::strlen(line) + 1;
    if (snario_text_used + n > SNARIO_TEXT_BYTES) return 0;
    std::memcpy(snario_text + snario_text_used, line, n);
    snario_text_used = uint16_t(snario_text_used + n);
    snario_text_lines = uint8_t(snario_text_lines + 1);
    return 1;
}

void snario_write_results(uint8_t sound_on, uint8_t joystick_on, uint8_t mouse_on) {
    // Set before the record is written, since a reader needs both numbers to take the text that
    // follows.
    sim_out.line_count = snario_text_lines;
    sim_out.text_bytes = snario_text_used;
    FileHandle h = my_fopen("SIM.OUT", "wb");
    if (!h) system_error_exit("snario.c", 776, "SIM.OUT");
    bool ok = write_whole(h, &sim_out, sizeof sim_out) && write_whole(h, snario_text, snario_text_used);
    // The close stands first so that it runs even after a failed write.
    if (vol_fclose(h) != 0 || !ok) system_error_exit("snario.c", 776, "SIM.OUT");

    // Only these three bytes change; the rest of the record goes back as it stands in memory.
    control_prefs.sound_on = sound_on;
    control_prefs.joystick_on = joystick_on;
    control_prefs.mouse_on = mouse_on;
    h = my_fopen("CONTROL.PRF", "wb");
    if (!h) system_error_exit("snario.c", 787, "CONTROL.PRF");
    ok = write_whole(h, &control_prefs, sizeof control_prefs);
    if (vol_fclose(h) != 0 || !ok) system_error_exit("snario.c", 787, "CONTROL.PRF");
}
