/*
 * Plays one music file while a screen shows its volume and whether it is paused, until a quit
 * control is pressed. Both tests run the same RunMusicPlayer and differ in name, file and heading.
 * Each pass draws PlayerState, then Apply turns queued presses into mixer calls and changes to
 * that state. The loaded music sits in the shared `music` pointer, which is freed and cleared
 * before the screen ends.
 */
#include "selftest.h"

#include "app/app.h"
#include "media/media.h"
#include "draw/draw.h"

namespace {

enum class PlayerAction { Quit, Rewind, PauseOrResume, VolumeUp, VolumeDown };

struct PlayerRow {
    int control;
    PlayerAction action;
};

constexpr std::array<PlayerRow, 5> PlayerButtonTable = {{
    {ButtonStart, PlayerAction::Quit},
    {ButtonB, PlayerAction::Rewind},
    {ButtonX, PlayerAction::PauseOrResume},
    {ButtonVolumeUp, PlayerAction::VolumeUp},
    {ButtonVolumeDown, PlayerAction::VolumeDown},
}};

// Key letters are not button letters: key x quits as START does, while key s does what button X
// does.
constexpr std::array<PlayerRow, 7> PlayerKeyTable = {{
    {SDLK_x, PlayerAction::Quit},
    {SDLK_CLEAR, PlayerAction::Quit},
    {SDLK_ESCAPE, PlayerAction::Quit},
    {SDLK_d, PlayerAction::Rewind},
    {SDLK_s, PlayerAction::PauseOrResume},
    {SDLK_v, PlayerAction::VolumeUp},
    {SDLK_c, PlayerAction::VolumeDown},
}};

// The top volume is a multiple of the step, so twelve presses down from 120 land exactly on 0.
constexpr int kVolumeStep = 10;
constexpr int kTopVolume = 120;

struct PlayerState {
    int volume = kTopVolume;
    bool playing = true; // false while paused
    bool quit = false;
};

void DrawPlayerFrame(const char *heading, const PlayerState &state) {
    ClearScreen();
    DrawText(screen, heading, 0, 0, 0, 0, 0);
    DrawText(screen, "X Button = Pause/Resume music", 0, 12, 0, 0, 0);
    DrawText(screen, "B Button = Rewind music to beginning", 0, 24, 0, 0, 0);
    DrawText(screen, "VOLUME UP/DOWN = Increase/Decrease Volume", 0, 36, 0, 0, 0);
    DrawText(screen, "START BUTTON = Quit Test", 0, 48, 0, 0, 0);
    DrawText(screen, "Volume: ", 0, 72, 0, 0, 0);
    DrawNumber(screen, state.volume, 60, 72, 0, 0, 0);
    DrawText(screen, "Music:", 0, 84, 0, 0, 0);
    DrawText(screen, state.playing ? "Playing" : "Stopped", 60, 84, 0, 0, 0);
    SDL_Flip(screen);
}

// The volume is set on every press, also at its bounds.
void Apply(PlayerAction action, PlayerState &state) {
    switch (action) {
    case PlayerAction::Quit:
        state.quit = true;
        break;
    case PlayerAction::Rewind:
        Mix_RewindMusic();
        break;
    case PlayerAction::PauseOrResume:
        if (state.playing)
            Mix_PauseMusic();
        else
            Mix_ResumeMusic();
        // What the screen shows comes from this flag, not from asking the mixer, so it must flip
        // with each pause or resume.
        state.playing = !state.playing;
        break;
    case PlayerAction::VolumeUp:
        // At 110 a press gives 120; at 120 the test fails and the volume stays, so it never passes
        // the top.
        if (state.volume <= kTopVolume - kVolumeStep)
            state.volume += kVolumeStep;
        Mix_VolumeMusic(state.volume);
        break;
    case PlayerAction::VolumeDown:
        // At 10 a press gives 0, and at 0 nothing is taken off, so the volume never goes negative.
        if (state.volume >= kVolumeStep)
            state.volume -= kVolumeStep;
        Mix_VolumeMusic(state.volume);
        break;
    }
}

void HandlePlayerEvents(PlayerState &state) {
    SDL_Event event;
    while (SDL_PollEvent(&event))
        if (const PlayerRow *row = FindControlRow(event, PlayerButtonTable, PlayerKeyTable))
            Apply(row->action, state);
}

void RunMusicPlayer(const char *screenName, const char *file, const char *heading) {
    WriteScreenStarted(screenName);
    music = LoadMusic(file);
    Mix_PlayMusic(music, 1); // the mixer plays a count of 1 once through, as it does 0
    PlayerState state;
    do {
        DrawPlayerFrame(heading, state);
        HandlePlayerEvents(state);
    } while (!state.quit);
    // Playback stops before the music is freed. With no music loaded the screen still runs, and
    // there is nothing to free.
    Mix_HaltMusic();
    if (music)
        Mix_FreeMusic(music);
    music = nullptr;
    WriteScreenEnded(screenName);
}

} // namespace

void TestSDLMixerOGG() {
    RunMusicPlayer("TestSDLMixerOGG", "sdltest/music.ogg", "Playing an .OGG file");
}

void TestSDLMixerMP3() {
    RunMusicPlayer("TestSDLMixerMP3", "sdltest/music.mp3", "Playing a .MP3 file");
}
