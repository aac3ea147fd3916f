/*
 * Keeps the settings in force: the play module's until another set is copied over them.
 */
#include "orv/engine3d/variant.h"

R3dVariant r3d_variant = R3D_PLAY_VARIANT;

void r3d_choose_variant(const R3dVariant& v) { r3d_variant = v; }
