// Sound as the end-to-end tests hear it: SDL's disk audio driver writes the raw mixed stream,
// S16 in the machine's byte order, and the drums and test sounds are WAV files.
#pragma once

#include "files.h"
#include "wav.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace disk_audio {

constexpr int kSilentPeak = 64;    // a little dither or rounding is still silence
constexpr int kAudiblePeak = 1000; // a drum hit peaks far above this
constexpr size_t kFrameBytes = 4;  // 16-bit stereo

inline int Peak(std::string_view samples) {
    int peak = 0;
    for (size_t at = 0; at + 1 < samples.size(); at += 2) {
        std::int16_t sample;
        std::memcpy(&sample, samples.data() + at, sizeof sample);
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    return peak;
}

// The body of a RIFF WAV file's first chunk called `id` ("fmt ", "data"); empty if none. A
// chunk whose size is still 0 is one being written (qemu sets the sizes of its sound capture
// when it closes it): it runs to the end of the file.
inline std::string WavChunk(const std::string &bytes, std::string_view id) {
    const std::optional<wav::Chunk> chunk = wav::Find(bytes, id);
    if (!chunk)
        return {};
    return chunk->size == 0 ? bytes.substr(chunk->body) : bytes.substr(chunk->body, chunk->size);
}

// The sample bytes of a WAV file's data chunk.
inline std::string WavData(const std::filesystem::path &file) {
    return WavChunk(files::ReadFile(file), "data");
}

// What a WAV file's format chunk says of its samples.
struct WavFormat {
    int encoding = 0; // 1: integer PCM
    int channels = 0;
    int rate = 0; // frames a second
    int bits = 0; // a sample's
    bool operator==(const WavFormat &) const = default;
};

inline std::optional<WavFormat> ReadWavFormat(const std::filesystem::path &file) {
    const std::string format = WavChunk(files::ReadFile(file), "fmt ");
    if (format.size() < 16)
        return std::nullopt;
    const auto field = [&](size_t at, size_t bytes) {
        std::uint32_t value = 0;
        std::memcpy(&value, format.data() + at, bytes); // little-endian, as is every machine here
        return static_cast<int>(value);
    };
    return WavFormat{field(0, 2), field(2, 2), field(4, 4), field(14, 2)};
}

} // namespace disk_audio
