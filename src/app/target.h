// The seam between the two programs built from this source: the handheld one links
// target_handheld.cpp, the desktop one target_desktop.cpp, and nothing else differs.
#pragma once

// Sample frames per audio buffer: small on the handheld, where it is most of the delay from a
// press to the sound, and large on the desktop, whose sound servers stutter on small buffers.
extern const int targetAudioChunkSize;

// The last step of Shutdown, once every slot is released, and of a start-up that found no
// video mode; `status` is the process's exit status where the program ends by itself.
[[noreturn]] void LeaveProgram(int status);
