// LoadSample, LoadPicture and LoadMusic with the files that crash, hang or leak in the SDL family's
// decoders: each such file is refused and loads as nothing, while every file the decoders can
// finish with still loads, in every format they read. The damaged files are made here from the
// shipped ones and from small files of the other formats (tools/small_formats.h), one field at a
// time.
#include "harness.h"
#include "media/media.h"
#include "pad/pad.h"
#include "selftest/selftest.h"
#include "small_formats.h"

#include <SDL_image.h>

#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <tuple>
#include <unistd.h>

using namespace harness;
namespace fs = std::filesystem;

namespace {

const auto *const environment = ::testing::AddGlobalTestEnvironment(new ProgramEnvironment);

std::string Shipped(const char *file) {
    return ReadFile(DistFolder() / file);
}

void PutLe(std::string &bytes, std::size_t at, Uint32 value, int width) {
    for (int i = 0; i < width; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

void PutBe32(std::string &bytes, std::size_t at, Uint32 value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * (3 - i)));
}

std::string Chunk(const char *id, Uint32 length, const std::string &data) {
    std::string chunk = std::string(id, 4) + std::string(4, '\0') + data;
    PutLe(chunk, 4, length, 4);
    return chunk;
}

// Where the fields are in our samples: "fmt " at 12 with its 16 bytes at 20, "data" at 36.
constexpr std::size_t kEncoding = 20, kChannels = 22, kRate = 24, kByteRate = 28, kBlockAlign = 32,
                      kBits = 34, kDataLength = 40;
constexpr std::size_t kFormatChunk = 12;

// Some damaged files SDL 1.2 refuses and SDL 2 (under the compatibility layer) reads in part.
enum class Loads { Something, Nothing, EitherWay };

struct FileCase {
    const char *name;
    std::function<std::string()> make;
    bool safe;   // the check lets it through
    Loads loads; // what the loader then gives
};

void PrintTo(const FileCase &file, std::ostream *os) {
    *os << file.name;
}

std::string Sample(std::size_t at, Uint32 value, int width) {
    std::string wav = Shipped("data/hih1.wav");
    PutLe(wav, at, value, width);
    return wav;
}

std::string SampleWithChunkBeforeFormat(Uint32 length) {
    const std::string wav = Shipped("data/hih1.wav");
    std::string extra = Chunk("LIST", length, std::string(10, 'x'));
    std::string result = wav.substr(0, kFormatChunk) + extra + wav.substr(kFormatChunk);
    PutLe(result, 4, static_cast<Uint32>(result.size() - 8), 4);
    return result;
}

// A sample whose header is consistent with itself (SDL 2 checks the block size against the
// channels and sample size) but says something else than its audio is.
std::string SampleWith(Uint32 channels, Uint32 rate, Uint32 bits) {
    std::string wav = Sample(kRate, rate, 4);
    const Uint32 frameBytes = channels * bits / 8;
    PutLe(wav, kChannels, channels, 2);
    PutLe(wav, kByteRate, rate * frameBytes, 4);
    PutLe(wav, kBlockAlign, frameBytes, 2);
    PutLe(wav, kBits, bits, 2);
    return wav;
}

void ExpectLoads(bool gotSomething, Loads expected) {
    if (expected != Loads::EitherWay) {
        EXPECT_EQ(gotSomething, expected == Loads::Something);
    }
}

// What LoadSample gives for each file: libsndfile reads it or not, and the loader refuses what
// has more than two channels, a rate out of its range or no length.
struct SampleCase {
    const char *name;
    std::function<std::string()> make;
    Loads loads;
};

void PrintTo(const SampleCase &file, std::ostream *os) {
    *os << file.name;
}

const SampleCase kSampleCases[] = {
    {"shipped", [] { return Shipped("data/hih1.wav"); }, Loads::Something},
    // Rates that crashed the mixer's converter. Outside 1000 to 384000 Hz a rate is refused.
    {"rate_0_hz", [] { return Sample(kRate, 0, 4); }, Loads::Nothing},
    {"rate_20_hz", [] { return Sample(kRate, 20, 4); }, Loads::Nothing},
    {"rate_999_hz", [] { return Sample(kRate, 999, 4); }, Loads::Nothing},
    {"rate_1000_hz", [] { return Sample(kRate, 1000, 4); }, Loads::Something},
    {"rate_44100_hz", [] { return Sample(kRate, 44100, 4); }, Loads::Something},
    {"rate_768000_hz", [] { return Sample(kRate, 768000, 4); }, Loads::Nothing},
    {"rate_768001_hz", [] { return Sample(kRate, 768001, 4); }, Loads::Nothing},
    {"rate_100_mhz", [] { return Sample(kRate, 100000000, 4); }, Loads::Nothing},
    {"rate_4_ghz", [] { return Sample(kRate, 0xFFFFFFFF, 4); }, Loads::Nothing},
    // No channels crashed the converter too.
    {"no_channels", [] { return Sample(kChannels, 0, 2); }, Loads::Nothing},
    {"mono", [] { return SampleWith(1, 22050, 16); }, Loads::Something},
    {"bits_8", [] { return SampleWith(2, 22050, 8); }, Loads::Something},
    // More than two channels are refused at any rate and sample size; a mono 8-bit header on the
    // shipped audio makes it last too long at 1000 Hz.
    {"eight_channels_8_bits_at_1000_hz", [] { return SampleWith(8, 1000, 8); }, Loads::Nothing},
    {"eight_channels_8_bits_at_768000_hz", [] { return SampleWith(8, 768000, 8); }, Loads::Nothing},
    {"mono_8_bits_at_1000_hz", [] { return SampleWith(1, 1000, 8); }, Loads::Nothing},
    // libsndfile reads 12-bit samples, and knows no encoding 0x55AA.
    {"bits_12", [] { return Sample(kBits, 12, 2); }, Loads::Something},
    {"unknown_encoding", [] { return Sample(kEncoding, 0x55AA, 2); }, Loads::Nothing},
    // libsndfile reads the audio there is, whatever the header says of its length.
    {"data_runs_past_end", [] { return Sample(kDataLength, 0x7FFFFFF0, 4); }, Loads::Something},
    {"data_shorter_than_file", [] { return Sample(kDataLength, 1000, 4); }, Loads::Something},
    {"list_before_format", [] { return SampleWithChunkBeforeFormat(10); }, Loads::Something},
    {"list_runs_past_end", [] { return SampleWithChunkBeforeFormat(0x7FFFFFF0); }, Loads::Nothing},
    {"format_chunk_too_short", [] { return Sample(kFormatChunk + 4, 8, 4); }, Loads::Nothing},
    {"no_format_chunk", [] { return Sample(kFormatChunk, 0x786D6678, 4); }, Loads::Nothing},
    {"cut_in_header", [] { return Shipped("data/hih1.wav").substr(0, 30); }, Loads::Nothing},
    {"empty", [] { return std::string(); }, Loads::Nothing},
    {"a_png", [] { return Shipped("sdltest/sdltest.png"); }, Loads::Nothing},
    // The other formats' rates and channels meet the same bounds.
    {"aiff", [] { return small_formats::Aiff(300, 2, 22050, 16); }, Loads::Something},
    {"aiff_rate_10_hz", [] { return small_formats::Aiff(300, 2, 10, 16); }, Loads::Nothing},
    {"aiff_256_channels", [] { return small_formats::Aiff(30, 256, 22050, 8); }, Loads::Nothing},
    {"aiff_128_channels_8_bits_at_768000_hz",
     [] { return small_formats::Aiff(30, 128, 768000, 8); }, Loads::Nothing},
    {"aiff_8_channels_8_bits_at_768000_hz", [] { return small_formats::Aiff(3000, 8, 768000, 8); },
     Loads::Nothing},
    {"8svx_rate_0_hz", [] { return small_formats::Svx8(301, 0); }, Loads::Nothing},
    {"voc_wide_rate_10_hz", [] { return small_formats::VocWide(300, 10, 2); }, Loads::Nothing},
    {"voc_wide_no_channels", [] { return small_formats::VocWide(300, 22050, 0); }, Loads::Nothing},
    {"wav_128_channels_8_bits_at_768000_hz", [] { return SampleWith(128, 768000, 8); },
     Loads::Nothing},
    // The mixer divided by no channels with this one, and wrote past its buffer with the next:
    // libsndfile reads the first and refuses the next two.
    {"voc_extended_mono",
     [] { return small_formats::VocExtended(300, 65536 - 256000000 / 22050, false); },
     Loads::Something},
    {"voc_empty_block_then_audio",
     [] {
         std::string voc = small_formats::VocHeader();
         small_formats::PutVocBlock(voc, 1, std::string("\xD3\0", 2));
         small_formats::PutVocBlock(voc, 2, std::string(4000, '\x80'));
         return voc + '\0';
     },
     Loads::Nothing},
    {"voc_empty_silence_then_audio",
     [] {
         std::string voc = small_formats::VocHeader();
         small_formats::PutVocBlock(voc, 3, std::string("\0\0\xD3", 3));
         small_formats::PutVocBlock(voc, 1, "\xD3" + std::string(1, '\0') + std::string(4000, 'x'));
         return voc + '\0';
     },
     Loads::Nothing},
    // A time constant of 250 gives 166667 Hz, played; one of 255 gives 1 MHz, refused.
    {"voc_time_constant_250", [] { return small_formats::VocByTimeConstant(3000, 250); },
     Loads::Something},
    {"voc_time_constant_255", [] { return small_formats::VocByTimeConstant(3000, 255); },
     Loads::Nothing},
    // The mixer, scaling a silence to the rate of the audio before it, divided by 256 less that
    // rate: by nothing after a rate of 256 Hz; after 22050 Hz its unsigned sum gave no silence,
    // and it wrote the audio after it where it had made no room (found by fuzzing).
    {"voc_silence_after_256_hz",
     [] {
         std::string voc = small_formats::VocWide(300, 256, 1);
         voc.pop_back();
         small_formats::PutVocBlock(voc, 3, std::string("\x10\0\x83", 3));
         return voc + '\0';
     },
     Loads::Nothing},
    {"voc_silence_of_another_rate_then_audio",
     [] {
         std::string voc = small_formats::VocWide(300, 22050, 1);
         voc.pop_back();
         small_formats::PutVocBlock(voc, 3, std::string("\xF9\x04\xC9", 3));
         small_formats::PutVocBlock(voc, 2, std::string(4000, '\x80'));
         return voc + '\0';
     },
     Loads::Something},
    {"voc_empty_block_at_the_end",
     [] {
         std::string voc = small_formats::VocByTimeConstant(300, 211);
         voc.pop_back();
         small_formats::PutVocBlock(voc, 2, "");
         return voc + '\0';
     },
     Loads::Something},
    // A FLAC stream's information with no audio after it.
    {"flac_stream_information",
     [] {
         std::string flac("fLaC\x80\0\0\x22\x10\0\x10\0\0\0\0\0\0\0", 18);
         small_formats::PutBe(flac, 22050u << 12 | 1u << 9 | 15u << 4, 4);
         return flac + std::string(16, '\0');
     },
     Loads::Nothing},
    // Ogg Vorbis music lasts longer than a drum may; an AIFF header alone has no channels.
    {"an_ogg", [] { return Shipped("sdltest/music.ogg"); }, Loads::Nothing},
    {"aiff_header_alone",
     [] {
         return std::string("FORM\0\0\0\x04"
                            "AIFF",
                            12);
     },
     Loads::Nothing},
};

// Where the blocks of small_formats::Gif are: after the 6-byte signature, the 7-byte screen
// descriptor and the 12-byte colour table come the graphic control extension (8 bytes), the
// comment (9 bytes) and the picture.
constexpr std::size_t kGifGraphicControl = 25, kGifComment = 33, kGifImage = 42;

std::string GifCutAt(std::size_t size) {
    return small_formats::Gif(9, 7).substr(0, size);
}

std::string GifWith(std::size_t at, char value) {
    std::string gif = small_formats::Gif(9, 7);
    gif[at] = value;
    return gif;
}

// Where the fields are in small_formats::Bmp(9, 7): the Windows header after the 14-byte file
// header, its size, width, height, planes and depth (at 28), then compression at 30 and colours
// at 46.
constexpr std::size_t kBmpWidth = 18, kBmpHeight = 22, kBmpDepth = 28, kBmpCompression = 30,
                      kBmpColours = 46;

std::string BmpWith(std::size_t at, Uint32 value) {
    std::string bmp = small_formats::Bmp(9, 7);
    PutLe(bmp, at, value, 4);
    return bmp;
}

// Where the shipped JPEG's frame header is, with its height 5 bytes in and its width 7.
std::size_t JpegFrameHeader(const std::string &jpeg) {
    return jpeg.find("\xFF\xC0");
}

// The second chunk of our PNG (after the 8-byte signature and the 25-byte IHDR) starts at 33.
constexpr std::size_t kSecondPngChunk = 33;

std::string Png(std::size_t at, Uint32 value) {
    std::string png = Shipped("sdltest/sdltest.png");
    PutBe32(png, at, value);
    return png;
}

const FileCase kPictureCases[] = {
    {"shipped_png", [] { return Shipped("sdltest/sdltest.png"); }, true, Loads::Something},
    // SDL_image read on past the end of the file for ever with this one.
    {"png_chunk_runs_past_end", [] { return Png(kSecondPngChunk, 0x52000001); }, false,
     Loads::Nothing},
    {"png_chunk_over_format_limit", [] { return Png(kSecondPngChunk, 0x80000000); }, false,
     Loads::Nothing},
    {"png_cut_in_image_data",
     [] {
         const std::string png = Shipped("sdltest/sdltest.png");
         return png.substr(0, png.size() - 30);
     },
     false, Loads::Nothing},
    {"png_without_end_chunk",
     [] {
         const std::string png = Shipped("sdltest/sdltest.png");
         return png.substr(0, png.size() - 12);
     },
     false, Loads::Nothing},
    {"png_with_bytes_after_its_end",
     [] { return Shipped("sdltest/sdltest.png") + std::string(100, 'x'); }, true, Loads::Something},
    {"bmp", [] { return Shipped("sdltest/sdltest.bmp"); }, true, Loads::Something},
    {"jpeg", [] { return Shipped("sdltest/sdltest.jpg"); }, true, Loads::Something},
    // SDL_image's GIF reader never returned on a file cut inside an extension block (this one
    // found by fuzzing), nor on one whose sub-block runs past the end.
    {"gif", [] { return small_formats::Gif(9, 7); }, true, Loads::Something},
    {"gif_cut_after_extension_label", [] { return GifCutAt(kGifGraphicControl + 2); }, false,
     Loads::Nothing},
    {"gif_cut_in_graphic_control", [] { return GifCutAt(kGifGraphicControl + 5); }, false,
     Loads::Nothing},
    {"gif_cut_before_comment_end", [] { return GifCutAt(kGifComment + 8); }, false, Loads::Nothing},
    {"gif_graphic_control_of_no_data_then_end",
     [] { return GifCutAt(kGifGraphicControl + 2) + std::string(1, '\0'); }, false, Loads::Nothing},
    {"gif_graphic_control_of_no_data",
     [] {
         return GifCutAt(kGifGraphicControl + 2) + std::string(2, '\0') +
                small_formats::Gif(9, 7).substr(kGifComment);
     },
     true, Loads::Something},
    {"gif_comment_runs_past_end", [] { return GifWith(kGifComment + 2, 0xF0); }, false,
     Loads::Nothing},
    // Its LZW decoder crashed on a first code of 13 bits, and never returned on a larger one in
    // a picture cut short (found by fuzzing).
    {"gif_code_size_11", [] { return GifWith(kGifImage + 10, 11); }, true, Loads::EitherWay},
    {"gif_code_size_12", [] { return GifWith(kGifImage + 10, 12); }, false, Loads::Nothing},
    {"gif_code_size_126_data_runs_past_end",
     [] {
         return small_formats::Gif(9, 7).substr(0, kGifGraphicControl) +
                std::string("\x2c\0\0\0\0\x09\0\x07\0\0\x7d\x6b\xc5\xe0\xde\0\xff\xff\xff"
                            "\xc8\x1e\x1e\x1e\xa0\x28\x14\x14\xb4\x21\xf9\x04\0\0\0\0\0\x21"
                            "\xfe\x05\x74\x11\x60\x42\x89\x1b\x19\x46\xd4\x34\x10\xa1\xc4\x8d"
                            "\0\x13\xaa\0\x3b",
                            58);
     },
     false, Loads::Nothing},
    // A picture of no width or no height crashed it too (found by fuzzing).
    {"gif_picture_of_no_width", [] { return GifWith(kGifImage + 5, 0); }, false, Loads::Nothing},
    {"gif_picture_of_no_height", [] { return GifWith(kGifImage + 7, 0); }, false, Loads::Nothing},
    // A logical screen of no size the reader passes over; one over the bound is refused as a
    // picture over it is (PictureSize below).
    {"gif_screen_of_no_size",
     [] {
         std::string gif = GifWith(6, 0);
         gif[8] = 0;
         return gif;
     },
     true, Loads::Something},
    {"gif_screen_over_the_bound",
     [] {
         std::string gif = GifWith(6, '\x01');
         gif[7] = '\x10'; // 4097 x 7
         return gif;
     },
     false, Loads::Nothing},
    // Cut elsewhere it gives up by itself, or shows what it read.
    {"gif_cut_after_extension_introducer", [] { return GifCutAt(kGifGraphicControl + 1); }, true,
     Loads::Nothing},
    {"gif_cut_in_image_data", [] { return GifCutAt(kGifImage + 15); }, true, Loads::Something},
    {"gif_cut_in_screen_descriptor", [] { return GifCutAt(9); }, true, Loads::Nothing},
    {"gif_cut_extension_after_the_picture",
     [] {
         const std::string gif = small_formats::Gif(9, 7);
         return gif.substr(0, gif.size() - 1) + "\x21\xFE\x09thu";
     },
     true, Loads::Something},
    {"gif_cut_in_an_extension",
     [] {
         return std::string("GIF89a\x1a"
                            "1F89a\x1a"
                            "1\xfaII*\0\0\r!\xfaII*\0\0\r!",
                            30);
     },
     false, Loads::Nothing},
    // SDL's BMP reader fills the palette with as many colours as the file says, and reads runs of
    // one depth whatever the depth is.
    {"bmp_small", [] { return small_formats::Bmp(9, 7); }, true, Loads::Something},
    {"bmp_256_colours_of_8_bits", [] { return BmpWith(kBmpColours, 256); }, true, Loads::Something},
    {"bmp_257_colours_of_8_bits", [] { return BmpWith(kBmpColours, 257); }, false, Loads::Nothing},
    {"bmp_4_billion_colours", [] { return BmpWith(kBmpColours, 0xFFFFFFFF); }, false,
     Loads::Nothing},
    {"bmp_4_bit_runs_of_8_bits", [] { return BmpWith(kBmpCompression, 2); }, false, Loads::Nothing},
    // A depth of 2,049 bits with compression 8 crashed the conversion to the screen's format.
    {"bmp_2049_bits", [] { return BmpWith(kBmpDepth, 2049); }, false, Loads::Nothing},
    {"bmp_compression_8", [] { return BmpWith(kBmpCompression, 8); }, false, Loads::Nothing},
    {"bmp_cut_in_its_header", [] { return small_formats::Bmp(9, 7).substr(0, 40); }, false,
     Loads::Nothing},
    {"bmp_signature_alone", [] { return std::string("BM"); }, false, Loads::Nothing},
    {"bmp_cut_in_its_pixels",
     [] {
         const std::string bmp = small_formats::Bmp(9, 7);
         return bmp.substr(0, bmp.size() - 20);
     },
     true, Loads::EitherWay},
    // The JPEG's size is in its frame header, after the tables: the segments before it must be
    // whole.
    {"jpeg_cut_before_its_frame_header",
     [] {
         const std::string jpeg = Shipped("sdltest/sdltest.jpg");
         return jpeg.substr(0, JpegFrameHeader(jpeg) + 4);
     },
     false, Loads::Nothing},
    {"jpeg_segment_runs_past_end",
     [] {
         std::string jpeg = Shipped("sdltest/sdltest.jpg");
         jpeg[4] = '\xFF';
         return jpeg;
     },
     false, Loads::Nothing},
    {"jpeg_without_frame_header",
     [] {
         std::string jpeg = Shipped("sdltest/sdltest.jpg");
         jpeg[JpegFrameHeader(jpeg) + 1] = '\xDA'; // its place taken by the start of a scan
         return jpeg;
     },
     false, Loads::Nothing},
    // libjpeg decodes every scan over the whole picture: many scans would keep it busy.
    {"jpeg_of_101_scans",
     [] {
         std::string jpeg = Shipped("sdltest/sdltest.jpg");
         std::string scan = "\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00";
         for (int i = 0; i < 100; ++i)
             jpeg.insert(jpeg.size() - 2, scan);
         return jpeg;
     },
     false, Loads::Nothing},
    {"jpeg_cut_in_its_pixels",
     [] {
         const std::string jpeg = Shipped("sdltest/sdltest.jpg");
         return jpeg.substr(0, jpeg.size() - 300);
     },
     true, Loads::EitherWay},
    {"png_header_chunk_not_first", [] { return Png(12, 0x49444154); }, false, Loads::Nothing},
    // Everything else is refused before SDL_image sees it (RefusedPictureFormat below).
    {"tiff_header", [] { return std::string("II*\0\x08\0\0\0", 8); }, false, Loads::Nothing},
    {"a_wav", [] { return Shipped("data/hih1.wav"); }, false, Loads::Nothing},
    {"a_font", [] { return Shipped("font.dat"); }, false, Loads::Nothing},
    {"three_bytes_of_a_png", [] { return std::string("\x89PN"); }, false, Loads::Nothing},
    {"empty", [] { return std::string(); }, false, Loads::Nothing},
};

int OpenDescriptors() {
    return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

// Runs the check on the bytes in memory. SDL 2 (under the compatibility layer) makes no source
// of empty memory: the check must then refuse the missing source, as a loader refuses a file it
// cannot open.
void ExpectCheck(bool (*check)(SDL_RWops *), const std::string &bytes, bool safe) {
    SDL_RWops *memory = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!memory) {
        EXPECT_TRUE(bytes.empty()) << "no source of " << bytes.size() << " bytes";
        EXPECT_FALSE(check(nullptr));
        return;
    }
    EXPECT_EQ(check(memory), safe);
    EXPECT_EQ(SDL_RWtell(memory), 0) << "the check did not put the source back";
    SDL_RWclose(memory);
}

// Each case works in a private folder with a copy of the media, removed afterwards.
class Loader : public ::testing::Test {
  protected:
    void SetUp() override {
        Reset();
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        for (const char *media : {"data", "sdltest"})
            fs::copy(DistFolder() / media, folder_ / media, fs::copy_options::recursive);
        fs::current_path(folder_);
    }
    void TearDown() override {
        Mix_HaltChannel(-1);
        EnterDist();
        fs::remove_all(folder_);
    }

