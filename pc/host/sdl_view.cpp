// The window through SDL2 (see pc/io/viewer.h).
#include "pc/io/viewer.h"

#include "pc/core/host_wait.h"
#include "pc/io/input_ring.h"
#include "pc/io/keys.h"
#include "pc/sound/mixer.h"
#include "pc/video/render.h"

#include <SDL.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace pc {

namespace {

// Host keys to set-1 keys. Pause and Print Screen take keys.h's sequences.
struct KeyMap {
    SDL_Scancode sdl;
    uint8_t scan;
    bool extended;
};

constexpr KeyMap kKeyMap[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, false}, {SDL_SCANCODE_1, 0x02, false},
    {SDL_SCANCODE_2, 0x03, false}, {SDL_SCANCODE_3, 0x04, false},
    {SDL_SCANCODE_4, 0x05, false}, {SDL_SCANCODE_5, 0x06, false},
    {SDL_SCANCODE_6, 0x07, false}, {SDL_SCANCODE_7, 0x08, false},
    {SDL_SCANCODE_8, 0x09, false}, {SDL_SCANCODE_9, 0x0A, false},
    {SDL_SCANCODE_0, 0x0B, false}, {SDL_SCANCODE_MINUS, 0x0C, false},
    {SDL_SCANCODE_EQUALS, 0x0D, false}, {SDL_SCANCODE_BACKSPACE, 0x0E, false},
    {SDL_SCANCODE_TAB, 0x0F, false}, {SDL_SCANCODE_Q, 0x10, false},
    {SDL_SCANCODE_W, 0x11, false}, {SDL_SCANCODE_E, 0x12, false},
    {SDL_SCANCODE_R, 0x13, false}, {SDL_SCANCODE_T, 0x14, false},
    {SDL_SCANCODE_Y, 0x15, false}, {SDL_SCANCODE_U, 0x16, false},
    {SDL_SCANCODE_I, 0x17, false}, {SDL_SCANCODE_O, 0x18, false},
    {SDL_SCANCODE_P, 0x19, false}, {SDL_SCANCODE_LEFTBRACKET, 0x1A, false},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, false}, {SDL_SCANCODE_RETURN, 0x1C, false},
    {SDL_SCANCODE_LCTRL, 0x1D, false}, {SDL_SCANCODE_A, 0x1E, false},
    {SDL_SCANCODE_S, 0x1F, false}, {SDL_SCANCODE_D, 0x20, false},
    {SDL_SCANCODE_F, 0x21, false}, {SDL_SCANCODE_G, 0x22, false},
    {SDL_SCANCODE_H, 0x23, false}, {SDL_SCANCODE_J, 0x24, false},
    {SDL_SCANCODE_K, 0x25, false}, {SDL_SCANCODE_L, 0x26, false},
    {SDL_SCANCODE_SEMICOLON, 0x27, false}, {SDL_SCANCODE_APOSTROPHE, 0x28, false},
    {SDL_SCANCODE_GRAVE, 0x29, false}, {SDL_SCANCODE_LSHIFT, 0x2A, false},
    {SDL_SCANCODE_BACKSLASH, 0x2B, false}, {SDL_SCANCODE_Z, 0x2C, false},
    {SDL_SCANCODE_X, 0x2D, false}, {SDL_SCANCODE_C, 0x2E, false},
    {SDL_SCANCODE_V, 0x2F, false}, {SDL_SCANCODE_B, 0x30, false},
    {SDL_SCANCODE_N, 0x31, false}, {SDL_SCANCODE_M, 0x32, false},
    {SDL_SCANCODE_COMMA, 0x33, false}, {SDL_SCANCODE_PERIOD, 0x34, false},
    {SDL_SCANCODE_SLASH, 0x35, false}, {SDL_SCANCODE_RSHIFT, 0x36, false},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, false}, {SDL_SCANCODE_LALT, 0x38, false},
    {SDL_SCANCODE_SPACE, 0x39, false}, {SDL_SCANCODE_CAPSLOCK, 0x3A, false},
    {SDL_SCANCODE_F1, 0x3B, false}, {SDL_SCANCODE_F2, 0x3C, false},
    {SDL_SCANCODE_F3, 0x3D, false}, {SDL_SCANCODE_F4, 0x3E, false},
    {SDL_SCANCODE_F5, 0x3F, false}, {SDL_SCANCODE_F6, 0x40, false},
    {SDL_SCANCODE_F7, 0x41, false}, {SDL_SCANCODE_F8, 0x42, false},
    {SDL_SCANCODE_F9, 0x43, false}, {SDL_SCANCODE_F10, 0x44, false},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, false}, {SDL_SCANCODE_SCROLLLOCK, 0x46, false},
    {SDL_SCANCODE_KP_7, 0x47, false}, {SDL_SCANCODE_KP_8, 0x48, false},
    {SDL_SCANCODE_KP_9, 0x49, false}, {SDL_SCANCODE_KP_MINUS, 0x4A, false},
    {SDL_SCANCODE_KP_4, 0x4B, false}, {SDL_SCANCODE_KP_5, 0x4C, false},
    {SDL_SCANCODE_KP_6, 0x4D, false}, {SDL_SCANCODE_KP_PLUS, 0x4E, false},
    {SDL_SCANCODE_KP_1, 0x4F, false}, {SDL_SCANCODE_KP_2, 0x50, false},
    {SDL_SCANCODE_KP_3, 0x51, false}, {SDL_SCANCODE_KP_0, 0x52, false},
    {SDL_SCANCODE_KP_PERIOD, 0x53, false}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56, false},
    {SDL_SCANCODE_F11, 0x57, false}, {SDL_SCANCODE_F12, 0x58, false},
    {SDL_SCANCODE_KP_ENTER, 0x1C, true}, {SDL_SCANCODE_RCTRL, 0x1D, true},
    {SDL_SCANCODE_KP_DIVIDE, 0x35, true}, {SDL_SCANCODE_PRINTSCREEN, 0x37, true},
    {SDL_SCANCODE_RALT, 0x38, true}, {SDL_SCANCODE_PAUSE, 0x45, true},
    {SDL_SCANCODE_HOME, 0x47, true}, {SDL_SCANCODE_UP, 0x48, true},
    {SDL_SCANCODE_PAGEUP, 0x49, true}, {SDL_SCANCODE_LEFT, 0x4B, true},
    {SDL_SCANCODE_RIGHT, 0x4D, true}, {SDL_SCANCODE_END, 0x4F, true},
    {SDL_SCANCODE_DOWN, 0x50, true}, {SDL_SCANCODE_PAGEDOWN, 0x51, true},
    {SDL_SCANCODE_INSERT, 0x52, true}, {SDL_SCANCODE_DELETE, 0x53, true},
    {SDL_SCANCODE_LGUI, 0x5B, true}, {SDL_SCANCODE_RGUI, 0x5C, true},
    {SDL_SCANCODE_APPLICATION, 0x5D, true},
};

