/*
 * Renders notes into a mono float buffer and writes 16-bit samples out as a WAV file. Each call to
 * note adds its oscillator, filter and envelope output to what the buffer already holds, so
 * overlapping notes mix and the sum may go beyond 1. echo works on the finished mix and therefore
 * belongs after the notes, and normalize after both, because toPcm16 clips whatever still exceeds
 * full scale. With wrap set, note tails and echoes that pass the end continue at the start, which
 * lets the buffer loop.
 */
#include "engine/audio/synth.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace glom::synth {

namespace {
constexpr double kTwoPi = 6.283185307179586;

// Smooths the jump of a square or saw at a phase wrap: without it, high notes alias into
// audible whistles at 22 kHz.
double polyBlep(double t, double dt) {
    // t is the phase from 0 to 1 and dt its step per sample, so the correction is nonzero only
    // within one sample of the wrap. At t = 0 it is -1, which moves a saw from -1 to 0, the middle
    // of its jump.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1;
    }
    if (t > 1 - dt) {
        t = (t - 1) / dt;
        return t * t + t + t + 1;
    }
    return 0;
}

double oscillator(Wave w, double phase, double dt, float pulseWidth, Noise& noise) {
    switch (w) {
        case Wave::Sine:
            return std::sin(kTwoPi * phase);
        case Wave::Triangle:
            return 1 - 4 * std::abs(phase - 0.5);
        case Wave::Saw:
            return 2 * phase - 1 - polyBlep(phase, dt);
        case Wave::Square: {
            double v = phase < pulseWidth ? 1 : -1;
            v += polyBlep(phase, dt);
            // The falling edge gets the same correction, with the phase shifted so that this edge
            // lands on the wrap: for a pulse width of 0.25, phase 0.25 becomes 0.
            v -= polyBlep(std::fmod(phase + 1 - pulseWidth, 1.0), dt);
            return v;
        }
        case Wave::Noise:
            return noise.next();
    }
    return 0;
}
}  // namespace

float Envelope::level(float t, float held) const {
    auto sustainPart = [&](float u) {
        if (u < 0) return 0.0f;
        if (u < attack) return u / std::max(attack, 1e-6f);
        u -= attack;
        if (u < decay) return 1 - (1 - sustain) * (u / std::max(decay, 1e-6f));
        return sustain;
    };
    if (t < held) return sustainPart(t);
    // Release fades from the level actually reached, not from sustain. With an attack of 0.1 s, a
    // note held for 0.05 s fades from 0.5, so a short note does not jump.
    float atRelease = sustainPart(held);
    float r = t - held;
    if (r >= release) return 0;
    return atRelease * (1 - r / std::max(release, 1e-6f));
}

