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

// The picture at `path`, a BMP, PNG, JPEG or GIF told by its content whatever the file's name;
// null when the file is missing, in another format, damaged in a way its reader would never
// finish or crash on, or over 4096 pixels a side or 1048576 pixels in all.
SDL_Surface *LoadPicture(const char *path);
// The same from a source read from where it stands; `whyNot` says why it gives nothing.
SDL_Surface *DecodePicture(SDL_RWops *source, std::string &whyNot);

// The music at `path` as SDL_mixer loads it (MOD, Ogg Vorbis, MP3 ...); null when the file is
// missing, shorter than the twelve bytes that name its format, or cannot be loaded.
Mix_Music *LoadMusic(const char *path);

// Whether DecodePicture would hand the source to SDL_image: a BMP, PNG, JPEG or GIF within the
// bound whose header is whole; a PNG whose chunks all lie inside the file; a GIF whose blocks up
// to its first picture do, whose first picture has pixels and LZW codes of at most 12 bits; a BMP
// with no more colours than its depth holds. Puts the source back where it stood.
bool IsPictureSafeToDecode(SDL_RWops *source);

// Writes "<path>: <reason>" on standard error, the first time a run finds `path` unreadable: the
// pad reads its drums at every hit.
void ReportUnreadable(const char *path, std::string_view reason);
