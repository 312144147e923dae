#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "gfx/image.h"

namespace zoo::sdui::testing {

/// The bytes of a PNG of one colour, as a server would send them.
inline std::string PngBytes(int width, int height, gfx::Rgba8 fill) {
    auto path = std::filesystem::temp_directory_path() /
                ("zoo-sdui-picture-" + std::to_string(::getpid()) + ".png");
    EXPECT_TRUE(gfx::Image(width, height, fill).SavePng(path));
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::filesystem::remove(path);
    return bytes.str();
}

}  // namespace zoo::sdui::testing