double midiToHz(float midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

float Noise::next() {
    // xorshift32
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    // Scales the 32-bit state to the range -1 to 1. The shifts map zero to zero, so a zero state
    // would give -1 for ever.
    return static_cast<float>(s_) / 2147483648.0f - 1.0f;
}

Buffer::Buffer(int sampleRate, double seconds)
    : rate_(sampleRate), data_(static_cast<std::size_t>(std::llround(seconds * sampleRate)), 0.0f) {}

void Buffer::note(const Instrument& ins, double start, double held, float midi, float velocity, bool wrap) {
    if (data_.empty()) return;
    const double total = held + ins.env.release;
    // The release tail comes on top of the held time: 0.5 s held plus 0.25 s release at 22050 Hz
    // gives 16538 samples.
    const long n = static_cast<long>(std::ceil(total * rate_));
    const long first = static_cast<long>(std::llround(start * rate_));
    const long size = static_cast<long>(data_.size());
    // Seeding from position and pitch makes a rendering repeatable, while noise notes at other
    // positions get a different seed.
    Noise noise(static_cast<std::uint32_t>(first * 2654435761u + static_cast<std::uint32_t>(midi * 97)));
    double phase[2] = {0, 0.25};
    float lp = 0;
    // Coefficient of a one-pole low-pass: 1000 Hz at a rate of 22050 gives about 0.25. A cutoff of
    // 0 gives 1, so lp simply follows the input.
    const double lpA = ins.cutoffHz > 0 ? 1 - std::exp(-kTwoPi * ins.cutoffHz / rate_) : 1;
    const int voices = ins.detune != 0 ? 2 : 1;
    for (long i = 0; i < n; ++i) {
        long at = first + i;
        // The second modulo handles starts before zero: at = -3 in a buffer of 100 lands on 97.
        // Without wrap those samples are skipped, but the envelope time still advances with i.
        if (wrap)
            at = ((at % size) + size) % size;
        else if (at < 0)
            continue;
        else if (at >= size)
            break;
        const float t = static_cast<float>(i) / rate_;
        const float env = ins.env.level(t, static_cast<float>(held));
        // The slide is linear over the held time and then stays at its full value during release:
        // 12 semitones over 0.5 s stand at 6 after 0.25 s.
        float m = midi + ins.slide * static_cast<float>(std::min(1.0, t / std::max(held, 1e-3)));
        if (ins.vibratoHz > 0) m += ins.vibratoCents / 100.0f * static_cast<float>(std::sin(kTwoPi * ins.vibratoHz * t));
        double v = 0;
        for (int k = 0; k < voices; ++k) {
            const double hz = midiToHz(m + (k ? ins.detune / 100.0f : 0.0f));
            const double dt = hz / rate_;
            v += oscillator(ins.wave, phase[k], dt, ins.pulseWidth, noise);
            phase[k] += dt;
            phase[k] -= std::floor(phase[k]);
        }
        v /= voices;
        lp += static_cast<float>(lpA * (v - lp));
        data_[static_cast<std::size_t>(at)] += lp * env * ins.gain * velocity;
    }
}

void Buffer::echo(float delay, float feedback, float mix, bool wrap) {
    const std::size_t n = data_.size();
    // The delay is at least one sample, because j must differ from i for the recursion to work. A
    // delay as long as the buffer or longer leaves the sound unchanged.
    const std::size_t d = static_cast<std::size_t>(std::max(1.0f, delay * rate_));
    if (d >= n) return;
    // wet[j] = dry[j - d] + feedback * wet[j - d]. Around a loop the recursion is circular; a few
    // passes settle it, so the echo of the last beats sounds at the start of the next round.
    std::vector<float> wet(n, 0.0f);
    const int passes = wrap ? 3 : 1;
    for (int p = 0; p < passes; ++p)
        for (std::size_t i = 0; i < n; ++i) {
            std::size_t j = i + d;
            if (j >= n) {
                if (!wrap) break;
                j -= n;
            }
            // Assigning instead of adding lets a later pass refine the earlier one. With n = 10
            // and d = 4, i = 6 writes wet[0], which only the next pass can read at i = 0. data_
            // must stay dry until all passes are done.
            wet[j] = data_[i] + feedback * wet[i];
        }
    for (std::size_t i = 0; i < n; ++i) data_[i] += wet[i] * mix;
}

void Buffer::normalize(float target) {
    float p = peak();
    // A silent buffer has no peak to divide by and is left alone. Quiet sound is raised as well as
    // loud sound lowered: peak 0.5 with target 0.9 scales by 1.8.
    if (p <= 0) return;
    for (float& s : data_) s *= target / p;
}

float Buffer::peak() const {
    float p = 0;
    for (float s : data_) p = std::max(p, std::abs(s));
    return p;
}

std::vector<std::int16_t> Buffer::toPcm16() const {
    std::vector<std::int16_t> out(data_.size());
    for (std::size_t i = 0; i < data_.size(); ++i)
        out[i] = static_cast<std::int16_t>(std::lround(std::clamp(data_[i], -1.0f, 1.0f) * 32767.0f));
    return out;
}

void writeWav(const std::filesystem::path& file, const std::vector<std::int16_t>& samples, int channels, int sampleRate) {
    std::ofstream out(file, std::ios::binary);
    if (!out) throw std::runtime_error(file.string() + ": cannot be written");
    // Writing byte by byte, lowest first, gives the little-endian order WAV requires on any host.
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&](std::uint16_t v) {
        out.put(static_cast<char>(v & 0xff));
        out.put(static_cast<char>(v >> 8));
    };
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 4 bytes of WAVE, 24 of format chunk and 8 of
    // data header make 36, so 100 samples give 236.
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(static_cast<std::uint16_t>(channels));
    u32(static_cast<std::uint32_t>(sampleRate));
    u32(static_cast<std::uint32_t>(sampleRate * channels * 2));
    u16(static_cast<std::uint16_t>(channels * 2));
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    for (std::int16_t s : samples) u16(static_cast<std::uint16_t>(s));
    if (!out) throw std::runtime_error(file.string() + ": write failed");
}

}  // namespace glom::synth
