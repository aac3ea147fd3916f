#include "pc/dos/dosc.h"

#include "pc/dos/dos.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace pc::dosc {

struct FILE {
    bool used;
    uint16_t handle;
    bool text, readable, writable, append;
    bool eof, error;
    uint32_t dos_pos;   // where the DOS handle stands
    uint32_t buf_at;    // the file offset of buf[0]
    uint16_t len, pos;  // bytes in buf, bytes of it consumed
    uint8_t buf[512];
};

namespace {

constexpr int kStreams = 20;
FILE streams[kStreams];
int last_dos_error = 0;

bool fail(FILE* f, int err) {
    last_dos_error = err;
    if (f) f->error = true;
    return false;
}

uint32_t logical_pos(const FILE* f) { return f->len ? f->buf_at + f->pos : f->dos_pos; }

// Drops what was read ahead, leaving the DOS handle where the program is.
bool unbuffer(FILE* f) {
    if (!f->len) return true;
    uint32_t want = logical_pos(f);
    f->len = f->pos = 0;
    if (want == f->dos_pos) return true;
    uint32_t got = 0;
    if (int err = dos::seek(f->handle, int32_t(want), 0, &got)) return fail(f, err);
    f->dos_pos = got;
    return true;
}

bool refill(FILE* f) {
    f->buf_at = f->dos_pos;
    f->len = f->pos = 0;
    uint16_t done = 0;
    if (int err = dos::read(f->handle, f->buf, sizeof f->buf, &done)) return fail(f, err);
    f->dos_pos += done;
    f->len = done;
    return done > 0;
}

int raw_getc(FILE* f) {
    if (f->pos >= f->len && !refill(f)) {
        f->len = f->pos = 0;
        return -1;
    }
    return f->buf[f->pos++];
}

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
        uint16_t chunk = uint16_t(std::min<size_t>(n - put, 0x8000)), done = 0;
        if (int err = dos::write(f->handle, p + put, chunk, &done)) {
            fail(f, err);
            break;
        }
        f->dos_pos += done;
        put += done;
        if (done < chunk) {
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
    if (!unbuffer(f)) return 0;
    if (f->append) {
        uint32_t end = 0;
        if (int err = dos::seek(f->handle, 0, 2, &end)) return fail(f, err), 0;
        f->dos_pos = end;
    }
    if (!f->text) return dos_write(f, p, n);
    std::string out;
    out.reserve(n + n / 8);
    for (size_t i = 0; i < n; ++i) {
        if (p[i] == '\n') out += '\r';
        out += char(p[i]);
    }
    size_t put = dos_write(f, reinterpret_cast<const uint8_t*>(out.data()), out.size());
    if (put == out.size()) return n;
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
    return int(s.size());
}

std::string format(const char* fmt, va_list ap) {
    va_list copy;
    va_copy(copy, ap);
    int n = vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n <= 0) return std::string();
    std::string s(size_t(n) + 1, '\0');
    vsnprintf(s.data(), s.size(), fmt, ap);
    s.resize(size_t(n));
    return s;
}

} // namespace

FILE* fopen(const char* path, const char* mode) {
    if (!path || !mode) return nullptr;
    char kind = mode[0];
    bool plus = false, binary = false, text = false;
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
        if (err == dos::kErrFileNotFound) err = dos::create(path, 0, &h);
    }
    if (err) {
        last_dos_error = err;
        return nullptr;
    }
    *f = FILE{};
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
    int err = dos::close(f->handle);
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
    uint64_t total = uint64_t(size) * n;
    auto* out = static_cast<uint8_t*>(ptr);
    uint64_t got = 0;
    while (got < total) {
        int c = fgetc(f);
        if (c < 0) break;
        out[got++] = uint8_t(c);
        if (!f->text && f->pos >= f->len && total - got >= sizeof f->buf) {
            // A long binary read goes to DOS directly.
            while (total - got >= sizeof f->buf) {
                uint16_t chunk = uint16_t(std::min<uint64_t>(total - got, 0x8000) & ~uint64_t(0x1FF)), done = 0;
                if (int err = dos::read(f->handle, out + got, chunk, &done)) {
                    fail(f, err);
                    return size_t(got / size);
                }
                f->dos_pos += done;
                got += done;
                f->len = f->pos = 0;
                if (done < chunk) {
                    f->eof = true;
                    return size_t(got / size);
                }
            }
        }
    }
    return size_t(got / size);
}

size_t fwrite(const void* ptr, size_t size, size_t n, FILE* f) {
    if (!f || !f->used || size == 0 || n == 0) return 0;
    uint64_t total = uint64_t(size) * n;
    if (total > SIZE_MAX / 2) return 0;
    return put_bytes(f, static_cast<const uint8_t*>(ptr), size_t(total)) / size;
}

int fgetc(FILE* f) {
    if (!f || !f->used || !f->readable) return -1;
    if (f->eof) return -1;
    int c = raw_getc(f);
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
    if (whence == 1) base = logical_pos(f);
    if (whence == 2) {
        uint32_t end = 0;
        if (int err = dos::seek(f->handle, 0, 2, &end)) return fail(f, err), -1;
        f->dos_pos = end;
        base = end;
    }
    int64_t want = base + int64_t(offset);
    if (want < 0 || want > 0xFFFFFFFF) return -1;
    f->len = f->pos = 0;
    uint32_t got = 0;
    if (int err = dos::seek(f->handle, int32_t(uint32_t(want)), 0, &got)) return fail(f, err), -1;
    f->dos_pos = got;
    f->eof = false;
    return 0;
}

long ftell(FILE* f) {
    if (!f || !f->used) return -1;
    return long(logical_pos(f));
}

void rewind(FILE* f) {
    if (fseek(f, 0, 0) == 0) f->error = false;
}

int feof(FILE* f) { return f && f->used && f->eof; }
int ferror(FILE* f) { return f && f->used && f->error; }

int vfprintf(FILE* f, const char* fmt, va_list ap) {
    std::string s = format(fmt, ap);
    if (!f || !f->used) return -1;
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

int last_error() { return last_dos_error; }

int findfirst(const char* path, ffblk* f, int attrib) {
    dos::Dta dta{};
    int err = dos::find_first(path, uint16_t(attrib), &dta);
    memcpy(f, &dta, sizeof dta);
    last_dos_error = err;
    return err ? -1 : 0;
}

int findnext(ffblk* f) {
    dos::Dta dta{};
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
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tb->time = timegm(&tm);
    tb->millitm = uint16_t(t.hundredths * 10);
    tb->timezone = 0;
    tb->dstflag = 0;
}

} // namespace pc::dosc
