#pragma once
// Image files: read into 8-bit channels (PNG, JPEG, BMP, TGA and the other formats of stb_image),
// written as PNG. The decoder and the encoder are large C code; they are compiled once, behind
// these calls, for the renderer, the terrain preview and the tests alike.
#include <cstdint>
#include <memory>
#include <string>

namespace glom {

class ImageFile {
public:
    // Reads the image file at `path` as `channels` (1-4) values per pixel, whatever the file
    // holds; rows from the top, or from the bottom when `bottomRowFirst` (OpenGL's order).
    ImageFile(const std::string& path, int channels, bool bottomRowFirst = false);
    ~ImageFile();
    ImageFile(ImageFile&&) noexcept;
    ImageFile& operator=(ImageFile&&) noexcept;

    bool ok() const { return pixels_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    int channels() const { return channels_; }
    // width * height pixels of channels() bytes each, row after row; nullptr unless ok().
    const std::uint8_t* pixels() const { return pixels_.get(); }
    // Why the file could not be read (empty when it was).
    const std::string& error() const { return error_; }

private:
    struct Free {
        void operator()(std::uint8_t* p) const;
    };
    std::unique_ptr<std::uint8_t, Free> pixels_;
    int width_ = 0, height_ = 0, channels_ = 0;
    std::string error_;
};

// Writes `rgba` (width * height pixels of 4 bytes, rows from the top) as a PNG file; false when
// it cannot be written.
bool writePngFile(const std::string& path, const std::uint8_t* rgba, int width, int height);

}  // namespace glom
