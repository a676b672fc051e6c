#include "harness.h"
#include "wav.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::vector<std::vector<SDL_Event>> scriptedBatches;
SDL_Event scriptQuitEvent{};
std::vector<harness::Frame> frames;
std::vector<std::string> calls;
std::set<Mix_Chunk *> liveChunks;
int freedWhilePlaying = 0;
bool ticksAreFake = false;
Uint32 fakeTicks = 0;
Uint32 fakeTickStep = 0;

Uint32 CurrentTicks();

// The mixer keeps its channel count after Mix_CloseAudio but not the channels themselves, so
// after a test has closed the audio only an open mixer may be asked about its channels.
int OpenChannels() {
    int rate, channels;
    Uint16 format;
    return Mix_QuerySpec(&rate, &format, &channels) ? Mix_AllocateChannels(-1) : 0;
}

harness::Frame CopyScreen(SDL_Surface *surface) {
    harness::Frame frame;
    frame.pixels.resize(harness::kWidth * harness::kHeight);
    SDL_LockSurface(surface);
    for (int y = 0; y < harness::kHeight; ++y) {
        const auto *row = static_cast<const Uint8 *>(surface->pixels) + y * surface->pitch;
        std::memcpy(&frame.pixels[static_cast<size_t>(y * harness::kWidth)], row,
                    harness::kWidth * sizeof(Uint16));
    }
    SDL_UnlockSurface(surface);
    for (int channel = 0; channel < OpenChannels(); ++channel)
        if (Mix_Playing(channel))
            frame.playing.push_back(Mix_GetChunk(channel));
    frame.musicPlaying = OpenChannels() > 0 && Mix_PlayingMusic();
    frame.musicPaused = OpenChannels() > 0 && Mix_PausedMusic();
    frame.ticks = CurrentTicks();
    return frame;
}

void QueueEventsAfterFrame(size_t frameIndex) {
    if (frameIndex < scriptedBatches.size()) {
        for (SDL_Event event : scriptedBatches[frameIndex])
            SDL_PushEvent(&event);
        return;
    }
    if (frameIndex >= scriptedBatches.size() + harness::kSpareFrames) {
        ADD_FAILURE() << "the screen went on drawing after its script ended";
        SDL_PushEvent(&scriptQuitEvent);
    }
}

bool IsChunkPlaying(const Mix_Chunk *chunk) {
    for (int channel = 0; channel < OpenChannels(); ++channel)
        if (Mix_Playing(channel) && Mix_GetChunk(channel) == chunk)
            return true;
    return false;
}

// Where the SDL family is linked statically (the handheld build), the wraps also catch the
// libraries' calls among themselves: Mix_OpenAudio sets the music volume of its own accord,
// which is no call of the program's and is not recorded.
bool insideMixOpenAudio = false;

// The release calls name what they release by the slot that holds it (or held it when the test
// remembered the slots), so a test can see that Shutdown frees the very objects in the slots.
std::map<const void *, std::string> rememberedSlots;

std::string SlotName(const void *object) {
    if (!object)
        return "null";
    if (const auto remembered = rememberedSlots.find(object); remembered != rememberedSlots.end())
        return remembered->second;
    const std::pair<const void *, const char *> slots[] = {
        {screen, "screen"}, {imageSurface, "imageSurface"}, {rotatedSurface, "rotatedSurface"},
        {font, "font"},     {sampleChunk, "sampleChunk"},   {music, "music"}};
    for (const auto &[held, name] : slots)
        if (held == object)
            return name;
    return "";
}

// Event reads come in long runs of empty polls: a run is one entry.
void RecordEventRead(const char *call) {
    if (calls.empty() || calls.back() != call)
        calls.emplace_back(call);
}

} // namespace

