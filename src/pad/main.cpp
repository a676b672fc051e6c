// The program: start the SDL family, play the drum pad until START, hand back the machine.
#include "pad.h"

// SDL.h may rename main so that SDL's own entry (on Windows) runs first and calls it.
int main(int, char *[]) {
    StartUp();
    RunDrumPad();
    Shutdown();
}
