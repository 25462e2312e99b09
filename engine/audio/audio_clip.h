#pragma once
// Sound data: a named clip of signed 16-bit samples from a file in assets/audio/. A WAV (PCM or
// ADPCM) is decoded once and held whole; an Ogg Vorbis file (music) is streamed: loading reads
// only its format and length, and each playing voice decodes it block by block from the file.
// A clip is independent of any sound device: the silent backend and the game's timing use its
// length, the mixer converts it to the device's format.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/asset.h"

namespace glom {

class AudioStream;

// A clip file that cannot be used; the message names the file and what is wrong with it.
class AudioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AudioClip : public Asset {
public:
    static constexpr const char* kind = "audio clip";

    // Interleaved samples, `channels` (1 or 2) per frame.
    AudioClip(std::vector<std::int16_t> samples, int channels, int sampleRate);
    // A clip streamed from `file` (Ogg Vorbis) with the format and length read from its headers.
    static std::shared_ptr<AudioClip> streamed(std::filesystem::path file, int channels, int sampleRate, std::size_t frames);

    // Decodes a .wav or .ogg file (by content, not by extension); throws AudioError.
    static std::shared_ptr<AudioClip> loadFile(const std::filesystem::path& file);
    // The clip `name` from the audio folder: NAME.wav, else NAME.ogg. Null when neither exists;
    // AudioError when the file is there but broken.
    static std::shared_ptr<AudioClip> loadNamed(std::string_view name);
    // Where named clips are looked up (assets/audio/ unless changed, for tests and tools).
    static std::filesystem::path& folder();

    const std::string& name() const { return assetName(); }
    // Length in seconds.
    double length() const { return sampleRate_ > 0 ? static_cast<double>(frames()) / sampleRate_ : 0.0; }
    std::size_t frames() const {
        if (streamed()) return streamFrames_;
        return channels_ > 0 ? samples_.size() / channels_ : 0;
    }
    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    // The samples of a clip held whole; empty for a streamed clip.
    const std::vector<std::int16_t>& samples() const { return samples_; }

    bool streamed() const { return !streamFile_.empty(); }
    const std::filesystem::path& streamFile() const { return streamFile_; }
    // A new decoder at the clip's first sample (streamed clips only); throws AudioError.
    std::unique_ptr<AudioStream> openStream() const;
    // Every sample, decoded now (tools and tests: a streamed clip is never held whole to play).
    std::vector<std::int16_t> decodeAll() const;

private:
    std::vector<std::int16_t> samples_;
    int channels_;
    int sampleRate_;
    std::filesystem::path streamFile_;
    std::size_t streamFrames_ = 0;
};

namespace detail {
// Ogg Vorbis decoding lives in its own file (the decoder is a large single-file library).
std::shared_ptr<AudioClip> decodeVorbis(const std::vector<unsigned char>& bytes, const std::string& label);
}  // namespace detail

}  // namespace glom