extern "C" {
Uint32 __real_SDL_GetTicks();
Uint32 __wrap_SDL_GetTicks() {
    if (!ticksAreFake)
        return __real_SDL_GetTicks();
    const Uint32 now = fakeTicks;
    fakeTicks += fakeTickStep;
    return now;
}

void __real_Mix_PauseMusic();
void __wrap_Mix_PauseMusic() {
    calls.emplace_back("Mix_PauseMusic");
    __real_Mix_PauseMusic();
}

void __real_Mix_ResumeMusic();
void __wrap_Mix_ResumeMusic() {
    calls.emplace_back("Mix_ResumeMusic");
    __real_Mix_ResumeMusic();
}

void __real_Mix_RewindMusic();
void __wrap_Mix_RewindMusic() {
    calls.emplace_back("Mix_RewindMusic");
    __real_Mix_RewindMusic();
}

int __real_Mix_VolumeMusic(int volume);
int __wrap_Mix_VolumeMusic(int volume) {
    if (!insideMixOpenAudio)
        calls.push_back("Mix_VolumeMusic " + std::to_string(volume));
    return __real_Mix_VolumeMusic(volume);
}

int __real_SDL_Flip(SDL_Surface *surface);
int __wrap_SDL_Flip(SDL_Surface *surface) {
    calls.emplace_back("SDL_Flip");
    frames.push_back(CopyScreen(surface));
    const int result = __real_SDL_Flip(surface);
    QueueEventsAfterFrame(frames.size() - 1);
    return result;
}

int __real_SDL_Init(Uint32 flags);
int __wrap_SDL_Init(Uint32 flags) {
    calls.push_back("SDL_Init " + std::to_string(flags));
    return __real_SDL_Init(flags);
}

int __real_SDL_ShowCursor(int toggle);
int __wrap_SDL_ShowCursor(int toggle) {
    calls.push_back("SDL_ShowCursor " + std::to_string(toggle));
    return __real_SDL_ShowCursor(toggle);
}

SDL_Surface *__real_SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags);
SDL_Surface *__wrap_SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags) {
    calls.push_back("SDL_SetVideoMode " + std::to_string(width) + "x" + std::to_string(height) +
                    "x" + std::to_string(bpp) + " " + std::to_string(flags));
    return __real_SDL_SetVideoMode(width, height, bpp, flags);
}

void __real_SDL_WM_SetCaption(const char *title, const char *icon);
void __wrap_SDL_WM_SetCaption(const char *title, const char *icon) {
    calls.push_back(std::string("SDL_WM_SetCaption ") + title + (icon ? " icon" : " no-icon"));
    __real_SDL_WM_SetCaption(title, icon);
}

SDL_Joystick *__real_SDL_JoystickOpen(int index);
SDL_Joystick *__wrap_SDL_JoystickOpen(int index) {
    calls.push_back("SDL_JoystickOpen " + std::to_string(index));
    return __real_SDL_JoystickOpen(index);
}

int __real_TTF_Init();
int __wrap_TTF_Init() {
    calls.emplace_back("TTF_Init");
    return __real_TTF_Init();
}

int __real_Mix_OpenAudio(int rate, Uint16 format, int channels, int chunkSize);
int __wrap_Mix_OpenAudio(int rate, Uint16 format, int channels, int chunkSize) {
    calls.push_back("Mix_OpenAudio " + std::to_string(rate) + " " + std::to_string(format) + " " +
                    std::to_string(channels) + " " + std::to_string(chunkSize));
    insideMixOpenAudio = true;
    const int result = __real_Mix_OpenAudio(rate, format, channels, chunkSize);
    insideMixOpenAudio = false;
    return result;
}

TTF_Font *__real_TTF_OpenFont(const char *file, int size);
TTF_Font *__wrap_TTF_OpenFont(const char *file, int size) {
    calls.push_back(std::string("TTF_OpenFont ") + file + " " + std::to_string(size));
    return __real_TTF_OpenFont(file, size);
}

int __real_puts(const char *text);
int __wrap_puts(const char *text) {
    calls.push_back(std::string("puts: ") + text);
    return __real_puts(text);
}

Mix_Chunk *__real_Mix_LoadWAV_RW(SDL_RWops *source, int freeSource);
Mix_Chunk *__wrap_Mix_LoadWAV_RW(SDL_RWops *source, int freeSource) {
    calls.emplace_back("Mix_LoadWAV_RW");
    Mix_Chunk *chunk = __real_Mix_LoadWAV_RW(source, freeSource);
    if (chunk)
        liveChunks.insert(chunk);
    return chunk;
}

void __real_Mix_FreeChunk(Mix_Chunk *chunk);
void __wrap_Mix_FreeChunk(Mix_Chunk *chunk) {
    const std::string name = SlotName(chunk);
    calls.push_back("Mix_FreeChunk " +
                    (name == "sampleChunk" || name == "null" ? name : std::string("earlier")));
    if (IsChunkPlaying(chunk))
        ++freedWhilePlaying;
    liveChunks.erase(chunk);
    __real_Mix_FreeChunk(chunk);
}

// A process-level test reads this line on standard error to see that nothing was left.
void __real_Mix_CloseAudio();
void __wrap_Mix_CloseAudio() {
    calls.emplace_back("Mix_CloseAudio");
    std::fprintf(stderr, "chunks left when the audio closed: %zu\n", liveChunks.size());
    __real_Mix_CloseAudio();
}

// Only the slots' surfaces are named: the text routines free a surface for every line drawn.
void __real_SDL_FreeSurface(SDL_Surface *surface);
void __wrap_SDL_FreeSurface(SDL_Surface *surface) {
    const std::string name = SlotName(surface);
    if (surface && !name.empty())
        calls.push_back("SDL_FreeSurface " + name);
    __real_SDL_FreeSurface(surface);
}

