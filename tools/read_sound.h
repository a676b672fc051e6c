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

// The file's frames as it holds them, every channel interleaved.
struct SoundFile {
    std::vector<double> interleaved;
    int channels = 0;
    int rate = 0;
};

// Throws when the file cannot be read or holds no sound.
inline SoundFile read_sound_file(const std::string &path) {
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        throw std::runtime_error("cannot read " + path + ": " + sf_strerror(nullptr));
    SoundFile out{std::vector<double>(static_cast<std::size_t>(info.frames) * info.channels),
                  info.channels, info.samplerate};
    const sf_count_t got = sf_readf_double(file, out.interleaved.data(), info.frames);
    sf_close(file);
    if (got != info.frames || info.frames == 0)
        throw std::runtime_error("short read from " + path);
    return out;
}

// `channel` counts from 0; a file with fewer channels gives its last.
inline ReadSound channel_of(const SoundFile &file, int channel) {
    ReadSound out;
    out.rate = file.rate;
    out.samples.resize(file.interleaved.size() / file.channels);
    const int first = channel == kAllChannelsAveraged ? 0 : std::min(channel, file.channels - 1);
    const int count = channel == kAllChannelsAveraged ? file.channels : 1;
    for (std::size_t f = 0; f < out.samples.size(); ++f)
        for (int c = first; c < first + count; ++c)
            out.samples[f] += file.interleaved[f * file.channels + c] / count;
    return out;
}

inline ReadSound read_sound(const std::string &path, int channel) {
    return channel_of(read_sound_file(path), channel);
}
