/*
 * Creates, parses and prints 16-byte ids, with bytes kept in the order their hex digits appear in
 * the text.
 */
#include "engine/guid.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

#include "engine/hex.h"

namespace zoo::engine {

const Guid Guid::Empty{};

Guid Guid::NewGuid() {
    std::array<std::uint8_t, 16> b{};
    std::size_t got = 0;
    while (got < b.size()) {
        // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop
        // requests the rest from offset got.
        ssize_t n = getrandom(b.data() + got, b.size() - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("getrandom failed");
        }
        got += static_cast<std::size_t>(n);
    }
    // Only the high bits are replaced: 0xAB becomes 0x4B here, and 0xFF becomes 0xBF in byte 8.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return Guid(b);
}

std::optional<Guid> Guid::TryParse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    std::array<std::uint8_t, 16> b{};
    int byte = 0;
    for (std::size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        int hi = HexDigitValue(text[i]);
        // i + 1 stays in range: after the last hyphen at 23, pairs start at 24 and end with 34 and
        // 35.
        int lo = HexDigitValue(text[i + 1]);
        if (hi < 0 || lo < 0 || i + 1 == 8 || i + 1 == 13 || i + 1 == 18 || i + 1 == 23)
            return std::nullopt;
        b[byte++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    return Guid(b);
}

std::string Guid::ToStringN() const {
    static const char* hex = "0123456789abcdef";
    std::string s;
    s.reserve(32);
    for (auto v : bytes_) {
        s.push_back(hex[v >> 4]);
        s.push_back(hex[v & 15]);
    }
    return s;
}

std::string Guid::ToString() const {
    std::string n = ToStringN();
    // The offsets count hex digits without hyphens, so the groups start at 0, 8, 12, 16 and 20.
    return n.substr(0, 8) + "-" + n.substr(8, 4) + "-" + n.substr(12, 4) + "-" + n.substr(16, 4) +
           "-" + n.substr(20, 12);
}

}  // namespace zoo::engine
