#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "gfx/lru_cache.h"
#include "gfx/texture.h"

typedef struct _TTF_Font TTF_Font;

namespace zoo::gfx {

/// One face at one pixel size. Italic is the regular or bold face slanted.
struct FontKey {
    bool bold = false;
    bool italic = false;
    int pixelSize = 32;

    friend bool operator==(const FontKey&, const FontKey&) = default;
    friend auto operator<=>(const FontKey&, const FontKey&) = default;
    /// Sizes are whole pixels from 1 to 512.
    static int ClampSize(float size);
};

struct FontMetrics {
    int ascent = 0;    // baseline to the top of the tallest glyph, pixels
    int descent = 0;   // baseline to the bottom, pixels (positive)
    int lineSkip = 0;  // baseline to baseline
};

/// The fonts of the client: DejaVu Sans and DejaVu Sans Bold from `<assets>/fonts`, opened
/// through SDL2_ttf at each size on first use. Works without a window or renderer, so text can
/// be measured headless. Rendered runs of text are cached, so the same label drawn every frame
/// is rasterised once. Main thread only.
class Fonts {
  public:
    static Fonts& Shared();

    /// nullptr (and one error log for the face) when the font file cannot be opened.
    TTF_Font* Get(FontKey key);
    FontMetrics Metrics(FontKey key);
    /// Advance width of the text in pixels, kerning included.
    int MeasureWidth(FontKey key, std::string_view utf8);
    /// The text in white on transparent, for tinting; nullptr for empty text or a missing font.
    std::shared_ptr<Texture> RenderRun(FontKey key, std::string_view utf8);

    /// Font files come from this folder (default: `<assets root>/fonts`). Drops open fonts.
    void SetFontFolder(std::filesystem::path folder);
    /// Drops every open font and cached run.
    void Clear();

  private:
    Fonts();
    struct RunKey {
        FontKey font;
        std::string text;
        friend bool operator==(const RunKey&, const RunKey&) = default;
    };
    struct RunKeyHash {
        std::size_t operator()(const RunKey& k) const;
    };

    std::filesystem::path folder_;
    std::map<FontKey, TTF_Font*> open_;
    bool reportedMissing_[2] = {false, false};
    LruCache<RunKey, std::shared_ptr<Texture>, RunKeyHash> runs_{2048};
};

}  // namespace zoo::gfx
