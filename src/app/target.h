// The seam between the two programs built from this source: the handheld one links
// target_handheld.cpp, the desktop one target_desktop.cpp, and nothing else differs.
#pragma once

// Sample frames per audio buffer: small on the handheld, where it is most of the delay from a
// press to the sound, and large on the desktop, whose sound servers stutter on small buffers.
extern const int targetAudioChunkSize;

// What Ctrl-C, SIGTERM (and on the handheld a hang-up) do to the program. Called by StartUp
// right after SDL_Init, which turns the first two into a quit event that no screen acts on:
// the desktop program ends at once, as any program does; the handheld one hands the process
// to the console's launcher, as LeaveProgram does.
void TakeOverEndingSignals();

// The last step of Shutdown, once every slot is released, and of a start-up that found no
// video mode; `status` is the process's exit status where the program ends by itself.
[[noreturn]] void LeaveProgram(int status);
