/*
 * Gives programs C-style streams, formatted printing, file search, clock and text console on top
 * of DOS handles, BIOS interrupts and text memory. A stream reads ahead through a 512-byte buffer
 * but writes straight to its handle, so writing first passes through unbuffer, which puts the DOS
 * position back where the program believes it is. The printf family builds its whole text in
 * format, then hands it to put_bytes for a stream, write_stdout for handle 1, write_text for the
 * screen, or a caller's array. Failing DOS calls leave their code in last_dos_error. c_layer_start
 * has to run as a program begins, since clock counts from the tick it stores.
 */
#include "pc/dos/dosc.h"

#include "pc/bios/bios.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_seams.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace pc::dosc {

// While len is not 0, buf holds the file's bytes from buf_at on and dos_pos stands just past them.
// After a first read of 512 bytes with 10 consumed, dos_pos is 512 but the program is at 10. With
// len 0, dos_pos is the program's own position, apart from a pushed byte.
struct FILE {
    bool used;
    uint16_t handle;
    bool text, readable, writable, append;
    bool eof, error;
    uint32_t dos_pos;   // where the DOS handle stands
    uint32_t buf_at;    // the file offset of buf[0]
    uint16_t len, pos;  // bytes in buf, bytes of it consumed
    int16_t pushed;     // the byte ungetc gave back, -1 when none
    int8_t buf_mode;    // what setvbuf was told
    uint8_t buf[512];
};

