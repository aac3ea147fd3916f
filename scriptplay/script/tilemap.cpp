/*
 * Keeps a grid of walkable cells and guides the script's objects across it. xop_map_load checks a
 * map item, points the grid into the script variables and hands out the action records;
 * tile_map_free gives these back. A target set by xop_obj_target goes to tile_path_setup, which
 * chooses waypoints and tests the way with tile_walk_check, itself a run of tile_step moves. The
 * map's state is global, and the script operations on objects change none until a map is loaded.
 * Drawing fills the shared draw_rec, and tile_draw_layer needs the obj_box limits set beforehand.
 */
#include "scriptplay/script/tilemap.h"

#include "scriptplay/base/fatal.h"
#include "scriptplay/base/keyboard.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/timer.h"
#include "scriptplay/base/video.h"
#include "scriptplay/script/draw.h"
#include "scriptplay/script/exec.h"
#include "scriptplay/script/expr.h"
#include "scriptplay/script/hotspot.h"
#include "scriptplay/script/layers.h"
#include "scriptplay/script/scene.h"
#include "scriptplay/script/sound.h"
#include "scriptplay/script/tot.h"

#include "pc/core/clock.h"
#include "pc/core/memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Points into the script variables and is not owned here, so nothing frees it; it outlives
// tile_map_free.
uint8_t* tile_grid = nullptr;
int16_t tile_map_width = 320, tile_cell_width = 0, tile_cell_height = 0, tile_staggered = 0;
uint8_t* tile_waypoints = nullptr;
uint8_t tile_waypoint_count = 0;
// -1 means no map; 0 is a loaded map without objects, so test it through tile_map_loaded.
int16_t tile_object_count = -1;
int16_t tile_sound_count = 0;
int16_t tile_sounds[TILE_SOUNDS];
// Layer numbers set by xop_map_layers; -1 stands for none.
int16_t tile_layer_first = -1, tile_layer_second = -1;
uint8_t tile_list_first = 0, tile_list_second = 0;

