// The key and joystick-button events a player makes, as SDL would queue them; the tests and the
// benchmarks push them into the real event queue.
#pragma once

#include <SDL.h>

namespace harness {

inline SDL_Event PressKey(SDLKey key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    return event;
}

inline SDL_Event ReleaseKey(SDLKey key) {
    SDL_Event event = PressKey(key);
    event.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    return event;
}

inline SDL_Event PressButton(int button) {
    SDL_Event event{};
    event.type = SDL_JOYBUTTONDOWN;
    event.jbutton.which = 0;
    event.jbutton.button = static_cast<Uint8>(button);
    event.jbutton.state = SDL_PRESSED;
    return event;
}

inline SDL_Event ReleaseButton(int button) {
    SDL_Event event = PressButton(button);
    event.type = SDL_JOYBUTTONUP;
    event.jbutton.state = SDL_RELEASED;
    return event;
}

} // namespace harness
