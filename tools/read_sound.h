// Reads a sound file of any format libsndfile knows into doubles: one of its channels, or all of
// them averaged into one.

#pragma once

#include <sndfile.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

constexpr int kAllChannelsAveraged = -1;

struct ReadSound {
    std::vector<double> samples;
    int rate = 0;
};

// `channel` counts from 0; a file with fewer channels gives its last. Throws when the file
// cannot be read or holds no sound.
inline ReadSound read_sound(const std::string &path, int channel) {
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        throw std::runtime_error("cannot read " + path + ": " + sf_strerror(nullptr));
    std::vector<double> interleaved(static_cast<std::size_t>(info.frames) * info.channels);
    const sf_count_t got = sf_readf_double(file, interleaved.data(), info.frames);
    sf_close(file);
    if (got != info.frames || info.frames == 0)
        throw std::runtime_error("short read from " + path);
    ReadSound out;
    out.rate = info.samplerate;
    out.samples.resize(static_cast<std::size_t>(info.frames));
    const int first = channel == kAllChannelsAveraged ? 0 : std::min(channel, info.channels - 1);
    const int count = channel == kAllChannelsAveraged ? info.channels : 1;
    for (std::size_t f = 0; f < out.samples.size(); ++f)
        for (int c = first; c < first + count; ++c)
            out.samples[f] += interleaved[f * info.channels + c] / count;
    return out;
}