namespace {

// A variable's number, not an offset: put_var turns 56 into byte offset 224.
inline constexpr uint32_t VAR_BLOCKED = 56;
// Sizes in bytes. An action record is 5 bytes and 9 an entry in the item, but 6 bytes and 6 an
// entry once copied to an object's block.
inline constexpr int ITEM_HEAD = 6, RECORD = 6, ENTRY_IN = 9, ENTRY = 6, ACTION_MAP = 100;
inline constexpr uint8_t ESCAPE = 0x01;
inline constexpr uint8_t KEY_UP = 0x48, KEY_DOWN = 0x50, KEY_LEFT = 0x4B, KEY_RIGHT = 0x4D;

// What the map allocated for each map object, kept apart from the
// objects so that the release finds it even when the table went first.
struct Owned {
    // The block is null for an object without kept records; free_far passes over it.
    pc::FarPtr table, block;
};
Owned* owned = nullptr;

uint8_t* state_of(const AnimObject& o) { return pc::mem_at(o.state); }
int32_t get32(pc::FarPtr p) { return int32_t(scr_peek_u32(pc::mem_at(p))); }
// Written a byte at a time, low byte first, so the address need not be aligned: 320 is stored as
// 40h 01h 00h 00h.
void put32(pc::FarPtr p, int32_t v) {
    uint8_t* m = pc::mem_at(p);
    for (int i = 0; i < 4; ++i) m[i] = uint8_t(uint32_t(v) >> (8 * i));
}
void put_var(uint32_t n, int32_t v) { expr_var_put(4 * n, 4, uint32_t(v)); }

bool walkable(int16_t x, int16_t y) { return tile_cell(x, y) != 0; }

// The sound ids of operation 80 passed over (a name after FFFFh).
void skip_sound_id() {
    if (scr_read_u16() == 0xFFFF)
        for (int i = 0; i < 9; ++i) scr_read_u8();
}

// The grid's 40-byte rows from g on lie inside the variables.
bool grid_fits(const uint8_t* g, int32_t rows) {
    // A null grid fails the first comparison. With rows 0 this only tells whether the pointer lies
    // inside the variables.
    return script_vars && g >= script_vars && g + TILE_ROW * rows <= script_vars + script_vars_size;
}

// The layout of an item: where its parts lie, checked against its room
// before anything is taken, so that a short item leaves no map.
struct Layout {
    // Byte offsets from the item's start; m is the number of objects that the item gives actions
    // to.
    int32_t cells, waypoints, objects, actions;
    int16_t columns, rows, waypoint_count, m;
};

// The count is a signed byte: 80h to FFh are negative and give no entries.
int32_t entries_of(uint8_t count_byte) { return std::max<int32_t>(int8_t(count_byte), 0); }

// The action records of one object from at: their bytes in the item and
// the block they need (kept records only); false when they run past end.
bool records_size(const uint8_t* item, int32_t at, int32_t room, int32_t* in_item, int32_t* block) {
    // The out values are written only on success, so a caller's zeros stay when a record runs past
    // the room.
    if (at + ACTION_MAP > room) return false;
    const uint8_t* map = item + at;
    int32_t p = at + ACTION_MAP, need = 0;
    for (int k = 0; k < ACTION_MAP; ++k) {
        // FFh marks a slot without a record, so the records lie packed in slot order and can only
        // be found by walking them all.
        if (map[k] == 0xFF) continue;
        if (p + 5 > room) return false;
        const int32_t n = entries_of(item[p + 4]);
        if (p + 5 + ENTRY_IN * n > room) return false;
        // A record for an action past the table still takes its bytes in the item but none in the
        // block. With 2 entries a kept record takes 5 + 18 = 23 bytes there and 6 + 12 = 18 here.
        if (map[k] < TILE_ACTIONS) need += RECORD + ENTRY * n;
        p += 5 + ENTRY_IN * n;
    }
    *in_item = p - at;
    *block = need;
    return true;
}

pc::FarPtr far(void* p) { return p ? pc::far_of(p) : pc::FarPtr{}; }

void free_far(pc::FarPtr p) {
    if (p.linear() != 0) ram_free(pc::mem_at(p));
}

// The rows above row r: r x the cell height, less the staggered correction.
int32_t row_top(int32_t r) { return r * tile_cell_height - (tile_staggered ? num_count_odd(int16_t(r)) : 0); }

// The mouse point's cell, and when it is blocked the nearest walkable one
// along its row and column (left, right, down, up; the first of equal
// distances), else the object's own column.
void mouse_target(const AnimObject& o, int16_t* tx, int16_t* ty) {
    // Divides by the cell width, so a map must be loaded; xop_obj_target makes sure of it through
    // tile_object.
    const int16_t cols = tile_columns(), rows = tile_rows();
    const int32_t mx = hot_mouse_x, my = hot_mouse_y;
    // The column is a plain division, but the row is searched for with row_top, since staggered
    // rows are not all of one height.
    int32_t c = mx / tile_cell_width, r = 0;
    while (r + 1 < rows && row_top(r + 1) <= my) ++r;
    if (walkable(int16_t(c), int16_t(r))) {
        *tx = int16_t(c), *ty = int16_t(r);
        return;
    }
    // The best distance starts at -1, meaning no candidate yet.
    int32_t best = -1, bx = 0, by = 0;
    auto offer = [&](int32_t d, int32_t x, int32_t y) {
        if (best < 0 || d < best) best = d, bx = x, by = y;
    };
    // Distances are in pixels from the mouse to the candidate's nearer edge. With cells 16 wide
    // and the mouse at 50 (column 3), a walkable column 1 is 50 - 32 = 18 away and column 5 is 80
    // - 50 = 30 away.
    for (int32_t x = c - 1; x >= 0; --x)
        if (walkable(int16_t(x), int16_t(r))) {
            offer(mx - (x + 1) * tile_cell_width, x, r);
            break;
        }
    for (int32_t x = c + 1; x < cols; ++x)
        if (walkable(int16_t(x), int16_t(r))) {
            offer(x * tile_cell_width - mx, x, r);
            break;
        }
    for (int32_t y = r + 1; y < rows; ++y)
        if (walkable(int16_t(c), int16_t(y))) {
            offer(row_top(y) - my, c, y);
            break;
        }
    for (int32_t y = r - 1; y >= 0; --y)
        if (walkable(int16_t(c), int16_t(y))) {
            offer(my - row_top(y + 1), c, y);
            break;
        }
    // Nothing walkable in the row or column: the object keeps its own column but takes the mouse's
    // row, and that cell may be blocked too.
    if (best < 0) {
        bx = o.tile[tile::CELL_X];
        by = r;
    }
    *tx = int16_t(bx), *ty = int16_t(by);
}

// For these operations the record's width and height take the cell's last column and last row, not
// a size as in the blit of tile_draw_layer. Column 2 of 16-pixel cells goes from 32 to 47.
void outline_cell(int16_t dest, int16_t x, int16_t y, int16_t colour, int16_t op) {
    draw_rec.dest = dest;
    draw_rec.dest_x = int16_t(x * tile_cell_width);
    draw_rec.dest_y = int16_t(row_top(y));
    draw_rec.width = int16_t((x + 1) * tile_cell_width - 1);
    draw_rec.height = int16_t(row_top(y + 1) - 1);
    draw_rec.colour = colour;
    draw_rec.back_colour = colour;
    draw_op(op);
}

}  // namespace

// 0 while no cell size is known, which makes every cell lie outside in tile_cell. A remainder
// narrower than a cell does not count.
int16_t tile_columns() { return tile_cell_width > 0 ? int16_t(tile_map_width / tile_cell_width) : 0; }
int16_t tile_rows() { return tile_cell_height > 0 ? int16_t(200 / tile_cell_height) : 0; }

// Outside the grid reads as 0, the blocked value, so callers may probe neighbours without checking
// the edges. Rows are TILE_ROW bytes apart however few columns the map has.
uint8_t tile_cell(int16_t x, int16_t y) {
    if (!tile_grid || x < 0 || y < 0 || x >= tile_columns() || y >= tile_rows()) return 0;
    return tile_grid[TILE_ROW * y + x];
}

uint8_t tile_map_loaded() { return tile_object_count >= 0; }

