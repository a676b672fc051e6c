// Loading the samples, pictures and music the screens play and show. A file that is missing, or
// that a loader refuses or cannot read, loads as nothing, exactly like a missing one: the screen
// draws without it, the pad plays nothing. It is named once on standard error with the reason.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <string>
#include <string_view>

// The sample at `path` (WAV of any depth, float or extensible, AIFF/AIFC, FLAC, Ogg Vorbis, VOC
// and what else libsndfile reads), at the mixer's rate and in its format; null when the file is
// missing or unreadable, has more than two channels, lasts over 10 s, or the mixer is closed.
Mix_Chunk *LoadSample(const char *path);
// The same from a source read from where it stands; `whyNot` says why it gives nothing.
Mix_Chunk *DecodeSample(SDL_RWops *source, std::string &whyNot);

// The picture at `path` as SDL_image's IMG_Load decodes it (any format it reads, Targa by the
// path's extension); null when the file is missing or cannot be decoded, or is a damaged PNG,
// GIF, XPM or XCF picture its reader would never finish or crash on.
SDL_Surface *LoadPicture(const char *path);

// The music at `path` as SDL_mixer loads it (MOD, Ogg Vorbis, MP3 ...); null when the file is
// missing, shorter than the twelve bytes that name its format, or cannot be loaded.
Mix_Music *LoadMusic(const char *path);

// Anything but a PNG whose chunks run past its end; a GIF with a block cut short, a first
// picture of no or too many pixels or an LZW code size over 11; an XPM whose rows of pixels end
// early or name colours it does not define; an XCF cut before its layers.
bool IsPictureSafeToDecode(SDL_RWops *source);

// Writes "<path>: <reason>" on standard error, the first time a run finds `path` unreadable: the
// pad reads its drums at every hit.
void ReportUnreadable(const char *path, std::string_view reason);
