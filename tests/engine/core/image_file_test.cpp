// Image files round trip through PNG: pixels come back as written, converted to the channel count
// asked for, in the row order asked for; a file that is missing or not an image reads as no image
// with a reason.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/image_file.h"

namespace glom {
namespace {

namespace fs = std::filesystem;

class ImageFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) / ("glom-image-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

// 3 wide, 2 high: the top row red, green, blue (opaque); the bottom row white, black, and a
// half-transparent grey.
const std::vector<std::uint8_t> kRgba = {255, 0,   0,   255, 0, 255, 0, 255, 0,   0,   255, 255,
                                         255, 255, 255, 255, 0, 0,   0, 255, 128, 128, 128, 128};

TEST_F(ImageFileTest, PixelsComeBackInTheChannelsAndRowOrderAskedFor) {
    const std::string png = (dir / "six.png").string();
    ASSERT_TRUE(writePngFile(png, kRgba.data(), 3, 2));

    struct Case {
        int channels;
        bool bottomRowFirst;
        std::vector<std::uint8_t> want;
    };
    const Case cases[] = {
        {4, false, kRgba},
        {4, true, {255, 255, 255, 255, 0, 0, 0, 255, 128, 128, 128, 128, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}},
        {3, false, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 128, 128, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("channels " + std::to_string(c.channels) + (c.bottomRowFirst ? ", bottom row first" : ""));
        const ImageFile image(png, c.channels, c.bottomRowFirst);
        ASSERT_TRUE(image.ok()) << image.error();
        EXPECT_EQ(image.width(), 3);
        EXPECT_EQ(image.height(), 2);
        EXPECT_EQ(image.channels(), c.channels);
        EXPECT_TRUE(image.error().empty());
        EXPECT_EQ(std::vector<std::uint8_t>(image.pixels(), image.pixels() + c.want.size()), c.want);
    }
}

TEST_F(ImageFileTest, AMissingOrBrokenFileIsNoImageWithAReason) {
    std::ofstream(dir / "text.png") << "not a picture";
    for (const fs::path& p : {dir / "missing.png", dir / "text.png"}) {
        SCOPED_TRACE(p.string());
        const ImageFile image(p.string(), 4);
        EXPECT_FALSE(image.ok());
        EXPECT_EQ(image.pixels(), nullptr);
        EXPECT_EQ(image.width(), 0);
        EXPECT_EQ(image.height(), 0);
        EXPECT_FALSE(image.error().empty());
    }
    EXPECT_FALSE(writePngFile((dir / "no-such-folder" / "x.png").string(), kRgba.data(), 3, 2));
}

}  // namespace
}  // namespace glom