// The table's far pointer lies in the first bytes of the object's tile data; it is copied out
// bytewise, as tile_set_actions copies it in.
pc::FarPtr* tile_actions(const AnimObject& o) {
    pc::FarPtr p;
    std::memcpy(&p, o.tile, sizeof p);
    return p.linear() ? reinterpret_cast<pc::FarPtr*>(pc::mem_at(p)) : nullptr;
}

// Null when the object has no table, the action is out of range or the item gave no record for it.
uint8_t* tile_action(const AnimObject& o, int16_t action) {
    pc::FarPtr* t = tile_actions(o);
    if (!t || action < 0 || action >= TILE_ACTIONS || t[action].linear() == 0) return nullptr;
    return pc::mem_at(t[action]);
}

// A null table stores a zero far pointer, which tile_actions reads back as none.
void tile_set_actions(AnimObject& o, pc::FarPtr* table) {
    const pc::FarPtr p = far(table);
    std::memcpy(o.tile, &p, sizeof p);
}

// The one gate of the script operations: null without a map, without an object table or for a
// number outside it.
AnimObject* tile_object(int16_t n) {
    return tile_map_loaded() && obj_table && n >= 0 && n < obj_count ? &obj_table[n] : nullptr;
}

// How many odd numbers lie in 1 to n: 3 gives 2 and 4 gives 2. As the stagger correction it takes
// a pixel off at each odd row, so with a cell height of 20 the tops are 0, 19, 39, 58, 78.
int16_t num_count_odd(int16_t n) { return n < 0 ? int16_t(0) : int16_t((n + 1) / 2); }

// Gives one move towards the target without looking further ahead. 0 means either arrived or
// stuck, so a caller that must tell them apart compares the cells first.
uint16_t tile_step(int16_t x, int16_t y, int16_t tx, int16_t ty) {
    if (x == tx && y == ty) return 0;
    // One past the last column or row is outside too.
    if (tx < 0 || tx >= tile_columns() || ty < 0 || ty >= tile_rows()) return 0;
    // The direction as a sum: 2 up, 8 down, 1 left, 4 right. A target below and to the right gives
    // 8 + 4 = 12.
    int code = ty > y ? 8 : ty < y ? 2 : 0;
    if (tx > x)
        code += 4;
    else if (tx < x)
        code += 1;
    // From cells of kind 3 or 6 a straight vertical move comes before any diagonal when the target
    // is on another row; if that cell is blocked, the usual order below applies.
    const uint8_t kind = tile_cell(x, y);
    if (kind == 3 || kind == 6) {
        if ((code == 2 || code == 3 || code == 6) && walkable(x, int16_t(y - 1))) return TILE_UP;
        if ((code == 8 || code == 9 || code == 12) && walkable(x, int16_t(y + 1))) return TILE_DOWN;
    }
    struct Try {
        int dx, dy;
        uint16_t move;
    };
    static constexpr Try up{0, -1, TILE_UP}, up_left{-1, -1, TILE_UP_LEFT}, up_right{1, -1, TILE_UP_RIGHT},
        left{-1, 0, TILE_LEFT}, right{1, 0, TILE_RIGHT}, down{0, 1, TILE_DOWN}, down_left{-1, 1, TILE_DOWN_LEFT},
        down_right{1, 1, TILE_DOWN_RIGHT}, none{0, 0, 0};
    // Up to three moves in order of preference; the none entries have move 0 and are skipped. A
    // diagonal direction falls back to its vertical part, then its horizontal one, while a purely
    // horizontal direction has no detour.
    Try order[3] = {none, none, none};
    switch (code) {
    case 2: order[0] = up, order[1] = up_left, order[2] = up_right; break;
    case 3: order[0] = up_left, order[1] = up, order[2] = left; break;
    case 1: order[0] = left; break;
    case 6: order[0] = up_right, order[1] = up, order[2] = right; break;
    case 4: order[0] = right; break;
    case 8: order[0] = down, order[1] = down_left, order[2] = down_right; break;
    case 9: order[0] = down_left, order[1] = down, order[2] = left; break;
    case 12: order[0] = down_right, order[1] = down, order[2] = right; break;
    default: break;
    }
    for (const Try& t : order)
        if (t.move && walkable(int16_t(x + t.dx), int16_t(y + t.dy))) return t.move;
    return 0;
}