namespace {

constexpr int kStreams = 20;
// A FILE pointer given to a program is the address of a slot here. fclose only marks the slot
// unused, so a later fopen can hand out the same address for another file.
FILE streams[kStreams];
int last_dos_error = 0;

// The false result lets a caller record the error and leave in one expression. The stream's error
// flag then stays set until rewind succeeds or the slot is opened again.
bool fail(FILE* f, int err) {
    last_dos_error = err;
    if (f) f->error = true;
    return false;
}

// A pushed byte counts as unread, so it moves the position back by one, but not below 0. With
// buf_at 512, pos 10 and a pushed byte the result is 521.
uint32_t logical_pos(const FILE* f) {
    uint32_t at = f->len ? f->buf_at + f->pos : f->dos_pos;
    return f->pushed >= 0 && at > 0 ? at - 1 : at;
}

// Drops what was read ahead, leaving the DOS handle where the program is.
bool unbuffer(FILE* f) {
    // With nothing read ahead and nothing pushed, the handle already stands where the program is.
    if (!f->len && f->pushed < 0) return true;
    uint32_t want = logical_pos(f);
    f->len = f->pos = 0;
    f->pushed = -1;
    // A buffer consumed to its last byte needs no seek.
    if (want == f->dos_pos) return true;
    uint32_t got = 0;
    // The position passes through a signed type with its 32 bits unchanged. If the seek fails, the
    // buffer is already gone and the stream stands at dos_pos.
    if (int err = dos::seek(f->handle, int32_t(want), 0, &got)) return fail(f, err);
    f->dos_pos = got;
    return true;
}

// The unread part of buf is lost, so callers come here only once pos has reached len. False means
// end of file or a DOS error; only the error sets the stream's flag.
bool refill(FILE* f) {
    f->buf_at = f->dos_pos;
    f->len = f->pos = 0;
    uint16_t done = 0;
    if (int err = dos::read(f->handle, f->buf, sizeof f->buf, &done)) return fail(f, err);
    f->dos_pos += done;
    f->len = done;
    return done > 0;
}

// Gives the byte untranslated, or -1. Setting eof and handling CR and Ctrl-Z are left to fgetc.
int raw_getc(FILE* f) {
    if (f->pos >= f->len && !refill(f)) {
        f->len = f->pos = 0;
        return -1;
    }
    return f->buf[f->pos++];
}

// Looks at the next byte without consuming it. When a CR was the last of the first 512 bytes, the
// refill overwrites it, yet buf_at becomes 512 and pos 0, so the logical position is still 512.
int raw_peek(FILE* f) {
    if (f->pos >= f->len) {
        // Keep the byte before in view so that the logical position holds.
        uint32_t at = logical_pos(f);
        if (!refill(f)) {
            f->len = f->pos = 0;
            f->dos_pos = at;
            return -1;
        }
    }
    return f->buf[f->pos];
}

// Bytes that reached the file; fewer than n on a full disk.
size_t dos_write(FILE* f, const uint8_t* p, size_t n) {
    size_t put = 0;
    while (put < n) {
        // The DOS count is a 16-bit word, so long data goes out in pieces of at most 32 KB.
        uint16_t chunk = uint16_t(std::min<size_t>(n - put, 0x8000)), done = 0;
        if (int err = dos::write(f->handle, p + put, chunk, &done)) {
            fail(f, err);
            break;
        }
        f->dos_pos += done;
        put += done;
        if (done < chunk) {
            // A short write comes with no DOS error, so last_error gives 0 here and only ferror
            // shows the failure.
            fail(f, 0);  // the disk is full
            break;
        }
    }
    return put;
}

// Writes through the stream's mode; returns how many of the n bytes were
// written (in text mode, the bytes whose translation reached the file).
size_t put_bytes(FILE* f, const uint8_t* p, size_t n) {
    if (!f->writable) return fail(f, dos::kErrAccessDenied), 0;
    // Reading ahead has moved the handle past the program's position; without this step the bytes
    // would land after the buffered block.
    if (!unbuffer(f)) return 0;
    // Append mode seeks to the end before each write, wherever fseek or a read left the stream.
    if (f->append) {
        uint32_t end = 0;
        if (int err = dos::seek(f->handle, 0, 2, &end)) return fail(f, err), 0;
        f->dos_pos = end;
    }
    if (!f->text) return dos_write(f, p, n);
    std::string out;
    out.reserve(n + n / 8);
    for (size_t i = 0; i < n; ++i) {
        // A CR already in the data is not looked at, so CR LF from the caller goes out as CR CR
        // LF.
        if (p[i] == '\n') out += '\r';
        out += char(p[i]);
    }
    size_t put = dos_write(f, reinterpret_cast<const uint8_t*>(out.data()), out.size());
    if (put == out.size()) return n;
    // Converts bytes written back to source bytes. "a\nb" becomes 4 bytes; if only 2 were written,
    // 'a' uses 1 and the LF would need 3, so the result is 1. A half-written CR LF does not count.
    size_t src = 0, used = 0;
    while (src < n && used + (p[src] == '\n' ? 2 : 1) <= put) used += p[src++] == '\n' ? 2 : 1;
    return src;
}

// Text written to the standard output handle, LF as CR LF.
int write_stdout(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += '\r';
        out += c;
    }
    size_t at = 0;
    while (at < out.size()) {
        uint16_t chunk = uint16_t(std::min<size_t>(out.size() - at, 0x8000)), done = 0;
        if (int err = dos::write(1, out.data() + at, chunk, &done)) {
            last_dos_error = err;
            return -1;
        }
        at += chunk;
    }
    // The count is of the characters before translation: "a\n" gives 2 although three bytes go
    // out.
    return int(s.size());
}

// One conversion through the host's printf.
template <typename T>
void append_one(std::string* out, const std::string& spec, T value) {
    // The first call only measures. The string then grows by one byte more than the text, because
    // snprintf also writes a NUL, and is cut back to the exact length.
    int n = std::snprintf(nullptr, 0, spec.c_str(), value);
    if (n <= 0) return;
    size_t at = out->size();
    out->resize(at + size_t(n) + 1);
    std::snprintf(out->data() + at, size_t(n) + 1, spec.c_str(), value);
    out->resize(at + size_t(n));
}

