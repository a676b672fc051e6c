/*
 * Small helpers for test screens: a polling wait for a press, a transparent colour for pictures,
 * and start and end lines.
 */
#include "selftest.h"

#include "app/app.h"

#include <string>

void WaitForAnyPress() {
    bool seen = false;
    do {
        SDL_Event event;
        // Polling goes on after a press has been seen, so events already queued behind it are
        // discarded here and do not reach the next screen.
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_KEYDOWN) {
                const SDLKey key = event.key.keysym.sym;
                if (key == SDLK_CLEAR || key == SDLK_ESCAPE)
                    Shutdown();
                seen = true;
            } else if (event.type == SDL_JOYBUTTONDOWN) {
                seen = true; // any button, named or not
            }
        }
    } while (!seen);
}

void SetMagentaKey(SDL_Surface *surface) {
    if (surface)
        SDL_SetColorKey(surface, SDL_SRCCOLORKEY, SDL_MapRGB(surface->format, 255, 0, 255));
}

void WriteScreenStarted(const char *screenName) {
    WriteLine((std::string(screenName) + " function started.").c_str());
}

void WriteScreenEnded(const char *screenName) {
    WriteLine((std::string(screenName) + " function ended.").c_str());
}
