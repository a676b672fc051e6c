// Loading the samples, pictures and music the screens play and show. A few decoders of the SDL
// family crash, or never return, on a damaged file, so each loader first walks the file's layout
// and hands the decoder only what it can finish with. A refused file loads as nothing, exactly like
// a missing one: the screen draws without it, the pad plays nothing.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

// The WAV sample at `path`, converted for the open mixer; null when the file is missing or
// unreadable, or is no WAV file, or one whose format the mixer cannot decode or convert.
Mix_Chunk *LoadSample(const char *path);
// The picture at `path` as SDL_image decodes it; null when the file is missing, cannot be
// decoded, is no BMP, PNG or JPEG picture, or is a PNG whose chunks run past its end.
SDL_Surface *LoadPicture(const char *path);

// The music at `path` as SDL_mixer loads it (MOD, Ogg Vorbis, MP3 ...); null when the file is
// missing, shorter than the twelve bytes that name its format, or cannot be loaded.
Mix_Music *LoadMusic(const char *path);

// The checks, on a source read from where it stands and left there again.
// A RIFF WAVE file whose first format chunk, found as SDL finds it, is whole and says at least
// one channel and a rate the mixer's converter can take.
bool IsSampleSafeToDecode(SDL_RWops *source);
// A BMP or JPEG picture by its first bytes, or a PNG whose chunks, up to IEND, all lie inside
// the file.
bool IsPictureSafeToDecode(SDL_RWops *source);