bool map_key(SDL_Scancode s, KeyCode* k) {
    for (const auto& m : kKeyMap)
        if (m.sdl == s) {
            *k = KeyCode{m.scan, m.extended};
            return true;
        }
    return false;
}

bool is_modifier(KeyCode k) {
    return k.scan == 0x1D || k.scan == 0x2A || k.scan == 0x36 || k.scan == 0x38 ||
           (k.extended && (k.scan == 0x5B || k.scan == 0x5C));
}

// A PC keyboard's default typematic: 500 ms, then 10.9 makes a second.
constexpr uint32_t kRepeatDelayMs = 500;
constexpr uint32_t kRepeatPeriodMs = 92;
// The sound queued beyond this is late: the oldest part is dropped.
constexpr uint32_t kMaxQueuedSamples = kMixRateHz * 30 / 1000;
constexpr uint8_t kCtrlBreak[4] = {0xE0, 0x46, 0xE0, 0xC6};

uint8_t axis_position(int16_t v) { return uint8_t((int32_t(v) + 32768) >> 8); }

} // namespace

struct Viewer::Impl {
    Image* image = nullptr;
    ViewerOptions o;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int tex_w = 0, tex_h = 0;
    SDL_AudioDeviceID audio = 0;
    SDL_GameController* pad = nullptr;
    bool sdl_up = false;
    bool captured = false;
    std::string program;
    std::unique_ptr<FrameBuffer> frame = std::make_unique<FrameBuffer>();
    bool have_frame = false;
    uint32_t shown = 0;
    ViewRect rect{0, 0, 0, 0};
    std::vector<uint32_t> pixels;
    std::vector<uint32_t> columns;  // the source column of each window column
    std::vector<int16_t> sound;
    KeyCode repeat_key{0, false};
    uint32_t repeat_at = 0;
    float rest_x = 0, rest_y = 0;
    uint8_t pad_x = 128, pad_y = 128, pad_buttons = 0;
    bool swallowed[SDL_NUM_SCANCODES] = {};
    uint8_t buttons = 0;  // mouse buttons held
    bool dirty = false;   // the window wants drawing
    uint64_t taken = 0;   // samples taken from the ring
    bool sound_busy = false;  // the last sound taken was not quiet, or the device still plays
    // The bell: a thread sleeps on the frame ring's bell and turns each
    // ring into one SDL event, so that the window sleeps until a frame,
    // sound or a host event comes.
    uint32_t wake_event = 0;
    std::thread bell_thread;
    std::atomic<bool> bell_stop{false};
    std::atomic<bool> wake_pending{false};
    void bell_loop();

