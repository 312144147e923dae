#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "gfx/color.h"

namespace zoo::gfx {

/// A piece of text in one style.
struct StyledSpan {
    std::string text;
    bool bold = false;
    bool italic = false;
    Color color;
    float size = 32.0f;
};

/// Splits text with the rich-text tags of the server-driven UI into styled spans:
/// `<b>`, `<i>`, `<color=#rrggbb[aa]>` / `<color=#rgb[a]>` / `<color=name>` (quoted or not) and
/// `<size=N>`, `<size=N%>`, `<size=+N>` / `<size=-N>`, `<size=Nem>`, each closed by its
/// `</tag>`; N of `<size=N>` and `<size=±N>` counts `sizeUnit` pixels, percent and em sizes go by
/// the base size. Tag names ignore case; a closing tag ends the latest open tag of its kind. Any
/// other text between angle brackets (unknown tags, malformed values) stays as it is written.
/// Adjacent spans always differ in style.
std::vector<StyledSpan> ParseRichText(std::string_view text, const StyledSpan& base,
                                      float sizeUnit = 1.0f);

}  // namespace zoo::gfx
