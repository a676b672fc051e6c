// Writes the fuzzers' first inputs: one small file in each format SDL_image reads besides the
// shipped ones (tools/small_formats.h), the shipped pictures given on the command line, and short
// drums in the formats, depths, channel counts and rates the sample loader reads (by libsndfile,
// and by our own writers: AIFF, 8SVX and VOC as other programs lay them out). The pictures are in
// the formats LoadPicture accepts (GIF, and BMP with each header), and in some it refuses, for
// the fuzzer to start from their first bytes too.
//   make_fuzz_seeds PICTURE_FOLDER SAMPLE_FOLDER [SHIPPED_PICTURE...]
#include "small_formats.h"

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace {

struct SoundSeed {
    const char *name;
    int format, channels, rate;
};

// Each kind of file and coding the loader is given in the field, at the rates drums come in.
constexpr SoundSeed kSoundSeeds[] = {
    {"u8-8000.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 8000},
    {"s16-48000-stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000},
    {"s24-44100.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 44100},
    {"s24-96000-stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 96000},
    {"s32-22050.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 1, 22050},
    {"float-48000-stereo.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000},
    {"double-11025.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1, 11025},
    {"extensible-s24-48000.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 1, 48000},
    {"extensible-float-44100-stereo.wav", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 2, 44100},
    {"ulaw-8000.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 1, 8000},
    {"alaw-8000.wav", SF_FORMAT_WAV | SF_FORMAT_ALAW, 1, 8000},
    {"ima-adpcm-22050.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1, 22050},
    {"ms-adpcm-44100-stereo.wav", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 2, 44100},
    {"s16-44100-stereo.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 44100},
    {"s24-48000.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1, 48000},
    {"float-96000.aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 1, 96000},
    {"ulaw-22050-stereo.aifc", SF_FORMAT_AIFF | SF_FORMAT_ULAW, 2, 22050},
    {"s16-44100.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 44100},
    {"s24-96000-stereo.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, 96000},
    {"u8-8000.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_S8, 1, 8000},
    {"vorbis-44100-stereo.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100},
    {"vorbis-22050.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 22050},
    {"opus-48000.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 1, 48000},
    {"u8-11025.voc", SF_FORMAT_VOC | SF_FORMAT_PCM_U8, 1, 11025},
    {"s16-44100-stereo.voc", SF_FORMAT_VOC | SF_FORMAT_PCM_16, 2, 44100},
    {"ulaw-8000.voc", SF_FORMAT_VOC | SF_FORMAT_ULAW, 1, 8000},
    {"s16-22050.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, 1, 22050},
    {"s24-48000.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_24, 1, 48000},
};

// A short decaying tone: a few hundred frames keep the fuzzer's inputs small.
bool WriteSound(const std::string &path, const SoundSeed &seed) {
    SF_INFO info{};
    info.samplerate = seed.rate;
    info.channels = seed.channels;
    info.format = seed.format;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    const int frames = seed.rate / 50;
    std::vector<float> audio(static_cast<std::size_t>(frames * seed.channels));
    for (std::size_t i = 0; i < audio.size(); ++i) {
        const double t =
            static_cast<double>(i / static_cast<std::size_t>(seed.channels)) / seed.rate;
        audio[i] =
            static_cast<float>(0.8 * std::exp(-60 * t) * std::sin(2 * std::numbers::pi * 180 * t));
    }
    const bool written = sf_writef_float(file, audio.data(), frames) == frames;
    return sf_close(file) == 0 && written;
}

bool Write(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out);
}

std::string ReadAll(const char *path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PICTURE_FOLDER SAMPLE_FOLDER [SHIPPED_PICTURE...]\n",
                     argv[0]);
        return 2;
    }
    using namespace small_formats;
    const std::string pictures = argv[1], samples = argv[2];
    bool written =
        Write(pictures + "/seed.gif", Gif(9, 7)) && Write(pictures + "/seed.bmp", Bmp(9, 7)) &&
        Write(pictures + "/seed-top-down.bmp", TopDownBmp(9, 7)) &&
        Write(pictures + "/seed-os2.bmp", Os2Bmp(9, 7)) &&
        Write(pictures + "/seed.pcx", Pcx(9, 7)) && Write(pictures + "/seed.tga", Tga(9, 7)) &&
        Write(pictures + "/seed.xpm", Xpm(9, 7)) &&
        Write(samples + "/seed.aiff", Aiff(300, 2, 22050, 16)) &&
        Write(samples + "/seed-8bit.aiff", Aiff(300, 1, 11025, 8)) &&
        Write(samples + "/seed.8svx", Svx8(301, 8363)) &&
        Write(samples + "/seed-1.voc", VocByTimeConstant(300, 256 - 1000000 / 11025)) &&
        Write(samples + "/seed-8.voc", VocExtended(300, 65536 - 256000000 / (22050 * 2), true)) &&
        Write(samples + "/seed-9.voc", VocWide(300, 22050, 2));
    for (const SoundSeed &seed : kSoundSeeds)
        written = written && WriteSound(samples + "/seed-" + seed.name, seed);
    for (int i = 3; i < argc && written; ++i) {
        std::string name = argv[i];
        name = name.substr(name.find_last_of('/') + 1);
        written = Write(pictures + "/shipped-" + name, ReadAll(argv[i]));
    }
    if (!written) {
        std::fprintf(stderr, "%s: cannot write the seeds\n", argv[0]);
        return 1;
    }
    return 0;
}
