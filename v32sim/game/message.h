// Radio messages: texts of the mission file and of the program shown one or
// two lines at a time in a strip near the bottom of the 3D view, with the
// radio portrait beside it, each for the time the message-wait slider
// sets. Eight wait in a ring; those queued with priority are also kept in
// a history of ten that the message-log screen (key D) lists. Texts may
// hold "%" codes for the pilot's names read from "player.dat".
#pragma once
#include "v32sim/game/panel.h"
#include "v32sim/world/lerp.h"
#include "v32sim/world/rect.h"

#include <cstdint>

inline constexpr int MSG_QUEUE_SIZE = 8;
inline constexpr int MSG_HISTORY_SIZE = 10;
inline constexpr int16_t MSG_WAIT_START = 31;
inline constexpr int16_t MSG_TIME_MIN = 13, MSG_TIME_MAX = 45;  // flight steps, slider 0 and 62
inline constexpr int MSG_NAME_BYTES = 16;                       // 15 characters and the NUL
inline constexpr int MSG_CALL_NAME_BYTES = 20;                  // 19 characters and the NUL
inline constexpr int MSG_PLAYER_BYTES = 91;                     // read of "player.dat"
inline constexpr int MSG_PLAYER_NAME_END = 90;                  // the name stops here without a NUL
// The room msg_expand writes into, the NUL included; a longer result is cut.
inline constexpr int MSG_EXPAND_BYTES = 300;
inline constexpr int16_t MSG_PORTRAIT_BITMAP = 32;  // of the optional panel set
inline constexpr uint16_t MSG_MODULE_LINE = 146;    // the save blocks refused

// A queued message: its lines are consecutive NUL-terminated strings.
struct RadioMessage {
    const char* text;
    uint16_t lines;     // still to show
    uint16_t time;      // flight steps left for the lines shown
    uint8_t priority;
    uint8_t is_new;
    uint8_t kind;       // 0: the radio portrait beside the strip
};

struct MessageHistory {
    const char* text;
    uint16_t lines;     // 0: empty
};

// The strip and the portrait with the pictures under them.
struct MessageLayout {
    Rect strip, portrait;
};
inline constexpr MessageLayout MSG_LAYOUT_EXTERNAL = {{60, 185, 260, 15}, {3, 152, 48, 48}};
inline constexpr MessageLayout MSG_LAYOUT_COCKPIT = {{30, 108, 260, 15}, {11, 129, 48, 48}};

// A built-in list of alternatives: head word N << 8 | kind, then N texts,
// each a run of NUL-terminated lines ended by an empty one.
struct MsgAlternatives {
    uint16_t head;
    const char* const* texts;
};

extern RadioMessage msg_ring[MSG_QUEUE_SIZE];
extern int16_t msg_head, msg_tail, msg_count;
extern RadioMessage* msg_current;   // the head being shown, or null
extern int16_t msg_redraw;          // frames that still draw the strip
extern LerpStepper msg_wait_map;    // slider 0..62 onto 13..45
extern int16_t msg_wait_value;
extern uint16_t msg_display_time;   // of new messages
extern MessageHistory msg_history[MSG_HISTORY_SIZE];
extern int16_t msg_history_index;   // the next to write
extern char msg_first_name[MSG_NAME_BYTES], msg_last_name[MSG_NAME_BYTES];
extern char msg_call_name[MSG_CALL_NAME_BYTES];
extern const MessageLayout* msg_layout;
extern void* msg_strip_save;
extern void* msg_portrait_save;

// The slider map at 31, an empty queue and history, the two save blocks
// (refused: the system error MESSAGE:146). Binds the mission's hooks.
void msg_init();
void msg_bind_hooks();
// 1 when queued. A priority message enters the history even when the
// queue refuses it; it first drops every waiting message without priority
// but never the head while it is shown. Without priority only into an
// empty queue.
int16_t msg_queue(const char* text, int16_t lines, int16_t priority, int16_t kind);
void msg_random_alternative(const MsgAlternatives* list);
// The text with %C %F %L (call, first, last name in upper case) and %c %f
// %l (as stored) replaced, cut to MSG_EXPAND_BYTES; answers dest.
char* msg_expand(char* dest, const char* text);
void msg_set_wait(int16_t slider);
// The pilot's names from the first 91 bytes of "player.dat".
void msg_load_pilot();
// Each flight step.
void msg_update();
// Each frame, after everything else; r the redraw countdown.
void msg_draw(int16_t r);
void msg_layout_cockpit();
void msg_layout_external();

// The message-log screen: its three regions, the poll of its state (0:
// leave) and the log region's drawing.
inline constexpr int MSG_LOG_REGIONS = 3;
inline constexpr int16_t MSG_LOG_FIRST_Y = 28, MSG_LOG_END_Y = 190;
extern PanelRegion msg_log_regions[MSG_LOG_REGIONS];
void msg_log_open();
int16_t msg_log_poll(int16_t x, int16_t y, int16_t buttons, int16_t key);
void msg_log_draw();
