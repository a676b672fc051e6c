// The routines every screen draws a frame with: clear to white, blit pictures, write lines of
// text in the shared font. Nothing shows until the screen calls SDL_Flip(screen).
#pragma once

#include <SDL.h>

// Writes one line of Latin-1 text with its top-left corner at (x, y), anti-aliased and blended
// onto dest. Draws nothing when no font is open.
void DrawText(SDL_Surface *dest, const char *text, Sint16 x, Sint16 y, Uint8 r, Uint8 g, Uint8 b);
void DrawNumber(SDL_Surface *dest, Sint32 value, Sint16 x, Sint16 y, Uint8 r, Uint8 g, Uint8 b);

// Copies the rectangle {sx, sy, w, h} of src to (dx, dy) of dest, honouring src's colour key.
void BlitRegion(SDL_Surface *src, SDL_Surface *dest, Sint16 sx, Sint16 sy, Sint16 dx, Sint16 dy,
                Uint16 w, Uint16 h);
// The whole of src onto the screen with its top-left corner at (x, y).
void BlitAt(SDL_Surface *src, Sint16 x, Sint16 y);

void ClearScreen();
