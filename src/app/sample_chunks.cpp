#include "app.h"

#include <vector>

namespace {

// Chunks that left sampleChunk while a channel may still have been playing them. Freeing a
// chunk halts its channels, so each waits here until its sound has ended. At most one per
// mixing channel can still be playing, so the list stays short however long the pad is played.
std::vector<Mix_Chunk *> replacedChunks;

bool IsChunkPlaying(const Mix_Chunk *chunk) {
    const int channels = Mix_AllocateChannels(-1);
    for (int channel = 0; channel < channels; ++channel)
        if (Mix_Playing(channel) && Mix_GetChunk(channel) == chunk)
            return true;
    return false;
}

// Runs on the main thread only: the mixer's finished-channel callback may not call the mixer.
void FreeFinishedChunks() {
    std::erase_if(replacedChunks, [](Mix_Chunk *chunk) {
        if (IsChunkPlaying(chunk))
            return false;
        Mix_FreeChunk(chunk);
        return true;
    });
}

} // namespace

void StoreSampleChunk(Mix_Chunk *chunk) {
    if (sampleChunk)
        replacedChunks.push_back(sampleChunk);
    sampleChunk = chunk;
    FreeFinishedChunks();
}

void ReleaseSampleChunks() {
    for (Mix_Chunk *chunk : replacedChunks)
        Mix_FreeChunk(chunk);
    replacedChunks.clear();
    if (sampleChunk)
        Mix_FreeChunk(sampleChunk);
    sampleChunk = nullptr;
}