    FrameRing& frames() { return *reinterpret_cast<FrameRing*>(image->frames()); }
    InputRing& input() { return input_ring_of(image->rings()); }
    SoundRing& sound_ring() {
        return *reinterpret_cast<SoundRing*>(image->rings() + kSoundRingOffset);
    }

    void send(const uint8_t* b, size_t n) {
        if (n) (void)input_ring_key(input(), b, n);  // a full ring: the key is lost, as on a PC
    }
    void send_key(KeyCode k, bool down) {
        uint8_t b[6];
        send(b, key_bytes(k, down, b));
    }
    void update_title() {
        std::string t = (program.empty() ? std::string("pcrun") : program) + " - pcrun";
        if (o.mouse) t += captured ? " - Ctrl+Alt+G releases the mouse" : " - a click takes the mouse, Ctrl+Alt+G releases it";
        if (window) SDL_SetWindowTitle(window, t.c_str());
    }
    void capture(bool on) {
        if (!o.mouse || on == captured) return;
        if (SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) != 0 && on) return;
        captured = on;
        rest_x = rest_y = 0;
        if (!on && buttons) {
            buttons = 0;
            (void)input_ring_buttons(input(), 0);
        }
        update_title();
    }
    void key(const SDL_KeyboardEvent& e);
    void motion(const SDL_MouseMotionEvent& e);
    void pad_event(const SDL_Event& e);
    void take_frame();
    void take_sound();
    void draw();
};

