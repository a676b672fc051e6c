// What the emulated console showed and played, measured on the build machine:
//   fullsystem_probe frame <screen.ppm> <reference.ppm>
//       the pixels that differ at the screen's own precision (5-6-5 bits), 0 when the screens
//       are the same; exit status 0 only then
//   fullsystem_probe sample <capture.wav> <sample.wav> <least correlation>
//       where the sample starts in the capture and how closely the capture follows it there
//       (normalised cross-correlation of the mono mixes, the sample resampled to the capture's
//       rate); exit status 0 when it is found at least that closely
#include "disk_audio.h"
#include "processes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Picture {
    int width = 0;
    int height = 0;
    std::string rgb; // 3 bytes a pixel, row by row
};

// A binary PPM (P6) with 8-bit channels, as qemu's screendump and ImageMagick write them.
std::optional<Picture> ReadPpm(const char *path) {
    const std::string file = processes::ReadFile(path);
    Picture picture;
    int maxValue = 0;
    int headerEnd = 0;
    if (std::sscanf(file.c_str(), "P6 %d %d %d%n", &picture.width, &picture.height, &maxValue,
                    &headerEnd) != 3 ||
        maxValue != 255 || picture.width <= 0 || picture.height <= 0)
        return std::nullopt;
    const size_t bytes = static_cast<size_t>(picture.width) * picture.height * 3;
    const size_t start = static_cast<size_t>(headerEnd) + 1; // one whitespace byte ends it
    if (file.size() < start + bytes)
        return std::nullopt;
    picture.rgb = file.substr(start, bytes);
    return picture;
}

int CompareFrames(const char *screenPath, const char *referencePath) {
    const std::optional<Picture> screen = ReadPpm(screenPath);
    const std::optional<Picture> reference = ReadPpm(referencePath);
    if (!screen || !reference) {
        std::printf("cannot read %s\n", screen ? referencePath : screenPath);
        return 2;
    }
    if (screen->width != reference->width || screen->height != reference->height) {
        std::printf("the screen is %dx%d, the reference %dx%d\n", screen->width, screen->height,
                    reference->width, reference->height);
        return 1;
    }
    constexpr unsigned char kKeptBits[3] = {0xF8, 0xFC, 0xF8};
    long differing = 0;
    for (size_t pixel = 0; pixel < screen->rgb.size(); pixel += 3)
        for (size_t channel = 0; channel < 3; ++channel)
            if ((screen->rgb[pixel + channel] ^ reference->rgb[pixel + channel]) &
                kKeptBits[channel]) {
                ++differing;
                break;
            }
    std::printf("%ld pixels differ\n", differing);
    return differing == 0 ? 0 : 1;
}

struct Sound {
    int rate = 0;
    std::vector<double> mono; // -1 .. 1
};

// 16-bit PCM WAV, any number of channels, mixed to mono.
std::optional<Sound> ReadWav(const char *path) {
    const std::optional<disk_audio::WavFormat> format = disk_audio::ReadWavFormat(path);
    if (!format || format->encoding != 1 || format->bits != 16 || format->channels <= 0)
        return std::nullopt;
    const std::string data = disk_audio::WavData(path);
    const size_t channels = static_cast<size_t>(format->channels);
    Sound sound{format->rate, std::vector<double>(data.size() / (2 * channels))};
    for (size_t frame = 0; frame < sound.mono.size(); ++frame) {
        double sum = 0;
        for (size_t c = 0; c < channels; ++c) {
            std::int16_t sample;
            std::memcpy(&sample, data.data() + (frame * channels + c) * 2, sizeof sample);
            sum += sample;
        }
        sound.mono[frame] = sum / static_cast<double>(channels) / 32768.0;
    }
    return sound;
}

std::vector<double> Resample(const Sound &sound, int rate) {
    const double step = static_cast<double>(sound.rate) / rate;
    const size_t frames = static_cast<size_t>((sound.mono.size() - 1) / step);
    std::vector<double> out(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double position = i * step;
        const size_t at = static_cast<size_t>(position);
        const double fraction = position - static_cast<double>(at);
        out[i] = sound.mono[at] * (1 - fraction) + sound.mono[at + 1] * fraction;
    }
    return out;
}

double Correlation(const std::vector<double> &capture, size_t at,
                   const std::vector<double> &sample) {
    double both = 0, captureEnergy = 0, sampleEnergy = 0;
    for (size_t i = 0; i < sample.size() && at + i < capture.size(); ++i) {
        both += capture[at + i] * sample[i];
        captureEnergy += capture[at + i] * capture[at + i];
        sampleEnergy += sample[i] * sample[i];
    }
    return captureEnergy > 0 && sampleEnergy > 0 ? both / std::sqrt(captureEnergy * sampleEnergy)
                                                 : 0;
}

int FindSample(const char *capturePath, const char *samplePath, double least) {
    const std::optional<Sound> capture = ReadWav(capturePath);
    const std::optional<Sound> sample = ReadWav(samplePath);
    if (!capture || !sample || capture->rate <= 0 || sample->mono.size() < 2) {
        std::printf("cannot read %s as 16-bit PCM\n", capture ? samplePath : capturePath);
        return 2;
    }
    const std::vector<double> wanted = Resample(*sample, capture->rate);
    // The sample's first loud frame, and the capture's: the search goes round the capture's.
    constexpr double kLoud = 0.05;
    auto firstLoud = [](const std::vector<double> &sound) {
        return std::find_if(sound.begin(), sound.end(),
                            [](double value) { return std::fabs(value) > kLoud; }) -
               sound.begin();
    };
    const long sampleOnset = firstLoud(wanted);
    const long captureOnset = firstLoud(capture->mono);
    if (captureOnset == static_cast<long>(capture->mono.size())) {
        std::printf("the capture (%zu frames at %d Hz) is silent\n", capture->mono.size(),
                    capture->rate);
        return 1;
    }
    const long window = capture->rate / 20; // 50 ms either side
    double best = -1;
    long bestAt = 0;
    for (long at = captureOnset - sampleOnset - window; at <= captureOnset - sampleOnset + window;
         ++at) {
        if (at < 0)
            continue;
        const double correlation = Correlation(capture->mono, static_cast<size_t>(at), wanted);
        if (correlation > best) {
            best = correlation;
            bestAt = at;
        }
    }
    std::printf("the sample starts at %.3f s in the capture, correlation %.3f\n",
                static_cast<double>(bestAt) / capture->rate, best);
    return best >= least ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "frame" && argc == 4)
        return CompareFrames(argv[2], argv[3]);
    if (command == "sample" && argc == 5)
        return FindSample(argv[2], argv[3], std::atof(argv[4]));
    std::fprintf(stderr,
                 "usage: %s frame <screen.ppm> <reference.ppm>\n"
                 "       %s sample <capture.wav> <sample.wav> <least correlation>\n",
                 argv[0], argv[0]);
    return 2;
}
