#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zoo::net {

/// Appends values in the wire format (docs/protocol.md). Writing never fails; the writer
/// grows as needed. Records describe themselves once with `Serialize(stream)` and the same
/// description is used by `NetworkReader`, so the two directions cannot drift apart.
class NetworkWriter {
  public:
    static constexpr bool kIsReading = false;

    void WriteByte(uint8_t value) { buffer_.push_back(value); }
    void WriteBytes(std::span<const uint8_t> bytes) {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    }
    /// LEB128: seven bits per byte, low bits first, high bit set on every byte but the last.
    void WriteVarUInt(uint64_t value) {
        while (value >= 0x80) {
            buffer_.push_back(static_cast<uint8_t>(value | 0x80));
            value >>= 7;
        }
        buffer_.push_back(static_cast<uint8_t>(value));
    }
    /// Zigzag first so that small negative numbers stay short.
    void WriteVarInt(int64_t value) {
        WriteVarUInt((static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63));
    }
    void WriteInt32Fixed(int32_t value) { WriteUInt32Fixed(static_cast<uint32_t>(value)); }
    void WriteUInt32Fixed(uint32_t value) {
        for (int i = 0; i < 4; ++i) buffer_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    void WriteFloat(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        WriteUInt32Fixed(bits);
    }
    void WriteDouble(double value) {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        WriteUInt32Fixed(static_cast<uint32_t>(bits));
        WriteUInt32Fixed(static_cast<uint32_t>(bits >> 32));
    }
    void WriteBool(bool value) { buffer_.push_back(value ? 1 : 0); }
    /// Length + 1, then the UTF-8 bytes; a lone 0 is the absent text.
    void WriteText(std::string_view text) {
        WriteVarUInt(static_cast<uint64_t>(text.size()) + 1);
        buffer_.insert(buffer_.end(), text.begin(), text.end());
    }
    void WriteAbsentText() { WriteVarUInt(0); }
    /// Byte block: length, then the bytes (no absent form).
    void WriteBlock(std::span<const uint8_t> bytes) {
        WriteVarUInt(bytes.size());
        WriteBytes(bytes);
    }

    /// Any value with a wire form (see read_write.h).
    template <class T>
    void Write(const T& value);

    /// Stream side of `Serialize`: writes and always succeeds.
    template <class T>
    bool Value(T& value) {
        Write(static_cast<const T&>(value));
        return true;
    }

    const std::vector<uint8_t>& data() const { return buffer_; }
    std::span<const uint8_t> span() const { return buffer_; }
    size_t size() const { return buffer_.size(); }
    bool empty() const { return buffer_.empty(); }
    void Clear() { buffer_.clear(); }
    std::vector<uint8_t> Take() {
        std::vector<uint8_t> out;
        out.swap(buffer_);
        return out;
    }
    /// Overwrites already written bytes (used to patch a length after the fact).
    uint8_t* at(size_t offset) { return buffer_.data() + offset; }

  private:
    std::vector<uint8_t> buffer_;
};

}  // namespace zoo::net
