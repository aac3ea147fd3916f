// The input script: what a person would do at the machine, on one
// timeline across a whole chain of programs. It is read at every program's
// start from the file PC_SCRIPT names; its position (the step it has come
// to and when) lives in the image, so the next program of a chain goes on
// where the last one was. Steps run as events on the machine's scheduler,
// in virtual time (paced against the host in real time).
//
// The line format. One step a line; blanks separate words; '#' starts a
// comment (outside quotes); empty lines are ignored. Steps run one after
// another; a step that takes time holds the ones after it.
//
//   wait DURATION                  let that much time pass
//   wait text "TEXT" [timeout DURATION]
//                                  until TEXT appears on a row of the text
//                                  screen, or in a graphics mode on a text
//                                  row drawn with the BIOS's characters
//                                  (checked every 10 ms; default timeout
//                                  30 s, after which the run stops)
//   wait frame N                   until the adapter has shown N more
//                                  frames (1 to 65535; a retrace each)
//   wait pixel X Y COLOUR [timeout DURATION]
//                                  until pixel (X, Y) of a graphics screen
//                                  holds COLOUR (0 to 255; checked every
//                                  10 ms, timeout as for wait text)
//   wait area X1 Y1 X2 Y2 COLOUR [timeout DURATION]
//                                  until any pixel of the rectangle from
//                                  (X1, Y1) to (X2, Y2), both included,
//                                  holds COLOUR (X1 <= X2, Y1 <= Y2;
//                                  checked and timed out as wait pixel): a
//                                  mark that may turn up anywhere along a
//                                  line, such as a plotted track
//   key down KEY, key up KEY       a key goes down or comes up
//   press KEY [for DURATION]       down, held (50 ms by default), up
//   type "TEXT"                    each character typed on a US keyboard:
//                                  Shift held where needed, each key held
//                                  30 ms with 30 ms between keys
//   mouse move X Y                 the pointer to pixel (X, Y) of the
//                                  current screen (0 to 4095)
//   mouse button left|right|middle down|up
//   mouse click left|right|middle  down, held 50 ms, up
//   joystick X Y [BUTTON...]       stick A at X, Y (0 to 255 on each
//                                  axis, 128 the centre) with the buttons
//                                  listed (1, 2) held and the others not
//   drive L: absent|present        the disk taken out of drive L or put back
//   screenshot NAME                NAME.txt (the text capture) and NAME.png
//                                  (the picture) in PC_CAPTURE_DIR, made if missing
//   at TIME STEP                   STEP (not a wait) once TIME has passed
//                                  since the script began; at once if it
//                                  has passed already
//
//   DURATION, TIME: a number with a unit, "250ms", "2s", "1.5s"; at most
//   24 hours.
//   KEY: a key name of keys.h ("Esc", "Enter", "F10", "Up", "A", ...,
//   any case), or a scan code: "0x1C" a plain make code (01h to 7Fh),
//   "0xE048" one sent with the E0h prefix.
//   TEXT: in double quotes, UTF-8; \" and \\ stand for " and \, \n for
//   Enter and \t for Tab when typed. "wait text" compares in the code
//   page of the captures (PC_CODEPAGE).
//
// A malformed line stops the run at the program's start, with the script's
// name and the line number on stderr (status 98), before any step runs.
//
// Mouse and joystick steps go to the mouse driver (mouse_move_to,
// mouse_set_buttons) and the game port (joystick_set) when they happen;
// those convert pixels and positions into their own units.
//
// The words, read at every program's start:
//   PC_SCRIPT        the path of the input script
//   PC_RUN_BOUND_MS  virtual milliseconds the run may go on after the
//                    script's last step; then it stops with status 97.
//                    Default with a script in virtual time: 30000; in real
//                    time none. 0 turns the bound off. Without a script
//                    the bound counts from the machine's boot.
// The captures' words (PC_TEXT_CAPTURE, PC_CAPTURE_DIR, PC_CODEPAGE) are
// described in capture.h; PC_TIME=real|virtual in pc/core/machine.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

// The parsed script.
enum class StepKind : uint8_t {
    Wait, WaitText, WaitFrame, WaitPixel, WaitArea, KeyDown, KeyUp, Press, Type, MouseMove, MouseButton, MouseClick,
    Joystick, Drive, Screenshot
};

struct Step {
    StepKind kind;
    uint32_t line;        // in the script, from 1
    uint64_t at_ps;       // "at": since the script began; UINT64_MAX: none
    uint64_t duration_ps; // wait, timeout of wait text, hold of press
    uint8_t scan;         // keys
    bool extended;
    uint16_t x, y;        // mouse, joystick, wait pixel; x: frames of wait frame
    uint16_t x2, y2;      // wait area: the far corner (x, y the near one)
    uint8_t button;       // mouse button; joystick buttons mask; drive present; colour
    char drive;
    std::string text;     // type (ASCII), wait text (code-page bytes), screenshot name
};

// Parses a script; false with "line N: what is wrong" for the first
// malformed line.
bool script_parse(const std::string& source, int codepage, std::vector<Step>* steps,
                  std::string* error);

// Starts a script on the machine now attached, as PC_SCRIPT would (for
// tests): false with the parser's message, nothing started.
bool script_start(const std::string& source, const std::string& name, std::string* error);
// True once the last step has run.
bool script_ended();
// The step the script has come to (0-based index into the parsed steps).
uint32_t script_position();

// What the script keeps in the image.
struct InputState {
    uint32_t active;       // 1 while a script runs or has run
    uint32_t ended;
    uint64_t source_hash;  // of the script's text: a chain runs one script
    uint64_t origin_ps;    // when the script began
    uint64_t step_start_ps;
    uint64_t due_ps;       // when the runner acts next
    uint64_t ended_ps;
    uint32_t step;         // the step it has come to
    uint32_t phase;        // progress inside a step (typing, pressing)
    uint16_t mouse_buttons;  // held now: bit 0 left, 1 right, 2 middle
};

namespace script_internal {
// Every attach: reads PC_SCRIPT and PC_RUN_BOUND_MS, goes on with the
// script where the image says, and sets the run bound.
void connect();
}

} // namespace pc
