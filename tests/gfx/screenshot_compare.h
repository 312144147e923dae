#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gfx/image.h"

namespace zoo::gfx::testing {

/// The pixel at screen (x, y) of a picture, y counted up from the bottom row.
inline Rgba8 PixelUp(const Image& image, int x, int y) {
    return image.At(x, image.height() - 1 - y);
}

/// Compares a picture with the committed reference `tests/gfx/reference/<name>.png`: a pixel
/// matches when every channel is within `tolerance`; the pictures match when at most
/// `allowedFraction` of the pixels do not. On a mismatch (or a missing reference) the actual
/// picture and a diff (mismatching pixels red over a faded copy of the reference) are written
/// to `<build>/screenshots/`. With ZOOVANTA_UPDATE_SCREENSHOTS=1 the reference is rewritten.
::testing::AssertionResult MatchesReference(const Image& actual, const std::string& name,
                                            int tolerance = 6, double allowedFraction = 0.002);

/// The same against `<folder>/<name>.png`, a folder of references beside another layer's tests;
/// a mismatch leaves its pictures under `outputName`.
::testing::AssertionResult MatchesReferenceIn(const Image& actual,
                                              const std::filesystem::path& folder,
                                              const std::string& name,
                                              const std::string& outputName, int tolerance = 6,
                                              double allowedFraction = 0.002);

/// The comparison itself, against a picture in memory; a mismatch leaves
/// `<build>/screenshots/<name>.actual.png` and `<name>.diff.png`.
::testing::AssertionResult CompareImages(const Image& actual, const Image& expected,
                                         const std::string& name, int tolerance = 6,
                                         double allowedFraction = 0.002);

}  // namespace zoo::gfx::testing