// The far address of a host pointer into the machine's memory.
std::string far_text(const void* p) {
    // A null pointer, or one outside the machine's memory, has no far address and prints as a
    // default FarPtr.
    FarPtr f = p && in_image(p) ? far_of(p) : FarPtr();
    char s[10];
    std::snprintf(s, sizeof s, "%04X:%04X", f.seg, f.off);
    return s;
}

// printf's formatting, one conversion at a time so that "%Fp" can be among
// them. A conversion the C library does not know is copied as it stands.
std::string format(const char* fmt, va_list ap) {
    std::string out;
    if (!fmt) return out;
    va_list args;
    // The arguments are walked on a copy, so the caller's list is not advanced here.
    va_copy(args, ap);
    const char* p = fmt;
    while (*p) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        // Remembers the '%' so that a conversion that proves unknown or cut short can be copied
        // unchanged.
        const char* start = p++;
        if (*p == '%') {
            out += '%';
            ++p;
            continue;
        }
        std::string spec = "%";
        while (*p && std::strchr("-+ #0", *p)) spec += *p++;
        if (*p == '*') {
            // A negative width becomes a minus sign and digits: %*d with -5 turns into %-5d, which
            // aligns left as C requires.
            spec += std::to_string(va_arg(args, int));
            ++p;
        } else {
            while (std::isdigit(uint8_t(*p))) spec += *p++;
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                int precision = va_arg(args, int);
                if (precision >= 0) spec += "." + std::to_string(precision);  // negative: none
                ++p;
            } else {
                // A point without digits is kept, because it means precision 0 and not "no
                // precision".
                spec += '.';
                while (std::isdigit(uint8_t(*p))) spec += *p++;
            }
        }
        if (p[0] == 'F' && p[1] == 'p') {
            const void* ptr = va_arg(args, const void*);
            // The address is printed as a string, and a precision would cut it: %.4Fp would show
            // only the segment. Flags and width stay.
            std::string flags_width = spec.substr(0, spec.find('.'));
            append_one(&out, flags_width + "s", far_text(ptr).c_str());
            p += 2;
            continue;
        }
        // "%Fs" and "%Ns": a host string is whole, far or near.
        if ((p[0] == 'F' || p[0] == 'N') && p[1] == 's') ++p;
        std::string size;
        while (*p && std::strchr("hlLjzt", *p)) size += *p++;
        char conv = *p;
        if (!conv) {
            out.append(start);
            break;
        }
        ++p;
        spec += size;
        spec += conv;
        // Each argument must be taken with the type it was passed as, or this value and those
        // after it are misread. h and hh need no case of their own, since short and char arrive as
        // int.
        bool wide = size == "ll" || size == "j";
        bool is_long = size == "l";
        bool is_size = size == "z" || size == "t";
        switch (conv) {
        case 'd':
        case 'i':
            if (wide) append_one(&out, spec, va_arg(args, long long));
            else if (is_long) append_one(&out, spec, va_arg(args, long));
            else if (is_size) append_one(&out, spec, va_arg(args, ptrdiff_t));
            else append_one(&out, spec, va_arg(args, int));
            break;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            if (wide) append_one(&out, spec, va_arg(args, unsigned long long));
            else if (is_long) append_one(&out, spec, va_arg(args, unsigned long));
            else if (is_size) append_one(&out, spec, va_arg(args, size_t));
            else append_one(&out, spec, va_arg(args, unsigned));
            break;
        // A character of 0 puts a real NUL into the text, as append_one goes by snprintf's count.
        case 'c': append_one(&out, spec, va_arg(args, int)); break;
        case 's': {
            const char* s = va_arg(args, const char*);
            append_one(&out, spec, s ? s : "(null)");
            break;
        }
        case 'p': append_one(&out, spec, va_arg(args, void*)); break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (size == "L") append_one(&out, spec, va_arg(args, long double));
            else append_one(&out, spec, va_arg(args, double));
            break;
        case 'n': {
            int* n = va_arg(args, int*);
            // This is the length before LF becomes CR LF, so it can be less than the bytes that
            // reach a text file.
            if (n) *n = int(out.size());
            break;
        }
        default: out.append(start, size_t(p - start)); break;
        }
    }
    va_end(args);
    return out;
}

