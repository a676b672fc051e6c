// Small sound files of a known tone, written by libsndfile in any container, encoding, rate and
// channel count it writes: the sample loader's tests drop them in and measure what plays. The
// left channel (the only one of a mono file) holds kLeftHz and the right kRightHz, so that a
// channel swapped, dropped or folded into the other shows as a wrong pitch.
#pragma once

#include <filesystem>
#include <string>

namespace sound_fixtures {

constexpr double kLeftHz = 440.0, kRightHz = 660.0;
constexpr double kAmplitude = 0.5; // of full scale: no encoding clips it

struct Tone {
    int rate;     // frames a second
    int format;   // SF_FORMAT_ container | encoding, as libsndfile's SF_INFO takes it
    int channels; // 1 to 3
    double seconds;
};

// Writes `tone` at `path`; returns what libsndfile said when it could not, or when the file it
// reads back declares another rate, channel count or length than the one asked for (some
// containers round a rate: VOC's 8-bit blocks keep 256 - 1000000 / rate).
std::string WriteTone(const std::filesystem::path &path, const Tone &tone);

// The bytes of the file WriteTone makes; throws std::runtime_error with libsndfile's word when it
// cannot make it.
std::string ToneBytes(const Tone &tone);

double ToneHz(int channel);

} // namespace sound_fixtures
