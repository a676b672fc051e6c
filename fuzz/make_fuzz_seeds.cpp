// Writes the fuzzers' first inputs: one small file in each format SDL_image and SDL_mixer read
// besides the shipped ones (tools/small_formats.h), and the shipped pictures given on the command
// line. A picture input starts with the byte that chooses its file name's extension in
// fuzz_picture (0: "bmp", 3: "tga").
//   make_fuzz_seeds PICTURE_FOLDER SAMPLE_FOLDER [SHIPPED_PICTURE...]
#include "small_formats.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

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
    const std::string asBmp(1, '\0'), asTga(1, '\3');
    bool written =
        Write(pictures + "/seed.gif", asBmp + Gif(9, 7)) &&
        Write(pictures + "/seed.pcx", asBmp + Pcx(9, 7)) &&
        Write(pictures + "/seed.pnm", asBmp + Pnm(9, 7)) &&
        Write(pictures + "/seed.tga", asTga + Tga(9, 7)) &&
        Write(pictures + "/seed.tif", asBmp + Tiff(9, 7)) &&
        Write(pictures + "/seed.xpm", asBmp + Xpm(9, 7)) &&
        Write(pictures + "/seed.ico", asBmp + Ico(9, 7)) &&
        Write(samples + "/seed.aiff", Aiff(300, 2, 22050, 16)) &&
        Write(samples + "/seed-8bit.aiff", Aiff(300, 1, 11025, 8)) &&
        Write(samples + "/seed.8svx", Svx8(301, 8363)) &&
        Write(samples + "/seed-1.voc", VocByTimeConstant(300, 256 - 1000000 / 11025)) &&
        Write(samples + "/seed-8.voc", VocExtended(300, 65536 - 256000000 / (22050 * 2), true)) &&
        Write(samples + "/seed-9.voc", VocWide(300, 22050, 2));
    for (int i = 3; i < argc && written; ++i) {
        std::string name = argv[i];
        name = name.substr(name.find_last_of('/') + 1);
        written = Write(pictures + "/shipped-" + name, asBmp + ReadAll(argv[i]));
    }
    if (!written) {
        std::fprintf(stderr, "%s: cannot write the seeds\n", argv[0]);
        return 1;
    }
    return 0;
}
