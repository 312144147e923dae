#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zoo::engine {

/// 128-bit id. Text form: 36-character lower-case hyphenated (8-4-4-4-12).
class Guid {
  public:
    constexpr Guid() = default;
    explicit Guid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

    /// Random version-4 id from the OS CSPRNG (getrandom).
    static Guid NewGuid();
    /// Accepts only the 36-character hyphenated form, any letter case.
    static std::optional<Guid> TryParse(std::string_view text);
    static const Guid Empty;

    std::string ToString() const;
    /// 32 hex digits without hyphens.
    std::string ToStringN() const;
    bool IsEmpty() const { return *this == Guid(); }
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

    friend bool operator==(const Guid& a, const Guid& b) { return a.bytes_ == b.bytes_; }
    friend bool operator<(const Guid& a, const Guid& b) { return a.bytes_ < b.bytes_; }

  private:
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace zoo::engine

template <>
struct std::hash<zoo::engine::Guid> {
    std::size_t operator()(const zoo::engine::Guid& g) const noexcept {
        std::size_t h = 1469598103934665603ull;
        for (auto b : g.bytes()) h = (h ^ b) * 1099511628211ull;
        return h;
    }
};
