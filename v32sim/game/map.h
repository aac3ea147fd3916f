// The cockpit map: a small moving map on the instrument panel, the ground
// around the aircraft seen straight from above, the aircraft's symbol and
// its grid reference. The ground picture is an expensive render, so it is
// drawn into the cockpit picture of the work page only when the aircraft
// leaves the map's inner square, and copied from there to every screen
// page; between pictures only the symbol and the grid text move.
#pragma once
#include "v32sim/world/camera.h"
#include "v32sim/world/fxmath.h"
#include "v32sim/world/rect.h"

#include <cstdint>

inline constexpr Rect MAP_WINDOW{128, 156, 64, 42};
inline constexpr Rect MAP_INNER{146, 163, 28, 28};
inline constexpr Rect MAP_GRID_BOX{151, 190, 18, 6};
inline constexpr int16_t MAP_VIEW_SHIFT = 7;
inline constexpr int16_t MAP_ZOOM = 11;  // the camera 2^11 above the ground: 16 units a pixel
inline constexpr int16_t MAP_SYMBOL_BOX = 8;
// The panel colours of the background and of the symbol and its text.
inline constexpr int16_t MAP_BACKGROUND_COLOUR = 34, MAP_SYMBOL_COLOUR = 47;
// The frame's corners: top left, top right, bottom left, bottom right, of
// the essential panel set.
inline constexpr int16_t MAP_BM_CORNER = 21;

extern Viewport* map_viewport;
extern CameraPose* map_camera;
extern int16_t map_zoom;         // the zoom in use
extern LVec3 map_origin;         // x and y at the last picture, whole pixels
extern int16_t map_redraw_count; // pages still to receive the new picture
extern int16_t map_symbol_x, map_symbol_y;  // where the symbol was drawn last
extern uint8_t map_background;   // the background colour

void map_init();
void map_set_view_shift(Viewport* viewport, int16_t shift);
// The window point of a world position: 1, or 0 when it falls outside.
int16_t map_world_to_map(const LVec3* position, int16_t* x, int16_t* y);
void map_draw_corners(const Rect* r);
// Once a frame; in the cockpit view only. force non-zero: a new picture
// at once.
void map_draw(int16_t force);
