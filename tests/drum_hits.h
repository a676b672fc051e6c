// Which drum hits sounded in a mixed stream. The pad plays every hit's sample unchanged at full
// volume and the mixer adds them up, so the stream the disk audio driver writes is exactly the
// sum of the samples placed at their start frames. Given the hits a drummer played, each known
// only to have started somewhere in a window of frames, the stream is taken apart hit by hit:
// each hit's sample is placed where it best matches what is left, and taken away from it. A hit
// that never sounded (all mixing channels busy) leaves nothing its sample matches.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace drum_hits {

// 16-bit samples, the two channels of a frame side by side.
using Samples = std::vector<std::int16_t>;

constexpr long kRate = 22050;             // frames a second
constexpr long kMatchFrames = kRate / 50; // a hit is placed by its sample's first 20 ms
constexpr long kCheckFrames = kRate / 20; // and judged by its first 50 ms
constexpr long kLeadFrames = kRate / 100; // with the 10 ms before it
constexpr double kMostLeftover = 0.05;    // of the sample's own energy there, for a hit
                                          // that sounded; one that did not leaves about 1
constexpr int kMostPasses = 16;
constexpr std::int64_t kMostCopies = 16; // hits of one drum looked for on one frame

inline Samples FromBytes(std::string_view bytes) {
    Samples samples(bytes.size() / 4 * 2); // whole frames only
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(std::int16_t));
    return samples;
}

inline long FrameCount(const Samples &samples) {
    return static_cast<long>(samples.size() / 2);
}

// One hit as it was played: which drum (an index into the samples given), and the first and the
// last frame its sound can have started on.
struct Hit {
    int drum;
    long earliest;
    long latest;
};

struct Found {
    long frame = -1;       // where its sample starts in the stream; -1: nowhere
    double leftover = 1.0; // what remains of the stream over the sample's first 50 ms there, as a
                           // share of the sample's own energy over them
    bool Sounded() const { return frame >= 0 && leftover < kMostLeftover; }
};

struct Decomposition {
    std::vector<Found> hits;        // in the order of the hits given
    std::vector<std::int32_t> rest; // the stream with every sounded hit taken away
    int Sounded() const {
        return static_cast<int>(std::count_if(hits.begin(), hits.end(),
                                              [](const Found &hit) { return hit.Sounded(); }));
    }
};

