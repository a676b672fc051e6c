#include "selftest.h"

#include "app/app.h"
#include "media/media.h"
#include "draw/draw.h"

#include <SDL_rotozoom.h>

namespace {

constexpr const char *kContinueHint = "Press any key to continue";

void ReplaceSurface(SDL_Surface *&slot, SDL_Surface *surface) {
    if (slot)
        SDL_FreeSurface(slot);
    slot = surface;
}

// Decodes a picture into imageSurface in the screen's format. A picture that cannot be read
// leaves the slot empty, so the blits that follow draw nothing rather than the last picture.
void LoadTestPicture(const char *path) {
    SDL_Surface *decoded = LoadPicture(path);
    SDL_Surface *converted = nullptr;
    if (decoded) {
        converted = SDL_ConvertSurface(decoded, screen->format, SDL_HWSURFACE);
        SDL_FreeSurface(decoded);
    }
    ReplaceSurface(imageSurface, converted);
}

void DrawOpaqueAndKeyed(const char *path, const char *caption, Sint16 captionY, SDL_Rect opaqueAt,
                        SDL_Rect keyedAt) {
    LoadTestPicture(path);
    DrawText(screen, caption, 85, captionY, 0, 0, 0);
    BlitAt(imageSurface, opaqueAt.x, opaqueAt.y);
    SetMagentaKey(imageSurface);
    BlitAt(imageSurface, keyedAt.x, keyedAt.y);
}

void DrawRotatedAndZoomed() {
    LoadTestPicture("sdltest/sdltest.bmp");
    DrawText(screen, "BMP Image: RotoZoom", 85, 135, 0, 0, 0);
    SetMagentaKey(imageSurface);
    SDL_Surface *rotated =
        imageSurface ? rotozoomSurfaceXY(imageSurface, 90.0, 2.0, 2.0, SMOOTHING_ON) : nullptr;
    ReplaceSurface(rotatedSurface, rotated);
    // The rotated copy comes back as 32-bit RGBA with alpha blending on, and a blit that
    // blends ignores the colour key: turn blending off so magenta is keyed out as elsewhere.
    if (rotatedSurface)
        SDL_SetAlpha(rotatedSurface, 0, SDL_ALPHA_OPAQUE);
    SetMagentaKey(rotatedSurface);
    BlitAt(rotatedSurface, 5, 110);
}

} // namespace

void TestSDLTTF() {
    WriteScreenStarted("TestSDLTTF");
    ClearScreen();
    DrawText(screen, "SDL_TTF Test", 0, 0, 255, 255, 255); // white on white: shows nothing
    DrawText(screen, "SDL_TTF Test", 0, 20, 255, 0, 0);
    DrawText(screen, "SDL_TTF Test", 0, 32, 0, 255, 0);
    DrawText(screen, "SDL_TTF Test", 0, 44, 0, 0, 255);
    DrawText(screen, kContinueHint, 0, 215, 0, 0, 0);
    SDL_Flip(screen);
    WaitForAnyPress();
    WriteScreenEnded("TestSDLTTF");
}

void TestSDLImage() {
    WriteScreenStarted("TestSDLImage");
    ClearScreen();
    DrawOpaqueAndKeyed("sdltest/sdltest.png", "PNG Image: Normal/Transparent", 16, {4, 5, 0, 0},
                       {39, 5, 0, 0});
    DrawOpaqueAndKeyed("sdltest/sdltest.bmp", "BMP Image: Normal/Transparent", 50, {4, 40, 0, 0},
                       {40, 40, 0, 0});
    LoadTestPicture("sdltest/sdltest.jpg");
    DrawText(screen, "JPG Image: Normal", 85, 86, 0, 0, 0);
    BlitAt(imageSurface, 5, 75);
    DrawRotatedAndZoomed();
    DrawText(screen, kContinueHint, 0, 215, 0, 0, 0);
    SDL_Flip(screen);
    WaitForAnyPress();
    WriteScreenEnded("TestSDLImage");
}
