// Writes a drum as sample packs ship them, for the benchmark of a dropped-in drum:
//   write_tone PATH RATE BITS CHANNELS SECONDS
// a tone in a PCM WAV of that rate, depth (8, 16, 24 or 32 bits) and channel count.
#include "sound_fixtures.h"

#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char *argv[]) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: write_tone PATH RATE BITS CHANNELS SECONDS\n");
        return 2;
    }
    const int bits = std::atoi(argv[3]);
    const int encoding = bits == 8    ? SF_FORMAT_PCM_U8
                         : bits == 16 ? SF_FORMAT_PCM_16
                         : bits == 24 ? SF_FORMAT_PCM_24
                                      : SF_FORMAT_PCM_32;
    const std::string error =
        sound_fixtures::WriteTone(argv[1], {std::atoi(argv[2]), SF_FORMAT_WAV | encoding,
                                            std::atoi(argv[4]), std::atof(argv[5])});
    if (!error.empty()) {
        std::fprintf(stderr, "write_tone: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
