// The interrupt 21h dispatcher (the process side's functions first, then
// the console, then the files), the DOS clock and version, and the file
// side's boot and attach.
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_devices.h"
#include "pc/dos/dos_files_internal.h"
#include "pc/dos/dos_seams.h"
#include "pc/core/image.h"
#include "pc/core/log.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "pc/chipset/rtc.h"

#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace pc::dos_internal {

namespace {

using namespace dos;

// The tick count runs from 0 at midnight up to 1573040 a day, about 18.2 ticks a second.
constexpr uint32_t kTicksPerDay = 0x1800B0;
constexpr uint64_t kHundredthsPerDay = 8640000;

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month has to be 1 to 12 already, since it indexes the table unchecked. set_date tests the
// month first and relies on the short circuit of its condition to keep a bad one out of here.
int days_in_month(int y, int m) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// Counts whole days from 1 January 1980 and shifts them so that 0 is Sunday. For 1 March 1980 that
// is 31 + 29 = 60 days, and (60 + 2) % 7 = 6, a Saturday.
uint8_t weekday_of(int y, int m, int d) {
    // 1 January 1980 was a Tuesday.
    int64_t days = (dos_to_host_time(0, pack_date({uint16_t(y), uint8_t(m), uint8_t(d), 0})) -
                    dos_to_host_time(0, (1 << 5) | 1)) / 86400;
    return uint8_t((days + 2) % 7);
}

// Moves the stored date on by one day, carrying into month and year: 28 February 1980 becomes the
// 29th, 31 December 1999 becomes 1 January 2000.
void next_day() {
    FilesState& s = fst();
    if (++s.day > days_in_month(s.year, s.month)) {
        s.day = 1;
        if (++s.month > 12) {
            s.month = 1;
            ++s.year;
        }
    }
}

// Reads the BIOS tick count and, as a side effect, keeps the date. The BIOS clears its midnight
// flag when it is read through this call, so the day has to be advanced here or the passing of
// midnight is lost.
uint32_t read_ticks() {
    Regs r;
    r.ah = 0x00;
    int86(0x1A, r);
    // DOS learns of midnight from the flag the BIOS tick leaves.
    if (r.al) next_day();
    return (uint32_t(r.cx) << 16) | r.dx;
}

// Packs two decimal digits into one byte for the real-time clock calls: 59 becomes 59h. The value
// has to lie between 0 and 99.
uint8_t bcd(int v) { return uint8_t(((v / 10) << 4) | (v % 10)); }

// --- Register conversions ------------------------------------------------

bool read_asciiz(FarPtr p, std::string* out) {
    out->clear();
    // A path with no NUL within kPathArgMax bytes is refused, so a wild pointer can't make the
    // scan run on. The caller must not use the partial text left in out.
    for (uint32_t i = 0; i < kPathArgMax; ++i) {
        uint8_t c = peekb(p + int32_t(i));
        if (!c) return true;
        *out += char(c);
    }
    return false;
}

// Buffers named by DS:DX wrap inside their segment, as the CPU addresses them.
void copy_in(FarPtr p, void* host, uint32_t n) {
    auto* h = static_cast<uint8_t*>(host);
    for (uint32_t i = 0; i < n; ++i) h[i] = peekb(p + int32_t(i));
}

// Goes byte by byte through the far pointer for the same wrap: after offset FFFFh comes offset 0
// of the same segment.
void copy_out(FarPtr p, const void* host, uint32_t n) {
    auto* h = static_cast<const uint8_t*>(host);
    for (uint32_t i = 0; i < n; ++i) pokeb(p + int32_t(i), h[i]);
}

// Reports the outcome the DOS way, carry set and the code in AX. On success AX is left alone, so a
// caller may store its own result there before or after this call. The last error also survives a
// success, and function 59h goes on reporting it.
void set_result(Regs& r, int err) {
    r.set_cf(err != 0);
    if (err) {
        r.ax = uint16_t(err);
        fst().last_error = uint16_t(err);
    }
}

// A function on a path at DS:DX.
template <class F> void with_path(Regs& r, F f) {
    // Reads the path, hands it to f and turns the error f returns into carry and AX. If the path
    // has no end, f is not called at all. Callers with a result for AX store it afterwards and
    // only when carry is clear, since on failure AX holds the error code.
    std::string p;
    if (!read_asciiz(FarPtr(r.ds, r.dx), &p)) return set_result(r, kErrPathNotFound);
    set_result(r, f(p.c_str()));
}

void ioctl(Regs& r) {
    FilesState& s = fst();
    switch (r.al) {
    case 0x00: {
        uint16_t info = 0;
        int err = dos::device_info(r.bx, &info);
        if (!err) r.dx = info;
        return set_result(r, err);
    }
    // Only the handle is checked here; the device bits passed in DX are not stored.
    case 0x01: {
        uint16_t info = 0;
        return set_result(r, dos::device_info(r.bx, &info));
    }
    // Input status (06h) and output status (07h) share the handle check. Readiness is answered in
    // AL, FFh or 00h, so set_result is called with 0 even when the device is not ready.
    case 0x06:
    case 0x07: {
        uint16_t info = 0;
        int err = dos::device_info(r.bx, &info);
        if (err) return set_result(r, err);
        bool ready = true;
        // Bit 7 marks a character device and bit 0 the standard input, so the keyboard is asked
        // only for a console input handle. Files, other devices and output status report ready.
        if (r.al == 0x06 && (info & 0x80) && (info & 0x01)) ready = console_key_ready();
        r.al = ready ? 0xFF : 0x00;
        return set_result(r, 0);
    }
    case 0x08:
    case 0x09: {
        // BL counts from 1 with 0 for the current drive, while the drive table counts from 0: BL =
        // 3 is index 2, drive C:.
        int d = r.bl == 0 ? s.current_drive : r.bl - 1;
        if (d >= kDrives || !s.drives[d].configured) return set_result(r, kErrInvalidDrive);
        if (r.al == 0x08) {
            r.ax = d < 2 ? 0 : 1;  // A: and B: are removable
        } else {
            r.dx = s.drives[d].read_only ? 0x1000 : 0x0000;  // a CD answers as a network drive
        }
        return set_result(r, 0);
    }
    case 0x0A: {
        uint16_t info = 0;
        int err = dos::device_info(r.bx, &info);
        if (!err) r.dx = 0;
        return set_result(r, err);
    }
    default: return set_result(r, kErrInvalidFunction);
    }
}

// Returns true when the function belongs to the files, even if it failed, because errors travel in
// the registers. False lets int21_dos offer the call to the next group.
bool files_int21(Regs& r) {
    FilesState& s = fst();
    switch (r.ah) {
    case 0x0D: return true;  // disk reset: nothing is cached
    case 0x0E: r.al = select_drive(r.dl); return true;
    case 0x19: r.al = s.current_drive; return true;
    case 0x1A:
        s.dta = FarPtr(r.ds, r.dx).dword();
        // Until this is set, current_dta answers with the fallback area instead of the stored
        // address.
        s.dta_set = 1;
        return true;
    case 0x2F: {
        FarPtr d = current_dta();
        r.es = d.seg;
        r.bx = d.off;
        return true;
    }
    case 0x36: {
        DiskFree f{};
        // This function reports a bad drive through FFFFh in AX and doesn't use carry, hence no
        // set_result here.
        if (disk_free(r.dl, &f) != 0) {
            r.ax = 0xFFFF;
            return true;
        }
        r.ax = f.sectors_per_cluster;
        r.bx = f.free_clusters;
        r.cx = f.bytes_per_sector;
        r.dx = f.total_clusters;
        return true;
    }
    case 0x39: with_path(r, [](const char* p) { return mkdir(p); }); return true;
    case 0x3A: with_path(r, [](const char* p) { return rmdir(p); }); return true;
    case 0x3B: with_path(r, [](const char* p) { return chdir(p); }); return true;
    case 0x3C:
    case 0x5B: {
        uint16_t h = 0;
        // The attributes and the choice between 3Ch and 5Bh are taken before the call. 5Bh goes to
        // create_new, 3Ch to create, and both share the path and handle handling.
        uint16_t attrib = r.cx;
        bool fresh = r.ah == 0x5B;
        with_path(r, [&](const char* p) { return fresh ? create_new(p, attrib, &h) : create(p, attrib, &h); });
        if (!r.cf()) r.ax = h;
        return true;
    }
    case 0x3D: {
        uint16_t h = 0;
        uint8_t mode = r.al;
        with_path(r, [&](const char* p) { return open(p, mode, &h); });
        if (!r.cf()) r.ax = h;
        return true;
    }
    case 0x3E: set_result(r, close(r.bx)); return true;
    case 0x3F: {
        // The data passes through a host buffer of CX bytes. Only the bytes really read are copied
        // out, so memory behind a short read keeps its contents, and on an error nothing is
        // copied.
        std::vector<uint8_t> buf(r.cx);
        uint16_t done = 0;
        int err = read(r.bx, buf.data(), r.cx, &done);
        if (!err) {
            copy_out(FarPtr(r.ds, r.dx), buf.data(), done);
            r.ax = done;
        }
        set_result(r, err);
        return true;
    }
    case 0x40: {
        std::vector<uint8_t> buf(r.cx);
        // The program's bytes are all fetched before the write, so the file side works on host
        // memory and doesn't deal with segment wrap.
        copy_in(FarPtr(r.ds, r.dx), buf.data(), r.cx);
        uint16_t done = 0;
        int err = write(r.bx, buf.data(), r.cx, &done);
        if (!err) r.ax = done;
        set_result(r, err);
        return true;
    }
    case 0x41: with_path(r, [](const char* p) { return remove(p); }); return true;
    case 0x42: {
        uint32_t pos = 0;
        // CX:DX is one signed offset: CX = FFFFh with DX = FFFEh means two bytes back. The new
        // position returns the other way round, with its high word in DX and its low word in AX.
        int err = seek(r.bx, int32_t((uint32_t(r.cx) << 16) | r.dx), r.al, &pos);
        if (!err) {
            r.ax = uint16_t(pos);
            r.dx = uint16_t(pos >> 16);
        }
        set_result(r, err);
        return true;
    }
    case 0x43: {
        uint8_t fn = r.al;
        uint8_t a = uint8_t(r.cx);
        if (fn > 1) {
            set_result(r, kErrInvalidFunction);
            return true;
        }
        uint16_t cx_in = r.cx;
        // The check of CX sits inside the callback, so an unterminated path is reported before bad
        // attributes. Setting refuses anything above FFh; reading fills a, which reaches CX only
        // after success.
        with_path(r, [&](const char* p) {
            if (fn == 1) return cx_in > 0xFF ? int(kErrAccessDenied) : set_attributes(p, a);
            return get_attributes(p, &a);
        });
        if (!r.cf() && fn == 0) r.cx = a;
        return true;
    }
    case 0x44: ioctl(r); return true;
    case 0x45: {
        uint16_t h = 0;
        int err = dup(r.bx, &h);
        if (!err) r.ax = h;
        set_result(r, err);
        return true;
    }
    case 0x46: set_result(r, dup2(r.bx, r.cx)); return true;
    case 0x47: {
        std::string dir;
        int err = getcwd(r.dl, &dir);
        // The length includes the closing NUL, so the root, an empty string, still writes one
        // byte.
        if (!err) copy_out(FarPtr(r.ds, r.si), dir.c_str(), uint32_t(dir.size() + 1));
        set_result(r, err);
        return true;
    }
    case 0x4E:
    case 0x4F: {
        // The search works on a host copy of the transfer area. It is copied back even after an
        // error, because the reserved bytes carry the search position and next_match moves that on
        // when the listing is exhausted.
        FarPtr at = current_dta();
        Dta dta{};
        copy_in(at, &dta, sizeof dta);
        int err;
        if (r.ah == 0x4E) {
            uint16_t attrib = r.cx;
            std::string p;
            err = read_asciiz(FarPtr(r.ds, r.dx), &p) ? find_first(p.c_str(), attrib, &dta)
                                                      : int(kErrPathNotFound);
        } else {
            err = find_next(&dta);
        }
        copy_out(at, &dta, sizeof dta);
        set_result(r, err);
        return true;
    }
    case 0x56: {
        std::string from, to;
        // Both names are read before rename is called, so a bad second pointer changes nothing on
        // disk.
        if (!read_asciiz(FarPtr(r.ds, r.dx), &from) || !read_asciiz(FarPtr(r.es, r.di), &to)) {
            set_result(r, kErrPathNotFound);
            return true;
        }
        set_result(r, rename(from.c_str(), to.c_str()));
        return true;
    }
    case 0x57: {
        if (r.al == 0) {
            uint16_t t = 0, d = 0;
            int err = file_time(r.bx, &t, &d);
            if (!err) {
                r.cx = t;
                r.dx = d;
            }
            set_result(r, err);
        } else if (r.al == 1) {
            set_result(r, set_file_time(r.bx, r.cx, r.dx));
        } else {
            set_result(r, kErrInvalidFunction);
        }
        return true;
    }
    case 0x59:
        // The code is not cleared by reading it, so a repeated call gives the same answer. Class,
        // action and locus are answered as zero.
        r.ax = s.last_error;
        r.bx = 0;
        r.ch = 0;
        return true;
    case 0x68: {
        uint16_t info = 0;
        set_result(r, dos::device_info(r.bx, &info));  // writes reach the host at once
        return true;
    }
    default: return false;
    }
}

// The last group asked, with the vectors, the clock, the version and the break flag. As in
// files_int21, false means that the function is unknown here.
bool system_int21(Regs& r) {
    FilesState& s = fst();
    switch (r.ah) {
    case 0x25: set_vector(r.al, FarPtr(r.ds, r.dx)); return true;
    case 0x35: {
        FarPtr v = get_vector(r.al);
        r.es = v.seg;
        r.bx = v.off;
        return true;
    }
    case 0x2A: {
        Date d = get_date();
        r.cx = d.year;
        r.dh = d.month;
        r.dl = d.day;
        r.al = d.weekday;
        return true;
    }
    // The weekday is passed as 0 because set_date doesn't look at it; get_date works it out from
    // the other three fields.
    case 0x2B: r.al = set_date({r.cx, r.dh, r.dl, 0}) ? 0x00 : 0xFF; return true;
    case 0x2C: {
        Time t = get_time();
        r.ch = t.hour;
        r.cl = t.minute;
        r.dh = t.second;
        r.dl = t.hundredths;
        return true;
    }
    case 0x2D: r.al = set_time({r.ch, r.cl, r.dh, r.dl}) ? 0x00 : 0xFF; return true;
    case 0x2E: s.verify = r.al & 1; return true;
    case 0x54: r.al = s.verify; return true;
    case 0x30:
        r.al = s.version_major;
        r.ah = s.version_minor;
        r.bh = 0xFF;  // OEM: Microsoft
        r.bl = 0;
        r.cx = 0;
        return true;
    case 0x33:
        switch (r.al) {
        case 0x00: r.dl = s.break_check; return true;
        case 0x01: s.break_check = r.dl & 1; return true;
        case 0x05: r.dl = 3; return true;  // booted from C:
        case 0x06:
            r.bl = s.version_major;
            r.bh = s.version_minor;
            r.dl = 0;
            r.dh = 0;
            return true;
        default: r.al = 0xFF; return true;
        }
    default: return false;
    }
}

// Every interrupt 21h call that reaches the resident stub comes through here. The groups are asked
// in a fixed order and the first to return true ends the call; the process side comes first, and
// its terminating functions do not return. A function nobody claims ends in PC_FAIL instead of an
// error code.
void int21_dos(Regs& r) {
    DispatchScope scope;
    // Functions up to 0Ch are left out of this check even when break checking is on.
    if (fst().break_check && r.ah > 0x0C) check_break();
    if (process_int21(r)) return;
    if (console_int21(r) || files_int21(r) || system_int21(r)) return;
    PC_FAIL("interrupt 21h function %02Xh (AX=%04Xh) is not provided by this machine", r.ah, r.ax);
}

void write_block_device_header() {
    // What BP:SI names at a critical error: a block device's header (next
    // pointer, attribute word with bit 15 clear, two entry offsets, units).
    uint32_t a = uint32_t(kBlockDeviceSeg) << 4;
    for (uint32_t i = 0; i < 18; ++i) pokeb(a + i, 0);
    poked(a, 0xFFFFFFFF);
    pokew(a + 4, 0x0800);  // removable media
    pokeb(a + 10, kDrives);
}

} // namespace