void __real_Mix_FreeMusic(Mix_Music *piece);
void __wrap_Mix_FreeMusic(Mix_Music *piece) {
    const std::string name = SlotName(piece);
    calls.push_back("Mix_FreeMusic " + (name.empty() ? std::string("other") : name));
    __real_Mix_FreeMusic(piece);
}

int __real_Mix_PlayMusic(Mix_Music *piece, int loops);
int __wrap_Mix_PlayMusic(Mix_Music *piece, int loops) {
    calls.push_back("Mix_PlayMusic " + std::to_string(loops));
    return __real_Mix_PlayMusic(piece, loops);
}

void __real_TTF_CloseFont(TTF_Font *openFont);
void __wrap_TTF_CloseFont(TTF_Font *openFont) {
    const std::string name = SlotName(openFont);
    calls.push_back("TTF_CloseFont " + (name.empty() ? std::string("other") : name));
    __real_TTF_CloseFont(openFont);
}

void __real_TTF_Quit();
void __wrap_TTF_Quit() {
    calls.emplace_back("TTF_Quit");
    __real_TTF_Quit();
}

void __real_SDL_Quit();
void __wrap_SDL_Quit() {
    calls.emplace_back("SDL_Quit");
    __real_SDL_Quit();
}

int __real_SDL_PollEvent(SDL_Event *event);
int __wrap_SDL_PollEvent(SDL_Event *event) {
    RecordEventRead("SDL_PollEvent");
    return __real_SDL_PollEvent(event);
}

int __real_SDL_WaitEvent(SDL_Event *event);
int __wrap_SDL_WaitEvent(SDL_Event *event) {
    RecordEventRead("SDL_WaitEvent");
    return __real_SDL_WaitEvent(event);
}
}

namespace {
Uint32 CurrentTicks() {
    return ticksAreFake ? fakeTicks : __real_SDL_GetTicks();
}
} // namespace

namespace harness {

SDL_Event MouseDown() {
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = SDL_PRESSED;
    event.button.x = 160;
    event.button.y = 120;
    return event;
}

SDL_Event QuitRequest() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    return event;
}

void Script(std::vector<std::vector<SDL_Event>> batches, SDL_Event quitEvent) {
    SDL_Event stale;
    while (__real_SDL_PollEvent(&stale)) {
    }
    scriptedBatches = std::move(batches);
    scriptQuitEvent = quitEvent;
    frames.clear();
}

const std::vector<Frame> &Frames() {
    return frames;
}
const std::vector<std::string> &Calls() {
    return calls;
}

int CountCalls(const std::string &entry) {
    int count = 0;
    for (const std::string &call : calls)
        count += call == entry;
    return count;
}

int LiveChunks() {
    return static_cast<int>(liveChunks.size());
}
int ChunksFreedWhilePlaying() {
    return freedWhilePlaying;
}

void Reset() {
    calls.clear();
    rememberedSlots.clear();
    frames.clear();
    freedWhilePlaying = 0;
    ticksAreFake = false;
}

void RememberSlots() {
    rememberedSlots.clear();
    const std::pair<const void *, const char *> slots[] = {
        {screen, "screen"}, {imageSurface, "imageSurface"}, {rotatedSurface, "rotatedSurface"},
        {font, "font"},     {sampleChunk, "sampleChunk"},   {music, "music"}};
    for (const auto &[held, name] : slots)
        if (held)
            rememberedSlots.emplace(held, name);
}

namespace {
void WriteReleasesAndTeardown() {
    static const char *const kept[] = {"puts: ",        "Mix_PlayMusic", "SDL_FreeSurface",
                                       "Mix_FreeChunk", "Mix_FreeMusic", "Mix_CloseAudio",
                                       "TTF_CloseFont", "TTF_Quit",      "SDL_Quit"};
    std::string text = "calls until exit:\n";
    for (const std::string &call : calls) {
        for (const char *prefix : kept)
            if (call.rfind(prefix, 0) == 0) {
                text += call + "\n";
                break;
            }
        if (call == "SDL_Quit")
            break;
    }
    text += "end of calls\n";
    std::fputs(text.c_str(), stderr);
}
} // namespace

void ReportReleasesAtExit() {
    std::atexit(WriteReleasesAndTeardown);
}

void UseFakeTicks(Uint32 start, Uint32 stepPerCall) {
    ticksAreFake = true;
    fakeTicks = start;
    fakeTickStep = stepPerCall;
}

std::vector<std::string> CallsStartingWith(const std::string &prefix) {
    std::vector<std::string> matching;
    for (const std::string &call : calls)
        if (call.rfind(prefix, 0) == 0)
            matching.push_back(call);
    return matching;
}