void Viewer::Impl::key(const SDL_KeyboardEvent& e) {
    if (e.repeat) return;  // the typematic is ours
    bool down = e.type == SDL_KEYDOWN;
    // The event's own modifiers: the state when the key went, not now.
    uint16_t mod = e.keysym.mod;
    bool ctrl_alt = (mod & KMOD_CTRL) && (mod & KMOD_ALT);
    SDL_Scancode sc = e.keysym.scancode;
    if (sc < 0 || sc >= SDL_NUM_SCANCODES) return;
    // The combinations are the viewer's: their keys' releases are too.
    if (!down && swallowed[sc]) {
        swallowed[sc] = false;
        if (sc == SDL_SCANCODE_P) send_key(KeyCode{kScanPrintScreen, true}, false);
        return;
    }
    if (down && ctrl_alt &&
        (sc == SDL_SCANCODE_G || sc == SDL_SCANCODE_B || sc == SDL_SCANCODE_P)) {
        swallowed[sc] = true;
        if (sc == SDL_SCANCODE_G) capture(false);
        else if (sc == SDL_SCANCODE_B) send(kCtrlBreak, sizeof kCtrlBreak);
        else send_key(KeyCode{kScanPrintScreen, true}, true);
        return;
    }
    if (down && (mod & KMOD_ALT) && sc == SDL_SCANCODE_RETURN) {
        swallowed[sc] = true;
        bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    KeyCode k;
    if (!map_key(e.keysym.scancode, &k)) return;
    if (is_pause(k) && (mod & KMOD_CTRL)) {
        if (down) send(kCtrlBreak, sizeof kCtrlBreak);
        return;
    }
    send_key(k, down);
    bool prtsc = k.extended && k.scan == kScanPrintScreen;
    if (down && !is_modifier(k) && !is_pause(k) && !prtsc) {
        repeat_key = k;
        repeat_at = SDL_GetTicks() + kRepeatDelayMs;
    } else if (!down && k.scan == repeat_key.scan && k.extended == repeat_key.extended) {
        repeat_key = KeyCode{0, false};
    }
}

void Viewer::Impl::motion(const SDL_MouseMotionEvent& e) {
    if (!captured || !have_frame || rect.w <= 0 || rect.h <= 0) return;
    // The pointer follows the host's across the picture at the driver's
    // default ratio: 640 units across, 8 mickeys for 8 units across and 16
    // for 8 down.
    rest_x += float(e.xrel) * 640.0f / float(rect.w);
    rest_y += float(e.yrel) * 2.0f * float(frame->h.height) / float(rect.h);
    int dx = int(rest_x), dy = int(rest_y);
    if (dx == 0 && dy == 0) return;
    if (input_ring_motion(input(), int16_t(dx), int16_t(dy))) {
        rest_x -= float(dx);
        rest_y -= float(dy);
    }
}

void Viewer::Impl::pad_event(const SDL_Event& e) {
    if (e.type == SDL_CONTROLLERDEVICEADDED) {
        if (!pad) pad = SDL_GameControllerOpen(e.cdevice.which);
        return;
    }
    if (e.type == SDL_CONTROLLERDEVICEREMOVED) {
        if (pad && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == e.cdevice.which) {
            SDL_GameControllerClose(pad);
            pad = nullptr;
        }
        return;
    }
    if (e.type == SDL_CONTROLLERAXISMOTION) {
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) pad_x = axis_position(e.caxis.value);
        else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) pad_y = axis_position(e.caxis.value);
        else return;
    } else {
        uint8_t bit = e.cbutton.button == SDL_CONTROLLER_BUTTON_A   ? 1
                      : e.cbutton.button == SDL_CONTROLLER_BUTTON_B ? 2
                                                                    : 0;
        if (!bit) return;
        pad_buttons = e.type == SDL_CONTROLLERBUTTONDOWN ? uint8_t(pad_buttons | bit)
                                                         : uint8_t(pad_buttons & ~bit);
    }
    if (o.joystick) (void)input_ring_joystick(input(), 0, pad_x, pad_y, pad_buttons);
}

void Viewer::Impl::take_frame() {
    FrameRing& fr = frames();
    uint32_t c = fr.counter.load(std::memory_order_acquire);
    if (have_frame && c == shown) return;
    // The front frame stays put until the next flip; a flip during the
    // copy shows as a changed counter, and the copy is made again.
    for (int tries = 0; tries < 3; ++tries) {
        c = fr.counter.load(std::memory_order_acquire);
        if (c == 0) return;  // nothing rendered yet
        const FrameBuffer& f = fr.frame[fr.front.load(std::memory_order_acquire) & 1];
        // The same picture again (a program waiting in a menu): nothing to
        // copy or draw.
        if (have_frame && f.h.hash == frame->h.hash && f.h.width == frame->h.width &&
            f.h.height == frame->h.height && fr.counter.load(std::memory_order_acquire) == c) {
            shown = c;
            return;
        }
        frame->h = f.h;
        if (frame->h.width == 0 || frame->h.width > kFrameMaxWidth || frame->h.height == 0 ||
            frame->h.height > kFrameMaxHeight)
            return;
        memcpy(frame->pixels, f.pixels, size_t(frame->h.width) * frame->h.height);
        if (fr.counter.load(std::memory_order_acquire) == c) break;
    }
    have_frame = true;
    shown = c;
    dirty = true;
}

