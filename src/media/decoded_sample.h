// A sample file of any format libsndfile reads, as a 16-bit PCM WAV at the mixer's rate.
#pragma once

#include <SDL.h>

#include <string>

// A drum longer than this is refused: eight of them playing, at 22050 Hz in stereo, then hold
// under 7 MB, and one hit never decodes more.
constexpr int kLongestSampleSeconds = 10;
constexpr int kWavHeaderBytes = 44;

// A source that reads as a 16-bit PCM WAV at `rate` holding the sound of `source` (read from where
// it stands), decoded as it is read, whole frames in order; null, with `whyNot` saying why, when
// libsndfile cannot read it or it has more than two channels, a rate under 1000 or over 384000
// Hz, no sound, or more than kLongestSampleSeconds of it. `source` must stay open until the
// result is closed.
SDL_RWops *OpenDecodedSample(SDL_RWops *source, int rate, std::string &whyNot);
