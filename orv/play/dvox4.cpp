// The play program: the orbit screen, the station view, the landing and
// the score of one mission, between two visits to the control centre.
#include "orv/play/landing.h"
#include "orv/play/play.h"
#include "orv/play/view.h"
#include "orvlib/system.h"
#include "pc/dos/dos_process.h"

// The landing in play_main's landing hook, bound before the entry runs.
[[maybe_unused]] static const bool landing_hook_bound = [] {
    lnd_landing_sequence_hook = [] { return int16_t(lnd_landing_sequence()); };
    return true;
}();

int module_entry(int, char**) {
    sta_enter_station_view_hook = sta_enter_station_view;
    play_entry();
}

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "DVOX4", lib_main); }