// Returns 1 when repeated tile_step moves reach the target, 3 when they do not. As a step never
// backs off from an obstacle, 3 does not prove that no way exists. A null object leaves out the
// waypoint test.
int16_t tile_walk_check(const AnimObject* o, int16_t x, int16_t y, int16_t tx, int16_t ty) {
    if (o) {
        // A waypoint whose third byte is 1 bars the way: when the next one towards the target
        // waypoint is so marked, the answer is 3 whatever the cells say.
        const int cur = o->tile[tile::WAYPOINT], target = o->tile[tile::TARGET_WAYPOINT];
        const int used = tile_waypoints_used();
        if (cur < target && cur + 1 < used && tile_waypoints[3 * (cur + 1) + 2] == 1) return 3;
        if (cur > target && cur - 1 < used && tile_waypoints[3 * (cur - 1) + 2] == 1) return 3;
    }
    // Each move brings the target nearer, so the walk ends; the bound is
    // only a guard. A step reads up to four cells.
    for (int guard = 0; guard < 2 * TILE_ROW * 256; ++guard) {
        // Tested before tile_step, whose 0 would otherwise read as a blocked way.
        if (x == tx && y == ty) return 1;
        const uint16_t m = tile_step(x, y, tx, ty);
        pc::charge(pc::Work::MemoryByte, 4);
        if (!m) return 3;
        if (m == TILE_UP_LEFT || m == TILE_LEFT || m == TILE_DOWN_LEFT) --x;
        if (m == TILE_UP_RIGHT || m == TILE_RIGHT || m == TILE_DOWN_RIGHT) ++x;
        if (m == TILE_UP_LEFT || m == TILE_UP || m == TILE_UP_RIGHT) --y;
        if (m == TILE_DOWN_LEFT || m == TILE_DOWN || m == TILE_DOWN_RIGHT) ++y;
    }
    return 3;
}

// Counts the leading entries in use; the first unfit one ends the list, even if good ones follow.
int16_t tile_waypoints_used() {
    if (!tile_waypoints) return 0;
    const int16_t cols = tile_columns(), rows = tile_rows();
    int16_t n = 0;
    for (; n < tile_waypoint_count; ++n) {
        // Read as signed, so the FFh filling of unused entries is -1 and stops the count. Up to
        // one past the column or row count is accepted, yet tile_step refuses such a cell as a
        // target.
        const int8_t x = int8_t(tile_waypoints[3 * n]), y = int8_t(tile_waypoints[3 * n + 1]);
        if (x < 0 || y < 0 || x > cols + 1 || y > rows + 1) break;
    }
    return n;
}

// Moves the object's waypoint as far towards its target waypoint as can be walked to from (x, y),
// and returns it; it stays as it was when none can be reached.
int16_t tile_waypoint_advance(AnimObject& o, int16_t x, int16_t y) {
    const int16_t used = tile_waypoints_used();
    // A reference into the object, so each tile_walk_check below already sees the waypoint just
    // reached. Going up from 2 to 5 with 3 marked, every check answers 3 and the waypoint stays 2.
    uint8_t& cur = o.tile[tile::WAYPOINT];
    const int16_t target = o.tile[tile::TARGET_WAYPOINT];
    if (used == 0) return cur;
    const int16_t from = cur;
    if (from < target) {
        // An unreachable waypoint does not end the search: the last reachable one wins. From 1 to
        // 4 with only 2 and 4 in reach, the result is 4.
        for (int16_t i = from; i <= target && i < used; ++i)
            if (tile_walk_check(&o, x, y, tile_waypoints[3 * i], tile_waypoints[3 * i + 1]) == 1) cur = uint8_t(i);
    } else {
        // The start is brought below the used count, since the stored waypoint may lie past it.
        // Going down, a marked waypoint ends the search at once.
        for (int16_t i = std::min<int16_t>(from, int16_t(used - 1)); i >= target; --i) {
            if (tile_waypoints[3 * i + 2] == 1) break;
            if (tile_walk_check(&o, x, y, tile_waypoints[3 * i], tile_waypoints[3 * i + 1]) == 1) cur = uint8_t(i);
        }
    }
    return cur;
}

// Needs the object's cell and final cell set. Chooses the waypoints nearest to both, then decides
// between a direct walk and one by waypoints.
void tile_path_setup(AnimObject& o) {
    uint8_t* t = o.tile;
    // The intermediate goal starts as the final cell and stays so unless the walk goes by
    // waypoints and there are some.
    t[tile::INTER_X] = t[tile::FINAL_X];
    t[tile::INTER_Y] = t[tile::FINAL_Y];
    const int16_t used = tile_waypoints_used();
    int best_cur = -1, best_target = -1, cur = 0, target = 0;
    for (int16_t i = 0; i < used; ++i) {
        const int wx = tile_waypoints[3 * i], wy = tile_waypoints[3 * i + 1];
        // Distance is columns plus rows, walls ignored: from cell (2, 3) to waypoint (5, 1) it is
        // 3 + 2 = 5. With <= below, the later of two equally near waypoints is taken.
        const int dc = std::abs(wx - t[tile::CELL_X]) + std::abs(wy - t[tile::CELL_Y]);
        const int dt = std::abs(wx - t[tile::FINAL_X]) + std::abs(wy - t[tile::FINAL_Y]);
        if (best_cur < 0 || dc <= best_cur) best_cur = dc, cur = i;
        if (best_target < 0 || dt <= best_target) best_target = dt, target = i;
    }
    t[tile::WAYPOINT] = uint8_t(cur);
    t[tile::TARGET_WAYPOINT] = uint8_t(target);
    tile_waypoint_advance(o, t[tile::CELL_X], t[tile::CELL_Y]);
    uint8_t* st = state_of(o);
    // The null object keeps marked waypoints out of this test: only the cells decide whether the
    // direct walk works.
    if (tile_walk_check(nullptr, t[tile::CELL_X], t[tile::CELL_Y], t[tile::FINAL_X], t[tile::FINAL_Y]) == 1) {
        st[anim::WALK] = WALK_STRAIGHT;
    } else {
        st[anim::WALK] = WALK_WAYPOINTS;
        if (used > 0) {
            t[tile::INTER_X] = tile_waypoints[3 * t[tile::WAYPOINT]];
            t[tile::INTER_Y] = tile_waypoints[3 * t[tile::WAYPOINT] + 1];
        }
    }
}

