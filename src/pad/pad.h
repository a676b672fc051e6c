// The drum pad: the program's one real screen. Eight controls each play a drum sample and the
// screen names the control last pressed over the title picture; START leaves.
#pragma once

#include "app/app.h"

#include <array>

struct PadAction {
    int control;        // button number or key symbol, by table
    const char *label;  // shown at (140, 154); at most 15 characters
    const char *sample; // WAV file to play, or null
    bool endsPad;
};

inline constexpr std::array<PadAction, 15> ButtonTable = {{
    {ButtonUp, "Joystick UP", nullptr, false},
    {ButtonLeft, "Joystick LEFT", nullptr, false},
    {ButtonDown, "Joystick DOWN", nullptr, false},
    {ButtonRight, "Joystick RIGHT", nullptr, false},
    {ButtonStart, nullptr, nullptr, true},
    {ButtonSelect, "Button SELECT", nullptr, false},
    {ButtonR, "Ride 1", "data/rid1.wav", false},
    {ButtonL, "HiHat 1", "data/hih1.wav", false},
    {ButtonA, "Crash 1", "data/crs1.wav", false},
    {ButtonB, "Snare 2", "data/snr2.wav", false},
    {ButtonY, "Snare 1", "data/snr1.wav", false},
    {ButtonX, "Kick 1", "data/kck1.wav", false},
    {ButtonVolumeUp, "High Tom 2", "data/tom2.wav", false},
    {ButtonVolumeDown, "High Tom 1", "data/tom1.wav", false},
    {ButtonStick, "Joystick BUTTON", nullptr, false},
}};

// The desktop keys stand in for the buttons; four of them carry labels of their own.
inline constexpr std::array<PadAction, 15> KeyTable = {{
    {SDLK_a, "Crash 1", "data/crs1.wav", false},
    {SDLK_c, "Tom 1", "data/tom1.wav", false},
    {SDLK_d, "Snare 2", "data/snr2.wav", false},
    {SDLK_e, "Ride 1", "data/rid1.wav", false},
    {SDLK_f, "Joystick BUTTON", nullptr, false},
    {SDLK_q, "HiHat 2", "data/hih1.wav", false},
    {SDLK_s, "kick 1]", "data/kck1.wav", false},
    {SDLK_v, "Tom 2", "data/tom2.wav", false},
    {SDLK_w, "Snare 1", "data/snr1.wav", false},
    {SDLK_x, nullptr, nullptr, true},
    {SDLK_z, "Button SELECT", nullptr, false},
    {SDLK_UP, "Joystick UP", nullptr, false},
    {SDLK_DOWN, "Joystick DOWN", nullptr, false},
    {SDLK_RIGHT, "Joystick RIGHT", nullptr, false},
    {SDLK_LEFT, "Joystick LEFT", nullptr, false},
}};

// Shows the pad until START (or its key) is pressed and the event queue has run dry.
void RunDrumPad();

// Loads the sample anew into sampleChunk and starts it on the first free mixing channel; with
// every channel busy, or no such file (or one LoadSample refuses), nothing sounds.
void PlaySample(const char *path);