  private:
    const fs::path folder_ =
        fs::temp_directory_path() / ("thumpa-loader-" + std::to_string(getpid()));
};

class SampleFile : public Loader, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(SampleFile, LoadsWhatLibsndfileReadsAndRefusesTheRest) {
    WriteFile("test.wav", GetParam().make());
    Mix_Chunk *chunk = LoadSample("test.wav");
    ExpectLoads(chunk != nullptr, GetParam().loads);
    if (chunk) {
        EXPECT_GT(chunk->alen, 0u);
        EXPECT_NE(Mix_PlayChannel(-1, chunk, 0), -1);
        Mix_HaltChannel(-1);
        Mix_FreeChunk(chunk);
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, SampleFile, ::testing::ValuesIn(kSampleCases),
                         [](const auto &info) { return std::string(info.param.name); });

class PictureFile : public Loader, public ::testing::WithParamInterface<FileCase> {};

TEST_P(PictureFile, IsRefusedExactlyWhenSdlImageCouldNotFinishWithIt) {
    const std::string bytes = GetParam().make();
    ExpectCheck(IsPictureSafeToDecode, bytes, GetParam().safe);

    WriteFile("test.png", bytes);
    SDL_Surface *picture = LoadPicture("test.png");
    ExpectLoads(picture != nullptr, GetParam().loads);
    if (picture)
        SDL_FreeSurface(picture);
}

INSTANTIATE_TEST_SUITE_P(Variants, PictureFile, ::testing::ValuesIn(kPictureCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A small well-formed file in each accepted format and header of our writers: each loads whole,
// its pattern's colours in place, whatever the file's name, and from wherever its source stands.
struct PictureFormatCase {
    const char *name;
    std::string (*make)(int width, int height);
};

void PrintTo(const PictureFormatCase &format, std::ostream *os) {
    *os << format.name;
}

const PictureFormatCase kPictureFormats[] = {
    {"gif", small_formats::Gif},
    {"bmp", small_formats::Bmp},
    {"top_down_bmp", small_formats::TopDownBmp},
    {"os2_bmp", small_formats::Os2Bmp},
};

// The colour at (x, y) as 0xRRGGBB.
Uint32 ColourAt(SDL_Surface *picture, int x, int y) {
    SDL_Surface *rgb =
        SDL_CreateRGBSurface(SDL_SWSURFACE, picture->w, picture->h, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    SDL_Surface *converted = SDL_ConvertSurface(picture, rgb->format, SDL_SWSURFACE);
    SDL_FreeSurface(rgb);
    if (!converted)
        return 0x1000000; // no colour
    const Uint32 colour =
        static_cast<const Uint32 *>(converted->pixels)[y * converted->pitch / 4 + x];
    SDL_FreeSurface(converted);
    return colour & 0xFFFFFF;
}

Uint32 PatternColour(int x, int y) {
    const auto &colour = small_formats::kPalette[small_formats::PatternIndex(x, y)];
    return Uint32{colour[0]} << 16 | Uint32{colour[1]} << 8 | colour[2];
}

class PictureFormat : public Loader, public ::testing::WithParamInterface<PictureFormatCase> {};

void ExpectPattern(SDL_Surface *picture, int width, int height) {
    EXPECT_EQ(picture->w, width);
    EXPECT_EQ(picture->h, height);
    for (const auto &[x, y] : {std::pair{0, 0}, std::pair{3, 1}, std::pair{8, 6}, std::pair{5, 4}})
        EXPECT_EQ(ColourAt(picture, x, y), PatternColour(x, y)) << "at " << x << "," << y;
}

TEST_P(PictureFormat, LoadsWholeUnderAnyName) {
    constexpr int kWidth = 9, kHeight = 7;
    const std::string bytes = GetParam().make(kWidth, kHeight);
    ExpectCheck(IsPictureSafeToDecode, bytes, true);
    WriteFile("picture.tga", bytes);
    SDL_Surface *picture = LoadPicture("picture.tga");
    ASSERT_NE(picture, nullptr) << IMG_GetError();
    ExpectPattern(picture, kWidth, kHeight);
    SDL_FreeSurface(picture);

    const std::string prefixed = "12345" + bytes;
    SDL_RWops *memory = SDL_RWFromConstMem(prefixed.data(), static_cast<int>(prefixed.size()));
    SDL_RWseek(memory, 5, RW_SEEK_SET);
    std::string whyNot;
    picture = DecodePicture(memory, whyNot);
    SDL_RWclose(memory);
    ASSERT_NE(picture, nullptr) << whyNot;
    EXPECT_EQ(whyNot, "");
    ExpectPattern(picture, kWidth, kHeight);
    SDL_FreeSurface(picture);
}

INSTANTIATE_TEST_SUITE_P(Formats, PictureFormat, ::testing::ValuesIn(kPictureFormats),
                         [](const auto &info) { return std::string(info.param.name); });

// The formats SDL_image reads besides those four hung or crashed it on damaged files: whole or
// not, under their own names or the shipped ones, they are refused before it sees them. (Handed
// over, this XPM of over 2^30 colours never returned.)
struct RefusedFormatCase {
    const char *name;
    std::function<std::string()> make;
};

void PrintTo(const RefusedFormatCase &format, std::ostream *os) {
    *os << format.name;
}

const RefusedFormatCase kRefusedFormats[] = {
    {"pcx", [] { return small_formats::Pcx(9, 7); }},
    {"pnm", [] { return small_formats::Pnm(9, 7); }},
    {"tga", [] { return small_formats::Tga(9, 7); }},
    {"tif", [] { return small_formats::Tiff(9, 7); }},
    {"xpm", [] { return small_formats::Xpm(9, 7); }},
    {"xpm_of_over_2_30_colours",
     [] { return std::string("/* XPM */\n\"1 1 1073741825 1\",\n\". c #FFFFFF\",\n\".\"\n};\n"); }},
    {"ico", [] { return small_formats::Ico(9, 7); }},
    {"xcf", [] { return std::string("gimp xcf file\0\0\0\0\x04\0\0\0\x04\0\0\0\0", 26); }},
    {"lbm", [] { return std::string("FORM\0\0\0\x04ILBM", 12); }},
    {"webp", [] { return std::string("RIFF\x1a\0\0\0WEBPVP8L\x0d\0\0\0\x2f\0\0\0\0", 26); }},
};

class RefusedPictureFormat : public Loader,
                             public ::testing::WithParamInterface<RefusedFormatCase> {};

TEST_P(RefusedPictureFormat, IsRefusedUnderItsOwnNameAndTheShippedOne) {
    const std::string bytes = GetParam().make();
    ExpectCheck(IsPictureSafeToDecode, bytes, false);
    SDL_RWops *memory = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    std::string whyNot;
    EXPECT_EQ(DecodePicture(memory, whyNot), nullptr);
    SDL_RWclose(memory);
    EXPECT_EQ(whyNot, "not a BMP, PNG, JPEG or GIF picture");
    for (const std::string &name :
         {std::string("picture.") + GetParam().name, std::string("drum.bmp")}) {
        WriteFile(name, bytes);
        EXPECT_EQ(LoadPicture(name.c_str()), nullptr) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, RefusedPictureFormat, ::testing::ValuesIn(kRefusedFormats),
                         [](const auto &info) { return std::string(info.param.name); });

// Each accepted format's header saying a size, the rest of the file as it was: the size is
// bounded before any reader allocates for it.
struct SizeHeaderCase {
    const char *name;
    std::string (*make)(Sint32 width, Sint32 height);
};

void PrintTo(const SizeHeaderCase &header, std::ostream *os) {
    *os << header.name;
}

void PutLe16(std::string &bytes, std::size_t at, Sint32 value) {
    PutLe(bytes, at, static_cast<Uint32>(value), 2);
}

const SizeHeaderCase kSizeHeaders[] = {
    {"bmp",
     [](Sint32 width, Sint32 height) {
         std::string bmp = BmpWith(kBmpWidth, static_cast<Uint32>(width));
         PutLe(bmp, kBmpHeight, static_cast<Uint32>(height), 4);
         return bmp;
     }},
    {"top_down_bmp",
     [](Sint32 width, Sint32 height) {
         std::string bmp = BmpWith(kBmpWidth, static_cast<Uint32>(width));
         PutLe(bmp, kBmpHeight, static_cast<Uint32>(-height), 4);
         return bmp;
     }},
    {"os2_bmp",
     [](Sint32 width, Sint32 height) {
         std::string bmp = small_formats::Os2Bmp(9, 7);
         PutLe16(bmp, 18, width);
         PutLe16(bmp, 20, height);
         return bmp;
     }},
    {"png",
     [](Sint32 width, Sint32 height) {
         std::string png = Png(16, static_cast<Uint32>(width));
         PutBe32(png, 20, static_cast<Uint32>(height));
         return png;
     }},
    {"gif",
     [](Sint32 width, Sint32 height) {
         std::string gif = small_formats::Gif(9, 7);
         PutLe16(gif, kGifImage + 5, width);
         PutLe16(gif, kGifImage + 7, height);
         return gif;
     }},
    {"jpeg",
     [](Sint32 width, Sint32 height) {
         std::string jpeg = Shipped("sdltest/sdltest.jpg");
         const std::size_t frame = JpegFrameHeader(jpeg);
         jpeg[frame + 5] = static_cast<char>(height >> 8);
         jpeg[frame + 6] = static_cast<char>(height);
         jpeg[frame + 7] = static_cast<char>(width >> 8);
         jpeg[frame + 8] = static_cast<char>(width);
         return jpeg;
     }},
};

struct PictureSizeCase {
    Sint32 width, height;
    bool accepted;
};

// At most 4096 pixels a side and 1048576 in all; none is nothing to show.
const PictureSizeCase kPictureSizes[] = {
    {60000, 60000, false}, {4097, 1, false},  {1, 4097, false},
    {1025, 1024, false},   {4096, 256, true}, {1024, 1024, true},
    {256, 4096, true},     {0, 7, false},     {9, 0, false},
};

class PictureSize
    : public Loader,
      public ::testing::WithParamInterface<std::tuple<SizeHeaderCase, PictureSizeCase>> {};

TEST_P(PictureSize, IsBoundedBeforeDecoding) {
    const auto &[header, size] = GetParam();
    const std::string bytes = header.make(size.width, size.height);
    ExpectCheck(IsPictureSafeToDecode, bytes, size.accepted);
    if (size.accepted)
        return; // decoded, the header's size is not the data's: the reader may take it or not
    SDL_RWops *memory = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    std::string whyNot;
    EXPECT_EQ(DecodePicture(memory, whyNot), nullptr);
    SDL_RWclose(memory);
    const std::string said =
        std::to_string(size.width) + " x " + std::to_string(size.height) + " pixels";
    EXPECT_NE(whyNot.find(said), std::string::npos) << whyNot;
}

INSTANTIATE_TEST_SUITE_P(Headers, PictureSize,
                         ::testing::Combine(::testing::ValuesIn(kSizeHeaders),
                                            ::testing::ValuesIn(kPictureSizes)),
                         [](const auto &info) {
                             const PictureSizeCase &size = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(size.width) + "x" + std::to_string(size.height);
                         });

// SDL_image's own loader would take Targa by the name alone: content decides here.
TEST_F(Loader, PictureFormatIsToldByItsContentNotItsName) {
    WriteFile("drum.bmp", small_formats::Gif(9, 7));
    SDL_Surface *gif = LoadPicture("drum.bmp");
    ASSERT_NE(gif, nullptr) << "a GIF picture under a BMP name";
    EXPECT_EQ(gif->w, 9);
    SDL_FreeSurface(gif);
    WriteFile("picture.tga", small_formats::Tga(9, 7));
    EXPECT_EQ(LoadPicture("picture.tga"), nullptr) << "a Targa picture under its own name";
}

// What `run` writes on a file descriptor while it runs.
std::string WrittenOn(int descriptor, const std::function<void()> &run) {
    std::fflush(nullptr);
    const int saved = dup(descriptor);
    FILE *capture = std::tmpfile();
    dup2(fileno(capture), descriptor);
    run();
    std::fflush(nullptr);
    dup2(saved, descriptor);
    close(saved);
    std::string text;
    std::rewind(capture);
    for (int c; (c = std::fgetc(capture)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(capture);
    return text;
}

// The pad and the screens read their pictures again each time they start: a picture that cannot
// be shown is named once a run, with the reason, and never on standard output.
TEST_F(Loader, UnshownPictureIsNamedOnceOnStandardError) {
    WriteFile("named-once.bmp", small_formats::Xpm(9, 7));
    WriteFile("named-over-the-bound.gif", kSizeHeaders[4].make(60000, 7));
    WriteFile("named-damaged.png", Png(kSecondPngChunk, 0x52000001));
    std::string errors;
    const std::string output = WrittenOn(STDOUT_FILENO, [&errors] {
        errors = WrittenOn(STDERR_FILENO, [] {
            for (int time = 0; time < 2; ++time)
                for (const char *path : {"named-once.bmp", "named-over-the-bound.gif",
                                         "named-damaged.png", "named-missing.jpg"})
                    EXPECT_EQ(LoadPicture(path), nullptr) << path;
            SDL_Surface *whole = LoadPicture("sdltest/sdltest.png");
            EXPECT_NE(whole, nullptr);
            SDL_FreeSurface(whole);
        });
    });
    EXPECT_EQ(output, "");
    EXPECT_EQ(errors, "named-once.bmp: not a BMP, PNG, JPEG or GIF picture\n"
                      "named-over-the-bound.gif: a GIF picture of 60000 x 7 pixels, over the "
                      "bound of 4096 a side and 1048576 in all\n"
                      "named-damaged.png: a damaged PNG picture: a chunk runs past the end of "
                      "the file\n"
                      "named-missing.jpg: cannot be opened\n");
}

// A small well-formed sample in each of the other formats our own writers make: each loads whole,
// its frames converted to the mixer's 22050 Hz 16-bit stereo (4 bytes a frame). A rate near the
// mixer's (the VOC time constant's 22222 Hz, the extended block's 22054 Hz) is resampled to it,
// within a percent of the frames written.
struct SampleFormatCase {
    const char *name;
    std::function<std::string()> make;
    Uint32 convertedLength;
};

void PrintTo(const SampleFormatCase &format, std::ostream *os) {
    *os << format.name;
}

const SampleFormatCase kSampleFormats[] = {
    {"aiff_16_bits_stereo", [] { return small_formats::Aiff(300, 2, 22050, 16); }, 300 * 4},
    {"aiff_8_bits_mono_at_half_rate", [] { return small_formats::Aiff(300, 1, 11025, 8); },
     300 * 2 * 4},
    {"8svx", [] { return small_formats::Svx8(301, 22050); }, 301 * 4},
    // Time constant 211: 1000000 / 45 = 22222 Hz, near enough for SDL to keep the rate.
    {"voc_time_constant", [] { return small_formats::VocByTimeConstant(300, 211); }, 300 * 4},
    {"voc_extended_stereo",
     [] { return small_formats::VocExtended(300, 65536 - 256000000 / (22050 * 2), true); },
     300 * 4},
    {"voc_16_bits_stereo", [] { return small_formats::VocWide(300, 22050, 2); }, 300 * 4},
    {"voc_16_bits_mono_at_half_rate", [] { return small_formats::VocWide(300, 11025, 1); },
     300 * 2 * 4},
};

class SampleFormat : public Loader, public ::testing::WithParamInterface<SampleFormatCase> {};

TEST_P(SampleFormat, LoadsWhole) {
    WriteFile("sample.wav", GetParam().make());
    Mix_Chunk *chunk = LoadSample("sample.wav");
    ASSERT_NE(chunk, nullptr) << Mix_GetError();
    const Uint32 length = GetParam().convertedLength;
    EXPECT_NEAR(chunk->alen, length, length / 100 + 4);
    Mix_FreeChunk(chunk);
}

INSTANTIATE_TEST_SUITE_P(Formats, SampleFormat, ::testing::ValuesIn(kSampleFormats),
                         [](const auto &info) { return std::string(info.param.name); });

// The mixer returned without closing the file or freeing its buffer when an AIFF file's audio
// was cut short: a drum is loaded at every hit, and would leak a file at each. The frames that
// are there now play.
TEST_F(Loader, CutAiffPlaysWhatIsThereAndLeavesNothingOpen) {
    const std::string aiff = small_formats::Aiff(300, 2, 22050, 16);
    WriteFile("cut.wav", aiff.substr(0, aiff.size() - 100));
    WriteFile("no-frames.wav", small_formats::Aiff(0, 2, 22050, 16));
    const int before = OpenDescriptors();
    Mix_Chunk *cut = LoadSample("cut.wav");
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->alen, 275u * 4);
    Mix_FreeChunk(cut);
    EXPECT_EQ(LoadSample("no-frames.wav"), nullptr);
    EXPECT_EQ(OpenDescriptors(), before);
}

// The drum pad with an AIFF kick under the WAV name: it plays, all of it.
TEST_F(Loader, PadPlaysAnAiffKickUnderItsWavName) {
    WriteFile("data/kck1.wav", small_formats::Aiff(3000, 2, 22050, 16));
    Script({{PressButton(ButtonX)}, {PressButton(ButtonStart)}}, PressButton(ButtonStart));
    RunDrumPad();
    const auto &frames = Frames();
    ASSERT_EQ(frames.size(), 2u);
    ASSERT_EQ(frames[1].playing.size(), 1u);
    EXPECT_EQ(frames[1].playing[0]->alen, 3000u * 4);
}

TEST_F(Loader, ChecksReadFromWhereTheSourceStandsAndReturnThere) {
    const std::string prefix = "12345";
    using Check = bool (*)(SDL_RWops *);
    for (const auto &[file, check] :
         {std::pair<std::string, Check>{Shipped("sdltest/sdltest.png"), IsPictureSafeToDecode},
          std::pair<std::string, Check>{small_formats::Gif(9, 7), IsPictureSafeToDecode},
          std::pair<std::string, Check>{small_formats::Os2Bmp(9, 7), IsPictureSafeToDecode},
          std::pair<std::string, Check>{Shipped("sdltest/sdltest.jpg"), IsPictureSafeToDecode}}) {
        const std::string bytes = prefix + file;
        SDL_RWops *memory = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        SDL_RWseek(memory, static_cast<int>(prefix.size()), RW_SEEK_SET);
        EXPECT_TRUE(check(memory)) << file.substr(0, 4);
        EXPECT_EQ(SDL_RWtell(memory), static_cast<int>(prefix.size())) << file.substr(0, 4);
        SDL_RWclose(memory);
    }
}

// DecodeSample takes a source that may not start at the file's start: it reads the file from
// where the source stands, as if the file were alone.
TEST_F(Loader, SampleIsDecodedFromWhereTheSourceStands) {
    // The chunk's audio decoded from `bytes` read from `from` on; empty when none.
    const auto decode = [](const std::string &bytes, int from) {
        SDL_RWops *memory = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        SDL_RWseek(memory, from, RW_SEEK_SET);
        std::string whyNot;
        Mix_Chunk *chunk = DecodeSample(memory, whyNot);
        SDL_RWclose(memory);
        std::vector<Uint8> audio;
        if (chunk)
            audio.assign(chunk->abuf, chunk->abuf + chunk->alen);
        Mix_FreeChunk(chunk);
        return audio;
    };
    const std::string prefix = "12345";
    for (const std::string &file :
         {Shipped("data/hih1.wav"), small_formats::Aiff(300, 2, 22050, 16),
          small_formats::VocWide(300, 11025, 2)}) {
        const std::vector<Uint8> alone = decode(file, 0);
        EXPECT_FALSE(alone.empty()) << file.substr(0, 4);
        EXPECT_EQ(decode(prefix + file, static_cast<int>(prefix.size())), alone)
            << file.substr(0, 4);
    }
}

TEST_F(Loader, NothingToReadIsRefused) {
    std::string noSample;
    EXPECT_EQ(DecodeSample(nullptr, noSample), nullptr);
    EXPECT_FALSE(IsPictureSafeToDecode(nullptr));
    fs::create_directory("folder.wav");
    EXPECT_EQ(LoadSample("folder.wav"), nullptr);
    EXPECT_EQ(LoadPicture("folder.wav"), nullptr);
    EXPECT_EQ(LoadSample("no-such-file.wav"), nullptr);
    EXPECT_EQ(LoadPicture("no-such-file.png"), nullptr);
    std::string whyNot;
    EXPECT_EQ(DecodePicture(nullptr, whyNot), nullptr);
    EXPECT_EQ(whyNot, "cannot be opened");
}

// Music shorter than the twelve bytes that name its format, or a folder, is not handed over: the
// mixer would keep such a file open. Whole music still loads, and nothing stays open.
TEST_F(Loader, MusicTooShortToNameItsFormatLoadsAsNothingAndLeavesNothingOpen) {
    const std::string module = Shipped("sdltest/music.mod");
    WriteFile("empty.mod", "");
    WriteFile("eleven-bytes.mod", module.substr(0, 11));
    WriteFile("twelve-bytes.mod", module.substr(0, 12));
    WriteFile("short.ogg", "Og");
    fs::create_directory("folder.mp3");
    const int before = OpenDescriptors();
    for (const char *refused :
         {"empty.mod", "eleven-bytes.mod", "short.ogg", "folder.mp3", "no-such-file.mod"})
        EXPECT_EQ(LoadMusic(refused), nullptr) << refused;
    EXPECT_EQ(LoadMusic("twelve-bytes.mod"), nullptr) << "the mixer makes no module of it";
    EXPECT_EQ(OpenDescriptors(), before);
    for (const char *whole : {"sdltest/music.mod", "sdltest/music.ogg", "sdltest/music.mp3"}) {
        Mix_Music *music = LoadMusic(whole);
        EXPECT_NE(music, nullptr) << whole;
        if (music)
            Mix_FreeMusic(music);
    }
}

// The program with those files: the drum whose sample crashed the mixer stays silent, the next
// one plays; the picture screen that never returned shows the others and leaves on a press.
TEST_F(Loader, PadPlaysTheOtherDrumsWhenOneSampleWouldCrashTheMixer) {
    WriteFile("data/kck1.wav", Sample(kRate, 1, 4));
    Script({{PressButton(ButtonX)}, {PressButton(ButtonY)}, {PressButton(ButtonStart)}},
           PressButton(ButtonStart));
    RunDrumPad();
    const auto &frames = Frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_TRUE(frames[1].playing.empty());
    ASSERT_EQ(frames[2].playing.size(), 1u);
    EXPECT_EQ(frames[2].playing[0]->alen, WavAudio(DistFolder() / "data/snr1.wav").size());
}

TEST_F(Loader, PictureScreenLeavesOutAPngThatWouldNeverLoad) {
    WriteFile("sdltest/sdltest.png", Png(kSecondPngChunk, 0x52000001));
    Script({{PressKey(SDLK_a)}}, PressKey(SDLK_a));
    TestSDLImage();
    ASSERT_EQ(Frames().size(), 1u);
    const Frame white = WhiteFrame();
    for (int y = 5; y < 37; ++y)
        for (int x = 4; x < 71; ++x)
            ASSERT_EQ(Frames()[0].At(x, y), white.At(x, y)) << "at " << x << "," << y;
    int bmpInk = 0; // the BMP picture, below the PNG's place
    for (int y = 40; y < 70; ++y)
        for (int x = 4; x < 36; ++x)
            bmpInk += Frames()[0].At(x, y) != white.At(x, y);
    EXPECT_GT(bmpInk, 100) << "the BMP picture is not shown";
}

} // namespace