// Puts the object's feet on its cell: x at the cell's left edge, y so that the frame's bottom
// meets the cell's bottom.
void tile_place(AnimObject& o) {
    uint8_t* st = state_of(o);
    const int16_t cx = o.tile[tile::CELL_X], cy = o.tile[tile::CELL_Y];
    // Emptied first, so that a frame that sets no box is noticed below and counts as height 0
    // instead of using stale limits.
    obj_box_left = OBJ_EMPTY;
    obj_draw_frame(st[anim::ANIMATION], st[anim::FRAME], st[anim::LAYER], 0, int16_t(get32(o.x)), int16_t(get32(o.y)),
                   0);
    // Top less bottom, so it is negative for a real frame. Row 2 with cells 20 high and a frame
    // from 10 to 49 gives y = 60 - 39 = 21.
    const int32_t height = obj_box_left == OBJ_EMPTY ? 0 : obj_first_top - obj_first_bottom;
    int32_t y = (cy + 1) * tile_cell_height + height;
    if (tile_staggered) y -= num_count_odd(cy);
    put32(o.x, cx * tile_cell_width);
    put32(o.y, y);
}

void xop_map_load() {
    // The operands must be read in this order, the variable offset before the item number.
    const uint16_t ref = expr_var_index();
    const uint16_t id = scr_read_u16();
    uint8_t* g = script_vars ? script_vars + ref : nullptr;
    // Number FFFFh loads nothing and only moves the grid to another place in the variables. With a
    // map loaded all its rows must fit there.
    if (id == 0xFFFF) {
        if (!script_vars || ref >= script_vars_size || (tile_map_loaded() && !grid_fits(g, tile_rows())))
            System_Err(TILE_ERROR_CODE, "Grille hors des variables");
        tile_grid = g;
        return;
    }
    // A map loaded over is given back first.
    tile_map_free();
    // Raised for the load of the item alone: the item is temporary, while the blocks allocated
    // further down stay with the map.
    ram_high = 1;
    uint8_t* item = tot_res_load_ext(int16_t(id), nullptr, nullptr);
    ram_high = 0;
    const int32_t room = lay_room(item);
    Layout l{};
    bool whole = item && room >= ITEM_HEAD;
    if (whole) {
        // The head: byte 0 is the kind (3 for a map 640 wide), byte 1 the waypoint count, bytes
        // 2-3 the cell width, byte 4 the cell height, and byte 5 is 0 for staggered rows.
        const uint16_t cw = scr_peek_u16(item + 2), hw = scr_peek_u16(item + 4);
        const int16_t width = item[0] == 3 ? 640 : 320;
        if (cw == 0 || (hw & 0xFF) == 0) System_Err(TILE_ERROR_CODE, "Cases de taille nulle");
        l.columns = int16_t(width / cw);
        l.rows = int16_t(200 / (hw & 0xFF));
        // A grid row holds TILE_ROW bytes; more columns would run into the next row.
        if (l.columns > TILE_ROW) System_Err(TILE_ERROR_CODE, "Trop de colonnes: %d", int(l.columns));
        // Kind 1 has a fixed number of waypoints and its byte 1 is not used as a count.
        l.waypoint_count = item[0] == 1 ? int16_t(TILE_WAYPOINTS_KIND1) : int16_t(item[1]);
        l.cells = ITEM_HEAD;
        // The cells are packed without padding: at 320 wide, cells of 16 by 20 give 20 x 10 = 200
        // bytes, so the waypoints start at 206.
        l.waypoints = l.cells + int32_t(l.columns) * l.rows;
        int32_t p = l.waypoints + 3 * l.waypoint_count;
        // Two lists of 14-byte entries behind a 2-byte count are stepped over; only their lengths
        // matter here, to find the objects.
        for (int list = 0; list < 2 && whole; ++list) {
            whole = p + 2 <= room;
            if (whole) p += 2 + 14 * int32_t(scr_peek_u16(item + p));
        }
        p += 28;
        whole = whole && p + 2 <= room;
        if (whole) {
            l.m = int16_t(scr_peek_u16(item + p));
            // Object j of the map is entry j of the object table, so the table must be there and
            // long enough before the map is loaded.
            if (l.m < 0 || l.m > (obj_table ? obj_count : 0))
                System_Err(TILE_ERROR_CODE, "Objets de la carte hors de la table: %d", int(scr_peek_u16(item + p)));
            l.objects = p;
            p += 2 + 14 * int32_t(l.m);
            l.actions = p;
            for (int16_t j = 0; j < l.m && whole; ++j) {
                int32_t in_item = 0, block = 0;
                whole = records_size(item, p, room, &in_item, &block);
                p += in_item;
            }
            whole = whole && p <= room;
        }
    }
    if (!whole) {
        // No usable item: its sound ids are passed over and no map is left.
        if (item) ram_free(item);
        const uint16_t n = scr_read_u16();
        for (uint16_t k = 0; k < n; ++k) skip_sound_id();
        return;
    }
    // Offset 0 keeps the grid where it is (the variables' start when there
    // is none yet in them).
    if (ref == 0) g = grid_fits(tile_grid, 0) ? tile_grid : script_vars;
    if (!grid_fits(g, l.rows)) System_Err(TILE_ERROR_CODE, "Grille hors des variables");
    tile_map_width = item[0] == 3 ? 640 : 320;
    tile_cell_width = int16_t(scr_peek_u16(item + 2));
    tile_cell_height = int16_t(item[4]);
    tile_staggered = item[5] == 0;
    // Waypoints: never fewer than one entry, unused ones FFh.
    tile_waypoint_count = uint8_t(l.waypoint_count);
    const int32_t wbytes = std::max<int32_t>(3 * l.waypoint_count, 3);
    tile_waypoints = static_cast<uint8_t*>(lay_alloc(wbytes));
    std::memset(tile_waypoints, 0xFF, size_t(wbytes));
    std::memcpy(tile_waypoints, item + l.waypoints, size_t(3 * l.waypoint_count));
    tile_grid = g;
    // With offset 0 the item's cells are not copied and the grid keeps the variables' present
    // contents. Otherwise the packed rows are spread out to TILE_ROW bytes each; bytes past the
    // last column are left alone.
    if (ref != 0)
        for (int16_t r = 0; r < l.rows; ++r)
            std::memcpy(g + TILE_ROW * r, item + l.cells + int32_t(l.columns) * r, size_t(l.columns));
    // Room for at least one entry, so that a map without objects still has a block for
    // tile_map_free to release.
    owned = static_cast<Owned*>(lay_alloc(int32_t(sizeof(Owned)) * std::max<int16_t>(l.m, 1)));
    int32_t p = l.actions;
    for (int16_t j = 0; j < l.m; ++j) {
        AnimObject& o = obj_table[j];
        int32_t in_item = 0, block_size = 0;
        records_size(item, p, room, &in_item, &block_size);
        const uint8_t* map = item + p;
        auto* table = static_cast<pc::FarPtr*>(lay_alloc(4 * TILE_ACTIONS));
        // Actions that get no record must read as null, as tile_action tests for that.
        for (int a = 0; a < TILE_ACTIONS; ++a) table[a] = pc::FarPtr{};
        uint8_t* block = block_size > 0 ? static_cast<uint8_t*>(lay_alloc(block_size)) : nullptr;
        owned[j] = {far(table), far(block)};
        tile_set_actions(o, table);
        // An object with records but no action 0 stands for it with its
        // first one.
        if (block) table[0] = pc::far_of(block);
        int32_t in = p + ACTION_MAP, out = 0;
        for (int k = 0; k < ACTION_MAP; ++k) {
            const uint8_t a = map[k];
            if (a == 0xFF) continue;
            const int32_t n = entries_of(item[in + 4]);
            if (a < TILE_ACTIONS) {
                uint8_t* r = block + out;
                // When two slots name the same action the later record wins; the earlier one still
                // takes up its place in the block.
                table[a] = pc::far_of(r);
                std::memcpy(r, item + in, 4);
                const int16_t count = int16_t(n);
                // The one-byte count becomes two bytes here, which makes the record head 6 bytes
                // instead of 5.
                r[4] = uint8_t(count), r[5] = uint8_t(uint16_t(count) >> 8);
                for (int32_t e = 0; e < n; ++e) {
                    // Each 9-byte entry shrinks to 6: bytes 0, 2 and 4 are dropped.
                    const uint8_t* s = item + in + 5 + ENTRY_IN * e;
                    uint8_t* d = r + RECORD + ENTRY * e;
                    d[0] = s[1];  // the low bytes of the map sound and the frame
                    d[1] = s[3];
                    d[2] = s[5], d[3] = s[6];
                    d[4] = s[7], d[5] = s[8];
                }
                out += RECORD + ENTRY * n;
            }
            in += 5 + ENTRY_IN * n;
        }
        p += in_item;
    }
    // The cells, waypoints and records copied.
    pc::charge(pc::Work::MemoryByte, uint64_t(p - l.actions) + uint64_t(l.columns) * uint64_t(l.rows) +
                                         3 * uint64_t(l.waypoint_count) + 404 * uint64_t(l.m));
    // All that is kept has been copied by now; nothing may point into the item after this.
    ram_free(item);
    // Set only once every block is in place: from here on the map counts as loaded and
    // tile_map_free will release it.
    tile_object_count = l.m;
    // The map's sounds; past 60 their ids are passed over.
    const uint16_t n = scr_read_u16();
    tile_sound_count = 0;
    for (uint16_t k = 0; k < n; ++k) {
        if (tile_sound_count >= TILE_SOUNDS) {
            skip_sound_id();
            continue;
        }
        tile_sounds[tile_sound_count++] = op_sound_load(1);
    }
}

