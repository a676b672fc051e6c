// Synthesizes the sounds of the self-test screens:
//   sound.wav            a one-second rising chime, 22050 Hz 16-bit stereo PCM (the mixer's format)
//   music.ogg, music.mp3 a short tune with bass line and drum groove, 22050 Hz stereo, encoded with
//                        libvorbisenc and LAME from the same PCM
//
// The tune is built in clearly different sections (drums and bass alone, then the melody, then a
// bridge with a driving beat, then a final chord) so that pause, resume and rewind can be judged
// by ear. Noise comes from our own seeded generator and the Ogg stream has a fixed serial number,
// so the same command always writes the same bytes.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <lame.h>
#include <vorbis/vorbisenc.h>

#include "sound_common.h"
#include "tune.h"

namespace {

double midi_hz(int note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// Sums harmonics of a fundamental up to a ceiling below Nyquist, so nothing folds back.
constexpr double kHarmonicCeilingHz = 9000.0;

// Equal-power pan: -1 is hard left, +1 hard right.
void mix_panned(Stereo &dst, const Mono &src, int at_frame, double gain, double pan) {
    const double angle = (pan + 1.0) * kPi / 4.0;
    const double gl = gain * std::cos(angle), gr = gain * std::sin(angle);
    for (std::size_t i = 0; i < src.size(); ++i) {
        const std::size_t f = static_cast<std::size_t>(at_frame) + i;
        if (f >= dst.left.size())
            break;
        dst.left[f] += src[i] * gl;
        dst.right[f] += src[i] * gr;
    }
}

// A one-pole high-pass: enough to take the body out of noise for hats and snare wires.
Mono high_passed(const Mono &in, double cutoff_hz) {
    const double rc = 1.0 / (2.0 * kPi * cutoff_hz);
    const double a = rc / (rc + 1.0 / kSampleRate);
    Mono out(in.size());
    double prev_in = 0.0, prev_out = 0.0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        prev_out = a * (prev_out + in[i] - prev_in);
        prev_in = in[i];
        out[i] = prev_out;
    }
    return out;
}

// --- The chime (sound.wav) -----------------------------------------------------------------

struct Partial {
    double ratio;
    double gain;
    double tau;
};

// A struck-bell spectrum: the fourth partial is slightly inharmonic, which makes it ring.
constexpr std::array<Partial, 4> kBell = {
    {{1.0, 1.0, 0.35}, {2.0, 0.35, 0.20}, {3.01, 0.15, 0.12}, {4.2, 0.08, 0.07}}};

// Each note rises from silence over a few milliseconds: a note that started at full height on
// top of the ones still ringing would step the waveform and tick. This is still far quicker than
// the ear hears as a soft attack.
constexpr double kBellAttackSeconds = 0.003;

double raised_cosine_attack(double t) {
    return t >= kBellAttackSeconds ? 1.0 : 0.5 - 0.5 * std::cos(kPi * t / kBellAttackSeconds);
}

Mono bell_tone(double hz, int frames) {
    Mono out(frames, 0.0);
    for (const Partial &p : kBell) {
        for (int i = 0; i < frames; ++i) {
            const double t = time_of(i);
            out[i] += p.gain * std::sin(2.0 * kPi * hz * p.ratio * t) * decay(t, p.tau);
        }
    }
    for (int i = 0; i < frames; ++i)
        out[i] *= raised_cosine_attack(time_of(i));
    return out;
}

struct ChimeNote {
    double start_s;
    int midi;
    double pan;
};

// A rising C major arpeggio that wanders from left to right. The test of the sound effect checks
// for ticks at these start times.
constexpr std::array<ChimeNote, 4> kChime = {
    {{0.00, 84, -0.45}, {0.08, 88, -0.15}, {0.16, 91, 0.15}, {0.24, 96, 0.45}}};

constexpr double kChimeSeconds = 1.0;
constexpr double kChimeFadeSeconds = 0.25;

Stereo make_chime() {
    const int n = frames_for(kChimeSeconds);
    Stereo out{Mono(n, 0.0), Mono(n, 0.0)};
    for (const ChimeNote &note : kChime) {
        const int at = frames_for(note.start_s);
        mix_panned(out, bell_tone(midi_hz(note.midi), n - at), at, 1.0, note.pan);
    }
    return out;
}

// --- Instruments of the tune ---------------------------------------------------------------

// Attack, then hold while the key is down, then an exponential release; the note's buffer is long
// enough for the release to fall below -60 dB, where it is cut.
double key_envelope(double t, double held_s, double attack_s, double release_tau) {
    const double attack = std::min(1.0, t / attack_s);
    return t < held_s ? attack : attack * decay(t - held_s, release_tau);
}

int note_frames(double held_s, double release_tau) {
    return frames_for(held_s + release_tau * 7.0);
}

// A soft square (odd harmonics only), with a gentle vibrato that starts after the attack.
Mono lead_note(double hz, double held_s) {
    constexpr double kRelease = 0.06;
    const int n = note_frames(held_s, kRelease);
    Mono out(n);
    double phase = 0.0;
    for (int i = 0; i < n; ++i) {
        const double t = time_of(i);
        const double vibrato = 1.0 + 0.004 * std::min(1.0, t / 0.3) * std::sin(2.0 * kPi * 5.5 * t);
        phase += 2.0 * kPi * hz * vibrato / kSampleRate;
        double s = 0.0;
        for (int k = 1; k <= 9 && k * hz < kHarmonicCeilingHz; k += 2)
            s += std::sin(k * phase) / (k * k * 0.5 + 0.5);
        // Bright at the attack, then settling to a little below the held level.
        const double swell = 0.75 + 0.25 * decay(t, 0.12);
        out[i] = s * swell * key_envelope(t, held_s, 0.008, kRelease);
    }
    return out;
}

// A plucked saw: the upper harmonics die faster than the fundamental, like a bass string.
Mono bass_note(double hz, double held_s) {
    constexpr double kRelease = 0.04;
    const int n = note_frames(held_s, kRelease);
    Mono out(n);
    for (int i = 0; i < n; ++i) {
        const double t = time_of(i);
        double s = 0.0;
        for (int k = 1; k <= 10 && k * hz < kHarmonicCeilingHz; ++k)
            s += std::sin(2.0 * kPi * k * hz * t) / k * decay(t, 0.5 / k);
        out[i] = s * decay(t, 0.6) * key_envelope(t, held_s, 0.004, kRelease);
    }
    return out;
}

// Two slightly detuned sines an octave apart: a quiet chorus that fills in the harmony.
Mono pad_note(double hz, double held_s) {
    constexpr double kRelease = 0.25;
    const int n = note_frames(held_s, kRelease);
    Mono out(n);
    for (int i = 0; i < n; ++i) {
        const double t = time_of(i);
        const double s = std::sin(2.0 * kPi * hz * t) + std::sin(2.0 * kPi * hz * 1.004 * t) +
                         0.4 * std::sin(2.0 * kPi * hz * 2.0 * t);
        out[i] = s * key_envelope(t, held_s, 0.08, kRelease);
    }
    return out;
}

Mono kick_hit() {
    const int n = frames_for(0.35);
    const Mono click = high_passed(make_noise(n, 0x4B49434BULL), 2000.0);
    Mono out(n);
    double phase = 0.0;
    for (int i = 0; i < n; ++i) {
        const double t = time_of(i);
        phase += 2.0 * kPi * (45.0 + 75.0 * decay(t, 0.03)) / kSampleRate;
        out[i] = std::cos(phase) * decay(t, 0.12) + 0.5 * click[i] * decay(t, 0.004);
    }
    return out;
}

Mono snare_hit() {
    const int n = frames_for(0.25);
    const Mono wires = high_passed(make_noise(n, 0x534E5231ULL), 1500.0);
    Mono out(n);
    for (int i = 0; i < n; ++i) {
        const double t = time_of(i);
        out[i] = 0.6 * std::cos(2.0 * kPi * 190.0 * t) * decay(t, 0.04) +
                 0.9 * wires[i] * decay(t, 0.07);
    }
    return out;
}

Mono hat_hit(double tau, std::uint64_t seed) {
    const int n = frames_for(tau * 7.0);
    const Mono metal = high_passed(high_passed(make_noise(n, seed), 6000.0), 6000.0);
    Mono out(n);
    for (int i = 0; i < n; ++i)
        out[i] = metal[i] * decay(time_of(i), tau);
    return out;
}

Mono crash_hit() {
    const int n = frames_for(2.0);
    const Mono wash = high_passed(make_noise(n, 0x43525331ULL), 3500.0);
    Mono out(n);
    for (int i = 0; i < n; ++i)
        out[i] = wash[i] * decay(time_of(i), 0.6);
    return out;
}

// --- The score -----------------------------------------------------------------------------

constexpr double kBeatSeconds = 60.0 / kBeatsPerMinute;
constexpr double kTailSeconds = 1.6; // the last chord rings out after the final bar

enum class Voice { Lead, Bass, Pad, Kick, Snare, Hat, OpenHat, Crash };

struct Event {
    Voice voice;
    double beat; // from the start of the tune
    double beats;
    int midi;
};

// The bridge is only two bars here: it ends on a leap up that leads into the final chord.
constexpr std::array<Tone, 2> kBridgeEnding = {{
    {86, 7.0, 0.5},
    {83, 7.5, 0.5},
}};

enum class Groove { Intro, Verse, Bridge };

struct Bar {
    Chord chord;
    Groove groove;
    bool pad;
};

constexpr std::array<Bar, 8> kBars = {{
    {kC, Groove::Intro, false},
    {kG, Groove::Intro, false},
    {kVerseChords[0], Groove::Verse, true},
    {kVerseChords[1], Groove::Verse, true},
    {kVerseChords[2], Groove::Verse, true},
    {kVerseChords[3], Groove::Verse, true},
    {kF, Groove::Bridge, true},
    {kG, Groove::Bridge, true},
}};

constexpr int kVerseFirstBar = 2;
constexpr int kBridgeFirstBar = 6;
constexpr int kFinalBar = static_cast<int>(kBars.size());

template <std::size_t N>
void add_melody(std::vector<Event> &score, const std::array<Tone, N> &tones, int first_bar) {
    for (const Tone &t : tones) {
        // Slightly detached notes: a gap lets each attack be heard.
        score.push_back({Voice::Lead, first_bar * kBeatsPerBar + t.beat, t.beats * 0.85, t.midi});
    }
}

void add_bass(std::vector<Event> &score, const Bar &bar, double start) {
    const int root = bar.chord.bass;
    if (bar.groove == Groove::Intro) {
        for (int beat = 0; beat < kBeatsPerBar; ++beat)
            score.push_back({Voice::Bass, start + beat, 0.8, root});
        return;
    }
    // The bridge drives on the root and only leaps to the octave at the end of the bar.
    constexpr std::array<int, 8> kBridgeSteps = {0, 0, 0, 0, 0, 0, 12, 12};
    const auto &steps = bar.groove == Groove::Bridge ? kBridgeSteps : kBassSteps;
    for (std::size_t i = 0; i < steps.size(); ++i)
        score.push_back({Voice::Bass, start + 0.5 * static_cast<double>(i), 0.4, root + steps[i]});
}

void add_drums(std::vector<Event> &score, const Bar &bar, double start, bool ends_section) {
    const auto hit = [&](Voice v, double beat) { score.push_back({v, start + beat, 0.0, 0}); };
    switch (bar.groove) {
    case Groove::Intro:
        for (double beat : {0.0, 2.0})
            hit(Voice::Kick, beat);
        break;
    case Groove::Verse:
        for (double beat : {0.0, 2.0, 2.5})
            hit(Voice::Kick, beat);
        for (double beat : {1.0, 3.0})
            hit(Voice::Snare, beat);
        break;
    case Groove::Bridge:
        for (int beat = 0; beat < kBeatsPerBar; ++beat)
            hit(Voice::Kick, beat);
        for (double beat : {1.0, 3.0})
            hit(Voice::Snare, beat);
        break;
    }
    for (int eighth = 0; eighth < 2 * kBeatsPerBar; ++eighth) {
        const bool offbeat = eighth % 2 == 1;
        hit(bar.groove == Groove::Bridge && offbeat ? Voice::OpenHat : Voice::Hat, eighth * 0.5);
    }
    // A snare roll on the last beat leads into the next section.
    if (ends_section)
        for (double beat : {3.25, 3.5, 3.75})
            hit(Voice::Snare, beat);
}

std::vector<Event> compose() {
    std::vector<Event> score;
    for (int b = 0; b < kFinalBar; ++b) {
        const Bar &bar = kBars[b];
        const double start = b * kBeatsPerBar;
        const bool ends_section =
            b + 1 == kVerseFirstBar || b + 1 == kBridgeFirstBar || b + 1 == kFinalBar;
        add_bass(score, bar, start);
        add_drums(score, bar, start, ends_section);
        if (bar.pad)
            for (int note : bar.chord.pad)
                score.push_back({Voice::Pad, start, kBeatsPerBar - 0.1, note});
    }
    add_melody(score, kVerseMelody, kVerseFirstBar);
    add_melody(score, kBridgeOpening, kBridgeFirstBar);
    add_melody(score, kBridgeEnding, kBridgeFirstBar);

    // The final chord: C in every voice, a crash, and room to ring out.
    const double end = kFinalBar * kBeatsPerBar;
    score.push_back({Voice::Lead, end, 2.5, 84});
    score.push_back({Voice::Bass, end, 2.5, kC.bass});
    for (int note : kC.pad)
        score.push_back({Voice::Pad, end, 2.5, note});
    score.push_back({Voice::Kick, end, 0.0, 0});
    score.push_back({Voice::Crash, end, 0.0, 0});
    return score;
}

struct Mix {
    double gain;
    double pan;
};

Mix mix_of(Voice v) {
    switch (v) {
    case Voice::Lead:
        return {0.22, 0.25};
    case Voice::Bass:
        return {0.40, 0.0};
    case Voice::Pad:
        return {0.05, -0.35};
    case Voice::Kick:
        return {0.75, 0.0};
    case Voice::Snare:
        return {0.45, 0.05};
    case Voice::Hat:
        return {0.22, 0.4};
    case Voice::OpenHat:
        return {0.20, 0.4};
    case Voice::Crash:
        return {0.30, -0.25};
    }
    return {0.0, 0.0};
}

struct DrumKit {
    Mono kick, snare, hat, open_hat, crash;
};

Mono sound_of(const Event &e, const DrumKit &kit) {
    const double held = e.beats * kBeatSeconds;
    switch (e.voice) {
    case Voice::Lead:
        return lead_note(midi_hz(e.midi), held);
    case Voice::Bass:
        return bass_note(midi_hz(e.midi), held);
    case Voice::Pad:
        return pad_note(midi_hz(e.midi), held);
    case Voice::Kick:
        return kit.kick;
    case Voice::Snare:
        return kit.snare;
    case Voice::Hat:
        return kit.hat;
    case Voice::OpenHat:
        return kit.open_hat;
    case Voice::Crash:
        return kit.crash;
    }
    return {};
}

double tune_seconds() {
    return kFinalBar * kBeatsPerBar * kBeatSeconds + kTailSeconds;
}

Stereo render_tune() {
    const int n = frames_for(tune_seconds());
    Stereo out{Mono(n, 0.0), Mono(n, 0.0)};
    const DrumKit kit = {kick_hit(), snare_hit(), hat_hit(0.025, 0x48415431ULL),
                         hat_hit(0.12, 0x48415432ULL), crash_hit()};
    for (const Event &e : compose()) {
        const Mix m = mix_of(e.voice);
        mix_panned(out, sound_of(e, kit), frames_for(e.beat * kBeatSeconds), m.gain, m.pan);
    }
    return out;
}

// --- Output --------------------------------------------------------------------------------

void append_page(Bytes &out, const ogg_page &page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

// A fixed serial number keeps the stream identical from run to run.
constexpr int kOggSerial = 0x54485550;
constexpr float kVorbisQuality = 0.2f;
constexpr int kVorbisChunkFrames = 1024;

Bytes encode_vorbis(const std::vector<std::int16_t> &pcm) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 2, kSampleRate, kVorbisQuality) != 0)
        throw std::runtime_error("libvorbisenc cannot encode the tune");
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, kOggSerial);

    Bytes out;
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    // The audio must start on a fresh page, as the Vorbis stream layout requires.
    ogg_page page;
    while (ogg_stream_flush(&os, &page) != 0)
        append_page(out, page);

    // Moves whatever the encoder has finished into Ogg pages.
    const auto drain = [&] {
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet) == 1) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page) != 0)
                    append_page(out, page);
            }
        }
    };
    const std::size_t frames = pcm.size() / 2;
    for (std::size_t done = 0; done < frames; done += kVorbisChunkFrames) {
        const std::size_t chunk = std::min<std::size_t>(kVorbisChunkFrames, frames - done);
        float **buffer = vorbis_analysis_buffer(&vd, static_cast<int>(chunk));
        for (std::size_t i = 0; i < chunk; ++i) {
            buffer[0][i] = pcm[(done + i) * 2] / 32768.0f;
            buffer[1][i] = pcm[(done + i) * 2 + 1] / 32768.0f;
        }
        vorbis_analysis_wrote(&vd, static_cast<int>(chunk));
        drain();
    }
    vorbis_analysis_wrote(&vd, 0); // marks the end of the stream
    drain();
    while (ogg_stream_flush(&os, &page) != 0)
        append_page(out, page);
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