// The C layer's own state of the running program.
uint32_t start_ticks = 0;
int pending_scan = -1;  // the scan code getch owes after an extended key
uint8_t text_attr = 0x07;

} // namespace

FILE* fopen(const char* path, const char* mode) {
    if (!path || !mode) return nullptr;
    char kind = mode[0];
    bool plus = false, binary = false, text = false;
    // An empty mode has no first letter to skip; stepping over it would pass its NUL. '+' may
    // stand before or after b or t, but a repeated letter, or b together with t, is refused.
    for (const char* m = mode + (kind ? 1 : 0); *m; ++m) {
        if (*m == '+' && !plus) {
            plus = true;
        } else if (*m == 'b' && !binary && !text) {
            binary = true;
        } else if (*m == 't' && !binary && !text) {
            text = true;
        } else {
            last_dos_error = dos::kErrInvalidAccess;
            return nullptr;
        }
    }
    if (kind != 'r' && kind != 'w' && kind != 'a') {
        last_dos_error = dos::kErrInvalidAccess;
        return nullptr;
    }
    FILE* f = nullptr;
    // The slot is found before DOS is asked, so a full table neither uses up a handle nor creates
    // a file.
    for (FILE& s : streams)
        if (!s.used) {
            f = &s;
            break;
        }
    if (!f) {
        last_dos_error = dos::kErrTooManyFiles;
        return nullptr;
    }
    uint16_t h = 0;
    int err;
    if (kind == 'r') {
        err = dos::open(path, plus ? 2 : 0, &h);
    } else if (kind == 'w') {
        err = dos::create(path, 0, &h);
    } else {
        err = dos::open(path, plus ? 2 : 1, &h);
        // Only a missing file is created. Any other failure is reported, so that create is not
        // tried on a file that exists but would not open.
        if (err == dos::kErrFileNotFound) err = dos::create(path, 0, &h);
    }
    if (err) {
        last_dos_error = err;
        return nullptr;
    }
    *f = FILE{};
    // The cleared structure holds 0 here, which would count as a pushed NUL byte.
    f->pushed = -1;
    f->used = true;
    f->handle = h;
    f->text = !binary;
    f->readable = kind == 'r' || plus;
    f->writable = kind != 'r' || plus;
    f->append = kind == 'a';
    last_dos_error = 0;
    return f;
}

int fclose(FILE* f) {
    if (!f || !f->used) return -1;
    // Nothing has to be flushed, as written bytes have already gone to DOS.
    int err = dos::close(f->handle);
    // The slot is given up even when the close fails.
    f->used = false;
    if (err) {
        last_dos_error = err;
        return -1;
    }
    return 0;
}

size_t fread(void* ptr, size_t size, size_t n, FILE* f) {
    if (!f || !f->used || size == 0 || n == 0) return 0;
    if (!f->readable) {
        fail(f, dos::kErrAccessDenied);
        return 0;
    }
    // The product is taken in 64 bits so that it cannot wrap where size_t is narrower.
    uint64_t total = uint64_t(size) * n;
    auto* out = static_cast<uint8_t*>(ptr);
    uint64_t got = 0;
    while (got < total) {
        // Going through fgetc makes a pushed byte, CR LF translation and Ctrl-Z work as in single
        // reads.
        int c = fgetc(f);
        if (c < 0) break;
        out[got++] = uint8_t(c);
        // With the buffer used up, the handle stands at the program's position and DOS can read
        // straight into the caller's memory. For 2000 bytes at the start of a long file, fgetc
        // supplies 512, one direct read takes 1024, and fgetc brings the last 464.
        if (!f->text && f->pos >= f->len && total - got >= sizeof f->buf) {
            // A long binary read goes to DOS directly.
            while (total - got >= sizeof f->buf) {
                // Rounds down to whole 512-byte blocks, with 32 KB at most.
                uint16_t chunk = uint16_t(std::min<uint64_t>(total - got, 0x8000) & ~uint64_t(0x1FF)), done = 0;
                if (int err = dos::read(f->handle, out + got, chunk, &done)) {
                    fail(f, err);
                    return size_t(got / size);
                }
                f->dos_pos += done;
                got += done;
                // The old block no longer matches dos_pos; kept, it would make logical_pos report
                // the place before the direct read.
                f->len = f->pos = 0;
                if (done < chunk) {
                    f->eof = true;
                    return size_t(got / size);
                }
            }
        }
    }
    // Only whole items count, though the bytes of a partial last one are already in the caller's
    // memory.
    return size_t(got / size);
}

