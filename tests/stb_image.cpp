// The PNG reader the screenshot tests check their pictures with, compiled once for the runner.
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