namespace detail {

using Rest = std::vector<std::int32_t>;

// Adds `sign` times the sample at `frame` to the rest, as far as the stream goes.
inline void Place(Rest &rest, const Samples &sample, long frame, int sign) {
    const size_t from = static_cast<size_t>(frame) * 2;
    const size_t count = std::min(sample.size(), rest.size() - std::min(rest.size(), from));
    for (size_t at = 0; at < count; ++at)
        rest[from + at] += sign * sample[at];
}

inline std::int64_t Energy(const Rest &rest, long frame, long frames) {
    const size_t from = std::min(rest.size(), static_cast<size_t>(frame) * 2);
    const size_t to = std::min(rest.size(), from + static_cast<size_t>(frames) * 2);
    std::int64_t sum = 0;
    for (size_t at = from; at < to; ++at)
        sum += std::int64_t{rest[at]} * rest[at];
    return sum;
}

inline std::int64_t Energy(const Samples &sample, long frames) {
    const size_t count = std::min(sample.size(), static_cast<size_t>(frames) * 2);
    std::int64_t sum = 0;
    for (size_t at = 0; at < count; ++at)
        sum += std::int64_t{sample[at]} * sample[at];
    return sum;
}

// How much louder the rest would be without the sample at `frame`: its own energy less twice
// what it takes from the rest, over all of it.
inline std::int64_t Gain(const Rest &rest, const Samples &sample, long frame) {
    const size_t from = static_cast<size_t>(frame) * 2;
    const size_t count = std::min(sample.size(), rest.size() - std::min(rest.size(), from));
    std::int64_t gain = 0;
    for (size_t at = 0; at < count; ++at)
        gain += std::int64_t{sample[at]} * (sample[at] + 2 * std::int64_t{rest[from + at]});
    return gain;
}

// The frame in the hit's window where taking the sample's head away takes the most from the
// rest, counting against it what the rest holds just before it (where a sample starts, nothing of
// it sounds before), and allowing for hits of the same drum started on the same frame as it: a
// frame where the rest is two or more of the sample matches as well as one where it is one. What
// the rest keeps there besides does not count: drums struck on one frame each leave the others
// behind until they are placed, and a quiet drum must still find its frame under louder ones.
// The earliest of equals; -1 for a window wholly past the stream.
inline long BestFrame(const Rest &rest, const Samples &sample, const Hit &hit, long streamFrames) {
    const long first = std::max(0L, hit.earliest);
    const long last = std::min(hit.latest, streamFrames - 1);
    if (last < first)
        return -1;
    const size_t count = std::min(sample.size(), static_cast<size_t>(kMatchFrames) * 2);
    const std::int64_t own = Energy(sample, static_cast<long>(count / 2));
    if (own == 0)
        return first;
    // energy[k]: the rest's energy over the k frames from `from` on, as far as the window's last
    // frame; what it holds just before each frame is all the cost reads of it
    const long from = std::max(0L, first - kLeadFrames);
    std::vector<std::int64_t> energy(static_cast<size_t>(last - from + 1), 0);
    for (long frame = from; frame < last; ++frame)
        energy[static_cast<size_t>(frame - from + 1)] =
            energy[static_cast<size_t>(frame - from)] + Energy(rest, frame, 1);
    const auto leadEnergy = [&](long frame) {
        return energy[static_cast<size_t>(frame - from)] -
               energy[static_cast<size_t>(std::max(frame - kLeadFrames, from) - from)];
    };
    long best = -1;
    std::int64_t bestCost = std::numeric_limits<std::int64_t>::max();
    for (long frame = first; frame <= last; ++frame) {
        const size_t at = static_cast<size_t>(frame) * 2;
        const size_t overlap = std::min(count, rest.size() - at);
        std::int64_t shared = 0;
        for (size_t offset = 0; offset < overlap; ++offset)
            shared += std::int64_t{rest[at + offset]} * sample[offset];
        const std::int64_t copies = std::clamp<std::int64_t>(
            std::llround(static_cast<double>(shared) / static_cast<double>(own)), 1, kMostCopies);
        const std::int64_t cost = leadEnergy(frame) - 2 * copies * shared + copies * copies * own;
        if (cost < bestCost) {
            bestCost = cost;
            best = frame;
        }
    }
    return best;
}

// Each drum's hits in the order they were played take its placed onsets in time order, each
// within its own window, as many as can, and each as early in its window as can be: a hit that
// did not sound is then the one left without, not a neighbour whose onset it took; and the hits
// placed again after it can reach the onsets still unexplained. Every onset is dealt (the hits
// that hold them are one way to deal them all), so the rest stays as it was. True if any hit's
// onset changed.
inline bool DealInOrder(std::vector<long> &placed, const std::vector<Hit> &hits) {
    bool changed = false;
    for (int drum = 0;; ++drum) {
        std::vector<size_t> order;
        std::vector<long> onsets;
        bool more = false;
        for (size_t index = 0; index < hits.size(); ++index) {
            more |= hits[index].drum > drum;
            if (hits[index].drum != drum)
                continue;
            order.push_back(index);
            if (placed[index] >= 0)
                onsets.push_back(placed[index]);
        }
        std::sort(onsets.begin(), onsets.end());
        // best[i][j]: the most of the first j onsets dealt to the first i hits, and the least
        // lateness in all for that many.
        struct Score {
            int dealt = 0;
            long lateness = 0;
            bool operator<(const Score &other) const {
                return dealt != other.dealt ? dealt < other.dealt : lateness > other.lateness;
            }
            bool operator==(const Score &) const = default;
        };
        const size_t n = order.size(), m = onsets.size();
        std::vector<std::vector<Score>> best(n + 1, std::vector<Score>(m + 1));
        for (size_t i = 0; i <= n; ++i)
            for (size_t j = 0; j <= m; ++j) {
                if (i > 0)
                    best[i][j] = std::max(best[i][j], best[i - 1][j]);
                if (j > 0)
                    best[i][j] = std::max(best[i][j], best[i][j - 1]);
                const Hit *hit = i > 0 ? &hits[order[i - 1]] : nullptr;
                if (hit && j > 0 && onsets[j - 1] >= hit->earliest &&
                    onsets[j - 1] <= hit->latest) {
                    Score dealt = best[i - 1][j - 1];
                    ++dealt.dealt;
                    dealt.lateness += onsets[j - 1] - hit->earliest;
                    best[i][j] = std::max(best[i][j], dealt);
                }
            }
        std::vector<long> dealt(n, -1);
        for (size_t i = n, j = m; i > 0 && j > 0;) {
            if (best[i][j] == best[i - 1][j])
                --i;
            else if (best[i][j] == best[i][j - 1])
                --j;
            else
                dealt[--i] = onsets[--j];
        }
        for (size_t i = 0; i < n; ++i) {
            changed |= placed[order[i]] != dealt[i];
            placed[order[i]] = dealt[i];
        }
        if (!more)
            return changed;
    }
}

} // namespace detail

// Takes `stream` apart into the `hits`, played on `drums`. Each hit in turn, in the order of
// their windows, is placed where its sample fits what the others leave best, or left out where
// the stream would be no quieter for it; each drum's placed onsets are dealt to its hits in the
// order played; and so again until nothing changes. Where a hit that sounded starts, what then
// remains is silence, but for the rounding of a mixer that is not exact.
inline Decomposition Decompose(const Samples &stream, const std::vector<Samples> &drums,
                               const std::vector<Hit> &hits) {
    detail::Rest rest(stream.begin(), stream.end());
    const long streamFrames = FrameCount(stream);
    std::vector<long> placed(hits.size(), -1);
    std::vector<size_t> order(hits.size());
    for (size_t index = 0; index < hits.size(); ++index)
        order[index] = index;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return hits[a].earliest < hits[b].earliest; });

    for (int pass = 0; pass < kMostPasses; ++pass) {
        bool moved = false;
        for (size_t index : order) {
            const Samples &sample = drums[static_cast<size_t>(hits[index].drum)];
            if (placed[index] >= 0)
                detail::Place(rest, sample, placed[index], +1);
            long frame = detail::BestFrame(rest, sample, hits[index], streamFrames);
            if (frame >= 0) {
                detail::Place(rest, sample, frame, -1);
                if (detail::Gain(rest, sample, frame) <= 0) {
                    detail::Place(rest, sample, frame, +1);
                    frame = -1;
                }
            }
            moved |= frame != placed[index];
            placed[index] = frame;
        }
        moved |= detail::DealInOrder(placed, hits);
        if (!moved)
            break;
    }

    Decomposition result;
    result.hits.resize(hits.size());
    for (size_t index = 0; index < hits.size(); ++index) {
        if (placed[index] < 0)
            continue;
        const std::int64_t left = detail::Energy(rest, placed[index], kCheckFrames);
        const std::int64_t own =
            detail::Energy(drums[static_cast<size_t>(hits[index].drum)], kCheckFrames);
        result.hits[index] =
            Found{placed[index],
                  own > 0 ? static_cast<double>(left) / static_cast<double>(own) : left > 0};
    }
    result.rest = std::move(rest);
    return result;
}

} // namespace drum_hits