// Only the date is taken from the real-time clock. From then on the stored date advances through
// read_ticks, and the time of day comes from the tick count.
void date_boot() {
    FilesState& s = fst();
    CalendarTime t = rtc_now();
    s.year = uint16_t(t.year);
    s.month = uint8_t(t.month);
    s.day = uint8_t(t.day);
}

// Lays out the file state in a fresh machine image. The state is cleared before anything else is
// set, so the later calls find zeros wherever they don't write. The drives are not set up yet;
// pending_configure leaves that to files_connect.
void files_boot() {
    FilesState& s = image().slot<FilesState>(Slot::Dos);
    memset(&s, 0, sizeof s);
    s.magic = kFilesMagic;
    s.version_major = 5;
    s.version_minor = 0;
    // Drives count from 0 for A:, so 2 is C:.
    s.current_drive = 2;
    s.pending_configure = 1;
    date_boot();
    handles_reset_standard();
    write_block_device_header();
    for (uint8_t v : {0x21, 0x24, 0x2F}) set_vector(v, resident_stub(v));
    console_boot();
}

// Ties this process's host functions to the stubs that files_boot placed on the vectors. The state
// itself lives in the image, so its magic is checked before it is used.
void files_connect() {
    register_resident(0x21, int21_dos);
    register_critical_error_resident();
    register_devices_residents();
    console_register_residents();
    FilesState& s = fst();
    if (s.magic != kFilesMagic) PC_FAIL("the machine image holds no DOS file state");
    handles_drop_foreign();
    if (s.pending_configure) {
        // Cleared first, so the drives are configured once per image and a later connect to the
        // same image keeps them.
        s.pending_configure = 0;
        std::vector<std::string> words;
        for (char** e = environ; e && *e; ++e)
            if (strncmp(*e, "PC_", 3) == 0) words.push_back(*e);
        std::string error;
        if (!configure(words, &error)) PC_FAIL("%s", error.c_str());
    }
}

} // namespace pc::dos_internal

