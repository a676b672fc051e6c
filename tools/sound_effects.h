// Filters and loudness for the drum tools, from libraries made for them: SoX's effects (the same
// as on the sox command line: "highpass 300", "equalizer 3000 1q +6", "overdrive 10") and
// libebur128's loudness meter (EBU R 128: K-weighted, in LUFS).
//
// A handheld's speaker is modelled as a high-pass at 300 Hz and a low-pass at 8 kHz, both
// second order: the little it gives under 300 Hz is what a kick's fundamental is made of.

#pragma once

#include <ebur128.h>
#include <sox.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace sound_effects {

using Samples = std::vector<double>;
using Effect = std::vector<std::string>; // a name and its options, as sox takes them

// SoX works in 32-bit integers that clip at full scale; a boosted band must not.
constexpr double kHeadroom = 0.125;

struct Stream {
    const Samples *in;
    std::size_t read;
    Samples *out;
};

inline Stream &stream_of(sox_effect_t *effect) {
    return **static_cast<Stream **>(effect->priv);
}

inline int read_samples(sox_effect_t *effect, sox_sample_t *obuf, size_t *osamp) {
    Stream &s = stream_of(effect);
    const std::size_t n = std::min(*osamp, s.in->size() - s.read);
    SOX_SAMPLE_LOCALS;
    for (std::size_t i = 0; i < n; ++i)
        obuf[i] = SOX_FLOAT_64BIT_TO_SAMPLE((*s.in)[s.read + i] * kHeadroom, effect->clips);
    s.read += n;
    *osamp = n;
    return n ? SOX_SUCCESS : SOX_EOF;
}

inline int write_samples(sox_effect_t *effect, const sox_sample_t *ibuf, sox_sample_t *,
                         size_t *isamp, size_t *osamp) {
    Stream &s = stream_of(effect);
    for (std::size_t i = 0; i < *isamp; ++i)
        s.out->push_back(SOX_SAMPLE_TO_FLOAT_64BIT(ibuf[i], ) / kHeadroom);
    *osamp = 0;
    return SOX_SUCCESS;
}

constexpr sox_effect_handler_t kReader = {"samples in", nullptr,         SOX_EFF_MCHAN, nullptr,
                                          nullptr,      nullptr,         read_samples,  nullptr,
                                          nullptr,      sizeof(Stream *)};
constexpr sox_effect_handler_t kWriter = {"samples out", nullptr,         SOX_EFF_MCHAN, nullptr,
                                          nullptr,       write_samples,   nullptr,       nullptr,
                                          nullptr,       sizeof(Stream *)};

inline void add(sox_effects_chain_t *chain, sox_effect_t *effect, sox_signalinfo_t *signal,
                Stream *stream) {
    if (stream)
        *static_cast<Stream **>(effect->priv) = stream;
    const sox_signalinfo_t out = *signal;
    const int added = sox_add_effect(chain, effect, signal, &out);
    const std::string name = effect->handler.name;
    free(effect);
    if (added != SOX_SUCCESS)
        throw std::runtime_error("sox cannot add the effect " + name);
}

// The mono sound run through the effects in order; as long as it was, unless an effect
// lengthens it.
inline Samples through(const Samples &in, double rate, std::initializer_list<Effect> effects) {
    static const bool ready = [] {
        sox_get_globals()->verbosity = 1; // failures only
        return sox_init() == SOX_SUCCESS;
    }();
    if (!ready)
        throw std::runtime_error("sox cannot start");
    Samples out;
    Stream stream{&in, 0, &out};
    sox_signalinfo_t signal{rate, 1, 32, 0, nullptr};
    sox_encodinginfo_t encoding{};
    encoding.encoding = SOX_ENCODING_SIGN2;
    encoding.bits_per_sample = 32;
    std::unique_ptr<sox_effects_chain_t, void (*)(sox_effects_chain_t *)> chain(
        sox_create_effects_chain(&encoding, &encoding), sox_delete_effects_chain);
    add(chain.get(), sox_create_effect(&kReader), &signal, &stream);
    for (const Effect &effect : effects) {
        const sox_effect_handler_t *handler = sox_find_effect(effect.at(0).c_str());
        if (!handler)
            throw std::runtime_error("sox has no effect " + effect[0]);
        sox_effect_t *e = sox_create_effect(handler);
        std::vector<char *> options;
        for (std::size_t i = 1; i < effect.size(); ++i)
            options.push_back(const_cast<char *>(effect[i].c_str()));
        if (sox_effect_options(e, static_cast<int>(options.size()), options.data()) !=
            SOX_SUCCESS) {
            free(e);
            throw std::runtime_error("sox refuses the options of " + effect[0]);
        }
        add(chain.get(), e, &signal, nullptr);
    }
    add(chain.get(), sox_create_effect(&kWriter), &signal, &stream);
    sox_flow_effects(chain.get(), nullptr, nullptr);
    return out;
}

inline Samples through_speaker(const Samples &in, double rate) {
    return through(in, rate, {{"highpass", "300"}, {"lowpass", "8000"}});
}

// The loudest 400 ms of the sound in LUFS (EBU R 128's momentary loudness, at its maximum): a
// drum is shorter than the meter's gate needs for an integrated figure. Silence is -70.
inline double loudness(const Samples &in, double rate) {
    std::unique_ptr<ebur128_state, void (*)(ebur128_state *)> meter(
        ebur128_init(1, static_cast<unsigned long>(rate), EBUR128_MODE_M),
        [](ebur128_state *m) { ebur128_destroy(&m); });
    Samples padded = in;
    padded.resize(in.size() + static_cast<std::size_t>(0.4 * rate)); // the last window ends late
    const std::size_t step = static_cast<std::size_t>(rate / 100);
    double loudest = -70.0;
    for (std::size_t at = 0; at < padded.size(); at += step) {
        ebur128_add_frames_double(meter.get(), padded.data() + at,
                                  std::min(step, padded.size() - at));
        double momentary = -HUGE_VAL;
        ebur128_loudness_momentary(meter.get(), &momentary);
        loudest = std::max(loudest, momentary);
    }
    return loudest;
}

} // namespace sound_effects
