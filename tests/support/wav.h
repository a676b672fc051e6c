// The chunks of a RIFF WAVE file, walked one by one rather than read at fixed offsets.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace wav {

struct Chunk {
    std::string_view id;
    size_t body;        // where its body starts in the file
    std::uint32_t size; // as its header says
    bool whole;         // false for a chunk that runs past the end of the file
};

inline bool IsWave(std::string_view bytes) {
    return bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WAVE";
}

// In file order, up to the first chunk that runs past the end, which is the last.
inline std::vector<Chunk> Chunks(std::string_view bytes) {
    std::vector<Chunk> chunks;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        std::uint32_t size;
        std::memcpy(&size, bytes.data() + at + 4, sizeof size); // little-endian, as every machine
                                                                // here is
        const bool whole = at + 8 + size <= bytes.size();
        chunks.push_back({bytes.substr(at, 4), at + 8, size, whole});
        if (!whole)
            break;
        at += 8 + size + (size & 1);
    }
    return chunks;
}

// The first chunk called `id` ("fmt ", "data").
inline std::optional<Chunk> Find(std::string_view bytes, std::string_view id) {
    for (const Chunk &chunk : Chunks(bytes))
        if (chunk.id == id)
            return chunk;
    return std::nullopt;
}

} // namespace wav
