// Drums people drop in, as our fixture writer makes them in each container, encoding, rate and
// channel count that sample packs use: each plays at its true pitch and length. Files the loader
// must refuse, and damaged files of each kind it reads, load a bounded chunk or are named once on
// standard error with the reason; nothing reaches standard output.
#include "harness.h"
#include "media/media.h"
#include "pad/pad.h"
#include "sound_fixtures.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <unistd.h>

using namespace harness;
using sound_fixtures::Tone;
using sound_fixtures::ToneBytes;
namespace fs = std::filesystem;

namespace {

const auto *const environment = ::testing::AddGlobalTestEnvironment(new ProgramEnvironment);

constexpr int kMixerRate = 22050;
constexpr int kMixerFrameBytes = 4; // 16-bit stereo
constexpr double kTolerance = 0.005;
constexpr Uint32 kLongestChunkBytes = 10 * kMixerRate * kMixerFrameBytes;

// Each case works in a private copy of the program's folder.
class DroppedIn : public ::testing::Test {
  protected:
    void SetUp() override {
        Reset();
        EnterDistCopyWithout({});
    }
    void TearDown() override {
        Mix_HaltChannel(-1);
        EnterDist();
    }
};

// What the program writes on its standard output and error while one lives: both descriptors
// go to files of their own, as a shell redirects them.
class Captured {
  public:
    Captured() {
        std::fflush(stdout);
        std::fflush(stderr);
        for (int i = 0; i < 2; ++i) {
            files_[i] = std::tmpfile();
            saved_[i] = dup(kDescriptors[i]);
            dup2(fileno(files_[i]), kDescriptors[i]);
        }
    }
    ~Captured() { Release(); }
    // Ends the capture; the stream's text.
    std::string Out() { return Text(0); }
    std::string Err() { return Text(1); }

