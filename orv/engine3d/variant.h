// The points where the two builds of the engine differ: the play module's
// (DVOX4) and the introduction's. One engine runs both; a program chooses
// its settings at start, before it loads or draws anything.
#pragma once
#include <cstdint>

struct R3dVariant {
    // Model files: version 3 only, or any version from 3 on (compared unsigned).
    bool model_version_from_3;
    // The class id stored into a world's spare slots.
    int16_t spare_class_id;
    // Depth of the near plane of the object drawer.
    int16_t near_plane;
    // A projection that saturates leaves its point out instead of clamping it.
    bool projection_failures;
    // Models whose first word is -1 are sprite models.
    bool sprite_models;
    // A model's header words switch one part by distance.
    bool part_switch;
    // Bits of a face's colour byte the fill keeps.
    uint8_t colour_mask;
    // The back-face sum: overflow-safe in single precision, or scaled down by tens.
    bool scaled_back_face_sum;
    // The scene's own scan converter (two chains, no empty rows) in place of the edge walker:
    // the fillers put each row's pair in order and fill every row of the range; the
    // converter itself plugs in as r3d_edge_builder (polyfill.h).
    bool scene_scan_converter;
    // An object without a model stops the scene drawer with a fatal error
    // instead of being passed over.
    bool missing_model_fatal;
};

// The play module's values.
inline constexpr R3dVariant R3D_PLAY_VARIANT = {false, 999, 10, false, false, false, 0x7F, false, false, false};
// The introduction's: models from version 3 on, spare class 9999, near
// plane 5, failed projections left out, sprite models, the part switch,
// the whole colour byte, the scaled back-face sum, the scene converter.
// The introduction chooses it with scn_choose_engine (scene_draw.h), which
// also plugs in its scan converter and its sprite placement.
inline constexpr R3dVariant R3D_INTRO_VARIANT = {true, 9999, 5, true, true, true, 0xFF, true, true, true};

extern R3dVariant r3d_variant;
void r3d_choose_variant(const R3dVariant& v);
