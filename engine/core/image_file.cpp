/*
 * Compiles stb_image and its writer privately, through the STATIC macros, and wraps them in an
 * owning reader and a PNG writer. The constructor does the whole load and leaves either pixels or
 * an error text.
 */
#include "engine/core/image_file.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace glom {

void ImageFile::Free::operator()(std::uint8_t* p) const { stbi_image_free(p); }

ImageFile::ImageFile(const std::string& path, int channels, bool bottomRowFirst) : channels_(channels) {
    // The row order is the decoder's state; per thread, and set for every read, so no caller
    // inherits another's.
    stbi_set_flip_vertically_on_load_thread(bottomRowFirst ? 1 : 0);
    int fileChannels = 0;
    // The file's own channel count is dropped: asking for 4 gives an RGB file four bytes per pixel
    // too.
    pixels_.reset(stbi_load(path.c_str(), &width_, &height_, &fileChannels, channels));
    if (!pixels_) {
        width_ = height_ = 0;
        const char* why = stbi_failure_reason();
        error_ = why ? why : "unreadable";
    }
}

ImageFile::~ImageFile() = default;
ImageFile::ImageFile(ImageFile&&) noexcept = default;
ImageFile& ImageFile::operator=(ImageFile&&) noexcept = default;

bool writePngFile(const std::string& path, const std::uint8_t* rgba, int width, int height) {
    // The stride assumes rows without padding: 100 pixels wide means 400 bytes.
    return stbi_write_png(path.c_str(), width, height, 4, rgba, width * 4) != 0;
}

}  // namespace glom
