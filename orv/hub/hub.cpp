/*
 * Gives the control centre's shared variables their storage and start values.
 */
#include "orv/hub/hub.h"

uint8_t hub_start_mode = 0;
int16_t hub_synth_kind = 0;
int16_t hub_synth_item = 0;
GxSurface* hub_pointer_sprite = nullptr;
SpriteSet hub_buttons{};
int32_t hub_month_income = 0;
GxSurface* hub_quit_button = nullptr;