void Viewer::Impl::bell_loop() {
    std::atomic<uint32_t>& bell = frames().bell;
    uint32_t seen = bell.load(std::memory_order_acquire);
    while (!bell_stop.load(std::memory_order_acquire)) {
        word_wait(bell, seen, 1'000'000'000);
        uint32_t now = bell.load(std::memory_order_acquire);
        if (now == seen) continue;
        seen = now;
        if (!wake_pending.exchange(true)) {
            SDL_Event e{};
            e.type = wake_event;
            SDL_PushEvent(&e);
        }
    }
}

void Viewer::Impl::take_sound() {
    sound_busy = false;
    if (!audio) {
        SoundRing& r = sound_ring();
        r.read_count.store(r.write_count.load(std::memory_order_acquire), std::memory_order_release);
        return;
    }
    // A backlog beyond what may wait (the window was busy, or the program
    // ran ahead) is the past: play from the newest sound on.
    SoundRing& r = sound_ring();
    uint64_t w = r.write_count.load(std::memory_order_acquire);
    uint64_t rd = r.read_count.load(std::memory_order_relaxed);
    if (w - rd > kMaxQueuedSamples) {
        taken += w - rd - kMaxQueuedSamples / 2;
        r.read_count.store(w - kMaxQueuedSamples / 2, std::memory_order_release);
    }
    sound.resize(kMaxQueuedSamples);
    uint64_t first = 0;
    size_t n = sound_ring_read(sound_ring(), sound.data(), sound.size(), &first);
    if (n == 0) {
        sound_busy = SDL_GetQueuedAudioSize(audio) > 0;
        return;
    }
    taken += n;
    for (size_t i = 0; i < n && !sound_busy; ++i) sound_busy = sound[i] != sound[0] || sound[i] != 0;
    uint32_t queued = SDL_GetQueuedAudioSize(audio) / sizeof(int16_t);
    size_t keep = n;
    if (queued + n > kMaxQueuedSamples) {
        // Late (the host was busy, or the program ran ahead): drop the
        // oldest sound rather than let the delay grow.
        if (n >= kMaxQueuedSamples / 2) {
            SDL_ClearQueuedAudio(audio);
            keep = kMaxQueuedSamples / 2;
        } else if (queued > kMaxQueuedSamples / 2) {
            SDL_ClearQueuedAudio(audio);
        }
    }
    SDL_QueueAudio(audio, sound.data() + (n - keep), uint32_t(keep * sizeof(int16_t)));
}

void Viewer::Impl::draw() {
    int ww = 0, wh = 0;
    SDL_GetRendererOutputSize(renderer, &ww, &wh);
    if (ww <= 0 || wh <= 0) return;
    if (!texture || tex_w != ww || tex_h != wh) {
        if (texture) SDL_DestroyTexture(texture);
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                    SDL_TEXTUREACCESS_STREAMING, ww, wh);
        if (!texture) return;
        tex_w = ww;
        tex_h = wh;
    }
    pixels.assign(size_t(ww) * size_t(wh), 0xFF000000u);
    if (have_frame) {
        const uint32_t w = frame->h.width, h = frame->h.height;
        rect = viewer_fit(ww, wh, int(w), int(h), o.square_pixels);
        uint32_t pal[256];
        for (int i = 0; i < 256; ++i)
            pal[i] = 0xFF000000u | uint32_t(frame->h.palette[i][0]) << 16 |
                     uint32_t(frame->h.palette[i][1]) << 8 | frame->h.palette[i][2];
        columns.resize(size_t(rect.w));
        for (int x = 0; x < rect.w; ++x) columns[size_t(x)] = uint32_t(uint64_t(x) * w / uint32_t(rect.w));
        for (int y = 0; y < rect.h; ++y) {
            const uint8_t* src = frame->pixels + size_t(uint64_t(y) * h / uint32_t(rect.h)) * w;
            uint32_t* dst = pixels.data() + size_t(rect.y + y) * size_t(ww) + size_t(rect.x);
            for (int x = 0; x < rect.w; ++x) dst[x] = pal[src[columns[size_t(x)]]];
        }
    }
    SDL_UpdateTexture(texture, nullptr, pixels.data(), ww * 4);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
}

