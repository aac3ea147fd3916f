// The window: the adapter's picture, the mixed sound and the keyboard,
// mouse and joystick of the host, for the machine image of a chain of
// programs. It runs in pcrun's own process while pcrun waits for the chain
// (pcrun already maps the image and is the chain's parent, so it sees the
// chain end and can switch the machine off when the window is closed);
// the programs replace each other by exec underneath while the window, the
// sound device and the input stay up.
//
// The picture is the renderer's frame (the same pixels as the PNG
// capture), scaled nearest-neighbour to the 4:3 of a monitor by default
// (square pixels as an option), by whole multiples where the window allows.
// Alt+Enter toggles fullscreen. On a profile with a mouse a click captures
// the pointer (relative motion becomes mickeys); Ctrl+Alt+G releases it,
// as the title says. Ctrl+Alt+B sends Ctrl-Break (as Ctrl+Pause does) and
// Ctrl+Alt+P Print Screen, for keyboards without those keys. Keys repeat
// as a PC keyboard's do (500 ms, then 10.9 a second). A host game
// controller becomes stick A on a profile with a joystick.
//
// Built only with SDL2 (pc/host/sdl_view.cpp; viewer_built() says so).
#pragma once
#include "pc/core/image.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pc {

struct ViewerOptions {
    std::string program;        // named in the title
    bool square_pixels = false;
    bool fullscreen = false;
    bool mouse = false;         // the profile has a mouse
    bool joystick = false;      // the profile has a joystick
    bool sound = true;
};

// True in a build with the window.
bool viewer_built();
// A display to open a window on (DISPLAY or WAYLAND_DISPLAY set). Whether
// it takes a window shows only when one is opened: open() accepts only a
// driver that shows it (X11, Wayland), never SDL's offscreen one.
bool display_present();

struct ViewRect {
    int x, y, w, h;
};
// Where a w x h picture sits in a window of win_w x win_h.
ViewRect viewer_fit(int win_w, int win_h, int w, int h, bool square_pixels);

class Viewer {
public:
    Viewer();
    ~Viewer();
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    // Opens the window and the sound on the image, and starts feeding the
    // image's input ring. Returns false with a message.
    bool open(Image& image, const ViewerOptions& options, std::string* error);
    // One turn: host events in, the newest frame and the sound out; waits
    // up to wait_ms for a host event. False once the window was closed.
    bool step(int wait_ms);
    void set_program(const std::string& name);
    std::string title() const;
    // The window's own pixels (RGB, row by row), read back from SDL, and
    // where the picture sits in them.
    bool read_window(std::vector<uint8_t>* rgb, int* w, int* h);
    ViewRect picture_rect() const;
    // The frame counter of the frame on show.
    uint32_t shown_frame() const;
    // Sound handed to the host's device and not yet played, in ms; the
    // samples taken from the ring so far.
    uint32_t queued_sound_ms() const;
    uint64_t sound_taken() const;
    // The sound was asked for and no host device opened: the run goes on
    // silent (the mixed stream is taken and dropped).
    bool silent() const;
    void close();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// pcrun's loop: shows the machine until the chain (process chain_pid)
// ends, then returns its status as run_and_wait does. Closing the window
// switches the machine off: the chain is killed and 0 returned.
int viewer_run(Viewer& viewer, int chain_pid);

} // namespace pc
