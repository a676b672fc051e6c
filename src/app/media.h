// Loading the samples, pictures and music the screens play and show. A few decoders of the SDL
// family crash, or never return, on a damaged file, so each loader first walks the file's layout
// and hands the decoder only what it can finish with. A refused file loads as nothing, exactly like
// a missing one: the screen draws without it, the pad plays nothing.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

// The sample at `path` (WAV, AIFF, 8SVX, VOC or Ogg Vorbis, whatever its name), converted for
// the open mixer; null when the file is missing or unreadable, is in none of those formats, or
// is one the mixer would crash on, leak with, or cannot decode or convert.
Mix_Chunk *LoadSample(const char *path);
// The picture at `path` as SDL_image's IMG_Load decodes it (any format it reads, Targa by the
// path's extension); null when the file is missing or cannot be decoded, or is a damaged PNG,
// GIF, XPM or XCF picture its reader would never finish or crash on.
SDL_Surface *LoadPicture(const char *path);

// The music at `path` as SDL_mixer loads it (MOD, Ogg Vorbis, MP3 ...); null when the file is
// missing, shorter than the twelve bytes that name its format, or cannot be loaded.
Mix_Music *LoadMusic(const char *path);

// The checks, on a source read from where it stands and left there again.
// A WAV, AIFF, 8SVX, VOC or Ogg Vorbis sample, told apart as Mix_LoadWAV_RW tells them, whose
// rate and channels the mixer's converter (open, as the check asks its format) can take, and
// that the mixer can read without crashing or leaking.
bool IsSampleSafeToDecode(SDL_RWops *source);
// Anything but a PNG whose chunks run past its end; a GIF with a block cut short, a first
// picture of no or too many pixels or an LZW code size over 11; an XPM whose rows of pixels end
// early or name colours it does not define; an XCF cut before its layers.
bool IsPictureSafeToDecode(SDL_RWops *source);