ViewRect viewer_fit(int win_w, int win_h, int w, int h, bool square) {
    if (win_w <= 0 || win_h <= 0 || w <= 0 || h <= 0) return {0, 0, 0, 0};
    // The picture's shape: a monitor's 4:3, or the pixels' own.
    int64_t an = square ? w : 4, ad = square ? h : 3;
    int64_t fit_w = std::min<int64_t>(win_w, int64_t(win_h) * an / ad);
    int64_t dw = fit_w >= w ? fit_w / w * w : fit_w;
    int64_t dh = dw * ad / an;
    if (dw < 1 || dh < 1) return {0, 0, 0, 0};
    return {int((win_w - dw) / 2), int((win_h - dh) / 2), int(dw), int(dh)};
}

bool viewer_built() { return true; }

bool display_present() {
    const char* d = getenv("DISPLAY");
    const char* wl = getenv("WAYLAND_DISPLAY");
    return (d && *d) || (wl && *wl);
}

namespace {

const char* env_word(const char* name) {
    const char* v = getenv(name);
    return v && *v ? v : nullptr;
}

// The displays the environment names, as a message says them.
std::string display_names() {
    std::string s;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = env_word(name)) s += std::string(s.empty() ? "" : " or ") + name + "=" + v;
    return s.empty() ? std::string("no display (DISPLAY is not set)") : s;
}

// SDL's drivers that show a window, for the displays named: without this
// SDL falls back to its offscreen driver, and a run goes on unseen.
std::string window_drivers() {
    std::string s;
    if (env_word("DISPLAY")) s = "x11";
    if (env_word("WAYLAND_DISPLAY")) s += s.empty() ? "wayland" : ",wayland";
    return s;
}

bool shows_windows(const char* driver) {
    return driver && (strcmp(driver, "x11") == 0 || strcmp(driver, "wayland") == 0);
}

// While SDL looks for a sound device, what the host's sound libraries
// print of their search (ALSA's "cannot find card", JACK's server) goes
// nowhere: the viewer says "no sound device" in one line instead.
class StderrMuted {
public:
    StderrMuted() {
        fflush(stderr);
        saved_ = dup(2);
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, 2);
        if (null >= 0) close(null);
    }
    ~StderrMuted() {
        fflush(stderr);
        if (saved_ < 0) return;
        dup2(saved_, 2);
        close(saved_);
    }
    StderrMuted(const StderrMuted&) = delete;
    StderrMuted& operator=(const StderrMuted&) = delete;

private:
    int saved_ = -1;
};

} // namespace

Viewer::Viewer() : impl_(std::make_unique<Impl>()) {}
Viewer::~Viewer() { close(); }

bool Viewer::open(Image& image, const ViewerOptions& options, std::string* error) {
    close();
    Impl& v = *impl_;
    v.image = &image;
    v.o = options;
    v.program = options.program;
    // The host's Ctrl-C in the window is a key for the program; SDL must
    // not turn the terminal's signals into a quit either.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Only the drivers of the displays named (a caller's SDL_VIDEODRIVER
    // still wins, and is checked below).
    SDL_SetHint(SDL_HINT_VIDEODRIVER, window_drivers().c_str());
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        *error = "cannot open a window on " + display_names() + " (" + SDL_GetError() + ")";
        SDL_Quit();
        return false;
    }
    v.sdl_up = true;
    if (!shows_windows(SDL_GetCurrentVideoDriver())) {
        const char* d = SDL_GetCurrentVideoDriver();
        *error = "cannot open a window on " + display_names() + " (SDL's driver " +
                 (d ? d : "none") + " shows none)";
        close();
        return false;
    }
    int win_w = 960, win_h = 720;
    SDL_DisplayMode dm;
    if (SDL_GetDesktopDisplayMode(0, &dm) == 0 && dm.h > 0 && dm.h * 9 / 10 < win_h) {
        win_h = dm.h * 9 / 10;
        win_w = win_h * 4 / 3;
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | (options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    v.window = SDL_CreateWindow("pcrun", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, win_w,
                                win_h, flags);
    // The scaling is ours, so a GPU would only copy the finished picture:
    // SDL's software renderer straight to the window's framebuffer does
    // that for less (a software GL under a virtual display costs far more).
    if (v.window) v.renderer = SDL_CreateRenderer(v.window, -1, SDL_RENDERER_SOFTWARE);
    if (!v.window || !v.renderer) {
        *error = std::string("cannot open the window: ") + SDL_GetError();
        close();
        return false;
    }
    if (options.sound) {
        StderrMuted muted;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            SDL_AudioSpec want{}, have{};
            want.freq = int(kMixRateHz);
            want.format = AUDIO_S16SYS;
            want.channels = 1;
            // About 21 ms a device buffer: the device's thread wakes 47
            // times a second rather than 190, and the sound stays within
            // 50 ms.
            want.samples = 1024;
            v.audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
            if (v.audio) SDL_PauseAudioDevice(v.audio, 0);
        }
    }
    if (options.joystick) SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    // The sound starts now: what the ring held before is the past.
    SoundRing& sr = v.sound_ring();
    sr.read_count.store(sr.write_count.load(std::memory_order_acquire), std::memory_order_release);
    input_ring_open(v.input());
    v.frames().watchers.fetch_add(1, std::memory_order_acq_rel);
    v.wake_event = SDL_RegisterEvents(1);
    if (v.wake_event != uint32_t(-1)) {
        v.bell_stop = false;
        v.bell_thread = std::thread([&v] { v.bell_loop(); });
    }
    v.update_title();
    v.draw();
    SDL_RenderPresent(v.renderer);
    return true;
}