SDL_Rect TextSize(const char *text) {
    SDL_Rect size{0, 0, 0, 0};
    int w = 0, h = 0;
    if (font && TTF_SizeText(font, text, &w, &h) == 0) {
        size.w = static_cast<Uint16>(w);
        size.h = static_cast<Uint16>(h);
    }
    return size;
}

Frame WithTexts(Frame base, const std::vector<TextAt> &texts) {
    SDL_Surface *target = SDL_CreateRGBSurfaceFrom(base.pixels.data(), kWidth, kHeight, 16,
                                                   kWidth * 2, screen->format->Rmask,
                                                   screen->format->Gmask, screen->format->Bmask, 0);
    for (const TextAt &text : texts) {
        SDL_Surface *rendered = TTF_RenderText_Blended(font, text.text, text.colour);
        if (!rendered)
            continue;
        SDL_Rect at{text.x, text.y, 0, 0};
        SDL_UpperBlit(rendered, nullptr, target, &at);
        SDL_FreeSurface(rendered);
    }
    SDL_FreeSurface(target);
    return base;
}

void ExpectTextAt(const Frame &before, const Frame &after, const char *text, Sint16 x, Sint16 y,
                  SDL_Color colour) {
    const Frame expected = WithTexts(before, {{text, x, y, colour}});
    const SDL_Rect size = TextSize(text);
    int differing = 0, marked = 0;
    for (int row = y; row < std::min(kHeight, y + size.h); ++row)
        for (int column = x; column < std::min(kWidth, x + size.w); ++column) {
            differing += after.At(column, row) != expected.At(column, row);
            marked += expected.At(column, row) != before.At(column, row);
        }
    EXPECT_GT(marked, 10) << "\"" << text << "\" leaves no mark";
    EXPECT_EQ(differing, 0) << "the frame does not show \"" << text << "\" at " << x << "," << y;
}

Frame WhiteFrame() {
    const Uint16 white = static_cast<Uint16>(SDL_MapRGB(screen->format, 255, 255, 255));
    return Frame{std::vector<Uint16>(kWidth * kHeight, white), {}, false, false, 0};
}

fs::path DistFolder() {
    const char *dist = std::getenv("THUMPA_DIST");
    return dist ? dist : THUMPA_DEFAULT_DIST;
}

void EnterDist() {
    fs::current_path(DistFolder());
}

namespace {
std::vector<fs::path> &DistCopies() {
    static std::vector<fs::path> copies;
    return copies;
}

void RemoveDistCopies() {
    std::error_code ignored;
    for (const fs::path &copy : DistCopies())
        fs::remove_all(copy, ignored);
}
} // namespace

// The copies go when the process ends, whichever way the program under test ends it.
fs::path EnterDistCopyWithout(const std::vector<std::string> &missing) {
    std::string testName = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(testName.begin(), testName.end(), '/', '_'); // parameterised names have one
    const fs::path copy =
        fs::temp_directory_path() / ("thumpa-test-" + std::to_string(getpid()) + "-" + testName);
    fs::remove_all(copy);
    if (DistCopies().empty())
        std::atexit(RemoveDistCopies);
    DistCopies().push_back(copy);
    fs::copy(DistFolder(), copy, fs::copy_options::recursive);
    for (const std::string &file : missing)
        fs::remove_all(copy / file);
    fs::current_path(copy);
    return copy;
}

std::vector<Uint8> WavAudio(const fs::path &file) {
    const std::string bytes = ReadFile(file);
    const std::optional<wav::Chunk> data = wav::Find(bytes, "data");
    if (!data || !data->whole)
        return {};
    const auto *body = reinterpret_cast<const Uint8 *>(bytes.data() + data->body);
    return {body, body + data->size};
}

namespace {
std::atomic<int> mixesDone{0};
void CountMix(void *, Uint8 *, int) {
    ++mixesDone;
}
} // namespace

// SDL's dummy audio driver mixes its first few buffers at once, without waiting, as soon as the
// audio thread runs: a short sample started before then could be over by the next frame.
void WaitForAudioToSettle() {
    int rate, channels;
    Uint16 format;
    if (!Mix_QuerySpec(&rate, &format, &channels))
        return;
    mixesDone = 0;
    Mix_SetPostMix(CountMix, nullptr);
    const Uint32 start = __real_SDL_GetTicks();
    while (mixesDone < 4 && __real_SDL_GetTicks() - start < 3000)
        SDL_Delay(1);
    Mix_SetPostMix(nullptr, nullptr);
}

void ProgramEnvironment::SetUp() {
    EnterDist();
    StartUp();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(font, nullptr);
    WaitForAudioToSettle();
}

// Left running, the audio thread may still be mixing while exit unloads the libraries, and call
// into code that is gone: over SDL 2's compatibility layer one process in ten crashed so.
void ProgramEnvironment::TearDown() {
    SDL_Quit();
}

} // namespace harness
