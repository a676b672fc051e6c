/*
 * Makes tone files through libsndfile and checks each one by opening it again. WriteTone computes
 * the sines, writes them and compares the reopened file's rate, channels and length with the
 * request, reporting trouble as text. ToneBytes runs it on a temporary file, turns that text into
 * an exception and hands back the bytes.
 */
#include "sound_fixtures.h"

#include "files.h"

#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <vector>

#include <unistd.h>

namespace sound_fixtures {

// Even channels get the left pitch and odd ones the right, so the third channel (index 2) sounds
// at 440 Hz again.
double ToneHz(int channel) {
    return channel % 2 == 0 ? kLeftHz : kRightHz;
}

std::string WriteTone(const std::filesystem::path &path, const Tone &tone) {
    SF_INFO info{};
    info.samplerate = tone.rate;
    info.channels = tone.channels;
    info.format = tone.format;
    // Rounded to the nearest whole frame: half a second at 11025 Hz is 5512.5 and becomes 5513.
    const sf_count_t frames = std::llround(tone.seconds * tone.rate);
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return std::string("cannot write: ") + sf_strerror(nullptr);
    std::vector<double> samples(static_cast<std::size_t>(frames * tone.channels));
    for (sf_count_t frame = 0; frame < frames; ++frame)
        for (int channel = 0; channel < tone.channels; ++channel)
            samples[static_cast<std::size_t>(frame * tone.channels + channel)] =
                kAmplitude * std::sin(2 * std::numbers::pi * ToneHz(channel) *
                                      static_cast<double>(frame) / tone.rate);
    const sf_count_t written = sf_writef_double(file, samples.data(), frames);
    // Taken before sf_close, which ends the handle the message belongs to.
    const std::string error = sf_strerror(file);
    sf_close(file);
    if (written != frames)
        return "wrote " + std::to_string(written) + " of " + std::to_string(frames) +
               " frames: " + error;

    SF_INFO back{};
    file = sf_open(path.c_str(), SFM_READ, &back);
    if (!file)
        return std::string("cannot read back: ") + sf_strerror(nullptr);
    sf_close(file);
    if (back.samplerate != tone.rate || back.channels != tone.channels || back.frames != frames)
        return "reads back as " + std::to_string(back.frames) + " frames of " +
               std::to_string(back.channels) + " channels at " + std::to_string(back.samplerate) +
               " Hz";
    // Empty means success; ToneBytes tests for it.
    return {};
}

std::string ToneBytes(const Tone &tone) {
    // The process id keeps test processes running side by side apart; within one process each call
    // uses the same name.
    const std::filesystem::path made = std::filesystem::temp_directory_path() /
                                       ("thumpa-tone-" + std::to_string(getpid()) + ".snd");
    if (const std::string error = WriteTone(made, tone); !error.empty())
        throw std::runtime_error("tone file: " + error);
    std::string bytes = files::ReadFile(made);
    std::filesystem::remove(made);
    return bytes;
}

} // namespace sound_fixtures
