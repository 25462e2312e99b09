#pragma once
// A small synthesizer: oscillators, envelopes, a one-pole filter, an echo and a note sequencer
// that renders into a float buffer. The game's own sounds are made with it (tools/synth), so
// the project holds no audio of unknown origin; it is in the engine so the tests can check it.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace glom::synth {

enum class Wave { Sine, Triangle, Square, Saw, Noise };

// Attack, decay and release in seconds; sustain as a level (0–1).
struct Envelope {
    float attack = 0.005f;
    float decay = 0.1f;
    float sustain = 0.7f;
    float release = 0.1f;
    // Level `t` seconds after the note began, for a note held `held` seconds.
    float level(float t, float held) const;
};

struct Instrument {
    Wave wave = Wave::Sine;
    Envelope env;
    float gain = 0.5f;
    float detune = 0;  // cents; a second voice this far sharp thickens the tone (0: none)
    float vibratoHz = 0;
    float vibratoCents = 0;
    float cutoffHz = 0;       // one-pole low-pass on the note (0: off)
    float pulseWidth = 0.5f;  // square only
    float slide = 0;          // semitones the pitch glides over the note (a blip's chirp)
};

// A buffer of mono samples in [-1, 1] with the note and effect operations.
class Buffer {
public:
    Buffer(int sampleRate, double seconds);
    int sampleRate() const { return rate_; }
    std::size_t size() const { return data_.size(); }
    std::vector<float>& data() { return data_; }
    const std::vector<float>& data() const { return data_; }

    // Adds one note: `midi` pitch (69 = A 440 Hz), starting at `start` s, held `held` s, then
    // released. With `wrap`, what runs past the end continues at the start: loops stay seamless.
    void note(const Instrument& ins, double start, double held, float midi, float velocity = 1, bool wrap = false);
    // A feedback echo (delay s, feedback 0–1, mix 0–1), circular when `wrap`.
    void echo(float delay, float feedback, float mix, bool wrap);
    // Scales so the loudest sample reaches `peak`.
    void normalize(float peak);
    float peak() const;

    // Signed 16-bit samples, clipped.
    std::vector<std::int16_t> toPcm16() const;

private:
    int rate_;
    std::vector<float> data_;
};

double midiToHz(float midi);
// A small deterministic noise generator (the same sounds on every machine).
class Noise {
public:
    explicit Noise(std::uint32_t seed = 0x1234567u) : s_(seed ? seed : 1) {}
    float next();  // in [-1, 1]

private:
    std::uint32_t s_;
};

// A 16-bit PCM WAV file; throws std::runtime_error naming the file on failure.
void writeWav(const std::filesystem::path& file, const std::vector<std::int16_t>& samples, int channels, int sampleRate);

}  // namespace glom::synth
