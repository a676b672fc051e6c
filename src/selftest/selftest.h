// The self-test screens: each exercises one facility of the SDL family on the machine it runs
// on, runs to completion and returns, leaving the display as it last drew it. The drum pad
// enters none of them; the thumpa-selftest program runs them by name.
#pragma once

#include <SDL.h>

// Returns once a key or button has been pressed and the queue is empty. CLEAR or ESCAPE end
// the program instead, through Shutdown.
void WaitForAnyPress();
// Makes pure magenta (255, 0, 255) transparent when `surface` is blitted.
void SetMagentaKey(SDL_Surface *surface);

void TestSDLTTF();
void TestSDLImage();
void TestInput();
void TestSDLMixerWAV();
void TestSDLMixerMOD();
void TestSDLTimer();
void TestSDLMixerOGG();
void TestSDLMixerMP3();
void TestNewJoystick();

// Each screen says on standard output when it starts and ends: "<name> function started.".
void WriteScreenStarted(const char *screenName);
void WriteScreenEnded(const char *screenName);
