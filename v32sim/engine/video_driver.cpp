#include "v32sim/engine/video_driver.h"

#include "v32sim/engine/divtrap.h"
#include "v32sim/engine/keyboard.h"
#include "v32sim/engine/mouse.h"
#include "v32sim/engine/timer.h"

DrawState draw_state = {
    0, 0, 0, 0,       // text colour, background, style, clip enable
    0, 319, 0, 199,   // the clip window
    1, 0, 0, 0,       // fill enable, fill colour, line colour, second fill colour
    0, 0, 0, 0, 0,    // the pages
    {0, 0}, 0, 0, 0, 0, 0, 0,
    {}, {}, {}, {}, {},
};

ScreenDesc screen_desc = {0, 0, 320, 200, {}};

void gr_shutdown() {
    kb_remove();
    ms_shutdown();
    timer_remove();
    divtrap_remove();
}