bool Viewer::step(int wait_ms) {
    Impl& v = *impl_;
    if (!v.window) return false;
    // The wait ends in time for a key's repeat, and soon while sound plays
    // (the device is fed in small pieces); otherwise a frame, sound or a
    // host event ends it.
    uint32_t now = SDL_GetTicks();
    if (v.repeat_key.scan) {
        int until = SDL_TICKS_PASSED(now, v.repeat_at) ? 0 : int(v.repeat_at - now);
        if (until < wait_ms) wait_ms = until;
    }
    if (v.sound_busy && wait_ms > 5) wait_ms = 5;
    SDL_Event e;
    bool any = SDL_WaitEventTimeout(&e, wait_ms < 0 ? 0 : wait_ms) != 0;
    while (any) {
        if (e.type == v.wake_event) v.wake_pending = false;
        switch (e.type) {
        case SDL_QUIT: return false;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                v.capture(false);
                v.repeat_key = KeyCode{0, false};  // its release goes elsewhere
            }
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                e.window.event == SDL_WINDOWEVENT_EXPOSED)
                v.dirty = true;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: v.key(e.key); break;
        case SDL_MOUSEMOTION: v.motion(e.motion); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (!v.o.mouse) break;
            if (!v.captured) {
                if (e.type == SDL_MOUSEBUTTONDOWN) v.capture(true);
                break;
            }
            uint8_t bit = e.button.button == SDL_BUTTON_LEFT     ? 1
                          : e.button.button == SDL_BUTTON_RIGHT  ? 2
                          : e.button.button == SDL_BUTTON_MIDDLE ? 4
                                                                 : 0;
            if (!bit) break;
            v.buttons = e.type == SDL_MOUSEBUTTONDOWN ? uint8_t(v.buttons | bit)
                                                      : uint8_t(v.buttons & ~bit);
            (void)input_ring_buttons(v.input(), v.buttons);
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERAXISMOTION:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: v.pad_event(e); break;
        default: break;
        }
        any = SDL_PollEvent(&e) != 0;
    }
    now = SDL_GetTicks();
    if (v.repeat_key.scan && SDL_TICKS_PASSED(now, v.repeat_at)) {
        v.send_key(v.repeat_key, true);
        v.repeat_at = now + kRepeatPeriodMs;
    }
    v.take_sound();
    v.take_frame();
    if (v.dirty) {
        v.dirty = false;
        v.draw();
        SDL_RenderPresent(v.renderer);
    }
    return true;
}

void Viewer::set_program(const std::string& name) {
    if (name == impl_->program) return;
    impl_->program = name;
    impl_->update_title();
}

std::string Viewer::title() const {
    return impl_->window ? SDL_GetWindowTitle(impl_->window) : "";
}

