#include "pad.h"

#include "media/media.h"
#include "draw/draw.h"

#include <cstring>
#include <memory>

namespace {

constexpr const char *kVersionLine = "v0.01a   by the Thumpa crew";
constexpr const char *kTitle = "Varnow Series Vol.1: Thumpa Machine";
constexpr const char *kExitHint = "Press START to exit";
constexpr std::size_t kLabelCapacity = 16; // 15 characters and the terminator

struct SurfaceDeleter {
    void operator()(SDL_Surface *surface) const { SDL_FreeSurface(surface); }
};
using SurfaceHandle = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

char padLabel[kLabelCapacity];

void SetPadLabel(const char *label) {
    std::strncpy(padLabel, label, kLabelCapacity - 1);
    padLabel[kLabelCapacity - 1] = '\0';
}

// The picture is converted to the screen's format afresh for every frame; the copy replaces
// the one made for the frame before. Without a picture the texts stand on white.
void DrawPicture(SDL_Surface *picture) {
    SDL_Surface *converted = SDL_ConvertSurface(picture, screen->format, SDL_HWSURFACE);
    if (imageSurface)
        SDL_FreeSurface(imageSurface);
    imageSurface = converted;
    if (imageSurface)
        BlitRegion(imageSurface, screen, 0, 0, 0, 0, static_cast<Uint16>(imageSurface->w),
                   static_cast<Uint16>(imageSurface->h));
}

void DrawPadFrame(SDL_Surface *picture) {
    ClearScreen();
    if (picture)
        DrawPicture(picture);
    DrawText(screen, kVersionLine, 70, 60, 0, 0, 0);
    DrawText(screen, kTitle, 50, 88, 0, 0, 0);
    DrawText(screen, padLabel, 140, 154, 0, 0, 0);
    DrawText(screen, kExitHint, 95, 215, 0, 0, 0);
    SDL_Flip(screen);
}

// Handles every queued event; true once a row that ends the pad has been among them.
bool HandlePadEvents() {
    bool quit = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        const PadAction *action = FindControlRow(event, ButtonTable, KeyTable);
        if (!action)
            continue;
        if (action->endsPad) {
            quit = true;
            continue;
        }
        SetPadLabel(action->label);
        if (action->sample)
            PlaySample(action->sample);
    }
    return quit;
}

} // namespace

void PlaySample(const char *path) {
    StoreSampleChunk(LoadSample(path));
    Mix_PlayChannelTimed(-1, sampleChunk, 0, -1);
}

void RunDrumPad() {
    const SurfaceHandle picture{LoadPicture("drum.bmp")};
    SetPadLabel(" ");
    do
        DrawPadFrame(picture.get());
    while (!HandlePadEvents());
}
