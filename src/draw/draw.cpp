/*
 * Each routine ends in an SDL blit or fill on a surface, text passing through a temporary one, and
 * a missing font or picture draws nothing.
 */
#include "draw.h"

#include "app/app.h"

#include <cstdio>

void DrawText(SDL_Surface *dest, const char *text, Sint16 x, Sint16 y, Uint8 r, Uint8 g, Uint8 b) {
    if (!font)
        return;
    SDL_Surface *rendered = TTF_RenderText_Blended(font, text, SDL_Color{r, g, b, 0});
    if (!rendered)
        return; // an empty line renders to nothing
    // SDL_UpperBlit takes only the position from the destination rectangle and the size from the
    // source, so the zeros do not cut the text.
    SDL_Rect where{x, y, 0, 0};
    SDL_UpperBlit(rendered, nullptr, dest, &where);
    SDL_FreeSurface(rendered);
}

void DrawNumber(SDL_Surface *dest, Sint32 value, Sint16 x, Sint16 y, Uint8 r, Uint8 g, Uint8 b) {
    char digits[12]; // "-2147483648" and its terminator
    std::snprintf(digits, sizeof digits, "%d", static_cast<int>(value));
    DrawText(dest, digits, x, y, r, g, b);
}

void BlitRegion(SDL_Surface *src, SDL_Surface *dest, Sint16 sx, Sint16 sy, Sint16 dx, Sint16 dy,
                Uint16 w, Uint16 h) {
    if (!src)
        return;
    SDL_Rect from{sx, sy, w, h};
    SDL_Rect to{dx, dy, w, h};
    SDL_UpperBlit(src, &from, dest, &to);
}

void BlitAt(SDL_Surface *src, Sint16 x, Sint16 y) {
    // BlitRegion makes the same test, but too late for here: src->w and src->h are read before it
    // is entered.
    if (!src)
        return;
    BlitRegion(src, screen, 0, 0, x, y, static_cast<Uint16>(src->w), static_cast<Uint16>(src->h));
}

void ClearScreen() {
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 255, 255, 255));
}