bool Viewer::read_window(std::vector<uint8_t>* rgb, int* w, int* h) {
    Impl& v = *impl_;
    if (!v.renderer) return false;
    v.take_frame();
    v.draw();
    int ww = 0, wh = 0;
    SDL_GetRendererOutputSize(v.renderer, &ww, &wh);
    std::vector<uint32_t> px(size_t(ww) * size_t(wh));
    if (SDL_RenderReadPixels(v.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), ww * 4) != 0)
        return false;
    SDL_RenderPresent(v.renderer);
    rgb->resize(px.size() * 3);
    for (size_t i = 0; i < px.size(); ++i) {
        (*rgb)[i * 3] = uint8_t(px[i] >> 16);
        (*rgb)[i * 3 + 1] = uint8_t(px[i] >> 8);
        (*rgb)[i * 3 + 2] = uint8_t(px[i]);
    }
    *w = ww;
    *h = wh;
    return true;
}

ViewRect Viewer::picture_rect() const { return impl_->rect; }
uint32_t Viewer::shown_frame() const { return impl_->shown; }

uint32_t Viewer::queued_sound_ms() const {
    if (!impl_->audio) return 0;
    return uint32_t(uint64_t(SDL_GetQueuedAudioSize(impl_->audio)) / sizeof(int16_t) * 1000 / kMixRateHz);
}

uint64_t Viewer::sound_taken() const { return impl_->taken; }
bool Viewer::silent() const { return impl_->window && impl_->o.sound && !impl_->audio; }

void Viewer::close() {
    Impl& v = *impl_;
    if (v.bell_thread.joinable()) {
        v.bell_stop = true;
        v.frames().bell.fetch_add(1, std::memory_order_release);
        word_wake(v.frames().bell);
        v.bell_thread.join();
    }
    if (v.image && v.window) {
        input_ring_close(v.input());
        v.frames().watchers.fetch_sub(1, std::memory_order_acq_rel);
    }
    if (v.pad) SDL_GameControllerClose(v.pad);
    if (v.audio) SDL_CloseAudioDevice(v.audio);
    if (v.texture) SDL_DestroyTexture(v.texture);
    if (v.renderer) SDL_DestroyRenderer(v.renderer);
    if (v.window) SDL_DestroyWindow(v.window);
    if (v.sdl_up) SDL_Quit();
    v.image = nullptr;
    v.pad = nullptr;
    v.audio = 0;
    v.texture = nullptr;
    v.renderer = nullptr;
    v.window = nullptr;
    v.sdl_up = false;
    v.captured = false;
    v.have_frame = false;
}

namespace {

// The host program now running in the chain's process.
std::string chain_program(int pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(f, name);
    return name;
}

} // namespace

int viewer_run(Viewer& viewer, int pid) {
    // The chain's end is waited for on a thread of its own, which wakes
    // the window with an event: the window itself sleeps until something
    // happens.
    std::atomic<bool> ended{false};
    int status = 0;
    uint32_t end_event = SDL_RegisterEvents(1);
    std::thread waiter([&] {
        int st = 0;
        pid_t r;
        while ((r = waitpid(pid, &st, 0)) < 0 && errno == EINTR) {
        }
        status = r == pid ? (WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st)) : -1;
        ended = true;
        if (end_event != uint32_t(-1)) {
            SDL_Event e{};
            e.type = end_event;
            SDL_PushEvent(&e);
        }
    });
    uint32_t named_at = 0;
    for (;;) {
        if (ended) {
            waiter.join();
            viewer.close();
            return status;
        }
        uint32_t now = SDL_GetTicks();
        if (SDL_TICKS_PASSED(now, named_at)) {
            std::string name = chain_program(pid);
            if (!name.empty()) viewer.set_program(name);
            named_at = now + 500;
        }
        // The program's name is looked at twice a second: an exec changes it.
        if (!viewer.step(end_event == uint32_t(-1) ? 4 : 500)) {
            // The window closed: the machine is switched off.
            if (!ended) kill(pid, SIGKILL);
            waiter.join();
            viewer.close();
            return 0;
        }
    }
}

} // namespace pc
