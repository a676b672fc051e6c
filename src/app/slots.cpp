/*
 * Holds the program's shared SDL handles, null until set, so Shutdown skips unloaded ones.
 */
#include "app.h"

SDL_Surface *screen = nullptr;
SDL_Surface *imageSurface = nullptr;
SDL_Surface *rotatedSurface = nullptr;
TTF_Font *font = nullptr;
Mix_Chunk *sampleChunk = nullptr;
Mix_Music *music = nullptr;
SDL_Joystick *joystick = nullptr;
