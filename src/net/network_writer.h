#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace zoo::net {

/// The writing stream: appends values in the wire format (docs/protocol.md). Writing never
/// fails and grows as needed. Every wire form is one `Serialize(stream, value)` (serialize.h)
/// shared with `NetworkReader` and `MeasureStream`, so the directions cannot drift apart.
class NetworkWriter {
  public:
    static constexpr bool kIsReading = false;

    bool Byte(uint8_t& value) {
        buffer_.push_back(value);
        return true;
    }
    /// LEB128: seven bits per byte, low bits first, high bit set on every byte but the last.
    bool VarUInt(uint64_t& value) {
        uint64_t rest = value;
        while (rest >= 0x80) {
            buffer_.push_back(static_cast<uint8_t>(rest | 0x80));
            rest >>= 7;
        }
        buffer_.push_back(static_cast<uint8_t>(rest));
        return true;
    }
    bool Fixed32(uint32_t& value) {
        for (int i = 0; i < 4; ++i) buffer_.push_back(static_cast<uint8_t>(value >> (8 * i)));
        return true;
    }
    bool Fixed64(uint64_t& value) {
        for (int i = 0; i < 8; ++i) buffer_.push_back(static_cast<uint8_t>(value >> (8 * i)));
        return true;
    }
    bool Raw(uint8_t* data, size_t count) {
        buffer_.insert(buffer_.end(), data, data + count);
        return true;
    }
    bool Bytes(std::span<const uint8_t>& view, uint64_t) {
        buffer_.insert(buffer_.end(), view.begin(), view.end());
        return true;
    }
    /// Reading checks a count against its limit and the bytes left; writing has nothing to check.
    bool CheckCount(uint64_t, uint64_t, uint64_t) { return true; }
    bool failed() const { return false; }

    /// Any value with a wire form.
    template <class T>
    void Write(const T& value);
    /// Inside a record's `Serialize`: the field in its form.
    template <class T>
    bool Value(T& value);

    // Shorthands for the framing code, which writes values it does not keep.
    void WriteVarUInt(uint64_t value) { VarUInt(value); }
    void WriteBytes(std::span<const uint8_t> bytes) {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    }
    /// Byte block: length, then the bytes (no absent form).
    void WriteBlock(std::span<const uint8_t> bytes) {
        WriteVarUInt(bytes.size());
        WriteBytes(bytes);
    }

    const std::vector<uint8_t>& data() const { return buffer_; }
    std::span<const uint8_t> span() const { return buffer_; }
    size_t size() const { return buffer_.size(); }
    bool empty() const { return buffer_.empty(); }
    void Clear() { buffer_.clear(); }
    /// Drops everything written after `size` bytes.
    void Truncate(size_t size) { buffer_.resize(size); }
    std::vector<uint8_t> Take() {
        std::vector<uint8_t> out;
        out.swap(buffer_);
        return out;
    }
    /// Writable access to bytes already written (rewriting a message in place).
    uint8_t* at(size_t offset) { return buffer_.data() + offset; }
    void Erase(size_t offset, size_t count) {
        auto begin = buffer_.begin() + static_cast<std::ptrdiff_t>(offset);
        buffer_.erase(begin, begin + static_cast<std::ptrdiff_t>(count));
    }

  private:
    std::vector<uint8_t> buffer_;
};

}  // namespace zoo::net
