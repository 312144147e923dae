/*
 * Checks text by decoding each UTF-8 sequence to its code point, then testing that value against
 * the shortest-form minimum and the allowed range.
 */
#include "net/serialize.h"

namespace zoo::net::detail {

bool IsValidUtf8(const std::string& text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        uint8_t lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        size_t extra;
        uint32_t min;
        uint32_t code;
        if ((lead & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, code = lead & 0x07;
        } else {
            return false;
        }
        // A sequence takes extra + 1 bytes, so a truncated one fails here before p[i] could pass
        // the end.
        if (static_cast<size_t>(end - p) <= extra) return false;
        for (size_t i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        // The bytes C0 80 decode to 0, below their min of 0x80, so this overlong form is refused.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        p += extra + 1;
    }
    return true;
}

}  // namespace zoo::net::detail