// Does nothing without a map, so it may be called twice. The grid pointer and cell sizes are left,
// and xop_map_load uses the old grid for offset 0.
void tile_map_free() {
    if (tile_object_count < 0) return;
    for (int16_t j = 0; j < tile_object_count; ++j) {
        // The pointers come from owned, not from the objects, whose table may be gone or shorter
        // by now. Objects still there lose their table pointer, so tile_action gives null and not
        // freed memory.
        free_far(owned[j].block);
        free_far(owned[j].table);
        if (obj_table && j < obj_count) tile_set_actions(obj_table[j], nullptr);
    }
    ram_free(owned);
    owned = nullptr;
    // Negative slots hold no sound to release.
    for (int16_t k = 0; k < tile_sound_count; ++k)
        if (tile_sounds[k] >= 0) op_sound_free(tile_sounds[k]);
    tile_sound_count = 0;
    if (tile_waypoints) ram_free(tile_waypoints);
    tile_waypoints = nullptr;
    tile_waypoint_count = 0;
    tile_object_count = -1;
}

void xop_map_layers() {
    // Both operands are evaluated before the test for -1, so the script is read past them either
    // way.
    const int16_t layers = expr_eval(), lists = expr_eval();
    if (layers == -1) {
        tile_layer_first = tile_layer_second = -1;
        return;
    }
    // The low byte is the first layer, the high byte the second plus one, 0 for none: 0302h gives
    // layers 2 and 2, 0002h gives layer 2 alone. The lists are split the same way but without the
    // offset.
    tile_layer_first = int16_t(layers & 0xFF);
    tile_layer_second = int16_t(((layers >> 8) & 0xFF) - 1);
    tile_list_first = uint8_t(lists);
    tile_list_second = uint8_t(uint16_t(lists) >> 8);
}

