// What the Windows programs played under Wine, heard on the build machine in the raw stream
// SDL's disk audio driver writes (16-bit stereo, little-endian), and the drum made to be dropped
// into their folder:
//   sound_probe find <stream.raw> <drum.wav> <from byte>
//       where the drum's sample bytes (16-bit stereo at the stream's rate, as the kit's are)
//       first lie whole in the stream, on a frame, at or after the byte; status 0 only if they do
//   sound_probe tone <out.wav> <rate> <bits> <frequency>
//       writes a mono PCM WAV of a sine at that frequency, fading out over half a second
//   sound_probe pitch <stream.raw> <rate> <from byte> <frequency>
//       the frequency of the first loud sound at or after the byte (from the rising zero
//       crossings of its left channel over its first 0.2 s); status 0 only within 1 % of the one
//       given
#include "disk_audio.h"
#include "files.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr size_t kFrameBytes = disk_audio::kFrameBytes;

int Find(const char *streamPath, const char *drumPath, size_t from) {
    const std::string stream = files::ReadFile(streamPath);
    const std::string drum = disk_audio::WavData(drumPath);
    if (drum.empty()) {
        std::printf("%s has no samples\n", drumPath);
        return 2;
    }
    for (size_t at = stream.find(drum, from); at != std::string::npos;
         at = stream.find(drum, at + 1)) {
        if (at % kFrameBytes == 0) {
            std::printf("the drum's %zu frames start at frame %zu of %zu\n",
                        drum.size() / kFrameBytes, at / kFrameBytes, stream.size() / kFrameBytes);
            return 0;
        }
    }
    std::printf("the drum's %zu frames are not in the %zu frames from frame %zu on\n",
                drum.size() / kFrameBytes, stream.size() / kFrameBytes, from / kFrameBytes);
    return 1;
}

void PutLe(std::string &out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

int Tone(const char *outPath, int rate, int bits, double frequency) {
    if (rate <= 0 || (bits != 16 && bits != 24 && bits != 32) || frequency <= 0) {
        std::printf("no tone at %d Hz, %d bits, %g Hz\n", rate, bits, frequency);
        return 2;
    }
    const int bytes = bits / 8;
    const int frames = rate / 2;
    const double peak = std::ldexp(0.5, bits - 1); // half of full scale
    std::string samples;
    for (int frame = 0; frame < frames; ++frame) {
        const double fade = 1.0 - static_cast<double>(frame) / frames;
        const double value =
            peak * fade * std::sin(2 * std::numbers::pi * frequency * frame / rate);
        PutLe(samples, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(value))),
              bytes);
    }
    std::string wav = "RIFF";
    PutLe(wav, static_cast<std::uint32_t>(36 + samples.size()), 4);
    wav += "WAVEfmt ";
    PutLe(wav, 16, 4);
    PutLe(wav, 1, 2); // integer PCM
    PutLe(wav, 1, 2); // mono
    PutLe(wav, static_cast<std::uint32_t>(rate), 4);
    PutLe(wav, static_cast<std::uint32_t>(rate * bytes), 4);
    PutLe(wav, static_cast<std::uint32_t>(bytes), 2);
    PutLe(wav, static_cast<std::uint32_t>(bits), 2);
    wav += "data";
    PutLe(wav, static_cast<std::uint32_t>(samples.size()), 4);
    wav += samples;
    files::WriteFile(outPath, wav);
    return 0;
}

int Pitch(const char *streamPath, int rate, size_t from, double expected) {
    const std::string stream = files::ReadFile(streamPath);
    std::vector<double> left;
    for (size_t at = from - from % kFrameBytes; at + kFrameBytes <= stream.size();
         at += kFrameBytes) {
        std::int16_t sample;
        std::memcpy(&sample, stream.data() + at, sizeof sample);
        left.push_back(sample);
    }
    size_t start = 0;
    while (start < left.size() && std::fabs(left[start]) <= disk_audio::kAudiblePeak)
        ++start;
    const size_t end = std::min(left.size(), start + static_cast<size_t>(rate / 5));
    if (start == left.size() || end - start < static_cast<size_t>(rate / 5)) {
        std::printf("no loud 0.2 s in the %zu frames from frame %zu on\n", left.size(),
                    from / kFrameBytes);
        return 1;
    }
    // Where each rising crossing lies between its two frames, and the time the whole periods
    // between the first and the last take.
    std::vector<double> crossings;
    for (size_t i = start + 1; i < end; ++i)
        if (left[i - 1] < 0 && left[i] >= 0)
            crossings.push_back(static_cast<double>(i - 1) + left[i - 1] / (left[i - 1] - left[i]));
    if (crossings.size() < 3) {
        std::printf("only %zu rising zero crossings in the loud 0.2 s\n", crossings.size());
        return 1;
    }
    const double measured =
        static_cast<double>(crossings.size() - 1) * rate / (crossings.back() - crossings.front());
    std::printf("the loud sound from frame %zu on is at %.1f Hz (%.1f Hz wanted)\n",
                from / kFrameBytes + start, measured, expected);
    return std::fabs(measured - expected) <= expected / 100 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "find" && argc == 5)
        return Find(argv[2], argv[3], std::strtoull(argv[4], nullptr, 10));
    if (command == "tone" && argc == 6)
        return Tone(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atof(argv[5]));
    if (command == "pitch" && argc == 6)
        return Pitch(argv[2], std::atoi(argv[3]), std::strtoull(argv[4], nullptr, 10),
                     std::atof(argv[5]));
    std::fprintf(stderr,
                 "usage: %s find <stream.raw> <drum.wav> <from byte>\n"
                 "       %s tone <out.wav> <rate> <bits> <frequency>\n"
                 "       %s pitch <stream.raw> <rate> <from byte> <frequency>\n",
                 argv[0], argv[0], argv[0]);
    return 2;
}
