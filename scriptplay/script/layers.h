// Layers: pictures put into script picture slots with a description. A
// static layer composes backgrounds from rectangles of its pictures (its
// pieces); an animation layer holds animations cut the same way. Layers
// of both kinds share the picture slots 0 to 19 through one table, and
// rectangle tables from the ".EXT" data through a 10-entry cache. Here
// too the object table's creation and release (operations 20 and 21) with
// slot 22, the background behind the objects.
#pragma once
#include "pc/core/farptr.h"

#include <cstdint>

inline constexpr int LAY_LAYERS = 10;
inline constexpr int LAY_PICTURES = 7;
inline constexpr int LAY_CACHE = 10;
inline constexpr int LAY_SHARED_SLOTS = 20;  // picture slots 0 to 19
inline constexpr int16_t PIC_OBJECTS = 22;
inline constexpr int16_t LAY_DEPTHS = 40;
// A layer the script must not ask for (out of range, too many pictures,
// no free layer or picture slot).
inline constexpr int16_t LAY_ERROR_CODE = -32;

struct Layer {
    // Pictures of the layer; -1 marks a free static layer, 0 a free
    // animation layer. A loaded layer is told by used, so that an
    // animation layer of 0 pictures is not taken for a free one.
    int16_t pictures;
    uint8_t used;
    int16_t res_id;
    uint8_t owner;  // bit 0 the description, bit p + 1 picture p's rectangles, from the ".EXT" data
    uint16_t count;  // pieces or animations
    pc::FarPtr* entries;  // entry k inside the description; 0:0 when it lies outside
    pc::FarPtr* rects;    // one rectangle table a picture
    uint8_t* desc;
    int32_t desc_room;      // bytes of the description
    int32_t rect_room[LAY_PICTURES];
    uint8_t slots[LAY_PICTURES];
};
extern Layer lay_static[LAY_LAYERS];
extern Layer lay_anim[LAY_LAYERS];

// What picture slots 0 to 19 hold for the layers: the picture resource id
// (-1 none) and the layers' uses.
struct LayShare {
    int16_t id;
    uint8_t uses;
};
extern LayShare lay_share[LAY_SHARED_SLOTS];

struct LayCacheEntry {
    int16_t id;
    uint8_t uses;  // 0: free
    uint8_t* data;
};
extern LayCacheEntry lay_cache[LAY_CACHE];

// The sequence player's two working words of its background search.
extern int16_t lay_search[2];

// Entry k of a layer (null past the count or outside the description)
// and the rectangle table of its picture p (null when there is none).
uint8_t* lay_entry(const Layer& layer, int32_t k);
uint8_t* lay_rects(const Layer& layer, int p);

// A block of the memory manager for the layers and sequences; when there
// is no room, the memory manager's fatal error even in its quiet mode.
void* lay_alloc(int32_t size);

// The bytes readable from p in the loaded data that holds it (0 for
// null or a pointer outside).
int32_t lay_room(const uint8_t* p);

int16_t xop_static_layer_load(uint8_t shared);  // 26 with 0
int16_t xop_anim_layer_load(uint8_t shared);    // 16 with 0
void xop_static_layer_free(int16_t layer);      // 27 with -1
void xop_anim_layer_free(int16_t layer);        // 17 with -1
void xop_static_layer_draw();                   // 28
void lay_static_draw(int16_t layer, int16_t piece);
uint8_t* lay_res_acquire(int16_t id);
void lay_res_release(uint8_t* p);
void xop_obj_table_init();  // 20
void xop_obj_table_free();  // 21
// Slot 22 made for the area (script units) when it is empty, and the
// back buffer's area copied into it.
void lay_objects_slot(int16_t x, int16_t y, int16_t w, int16_t h);
void lay_reset();
void lay_free_all();
