/*
 * Compares a rendered picture with a stored reference and explains a mismatch through image files.
 * The reference lookups end in CompareImages, which can also be called directly with two images in
 * memory. It counts the pixels beyond the tolerance, passes if their share is small enough, and
 * otherwise saves the actual picture and a diff.
 */
#include "screenshot_compare.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace zoo::gfx::testing {

namespace {

// Each channel is judged alone, alpha included: at tolerance 2, four channels that are each off by
// 2 pass, while a single one off by 3 fails.
bool Close(Rgba8 a, Rgba8 b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

}  // namespace

::testing::AssertionResult MatchesReference(const Image& actual, const std::string& name,
                                            int tolerance, double allowedFraction) {
    // The same name serves for the reference and for the output files.
    return MatchesReferenceIn(actual, ZOO_SCREENSHOT_REFERENCES, name, name, tolerance,
                              allowedFraction);
}

::testing::AssertionResult MatchesReferenceIn(const Image& actual,
                                              const std::filesystem::path& folder,
                                              const std::string& name,
                                              const std::string& outputName, int tolerance,
                                              double allowedFraction) {
    const std::filesystem::path reference = folder / (name + ".png");
    const std::filesystem::path out = std::filesystem::path(ZOO_SCREENSHOT_OUTPUT);
    const char* update = std::getenv("ZOOVANTA_UPDATE_SCREENSHOTS");
    // Only the exact value "1" turns on rewriting. The picture then replaces the reference and the
    // check passes without comparing anything.
    if (update && std::string_view(update) == "1") {
        actual.SavePng(reference);
        return ::testing::AssertionSuccess() << "reference rewritten: " << reference;
    }
    auto expected = Image::Load(reference);
    // A missing reference is a failure, but the picture is saved first so that it can be looked
    // at.
    if (!expected) {
        actual.SavePng(out / (outputName + ".actual.png"));
        return ::testing::AssertionFailure()
               << "no reference " << reference << "; the picture is in " << out;
    }
    return CompareImages(actual, *expected, outputName, tolerance, allowedFraction);
}

::testing::AssertionResult CompareImages(const Image& actual, const Image& expected,
                                         const std::string& name, int tolerance,
                                         double allowedFraction) {
    const std::filesystem::path out = std::filesystem::path(ZOO_SCREENSHOT_OUTPUT);
    // Must come before the loop, which reads both images at the same coordinates. No diff is
    // written for pictures of unequal size.
    if (expected.width() != actual.width() || expected.height() != actual.height()) {
        actual.SavePng(out / (name + ".actual.png"));
        return ::testing::AssertionFailure()
               << "size " << actual.width() << "x" << actual.height() << " differs from the "
               << expected.width() << "x" << expected.height() << " expected";
    }
    Image diff(actual.width(), actual.height());
    long mismatched = 0;
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x) {
            Rgba8 a = actual.At(x, y), e = expected.At(x, y);
            if (Close(a, e, tolerance)) {
                // Matching pixels become a pale grey copy against which the red ones stand out.
                // Black gives 170 and white 765 / 9 + 170 = 255, so the sum always fits in a byte.
                auto fade = static_cast<std::uint8_t>((e.r + e.g + e.b) / 9 + 170);
                diff.Set(x, y, {fade, fade, fade, 255});
            } else {
                ++mismatched;
                diff.Set(x, y, {255, 0, 0, 255});
            }
        }
    // The cast rounds down: a fraction of 0.001 on 40 x 30 pixels is 1.2 and allows 1. A fraction
    // of 0 allows none.
    const long allowed = static_cast<long>(allowedFraction * actual.width() * actual.height());
    if (mismatched <= allowed)
        return ::testing::AssertionSuccess() << mismatched << " pixels differ";
    actual.SavePng(out / (name + ".actual.png"));
    diff.SavePng(out / (name + ".diff.png"));
    return ::testing::AssertionFailure()
           << mismatched << " pixels of " << name << " differ by more than " << tolerance
           << " (at most " << allowed << " may); actual and diff are in " << out;
}

}  // namespace zoo::gfx::testing
