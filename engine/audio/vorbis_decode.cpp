// The Vorbis decoder from Debian's libstb-dev, compiled here: the header carries the whole
// implementation, and compiling it ourselves keeps the engine free of another link dependency.
// It leaves short macros behind (R, L, C...), so it comes after every other header.
#include <cstdlib>

#include "engine/audio/audio_clip.h"

#include <stb/stb_vorbis.h>

namespace glom::detail {

std::shared_ptr<AudioClip> decodeVorbis(const std::vector<unsigned char>& bytes, const std::string& label) {
    int channels = 0;
    int rate = 0;
    short* out = nullptr;
    int frames = stb_vorbis_decode_memory(bytes.data(), static_cast<int>(bytes.size()), &channels, &rate, &out);
    if (frames < 0 || !out) {
        std::free(out);
        throw AudioError(label + ": not a readable Ogg Vorbis stream");
    }
    std::vector<std::int16_t> samples(out, out + static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
    std::free(out);
    if (channels > 2) {
        // Down-mix: the engine plays mono and stereo only.
        std::vector<std::int16_t> stereo(static_cast<std::size_t>(frames) * 2);
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < 2; ++c) stereo[f * 2 + c] = samples[static_cast<std::size_t>(f) * channels + c];
        samples = std::move(stereo);
        channels = 2;
    }
    if (channels < 1 || rate <= 0) throw AudioError(label + ": Ogg Vorbis stream without channels or sample rate");
    return std::make_shared<AudioClip>(std::move(samples), channels, rate);
}

}  // namespace glom::detail