size_t fwrite(const void* ptr, size_t size, size_t n, FILE* f) {
    if (!f || !f->used || size == 0 || n == 0) return 0;
    uint64_t total = uint64_t(size) * n;
    // Text mode can double the bytes, one CR for each LF, and the limit keeps that length within
    // size_t.
    if (total > SIZE_MAX / 2) return 0;
    return put_bytes(f, static_cast<const uint8_t*>(ptr), size_t(total)) / size;
}

int fgetc(FILE* f) {
    if (!f || !f->used || !f->readable) return -1;
    // A pushed byte comes back before the eof test and untranslated, so a pushed CR or 1Ah is
    // returned as itself.
    if (f->pushed >= 0) {
        int c = f->pushed;
        f->pushed = -1;
        return c;
    }
    // End of file stays in force until fseek or ungetc clears it.
    if (f->eof) return -1;
    int c = raw_getc(f);
    // A failed DOS read ends up here too; ferror tells it from a true end.
    if (c < 0) {
        f->eof = true;
        return -1;
    }
    if (f->text) {
        if (c == 0x1A) {
            // Ctrl-Z ends a text file; the position stays on it.
            f->pos -= 1;
            f->eof = true;
            return -1;
        }
        // A CR with no LF after it, also one at the very end of the file, is returned as it is.
        if (c == '\r' && raw_peek(f) == '\n') {
            f->pos += 1;
            return '\n';
        }
    }
    return c;
}

char* fgets(char* s, int n, FILE* f) {
    if (!s || n <= 0 || !f) return nullptr;
    int i = 0;
    // One place is kept for the NUL. With n = 1 nothing is read, s becomes empty and the result is
    // null.
    while (i < n - 1) {
        int c = fgetc(f);
        if (c < 0) break;
        s[i++] = char(c);
        if (c == '\n') break;
    }
    s[i] = 0;
    return i == 0 ? nullptr : s;
}

int fputc(int c, FILE* f) {
    if (!f || !f->used) return -1;
    uint8_t b = uint8_t(c);
    // The byte is returned unsigned, so writing FFh gives 255 and is not mistaken for -1.
    return put_bytes(f, &b, 1) == 1 ? b : -1;
}

int fputs(const char* s, FILE* f) {
    if (!f || !f->used || !s) return -1;
    size_t n = strlen(s);
    return put_bytes(f, reinterpret_cast<const uint8_t*>(s), n) == n ? 0 : -1;
}

int fseek(FILE* f, long offset, int whence) {
    if (!f || !f->used || whence < 0 || whence > 2) return -1;
    int64_t base = 0;
    // Relative moves start from where the program is, not from the handle, which may be up to a
    // buffer ahead.
    if (whence == 1) base = logical_pos(f);
    if (whence == 2) {
        uint32_t end = 0;
        if (int err = dos::seek(f->handle, 0, 2, &end)) return fail(f, err), -1;
        f->dos_pos = end;
        base = end;
    }
    // Adding in 64 bits lets the range check see a sum below 0 or above FFFFFFFFh before it is
    // narrowed.
    int64_t want = base + int64_t(offset);
    if (want < 0 || want > 0xFFFFFFFF) return -1;
    f->len = f->pos = 0;
    f->pushed = -1;
    uint32_t got = 0;
    if (int err = dos::seek(f->handle, int32_t(uint32_t(want)), 0, &got)) return fail(f, err), -1;
    f->dos_pos = got;
    f->eof = false;
    return 0;
}

