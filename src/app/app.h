// The application frame: the resource slots every screen shares, the controls every screen
// reads, and the single way in (StartUp) and out (Shutdown) of the program.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <array>
#include <cstddef>

// Resource slots: one object each at most, null when empty. Whoever replaces an object
// releases the old one; Shutdown releases what is left.
extern SDL_Surface *screen;
extern SDL_Surface *imageSurface;
extern SDL_Surface *rotatedSurface;
extern TTF_Font *font;
extern Mix_Chunk *sampleChunk;
extern Mix_Music *music;
extern SDL_Joystick *joystick;

// The handheld's buttons as its SDL port numbers them on joystick 0. Buttons 1, 3, 5 and 7
// exist but have no name and no action.
enum ButtonId : int {
    ButtonUp = 0,
    ButtonLeft = 2,
    ButtonDown = 4,
    ButtonRight = 6,
    ButtonStart = 8,
    ButtonSelect = 9,
    ButtonR = 10,
    ButtonL = 11,
    ButtonA = 12,
    ButtonB = 13,
    ButtonY = 14,
    ButtonX = 15,
    ButtonVolumeUp = 16,
    ButtonVolumeDown = 17,
    ButtonStick = 18,
};

struct ButtonInfo {
    ButtonId button;
    const char *name;
    SDLKey desktopKey;
};

inline constexpr std::array<ButtonInfo, 15> kButtons = {{
    {ButtonUp, "Joystick UP", SDLK_UP},
    {ButtonLeft, "Joystick LEFT", SDLK_LEFT},
    {ButtonDown, "Joystick DOWN", SDLK_DOWN},
    {ButtonRight, "Joystick RIGHT", SDLK_RIGHT},
    {ButtonStart, "Button START", SDLK_x},
    {ButtonSelect, "Button SELECT", SDLK_z},
    {ButtonR, "Button R", SDLK_e},
    {ButtonL, "Button L", SDLK_q},
    {ButtonA, "Button A", SDLK_a},
    {ButtonB, "Button B", SDLK_d},
    {ButtonY, "Button Y", SDLK_w},
    {ButtonX, "Button X", SDLK_s},
    {ButtonVolumeUp, "Volume UP", SDLK_v},
    {ButtonVolumeDown, "Volume DOWN", SDLK_c},
    {ButtonStick, "Joystick BUTTON", SDLK_f},
}};

// Every screen keeps two tables of rows with a `control` field: one keyed by button number,
// one by key symbol. A key release, a button release and every other kind of event has no
// row, and neither has a control the table does not list.
template <typename Row, std::size_t ButtonRows, std::size_t KeyRows>
const Row *FindControlRow(const SDL_Event &event, const std::array<Row, ButtonRows> &buttonTable,
                          const std::array<Row, KeyRows> &keyTable) {
    auto find = [](const auto &table, int control) -> const Row * {
        for (const Row &row : table)
            if (row.control == control)
                return &row;
        return nullptr;
    };
    if (event.type == SDL_JOYBUTTONDOWN)
        return find(buttonTable, event.jbutton.button);
    if (event.type == SDL_KEYDOWN)
        return find(keyTable, event.key.keysym.sym);
    return nullptr;
}

void StartUp();
void OpenFont(Uint8 size);
// Writes one progress line to standard output at once, even when it is a pipe or a file.
void WriteLine(const char *text);
[[noreturn]] void Shutdown();

// Puts a newly loaded chunk (or null) into sampleChunk. The chunk it replaces may still be
// sounding, so it is kept until no channel plays it and freed on a later call or at Shutdown.
void StoreSampleChunk(Mix_Chunk *chunk);
// Frees sampleChunk and every replaced chunk; the mixer must still be open.
void ReleaseSampleChunks();