  private:
    static constexpr int kDescriptors[2] = {STDOUT_FILENO, STDERR_FILENO};
    void Release() {
        if (!files_[0])
            return;
        std::fflush(stdout);
        std::fflush(stderr);
        for (int i = 0; i < 2; ++i) {
            dup2(saved_[i], kDescriptors[i]);
            close(saved_[i]);
            std::rewind(files_[i]);
            char block[512];
            for (std::size_t got; (got = std::fread(block, 1, sizeof block, files_[i])) > 0;)
                text_[i].append(block, got);
            std::fclose(files_[i]);
            files_[i] = nullptr;
        }
    }
    std::string Text(int i) {
        Release();
        return text_[i];
    }
    std::FILE *files_[2] = {};
    int saved_[2] = {-1, -1};
    std::string text_[2];
};

int OpenDescriptors() {
    return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

// One channel of a chunk in the mixer's format, as a listener measures it.
struct Heard {
    int peak = 0;
    double soundingSeconds = 0; // from the first to the last sample above a quarter of the peak
    double hz = 0;              // from the rising zero crossings between
};

Heard Listen(const Mix_Chunk &chunk, int channel) {
    const auto *samples = reinterpret_cast<const Sint16 *>(chunk.abuf);
    const long frames = chunk.alen / kMixerFrameBytes;
    const auto at = [&](long frame) { return static_cast<double>(samples[frame * 2 + channel]); };
    Heard heard;
    for (long frame = 0; frame < frames; ++frame)
        heard.peak = std::max(heard.peak, static_cast<int>(std::abs(at(frame))));
    const double threshold = heard.peak / 4.0;
    long first = -1, last = -1;
    for (long frame = 0; frame < frames; ++frame)
        if (std::abs(at(frame)) > threshold) {
            last = frame;
            if (first < 0)
                first = frame;
        }
    if (first < 0)
        return heard;
    heard.soundingSeconds = static_cast<double>(last - first + 1) / kMixerRate;
    // The ends are left out: a lossy coder and the resampler's filter smear them.
    const long margin = (last - first) / 20;
    // A crossing counts once the wave has been well below zero since the last one, so that noise
    // near zero does not count twice; it is placed between its two samples by their values.
    bool below = false;
    int crossings = 0;
    double firstCrossing = 0, lastCrossing = 0;
    for (long frame = first + margin + 1; frame <= last - margin; ++frame) {
        below = below || at(frame) < -threshold;
        if (below && at(frame - 1) < 0 && at(frame) >= 0) {
            const double when =
                static_cast<double>(frame - 1) + -at(frame - 1) / (at(frame) - at(frame - 1));
            if (crossings++ == 0)
                firstCrossing = when;
            lastCrossing = when;
            below = false;
        }
    }
    if (crossings > 1)
        heard.hz = (crossings - 1) * kMixerRate / (lastCrossing - firstCrossing);
    return heard;
}

struct DroppedCase {
    const char *name;
    Tone tone;
};

void PrintTo(const DroppedCase &dropped, std::ostream *os) {
    *os << dropped.name;
}

constexpr int kWav = SF_FORMAT_WAV, kWavex = SF_FORMAT_WAVEX, kAiff = SF_FORMAT_AIFF,
              kFlac = SF_FORMAT_FLAC, kOgg = SF_FORMAT_OGG, kVoc = SF_FORMAT_VOC;

const DroppedCase kDropped[] = {
    {"wav_16_bits_stereo_at_22050_hz", {22050, kWav | SF_FORMAT_PCM_16, 2, 0.5}},
    {"wav_16_bits_mono_at_44100_hz", {44100, kWav | SF_FORMAT_PCM_16, 1, 0.5}},
    {"wav_8_bits_mono_at_8000_hz", {8000, kWav | SF_FORMAT_PCM_U8, 1, 0.5}},
    {"wav_8_bits_stereo_at_11025_hz", {11025, kWav | SF_FORMAT_PCM_U8, 2, 0.4}},
    {"wav_24_bits_stereo_at_48000_hz", {48000, kWav | SF_FORMAT_PCM_24, 2, 0.5}},
    {"wav_24_bits_mono_at_96000_hz", {96000, kWav | SF_FORMAT_PCM_24, 1, 0.3}},
    {"wav_32_bits_stereo_at_88200_hz", {88200, kWav | SF_FORMAT_PCM_32, 2, 0.3}},
    {"wav_float_stereo_at_44100_hz", {44100, kWav | SF_FORMAT_FLOAT, 2, 0.5}},
    {"wav_float_mono_at_32000_hz", {32000, kWav | SF_FORMAT_FLOAT, 1, 0.5}},
    {"wav_double_mono_at_22050_hz", {22050, kWav | SF_FORMAT_DOUBLE, 1, 0.5}},
    {"wav_mu_law_mono_at_8000_hz", {8000, kWav | SF_FORMAT_ULAW, 1, 0.5}},
    {"wav_extensible_24_bits_stereo_at_48000_hz", {48000, kWavex | SF_FORMAT_PCM_24, 2, 0.5}},
    {"wav_extensible_16_bits_mono_at_16000_hz", {16000, kWavex | SF_FORMAT_PCM_16, 1, 0.5}},
    {"aiff_16_bits_stereo_at_44100_hz", {44100, kAiff | SF_FORMAT_PCM_16, 2, 0.5}},
    {"aiff_8_bits_mono_at_16000_hz", {16000, kAiff | SF_FORMAT_PCM_S8, 1, 0.5}},
    {"aiff_24_bits_mono_at_96000_hz", {96000, kAiff | SF_FORMAT_PCM_24, 1, 0.3}},
    // libsndfile writes these as AIFC: 'fl32', and 'sowt' for little-endian 16-bit.
    {"aifc_float_stereo_at_32000_hz", {32000, kAiff | SF_FORMAT_FLOAT, 2, 0.5}},
    {"aifc_little_endian_mono_at_22050_hz",
     {22050, kAiff | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, 1, 0.5}},
    {"flac_16_bits_stereo_at_44100_hz", {44100, kFlac | SF_FORMAT_PCM_16, 2, 0.5}},
    {"flac_24_bits_mono_at_96000_hz", {96000, kFlac | SF_FORMAT_PCM_24, 1, 0.3}},
    {"flac_8_bits_mono_at_11025_hz", {11025, kFlac | SF_FORMAT_PCM_S8, 1, 0.5}},
    {"ogg_vorbis_stereo_at_48000_hz", {48000, kOgg | SF_FORMAT_VORBIS, 2, 0.5}},
    {"ogg_vorbis_mono_at_16000_hz", {16000, kOgg | SF_FORMAT_VORBIS, 1, 0.5}},
    // 8-bit VOC keeps its rate as 256 - 1000000 / rate: 8000 Hz is one it keeps exactly.
    {"voc_8_bits_mono_at_8000_hz", {8000, kVoc | SF_FORMAT_PCM_U8, 1, 0.5}},
    {"voc_16_bits_stereo_at_44100_hz", {44100, kVoc | SF_FORMAT_PCM_16, 2, 0.5}},
    // The longest drum there may be, and the highest rate there may be.
    {"ten_seconds_at_8000_hz", {8000, kWav | SF_FORMAT_PCM_U8, 1, 10.0}},
    {"wav_16_bits_mono_at_384000_hz", {384000, kWav | SF_FORMAT_PCM_16, 1, 0.1}},
};

class DroppedDrum : public DroppedIn, public ::testing::WithParamInterface<DroppedCase> {};

TEST_P(DroppedDrum, PlaysAtItsTruePitchAndLength) {
    const Tone &tone = GetParam().tone;
    ASSERT_EQ(sound_fixtures::WriteTone("dropped.wav", tone), "");
    Captured output;
    Mix_Chunk *chunk = LoadSample("dropped.wav");
    EXPECT_EQ(output.Err(), "");
    EXPECT_EQ(output.Out(), "");
    ASSERT_NE(chunk, nullptr);

    const double seconds = chunk->alen / double{kMixerFrameBytes * kMixerRate};
    EXPECT_NEAR(seconds / tone.seconds, 1, kTolerance) << seconds << " s";
    RecordProperty("length_error", std::to_string(seconds / tone.seconds - 1));
    for (int channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE(channel == 0 ? "left" : "right");
        const Heard heard = Listen(*chunk, channel);
        // The mixer spreads a mono drum over both channels.
        const double hz = sound_fixtures::ToneHz(tone.channels == 1 ? 0 : channel);
        EXPECT_NEAR(heard.hz / hz, 1, kTolerance) << heard.hz << " Hz";
        EXPECT_NEAR(heard.soundingSeconds / tone.seconds, 1, kTolerance)
            << "sounds for " << heard.soundingSeconds << " s";
        // µ-law, 8 bits and Vorbis are coarse, but a sample scaled as another depth is far off.
        EXPECT_NEAR(heard.peak, sound_fixtures::kAmplitude * 32767, 0.1 * 32767 / 2);
        const std::string side = channel == 0 ? "left" : "right";
        RecordProperty("pitch_error_" + side, std::to_string(heard.hz / hz - 1));
        RecordProperty("sounding_error_" + side,
                       std::to_string(heard.soundingSeconds / tone.seconds - 1));
    }
    EXPECT_NE(Mix_PlayChannel(-1, chunk, 0), -1);
    Mix_HaltChannel(-1);
    Mix_FreeChunk(chunk);
}

INSTANTIATE_TEST_SUITE_P(Formats, DroppedDrum, ::testing::ValuesIn(kDropped),
                         [](const auto &info) { return std::string(info.param.name); });

const Tone kWavTone{44100, kWav | SF_FORMAT_PCM_16, 2, 0.5};
const Tone kAiffTone{44100, kAiff | SF_FORMAT_PCM_16, 2, 0.5};
const Tone kFlacTone{44100, kFlac | SF_FORMAT_PCM_16, 2, 0.5};
const Tone kOggTone{44100, kOgg | SF_FORMAT_VORBIS, 2, 0.5};
const Tone kVocTone{44100, kVoc | SF_FORMAT_PCM_16, 2, 0.5};

std::string Cut(const Tone &tone, std::size_t bytes) {
    return ToneBytes(tone).substr(0, bytes);
}

std::string Half(const Tone &tone) {
    const std::string bytes = ToneBytes(tone);
    return bytes.substr(0, bytes.size() / 2);
}

// The tone's file with `width` bytes at `offset` after the first `mark` set to `value`, most
// significant byte first when `bigEndian`.
std::string Damaged(const Tone &tone, const std::string &mark, std::size_t offset, Uint64 value,
                    int width, bool bigEndian) {
    std::string bytes = ToneBytes(tone);
    const std::size_t at = bytes.find(mark);
    EXPECT_NE(at, std::string::npos) << mark;
    if (at == std::string::npos)
        return bytes;
    for (int i = 0; i < width; ++i) {
        const int shift = 8 * (bigEndian ? width - 1 - i : i);
        bytes[at + offset + static_cast<std::size_t>(i)] = static_cast<char>(value >> shift);
    }
    return bytes;
}

// The FLAC tone's file with STREAMINFO's 36-bit count of frames (from the low half of its 14th
// byte, after the 4-bit end of the sample size) set to `frames`.
std::string FlacClaiming(Uint64 frames) {
    std::string bytes = ToneBytes(kFlacTone);
    constexpr std::size_t kCount = 8 + 13;
    bytes[kCount] = static_cast<char>((bytes[kCount] & 0xF0) | (frames >> 32 & 0x0F));
    for (int i = 0; i < 4; ++i)
        bytes[kCount + 1 + static_cast<std::size_t>(i)] = static_cast<char>(frames >> (24 - 8 * i));
    return bytes;
}

// A run of bytes in the middle of the file's audio overwritten.
std::string Scrambled(const Tone &tone) {
    std::string bytes = ToneBytes(tone);
    for (std::size_t at = bytes.size() / 2; at < bytes.size() / 2 + 64; ++at)
        bytes[at] = static_cast<char>(at * 37);
    return bytes;
}

// The WAV tone's file with a LIST chunk before its audio, of one entry claiming `entryLength`
// bytes and holding 32.
std::string WithListEntryOf(Uint32 entryLength) {
    std::string bytes = ToneBytes(kWavTone);
    std::string list =
        "LIST" + std::string(4, '\0') + "INFOabcd" + std::string(4, '\0') + std::string(32, 'x');
    for (int i = 0; i < 4; ++i) {
        list[4 + static_cast<std::size_t>(i)] = static_cast<char>((list.size() - 8) >> 8 * i);
        list[16 + static_cast<std::size_t>(i)] = static_cast<char>(entryLength >> 8 * i);
    }
    bytes.insert(bytes.find("data"), list);
    for (int i = 0; i < 4; ++i)
        bytes[4 + static_cast<std::size_t>(i)] = static_cast<char>((bytes.size() - 8) >> 8 * i);
    return bytes;
}

enum class Loads { Something, Nothing };

struct HostileCase {
    const char *name;
    std::function<void(const fs::path &)> put; // makes the file at the path
    Loads loads;
    const char *reason = ""; // a part of the reason given for a refusal
};

void PrintTo(const HostileCase &hostile, std::ostream *os) {
    *os << hostile.name;
}

std::function<void(const fs::path &)> Bytes(std::function<std::string()> make) {
    return [make](const fs::path &path) { WriteFile(path, make()); };
}

std::function<void(const fs::path &)> Written(const Tone &tone) {
    return [tone](const fs::path &path) { ASSERT_EQ(sound_fixtures::WriteTone(path, tone), ""); };
}

const HostileCase kHostile[] = {
    {"longer_than_ten_seconds", Written({8000, kWav | SF_FORMAT_PCM_U8, 1, 10.01}), Loads::Nothing,
     "lasts 10.0 s"},
    {"three_channels", Written({22050, kWav | SF_FORMAT_PCM_16, 3, 0.1}), Loads::Nothing,
     "3 channels"},
    {"rate_999_hz", Written({999, kWav | SF_FORMAT_PCM_16, 1, 0.5}), Loads::Nothing, "999 Hz"},
    {"rate_384001_hz", Written({384001, kWav | SF_FORMAT_PCM_16, 1, 0.1}), Loads::Nothing,
     "384001 Hz"},
    {"a_png", Bytes([] { return ReadFile(DistFolder() / "sdltest/sdltest.png"); }), Loads::Nothing,
     "not a sound"},
    {"words", Bytes([] { return std::string("Kick 1\nSnare 1\n"); }), Loads::Nothing,
     "not a sound"},
    {"empty", Bytes([] { return std::string(); }), Loads::Nothing},
    {"a_folder", [](const fs::path &path) { fs::create_directory(path); }, Loads::Nothing},
    {"missing", [](const fs::path &) {}, Loads::Nothing, "cannot be opened"},
    {"wav_cut_in_its_header", Bytes([] { return Cut(kWavTone, 30); }), Loads::Nothing},
    {"wav_without_audio", Bytes([] { return Cut(kWavTone, 44); }), Loads::Nothing},
    {"wav_cut_in_its_audio", Bytes([] { return Half(kWavTone); }), Loads::Something},
    {"wav_data_running_past_its_end",
     Bytes([] { return Damaged(kWavTone, "data", 4, 0x7FFFFFF0, 4, false); }), Loads::Something},
    // libsndfile's walk of a LIST chunk never ended on an entry claiming nearly 4 GB.
    {"wav_list_entry_inside_its_chunk", Bytes([] { return WithListEntryOf(32); }),
     Loads::Something},
    {"wav_list_entry_of_4_gb", Bytes([] { return WithListEntryOf(0xFFFFFFF7); }), Loads::Nothing,
     "LIST chunk"},
    {"wav_of_no_channels", Bytes([] { return Damaged(kWavTone, "fmt ", 10, 0, 2, false); }),
     Loads::Nothing},
    {"aiff_cut_in_its_header", Bytes([] { return Cut(kAiffTone, 30); }), Loads::Nothing},
    {"aiff_cut_in_its_audio", Bytes([] { return Half(kAiffTone); }), Loads::Something},
    {"aiff_frames_running_past_its_end",
     Bytes([] { return Damaged(kAiffTone, "COMM", 10, 0x7FFFFFFF, 4, true); }), Loads::Something},
    {"flac_cut_in_its_header", Bytes([] { return Cut(kFlacTone, 30); }), Loads::Nothing},
    {"flac_cut_in_its_audio", Bytes([] { return Half(kFlacTone); }), Loads::Something},
    {"flac_audio_scrambled", Bytes([] { return Scrambled(kFlacTone); }), Loads::Something},
    {"flac_claiming_the_most_frames", Bytes([] { return FlacClaiming(0xFFFFFFFFF); }),
     Loads::Nothing, "lasts"},
    // Its audio ends early: the rest plays as silence.
    {"flac_claiming_nine_seconds", Bytes([] { return FlacClaiming(9 * 44100); }), Loads::Something},
    // A stream's count of 0: libsndfile then gives no length a chunk could be made for.
    {"flac_of_unknown_length", Bytes([] { return FlacClaiming(0); }), Loads::Nothing,
     "does not say how long"},
    {"ogg_cut_in_its_header", Bytes([] { return Cut(kOggTone, 40); }), Loads::Nothing},
    {"ogg_cut_in_its_audio", Bytes([] { return Half(kOggTone); }), Loads::Nothing},
    {"ogg_audio_scrambled", Bytes([] { return Scrambled(kOggTone); }), Loads::Nothing},
    {"voc_cut_in_its_header", Bytes([] { return Cut(kVocTone, 20); }), Loads::Nothing},
    {"voc_cut_in_its_audio", Bytes([] { return Half(kVocTone); }), Loads::Something},
    // The first block's 24-bit length, after its type.
    {"voc_block_running_past_its_end",
     Bytes([] { return Damaged(kVocTone, "\x1A", 8, 0xFFFFFF, 3, false); }), Loads::Something},
};

// `err` is one line: the file's name, then a reason that says `reason`.
void ExpectNamedOnce(const std::string &err, const std::string &path, const std::string &reason) {
    const std::string start = path + ": ";
    ASSERT_EQ(err.compare(0, start.size(), start), 0) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.back(), '\n');
    EXPECT_GT(err.size(), start.size() + 1) << "no reason given";
    EXPECT_NE(err.find(reason, start.size()), std::string::npos) << err;
}

class HostileDrum : public DroppedIn, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileDrum, LoadsABoundedChunkOrIsNamedOnceWithTheReason) {
    const std::string path = std::string(GetParam().name) + ".wav";
    GetParam().put(path);
    const int descriptors = OpenDescriptors();
    Captured output;
    Mix_Chunk *first = LoadSample(path.c_str());
    Mix_Chunk *second = LoadSample(path.c_str());
    const std::string err = output.Err();
    EXPECT_EQ(output.Out(), "");
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(first != nullptr, second != nullptr) << "a second load went another way";
    EXPECT_EQ(first != nullptr, GetParam().loads == Loads::Something) << err;
    if (first) {
        EXPECT_EQ(err, "");
        EXPECT_GT(first->alen, 0u);
        EXPECT_LE(first->alen, kLongestChunkBytes);
        if (second) {
            EXPECT_EQ(second->alen, first->alen);
        }
        EXPECT_NE(Mix_PlayChannel(-1, first, 0), -1);
        Mix_HaltChannel(-1);
        RecordProperty("loaded_seconds",
                       std::to_string(first->alen / double{kMixerFrameBytes * kMixerRate}));
    } else {
        ExpectNamedOnce(err, path, GetParam().reason);
        RecordProperty("reason", err);
    }
    for (Mix_Chunk *chunk : {first, second})
        if (chunk)
            Mix_FreeChunk(chunk);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileDrum, ::testing::ValuesIn(kHostile),
                         [](const auto &info) { return std::string(info.param.name); });

