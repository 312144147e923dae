/*
 * Converts between raw bytes and percent-encoded text one byte at a time, with no notion of
 * characters: "é" in UTF-8 is two bytes and becomes "%C3%A9".
 */
#include "platform/percent_encoding.h"

#include "engine/hex.h"

namespace zoo::platform {

std::string PercentEncode(std::string_view text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                          (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                          byte == '_' || byte == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            // The upper four bits come first: a slash is 0x2F, so digits 2 and 15 give "%2F".
            out += digits[byte >> 4];
            out += digits[byte & 15];
        }
    }
    return out;
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = engine::HexDigitValue(text[i + 1]);
            int low = engine::HexDigitValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                // Together with the loop's own step this passes the whole triple. Decoded output
                // is not read again, so "%2541" becomes "%41" and not "A".
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace zoo::platform