void tile_draw_layers(int16_t depth) {
    if (tile_layer_first < 0) return;
    tile_draw_layer(depth, tile_layer_first, tile_list_first);
    if (tile_layer_second >= 0) tile_draw_layer(depth, tile_layer_second, tile_list_second);
}

// Draws again the layer's elements of this row and the rows after it, cut to the obj_box limits,
// so that they cover what stands behind them.
void tile_draw_layer(int16_t row, int16_t layer, int16_t list) {
    if (layer < 0 || layer >= LAY_LAYERS || obj_box_left == OBJ_EMPTY) return;
    const Layer& lay = lay_static[layer];
    const uint8_t* e = lay.used && list >= 0 ? lay_entry(lay, list) : nullptr;
    if (!e) return;
    const int32_t room = lay.desc_room - int32_t(e - lay.desc);
    if (room < 4) return;
    // The entry has a 4-byte head with the count at 2, then 8 bytes an element; a count larger
    // than the remaining room is cut down to it.
    const int32_t n = std::min<int32_t>(scr_peek_u16(e + 2), (room - 4) / 8);
    // One pass for each row keeps the painting order from back to front whatever the order of the
    // elements in the list.
    for (int16_t r = std::max<int16_t>(row, 0); r < TILE_ROW; ++r)
        for (int32_t k = 0; k < n; ++k) {
            const uint8_t* el = e + 4 + 8 * k;
            if (el[2] != r) continue;
            // Picture numbers start at 1, so 0 becomes -1 and the element is skipped.
            const int p = el[0] - 1;
            const uint8_t* rect = p >= 0 && p < lay.pictures ? lay_rects(lay, p) : nullptr;
            if (!rect || 8 * (el[1] + 1) > lay.rect_room[p]) continue;
            rect += 8 * el[1];
            int32_t x1 = int16_t(scr_peek_u16(rect)), x2 = int16_t(scr_peek_u16(rect + 2));
            int32_t y1 = int16_t(scr_peek_u16(rect + 4)), y2 = int16_t(scr_peek_u16(rect + 6));
            int32_t px = int16_t(scr_peek_u16(el + 3)), py = int16_t(scr_peek_u16(el + 5));
            // Cutting the left or top moves the source and the destination by the same amount.
            // With the box from 30 to 50 and an element 0-59 wide at 10, x1 becomes 20 and px 30;
            // then x2 becomes 20 + 50 - 30 = 40, which fills 30 to 50. The left must be cut before
            // the right, which uses the new values.
            if (px < obj_box_left) x1 += obj_box_left - px, px = obj_box_left;
            if (py < obj_box_top) y1 += obj_box_top - py, py = obj_box_top;
            if (px + (x2 - x1) > obj_box_right) x2 = x1 + obj_box_right - px;
            if (py + (y2 - y1) > obj_box_bottom) y2 = y1 + obj_box_bottom - py;
            // An element wholly outside the box ends up with its edges crossed.
            if (x1 > x2 || y1 > y2) continue;
            draw_rec.source = int16_t(lay.slots[p]);
            draw_rec.dest = PIC_BACK;
            draw_rec.source_x = int16_t(x1);
            draw_rec.source_y = int16_t(y1);
            draw_rec.width = int16_t(x2 - x1 + 1);
            draw_rec.height = int16_t(y2 - y1 + 1);
            draw_rec.dest_x = int16_t(px);
            draw_rec.dest_y = int16_t(py);
            draw_rec.blit_mode = int16_t(el[7] ? 3 : 0);
            draw_op(DRAW_BLIT_TOO);
        }
}

