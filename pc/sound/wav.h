// WAV files of the sound stream: 16-bit PCM, mono. The writer appends, so
// the programs of a chain add to one file; the header's sizes are brought
// up to date after every append, so a file cut short by a stop is whole.
// The reader serves tests and tools.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

class WavWriter {
public:
    WavWriter() = default;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter() { close(); }

    // fresh: a new file (replacing one there); otherwise append to the
    // file, which is created when missing. False with a message.
    bool open(const std::string& path, uint32_t rate_hz, bool fresh, std::string* error);
    bool append(const int16_t* samples, size_t n);
    void close();
    bool is_open() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Reads a 16-bit mono PCM WAV file. False with a message.
bool wav_read(const std::string& path, uint32_t* rate_hz, std::vector<int16_t>* samples,
              std::string* error);

} // namespace pc