// The drum pad with a drum it refuses: that drum is silent however often it is pressed and is
// named once, and the next drum plays whole.
TEST_F(DroppedIn, PadPlaysTheNextDrumAfterARefusedOne) {
    ASSERT_EQ(sound_fixtures::WriteTone("data/kck1.wav", {22050, kWav | SF_FORMAT_PCM_16, 3, 0.1}),
              "");
    Script({{PressButton(ButtonX)},
            {PressButton(ButtonX)},
            {PressButton(ButtonY)},
            {PressButton(ButtonStart)}},
           PressButton(ButtonStart));
    Captured output;
    RunDrumPad();
    const std::string err = output.Err();
    EXPECT_EQ(output.Out(), "");
    ExpectNamedOnce(err, "data/kck1.wav", "3 channels");
    const auto &frames = Frames();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_TRUE(frames[1].playing.empty());
    EXPECT_TRUE(frames[2].playing.empty());
    ASSERT_EQ(frames[3].playing.size(), 1u);
    EXPECT_EQ(frames[3].playing[0]->alen, WavAudio(DistFolder() / "data/snr1.wav").size());
}

// A refused file is not read again until it changes (libsndfile leaks a little at every failed
// Ogg Vorbis open, and a drum is read at every hit): a whole drum written in its place with the
// same size and time still counts as refused; once its time changes, it plays.
TEST_F(DroppedIn, RefusedDrumIsReadAgainOnlyOnceItChanges) {
    const Tone tone{22050, kWav | SF_FORMAT_PCM_16, 2, 0.1};
    const std::string whole = ToneBytes(tone);
    std::string refused = whole;
    refused[22] = 3; // channels
    WriteFile("data/kck1.wav", refused);
    Captured output;
    EXPECT_EQ(LoadSample("data/kck1.wav"), nullptr);
    const auto refusedAt = fs::last_write_time("data/kck1.wav");
    WriteFile("data/kck1.wav", whole);
    fs::last_write_time("data/kck1.wav", refusedAt);
    EXPECT_EQ(LoadSample("data/kck1.wav"), nullptr) << "read again, unchanged in size and time";
    fs::last_write_time("data/kck1.wav", refusedAt + std::chrono::seconds(1));
    Mix_Chunk *chunk = LoadSample("data/kck1.wav");
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->alen, whole.size() - 44);
    Mix_FreeChunk(chunk);
}

} // namespace