namespace pc::dos {

using namespace dos_internal;

// Hours take 5 bits, minutes 6 and seconds 5 in steps of two, so an odd second is rounded down:
// 13:45:31 packs to 6DAFh and unpacks as 13:45:30.
uint16_t pack_time(const Time& t) {
    return uint16_t((t.hour << 11) | (t.minute << 5) | (t.second / 2));
}

// The year is kept as an offset from 1980 in the top 7 bits: 7 March 1995 gives 15, 3 and 7,
// packed as 1E67h. Earlier years count as 1980.
uint16_t pack_date(const Date& d) {
    int y = d.year < 1980 ? 0 : d.year - 1980;
    return uint16_t((y << 9) | (d.month << 5) | d.day);
}

Date get_date() {
    ServiceScope scope;
    // Called for its side effect: a midnight not yet noticed moves the stored date on before the
    // fields are read.
    read_ticks();
    FilesState& s = fst();
    return {s.year, s.month, s.day, weekday_of(s.year, s.month, s.day)};
}

Time get_time() {
    ServiceScope scope;
    // The product passes 32 bits, hence the 64-bit arithmetic. Noon is 786520 ticks, which gives
    // 4320000 hundredths and 12:00:00.00.
    uint64_t cs = uint64_t(read_ticks()) * kHundredthsPerDay / kTicksPerDay;
    // A count at or past a full day is held at 23:59:59.99, so hour 24 can't appear.
    if (cs >= kHundredthsPerDay) cs = kHundredthsPerDay - 1;
    Time t;
    t.hour = uint8_t(cs / 360000);
    t.minute = uint8_t(cs / 6000 % 60);
    t.second = uint8_t(cs / 100 % 60);
    t.hundredths = uint8_t(cs % 100);
    return t;
}

bool set_date(const Date& d) {
    ServiceScope scope;
    // The order of the tests matters, as the month must be known good before it is used to look up
    // the length of the month.
    if (d.year < 1980 || d.year > 2099 || d.month < 1 || d.month > 12 || d.day < 1 ||
        d.day > days_in_month(d.year, d.month))
        return false;
    FilesState& s = fst();
    s.year = d.year;
    s.month = d.month;
    s.day = d.day;
    // DOS keeps the real-time clock in step.
    Regs r;
    r.ah = 0x05;
    // The clock takes century and year as separate BCD bytes: 1995 goes out as 19h and 95h.
    r.ch = bcd(d.year / 100);
    r.cl = bcd(d.year % 100);
    r.dh = bcd(d.month);
    r.dl = bcd(d.day);
    int86(0x1A, r);
    return true;
}

bool set_time(const Time& t) {
    ServiceScope scope;
    if (t.hour > 23 || t.minute > 59 || t.second > 59 || t.hundredths > 99) return false;
    uint64_t cs = uint64_t(t.hour) * 360000 + uint64_t(t.minute) * 6000 + uint64_t(t.second) * 100 + t.hundredths;
    // Rounds down to a whole tick, so the time read back may be slightly earlier. One second after
    // midnight is 18 ticks, which get_time turns into 98 hundredths.
    uint32_t ticks = uint32_t(cs * kTicksPerDay / kHundredthsPerDay);
    read_ticks();  // a midnight passed before the new time counts
    Regs r;
    r.ah = 0x01;
    r.cx = uint16_t(ticks >> 16);
    r.dx = uint16_t(ticks);
    int86(0x1A, r);
    // The real-time clock gets whole seconds; the hundredths live on only in the tick count.
    Regs c;
    c.ah = 0x03;
    c.ch = bcd(t.hour);
    c.cl = bcd(t.minute);
    c.dh = bcd(t.second);
    int86(0x1A, c);
    return true;
}

void set_version(uint8_t major, uint8_t minor) {
    fst().version_major = major;
    fst().version_minor = minor;
}

} // namespace pc::dos