void xop_obj_target() {
    // The target comes before the object number, and all three are read even when there is no such
    // object.
    int16_t tx = expr_eval(), ty = expr_eval();
    const int16_t n = expr_eval();
    AnimObject* o = tile_object(n);
    if (!o) return;
    uint8_t* st = state_of(*o);
    // The target is kept as the script gave it, -1 as FFh; the corrected cell goes to the final
    // cell below.
    st[anim::TARGET_X] = uint8_t(tx);
    st[anim::TARGET_Y] = uint8_t(ty);
    if (st[anim::FOLLOW] && tx == -1 && ty == -1) mouse_target(*o, &tx, &ty);
    put_var(VAR_BLOCKED, 0);
    const uint8_t kind = tile_cell(tx, ty);
    if (tile_map_width == 640 && kind == 11) {
        ++ty;
    } else if (kind == 19 || kind == 20) {
        // Finds both ends of the run of this kind in the column. tile_cell gives 0 outside the
        // grid, which is neither 19 nor 20, so both loops end.
        int16_t top = ty, bottom = ty;
        while (tile_cell(tx, int16_t(top - 1)) == kind) --top;
        while (tile_cell(tx, int16_t(bottom + 1)) == kind) ++bottom;
        ty = bottom - ty + 1 > ty - top + 1 ? int16_t(bottom + 1) : int16_t(top - 1);
    }
    o->tile[tile::FINAL_X] = uint8_t(tx);
    o->tile[tile::FINAL_Y] = uint8_t(ty);
    tile_path_setup(*o);
}

void xop_obj_cell() {
    const uint16_t rx = expr_var_index(), ry = expr_var_index();
    const int16_t n = expr_eval();
    const AnimObject* o = tile_object(n);
    // Without such an object the two variables keep their values.
    if (!o) return;
    expr_var_put(rx, 4, o->tile[tile::CELL_X]);
    expr_var_put(ry, 4, o->tile[tile::CELL_Y]);
}

void xop_obj_stop() {
    AnimObject* o = tile_object(expr_eval());
    // Only the walk state changes; the object's cell and final cell stay.
    if (o) state_of(*o)[anim::WALK] = WALK_ARRIVED;
}

// Outlines walkable cells in the colour of their kind and marks the waypoints, then shows a cell
// cursor moved by the arrow keys until Escape. The marks are drawn into the pictures themselves
// and are not taken out afterwards.
void tile_debug_view() {
    const int16_t cols = tile_columns(), rows = tile_rows();
    for (int16_t dest : {int16_t(PIC_BACK), PIC_OBJECTS})
        for (int16_t y = 0; y < rows; ++y)
            for (int16_t x = 0; x < cols; ++x)
                if (walkable(x, y)) outline_cell(dest, x, y, tile_cell(x, y), DRAW_FRAME);
    const int16_t used = tile_waypoints_used();
    for (int16_t i = 0; i < used; ++i)
        outline_cell(PIC_BACK, tile_waypoints[3 * i], tile_waypoints[3 * i + 1],
                     tile_waypoints[3 * i + 2] == 1 ? 14 : 15, DRAW_BOX);
    scr_dirty_add(0, 0, int16_t(tile_map_width - 1), 199);
    scr_screen_update();
    int16_t cx = 0, cy = 0;
    while (key_state[ESCAPE] != 0xFF) {
        if (key_state[KEY_LEFT] == 0xFF && cx > 0) --cx;
        if (key_state[KEY_RIGHT] == 0xFF && cx + 1 < cols) ++cx;
        if (key_state[KEY_UP] == 0xFF && cy > 0) --cy;
        if (key_state[KEY_DOWN] == 0xFF && cy + 1 < rows) ++cy;
        // The rectangle takes inclusive edges, with row_top giving both the top and the next row's
        // top less one, so staggered rows are followed.
        vid_rect_op(&vid_screen, int16_t(cx * tile_cell_width), int16_t(row_top(cy)),
                    int16_t((cx + 1) * tile_cell_width - 1), int16_t(row_top(cy + 1) - 1));
        char text[32];
        // The %2d fields keep the text at one length, so each pass covers the last. draw_rec.text
        // points into this local buffer, so the drawing must come before the pass ends.
        std::snprintf(text, sizeof text, "x=%2d y=%2d ", int(cx), int(cy));
        draw_rec.dest = PIC_SCREEN;
        draw_rec.text = text;
        draw_rec.font = 0;
        draw_rec.dest_x = 160;
        draw_rec.dest_y = 0;
        draw_rec.colour = 15;
        draw_rec.back_colour = 0;
        draw_rec.blit_mode = 0;
        draw_op(DRAW_TEXT);
        // Sets the pace: a held arrow key moves the cursor by one cell a pass, at most 25 a
        // second.
        tick_delay_ms(40);
    }
    scr_dirty_add(0, 0, int16_t(tile_map_width - 1), 199);
    scr_screen_update();
}