int fflush(FILE* f) {
    if (!f) {
        int r = 0;
        // Calls itself once for each open stream and goes on after a failure, reporting it at the
        // end.
        for (FILE& s : streams)
            if (s.used && fflush(&s) != 0) r = -1;
        return r;
    }
    if (!f->used) return -1;
    // With no output held back, flushing means giving up the read-ahead and moving the handle back
    // to the program's position.
    return unbuffer(f) ? 0 : -1;
}

int ungetc(int c, FILE* f) {
    // There is room for one byte only; a second ungetc without a read between them fails.
    if (!f || !f->used || !f->readable || c == -1 || f->pushed >= 0) return -1;
    f->pushed = int16_t(uint8_t(c));
    f->eof = false;
    return uint8_t(c);
}

int setvbuf(FILE* f, char* buf, int mode, size_t size) {
    // The stream keeps its own 512-byte buffer, so the caller's array is not used and need not
    // outlive the call.
    if (!f || !f->used || mode < _IOFBF || mode > _IONBF) return -1;
    (void)buf;
    (void)size;
    f->buf_mode = int8_t(mode);
    return 0;
}

int fileno(FILE* f) { return f && f->used ? int(f->handle) : -1; }

long filelength(int handle) {
    if (handle < 0 || handle > 0xFFFF) {
        last_dos_error = dos::kErrInvalidHandle;
        return -1;
    }
    // Works on a DOS handle, not a stream: notes the position, seeks to the end for the length,
    // and seeks back. A stream using the handle thus finds its dos_pos still true.
    uint16_t h = uint16_t(handle);
    uint32_t here = 0, end = 0, back = 0;
    if (int err = dos::seek(h, 0, 1, &here)) return last_dos_error = err, -1;
    if (int err = dos::seek(h, 0, 2, &end)) return last_dos_error = err, -1;
    if (int err = dos::seek(h, int32_t(here), 0, &back)) return last_dos_error = err, -1;
    return long(end);
}

long ftell(FILE* f) {
    if (!f || !f->used) return -1;
    return long(logical_pos(f));
}

void rewind(FILE* f) {
    // The error flag is cleared only when the seek worked.
    if (fseek(f, 0, 0) == 0) f->error = false;
}

int feof(FILE* f) { return f && f->used && f->eof; }
int ferror(FILE* f) { return f && f->used && f->error; }

int vfprintf(FILE* f, const char* fmt, va_list ap) {
    std::string s = format(fmt, ap);
    if (!f || !f->used) return -1;
    // A partly written text gives -1; otherwise the count is of characters before CR is added.
    return put_bytes(f, reinterpret_cast<const uint8_t*>(s.data()), s.size()) == s.size() ? int(s.size()) : -1;
}

int fprintf(FILE* f, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vfprintf(f, fmt, ap);
    va_end(ap);
    return n;
}

int vprintf(const char* fmt, va_list ap) { return write_stdout(format(fmt, ap)); }

int printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vprintf(fmt, ap);
    va_end(ap);
    return n;
}

int vsnprintf(char* s, size_t n, const char* fmt, va_list ap) {
    std::string t = format(fmt, ap);
    if (s && n > 0) {
        // The result is the full length even when the text is cut: with n = 4, "hello" leaves
        // "hel" and returns 5. A null s with n = 0 just measures.
        size_t k = std::min(n - 1, t.size());
        std::memcpy(s, t.data(), k);
        s[k] = 0;
    }
    return int(t.size());
}

int snprintf(char* s, size_t n, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int r = vsnprintf(s, n, fmt, ap);
    va_end(ap);
    return r;
}

