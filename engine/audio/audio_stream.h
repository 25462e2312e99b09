#pragma once
// A clip decoded as it plays: a decoder over the clip's file that hands out a block of samples at
// a time, so a long music track holds a few kilobytes of decoded sound instead of all of it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace glom {

class AudioStream {
public:
    virtual ~AudioStream() = default;

    int channels() const { return channels_; }  // 1 or 2 (more are mixed down to 2)
    int sampleRate() const { return sampleRate_; }

    // Decodes up to `frames` frames of interleaved 16-bit samples into `out`; returns how many it
    // wrote, 0 only at the end of the stream. Any block size works; a block that reaches the end
    // is shorter.
    virtual std::size_t read(std::int16_t* out, std::size_t frames) = 0;
    // Back to the first sample (a looping clip); false if the file no longer reads.
    virtual bool rewind() = 0;
    // Bytes the decoder holds (its tables and buffers), for the memory budget of music.
    virtual std::size_t memoryUsed() const = 0;

protected:
    int channels_ = 0;
    int sampleRate_ = 0;
};

namespace detail {
// The format and length of an Ogg Vorbis file, read from its headers and its last page: no
// audio is decoded. Throws AudioError naming the file.
struct StreamInfo {
    int channels = 0;
    int sampleRate = 0;
    std::size_t frames = 0;
};
StreamInfo probeVorbis(const std::filesystem::path& file);
std::unique_ptr<AudioStream> openVorbisStream(const std::filesystem::path& file);
}  // namespace detail

}  // namespace glom
