/*
 * Writes the sound stream to a 16-bit mono WAV file through a plain file descriptor and reads such
 * a file back whole. Opening puts a header with zero sizes on a file too short to have one; each
 * append then adds samples at the end and rewrites the two size fields. The writer keeps no count
 * of its own: the length of the file tells where to write and what the sizes are. The reader
 * accepts just the fixed 44-byte layout written here.
 */
#include "pc/sound/wav.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pc {

namespace {

constexpr size_t kHeaderSize = 44;

// Bytes are placed one by one, so the file is little-endian whatever the host is.
void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, uint16_t(v));
    put16(p + 2, uint16_t(v >> 16));
}
uint32_t get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Carries on after short writes and interrupted calls, and fails on any other error or when
// nothing is written. It works at a given offset and leaves the file position alone.
bool write_all(int fd, const void* data, size_t n, off_t at) {
    auto p = static_cast<const uint8_t*>(data);
    while (n) {
        ssize_t w = pwrite(fd, p, n, at);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
        at += w;
    }
    return true;
}

bool write_header(int fd, uint32_t rate, uint32_t data_bytes) {
    uint8_t h[kHeaderSize];
    memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data.
    put32(h + 4, 36 + data_bytes);
    memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);  // PCM
    put16(h + 22, 1);  // mono
    put32(h + 24, rate);
    put32(h + 28, rate * 2);
    put16(h + 32, 2);
    put16(h + 34, 16);
    memcpy(h + 36, "data", 4);
    put32(h + 40, data_bytes);
    return write_all(fd, h, sizeof h, 0);
}

} // namespace

bool WavWriter::open(const std::string& path, uint32_t rate, bool fresh, std::string* error) {
    close();
    int flags = O_RDWR | O_CREAT | O_CLOEXEC | (fresh ? O_TRUNC : 0);
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
        *error = "cannot open the sound file \"" + path + "\": " + strerror(errno);
        return false;
    }
    struct stat sb;
    // A new or truncated file has length 0 and gets its header here. One of 44 bytes or more keeps
    // the header and the rate it has.
    if (fstat(fd, &sb) != 0 || (sb.st_size < off_t(kHeaderSize) && !write_header(fd, rate, 0))) {
        *error = "cannot write the sound file \"" + path + "\": " + strerror(errno);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

bool WavWriter::append(const int16_t* samples, size_t n) {
    if (fd_ < 0) return false;
    off_t end = lseek(fd_, 0, SEEK_END);
    if (end < off_t(kHeaderSize)) return false;
    uint8_t buf[4096];
    size_t done = 0;
    while (done < n) {
        size_t k = 0;
        for (; k < sizeof buf / 2 && done + k < n; ++k) put16(buf + 2 * k, uint16_t(samples[done + k]));
        if (!write_all(fd_, buf, 2 * k, end)) return false;
        end += off_t(2 * k);
        done += k;
    }
    uint64_t data = uint64_t(end) - kHeaderSize;
    // The cap leaves room for the 36 added below: FFFFFFD0h + 24h still fits in 32 bits.
    uint32_t d = data > 0xFFFFFFD0u ? 0xFFFFFFD0u : uint32_t(data);
    uint8_t sizes[4];
    // Sizes follow the samples, so a stop in between leaves a header that claims less than the
    // file holds, which wav_read accepts.
    put32(sizes, 36 + d);
    if (!write_all(fd_, sizes, 4, 4)) return false;
    put32(sizes, d);
    return write_all(fd_, sizes, 4, 40);
}

void WavWriter::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool wav_read(const std::string& path, uint32_t* rate, std::vector<int16_t>* samples,
              std::string* error) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        *error = "cannot open \"" + path + "\": " + strerror(errno);
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    fclose(f);
    // The length is tested first, since the other tests index into the header.
    if (bytes.size() < kHeaderSize || memcmp(bytes.data(), "RIFF", 4) != 0 ||
        memcmp(bytes.data() + 8, "WAVEfmt ", 8) != 0 || get16(&bytes[20]) != 1 ||
        get16(&bytes[22]) != 1 || get16(&bytes[34]) != 16 || memcmp(&bytes[36], "data", 4) != 0) {
        *error = "\"" + path + "\" is not a 16-bit mono PCM WAV file";
        return false;
    }
    uint32_t data = get32(&bytes[40]);
    if (data > bytes.size() - kHeaderSize) {
        *error = "\"" + path + "\" is shorter than its header says";
        return false;
    }
    *rate = get32(&bytes[24]);
    // An odd last byte is dropped: 5 bytes of data give 2 samples.
    samples->resize(data / 2);
    for (size_t i = 0; i < samples->size(); ++i)
        (*samples)[i] = int16_t(get16(&bytes[kHeaderSize + 2 * i]));
    return true;
}

} // namespace pc
