#pragma once

#include <cstdint>
#include <cstring>
#include <span>

namespace zoo::net {

/// Limits that input from the network can never exceed; a reader refuses anything larger
/// before allocating for it.
struct WireLimits {
    static constexpr uint64_t kMaxTextBytes = 64 * 1024;
    static constexpr uint64_t kMaxListCount = 64 * 1024;
};

/// The reading stream. Every read checks the bytes left first; the first failure latches
/// `failed()` and every later read fails too, so a caller may read a whole record and test
/// once at the end.
class NetworkReader {
  public:
    static constexpr bool kIsReading = true;

    explicit NetworkReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool Byte(uint8_t& out) {
        if (!Need(1)) return false;
        out = bytes_[pos_++];
        return true;
    }
    bool VarUInt(uint64_t& out) {
        uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            uint8_t b;
            if (!Byte(b)) return false;
            // The tenth byte may carry only the top bit of a 64-bit value.
            if (shift == 63 && (b & 0xFE) != 0) return Fail();
            value |= static_cast<uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) {
                out = value;
                return true;
            }
        }
        return Fail();
    }
    bool Fixed32(uint32_t& out) {
        if (!Need(4)) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) out |= static_cast<uint32_t>(bytes_[pos_ + i]) << (8 * i);
        pos_ += 4;
        return true;
    }
    bool Fixed64(uint64_t& out) {
        if (!Need(8)) return false;
        out = 0;
        for (int i = 0; i < 8; ++i) out |= static_cast<uint64_t>(bytes_[pos_ + i]) << (8 * i);
        pos_ += 8;
        return true;
    }
    bool Raw(uint8_t* data, size_t count) {
        if (!Need(count)) return false;
        if (count != 0) std::memcpy(data, bytes_.data() + pos_, count);
        pos_ += count;
        return true;
    }
    /// A view of the next `count` bytes of the input (no copy).
    bool Bytes(std::span<const uint8_t>& view, uint64_t count) {
        if (!Need(count)) return false;
        view = bytes_.subspan(pos_, count);
        pos_ += count;
        return true;
    }
    /// A count read from the wire, checked before anything is allocated for it: at most
    /// `limit`, and the bytes left must hold `count` items of at least `minItemBytes` each.
    bool CheckCount(uint64_t count, uint64_t limit, uint64_t minItemBytes) {
        if (count > limit) return Fail();
        if (minItemBytes != 0 && count > remaining() / minItemBytes) return Fail();
        return !failed_;
    }

    /// Any value with a wire form; false when the input does not hold one.
    template <class T>
    bool Read(T& value);
    /// Inside a record's `Serialize`: the field in its form.
    template <class T>
    bool Value(T& value);

    // The framing code's reads.
    bool ReadVarUInt(uint64_t& out) { return VarUInt(out); }
    /// Byte block: length, then that many bytes, returned as a view into the input.
    bool ReadBlock(std::span<const uint8_t>& out) {
        uint64_t length;
        if (!VarUInt(length) || !Need(length)) return false;
        out = bytes_.subspan(pos_, length);
        pos_ += length;
        return true;
    }

    bool Fail() {
        failed_ = true;
        return false;
    }
    bool failed() const { return failed_; }
    size_t remaining() const { return failed_ ? 0 : bytes_.size() - pos_; }
    size_t position() const { return pos_; }
    bool AtEnd() const { return !failed_ && pos_ == bytes_.size(); }

  private:
    bool Need(uint64_t count) {
        if (failed_ || count > bytes_.size() - pos_) return Fail();
        return true;
    }

    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
    bool failed_ = false;
};

}  // namespace zoo::net