int vsprintf(char* s, const char* fmt, va_list ap) {
    std::string t = format(fmt, ap);
    // The caller's array must hold the whole text and its NUL, as no size is passed in.
    std::memcpy(s, t.c_str(), t.size() + 1);
    return int(t.size());
}

int sprintf(char* s, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int r = vsprintf(s, fmt, ap);
    va_end(ap);
    return r;
}

int last_error() { return last_dos_error; }

int findfirst(const char* path, ffblk* f, int attrib) {
    dos::Dta dta{};
    int err = dos::find_first(path, uint16_t(attrib), &dta);
    // The block is copied back on failure too. ffblk has to match the layout of dos::Dta, since
    // the bytes are copied as they are.
    memcpy(f, &dta, sizeof dta);
    last_dos_error = err;
    return err ? -1 : 0;
}

int findnext(ffblk* f) {
    dos::Dta dta{};
    // The search goes on from what the previous call left in the block, so the program must pass
    // the same one unchanged.
    memcpy(&dta, f, sizeof dta);
    int err = dos::find_next(&dta);
    memcpy(f, &dta, sizeof dta);
    last_dos_error = err;
    return err ? -1 : 0;
}

std::time_t time(std::time_t* t) {
    timeb tb{};
    ftime(&tb);
    if (t) *t = tb.time;
    return tb.time;
}

void ftime(timeb* tb) {
    dos::Date d = dos::get_date();
    dos::Time t = dos::get_time();
    struct tm tm {};
    // struct tm counts years from 1900 and months from 0.
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    // timegm takes the DOS clock as UTC, so the host's time zone does not shift it.
    tb->time = timegm(&tm);
    tb->millitm = uint16_t(t.hundredths * 10);
    tb->timezone = 0;
    tb->dstflag = 0;
}

clock_t clock() {
    // The result is in BIOS ticks. With a start of 1800A0h and a count now of 10h, 1800B0h is
    // added and 32 ticks have passed. A run longer than a day starts over from 0.
    uint32_t now = peekd(bda(kBdaTicks));
    // Past midnight the count starts again from 0.
    uint32_t ticks = now >= start_ticks ? now - start_ticks : now + 0x1800B0u - start_ticks;
    return clock_t(ticks);
}

// --- The console ---------------------------------------------------------

namespace {

constexpr int kCols = 80, kRows = 25;
constexpr uint32_t kTextBase = 0xB8000;

// Column and row count from 0 and are not checked. A row is 160 bytes of character and attribute
// pairs: column 3 of row 2 is at offset 326, its attribute at 327.
void put_cell(int col, int row, uint8_t ch, uint8_t attr) {
    pokeb(kTextBase + uint32_t(row) * 160u + uint32_t(col) * 2u, ch);
    pokeb(kTextBase + uint32_t(row) * 160u + uint32_t(col) * 2u + 1u, attr);
}

void cursor_at(int* x, int* y) {
    Regs r;
    // The BIOS counts from 0; the results count from 1, as gotoxy takes them.
    r.ah = 0x03;
    r.bh = 0;
    int86(0x10, r);
    *x = r.dl + 1;
    *y = r.dh + 1;
}

void scroll_up(uint8_t attr) {
    // Source and target overlap, so this must be memmove.
    std::memmove(mem_at(kTextBase), mem_at(kTextBase + 160u), 160u * (kRows - 1));
    for (int col = 0; col < kCols; ++col) put_cell(col, kRows - 1, ' ', attr);
}

// The text at the cursor, as cputs writes it; the cursor left after it.
void write_text(const char* s, size_t n) {
    int x, y;
    // The cursor is read once, followed in x and y, and set once at the end.
    cursor_at(&x, &y);
    for (size_t i = 0; i < n; ++i) {
        uint8_t ch = uint8_t(s[i]);
        if (ch == '\n') {
            // LF only moves down and keeps the column; a new line from the left edge needs CR LF.
            ++y;
        } else if (ch == '\r') {
            x = 1;
        } else if (ch == '\b') {
            // Moves back without erasing and stops at column 1.
            if (x > 1) --x;
        } else if (ch == '\a') {
            continue;
        } else {
            put_cell(x - 1, y - 1, ch, text_attr);
            // A character in column 80 wraps at once, so filling the last cell of row 25 scrolls
            // the screen.
            if (++x > kCols) {
                x = 1;
                ++y;
            }
        }
        if (y > kRows) {
            scroll_up(text_attr);
            y = kRows;
        }
    }
    gotoxy(x, y);
}

} // namespace

