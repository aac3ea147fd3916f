// Target acquisition display: in the cockpit view a small window of the
// instrument panel shows a close-up of the current target with its name
// and range, and a box marks it in the view ahead. Only a unit that is
// really visible can be a target: nearer than TAD_RANGE and not hidden.
// While the scene is drawn each listed unit's draw hook writes a marker
// at its projected centre; after the pass a marker that survived means
// nothing nearer covered the unit. Threats not drawn this frame are
// tested by a line of sight through the ground areas instead, one eighth
// of them a frame. The frame calls tad_update after drawing the world.
#pragma once
#include "v32sim/game/units.h"
#include "v32sim/world/camera.h"
#include "v32sim/world/dobj.h"
#include "v32sim/world/rect.h"

#include <cstdint>

inline constexpr int32_t TAD_RANGE = 16398;  // horizontal, inclusive
inline constexpr uint8_t TAD_VISIBLE = 0x10;  // of an object's state flags
// The draw callback the units give their objects (unit_draw_callback).
inline constexpr uint32_t TAD_DRAW_CALLBACK = 0x7AD00001;
inline constexpr uint8_t TAD_MARKER_COLOUR = 15;
// The close-up window and its viewport.
inline constexpr int16_t TAD_WINDOW_X = 257, TAD_WINDOW_Y = 152, TAD_WINDOW_WIDTH = 63, TAD_WINDOW_HEIGHT = 48;
inline constexpr int16_t TAD_ZOOM = 7, TAD_VIEW_WIDTH = 62, TAD_VIEW_HEIGHT = 47;
inline constexpr int16_t TAD_CAMERA_DIVISOR = 26;
inline constexpr int16_t TAD_FRAME_BITMAP = 15;  // of the panel bitmap set
inline constexpr int16_t TAD_BOX_WIDTH = 14, TAD_BOX_HEIGHT = 10;
// The panel colour set's entries: the window behind a target, the empty
// window, the names of enemy and of friendly units.
inline constexpr int16_t TAD_COLOUR_WINDOW = 39, TAD_COLOUR_EMPTY = 32, TAD_COLOUR_ENEMY = 40,
                         TAD_COLOUR_FRIEND = 41;

// The pages of the double-buffered screen: a change of target clears the
// window on each.
inline constexpr int16_t TAD_SCREEN_PAGES = 2;

// The current target, the best next candidate (the lowest above it) and
// the wrap candidate (the lowest of all); -1 none.
extern int16_t tad_target, tad_next, tad_wrap;
extern uint8_t tad_request;
// Frames for which the empty window is still to be cleared.
extern int16_t tad_redraw;
// The 2 x 2 marker of colours 0, 1 over 2, 3 instead of one pixel of
// colour 15 (chosen by tad_init: on a doubled screen).
extern uint8_t tad_four_pixel;
// The pixels under each marker by the object's place in the draw list,
// and whether markers were written this frame.
extern int16_t tad_saved[DOBJ_DRAW_MAX][4];
extern uint8_t tad_markers;
// Whether the last tad_unit_object answered a linked world object.
extern uint8_t tad_linked;
extern CameraPose* tad_camera;
extern Viewport* tad_viewport;

// What the frame answers, null until it lands (null: the flight goes on).
extern int16_t (*tad_flight_ended_hook)();

void tad_init();
void tad_next_target();
// Once a frame after the world is drawn; pages raises the window's redraw
// count (the frames that redraw everything pass the screen's pages).
void tad_update(int16_t pages);
MissionObject* tad_current_target();
DisplayObject* tad_unit_object(const MissionObject* unit);
int16_t tad_in_range(const DisplayObject* obj);
// Static texts, empty unless the current target is alive and in range:
// its range in metres and "M", and its type's name.
const char* tad_range_text();
const char* tad_target_name();
// The render callbacks and the draw hook.
void tad_frame_start(DisplayObject** list, int16_t count);
void tad_after_drawing(DisplayObject** list, int16_t count);
void tad_draw_hook(DisplayObject* obj, int16_t index);
// The rectangle of the 3D window of the view, for the point test.
Rect tad_view_rect();