constexpr int kMp3KilobitsPerSecond = 64;

Bytes encode_mp3(const std::vector<std::int16_t> &pcm) {
    lame_global_flags *lame = lame_init();
    if (!lame)
        throw std::runtime_error("LAME cannot start");
    lame_set_num_channels(lame, 2);
    lame_set_in_samplerate(lame, kSampleRate);
    lame_set_out_samplerate(lame, kSampleRate);
    lame_set_VBR(lame, vbr_off);
    lame_set_brate(lame, kMp3KilobitsPerSecond);
    lame_set_mode(lame, JOINT_STEREO);
    lame_set_quality(lame, 2);
    // No Xing/LAME info frame: it names the encoder's version and is not needed for CBR.
    lame_set_bWriteVbrTag(lame, 0);
    Bytes out;
    if (lame_init_params(lame) == 0) {
        const int frames = static_cast<int>(pcm.size() / 2);
        // LAME's documented worst case for one call: 1.25 bytes a frame plus 7200.
        Bytes buffer(static_cast<std::size_t>(frames) * 5 / 4 + 7200);
        auto *pcm_data = const_cast<short *>(pcm.data()); // LAME's API is not const-correct
        const int encoded = lame_encode_buffer_interleaved(lame, pcm_data, frames, buffer.data(),
                                                           static_cast<int>(buffer.size()));
        if (encoded >= 0) {
            out.assign(buffer.begin(), buffer.begin() + encoded);
            const int flushed =
                lame_encode_flush(lame, buffer.data(), static_cast<int>(buffer.size()));
            if (flushed >= 0)
                out.insert(out.end(), buffer.begin(), buffer.begin() + flushed);
            else
                out.clear();
        }
    }
    lame_close(lame);
    if (out.empty())
        throw std::runtime_error("LAME cannot encode the tune");
    return out;
}

} // namespace

int main(int argc, char **argv) {
    return run_tool(argc, argv, "<outdir>", [](const std::string &dir) {
        Stereo chime = make_chime();
        normalise_and_fade(chime, -1.5, kChimeFadeSeconds);
        write_file(dir + "/sound.wav", encode_wav(interleaved_pcm(chime)));

        Stereo tune = render_tune();
        normalise_and_fade(tune, -1.0, 0.05);
        const std::vector<std::int16_t> tune_pcm = interleaved_pcm(tune);
        write_file(dir + "/music.ogg", encode_vorbis(tune_pcm));
        write_file(dir + "/music.mp3", encode_mp3(tune_pcm));
    });
}