int getch() {
    // An extended key takes two calls. F1 gives 0 first and its scan code 3Bh on the second,
    // without asking the BIOS again.
    if (pending_scan >= 0) {
        int scan = pending_scan;
        pending_scan = -1;
        return scan;
    }
    Regs r;
    r.ah = 0x00;
    int86(0x16, r);
    // E0h with a scan code is a grey key's; typed as Alt+224 it has none.
    if (r.al == 0 || (r.al == 0xE0 && r.ah != 0)) {
        pending_scan = r.ah;
        return 0;
    }
    return r.al;
}

int kbhit() {
    // The second half of an extended key counts as waiting, so a loop on kbhit does not leave it
    // behind.
    if (pending_scan >= 0) return 1;
    Regs r;
    r.ah = 0x01;
    int86(0x16, r);
    // Function 01h sets the zero flag when no key waits, and leaves a waiting key for getch.
    return r.zf() ? 0 : 1;
}

// Affects only what is written or cleared later; cells on the screen keep their colours.
void textattr(int attr) { text_attr = uint8_t(attr); }
int gettextattr() { return text_attr; }

void gotoxy(int x, int y) {
    if (x < 1 || x > kCols || y < 1 || y > kRows) return;  // as the C library: ignored
    Regs r;
    r.ah = 0x02;
    r.bh = 0;
    r.dh = uint8_t(y - 1);
    r.dl = uint8_t(x - 1);
    int86(0x10, r);
}

int wherex() {
    int x, y;
    cursor_at(&x, &y);
    return x;
}

int wherey() {
    int x, y;
    cursor_at(&x, &y);
    return y;
}

void clrscr() {
    for (int row = 0; row < kRows; ++row)
        for (int col = 0; col < kCols; ++col) put_cell(col, row, ' ', text_attr);
    gotoxy(1, 1);
}

void clreol() {
    int x, y;
    cursor_at(&x, &y);
    // x counts from 1, so x - 1 is the cursor's own cell, which is cleared too. The cursor stays
    // put.
    for (int col = x - 1; col < kCols; ++col) put_cell(col, y - 1, ' ', text_attr);
}

int putch(int c) {
    char ch = char(c);
    write_text(&ch, 1);
    return uint8_t(c);
}

int cputs(const char* s) {
    if (!s) return -1;
    size_t n = std::strlen(s);
    write_text(s, n);
    // Returns the last character written, or 0 for an empty string.
    return n ? uint8_t(s[n - 1]) : 0;
}

int vcprintf(const char* fmt, va_list ap) {
    std::string t = format(fmt, ap);
    write_text(t.data(), t.size());
    return int(t.size());
}

int cprintf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vcprintf(fmt, ap);
    va_end(ap);
    return n;
}

void _setcursortype(int type) {
    Regs r;
    r.ah = 0x01;
    // Start and end lines as the C library gives them on a colour card (the
    // BIOS scales them to its cell); bit 5 of the start hides the cursor.
    r.cx = type == _NOCURSOR ? 0x2000 : type == _SOLIDCURSOR ? 0x0007 : 0x0607;
    int86(0x10, r);
}

} // namespace pc::dosc

namespace pc::dos_internal {

void c_layer_start() {
    dosc::start_ticks = peekd(bda(kBdaTicks));
    // Drops a scan code still owed, so a new program's first getch does not return half of a key
    // read before it.
    dosc::pending_scan = -1;
    dosc::text_attr = 0x07;
}

} // namespace pc::dos_internal
