#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zoo::net {

/// Limits that input from the network can never exceed; a reader refuses anything larger
/// before allocating for it.
struct WireLimits {
    static constexpr size_t kMaxTextBytes = 64 * 1024;
    static constexpr size_t kMaxListCount = 64 * 1024;
};

/// Reads values in the wire format. Every read checks the remaining bytes first; the first
/// failure latches `failed()` and every later read fails too, so a caller may read a whole
/// record and test once at the end.
class NetworkReader {
  public:
    static constexpr bool kIsReading = true;

    explicit NetworkReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool ReadByte(uint8_t& out) {
        if (!Need(1)) return false;
        out = bytes_[pos_++];
        return true;
    }
    bool ReadBytes(size_t count, std::span<const uint8_t>& out) {
        if (!Need(count)) return false;
        out = bytes_.subspan(pos_, count);
        pos_ += count;
        return true;
    }
    bool ReadVarUInt(uint64_t& out) {
        uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            uint8_t b;
            if (!ReadByte(b)) return false;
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
    bool ReadVarInt(int64_t& out) {
        uint64_t raw;
        if (!ReadVarUInt(raw)) return false;
        out = static_cast<int64_t>(raw >> 1) ^ -static_cast<int64_t>(raw & 1);
        return true;
    }
    bool ReadUInt32Fixed(uint32_t& out) {
        if (!Need(4)) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) out |= static_cast<uint32_t>(bytes_[pos_ + i]) << (8 * i);
        pos_ += 4;
        return true;
    }
    bool ReadInt32Fixed(int32_t& out) {
        uint32_t raw;
        if (!ReadUInt32Fixed(raw)) return false;
        out = static_cast<int32_t>(raw);
        return true;
    }
    bool ReadFloat(float& out) {
        uint32_t bits;
        if (!ReadUInt32Fixed(bits)) return false;
        std::memcpy(&out, &bits, sizeof out);
        return true;
    }
    bool ReadDouble(double& out) {
        uint32_t lo, hi;
        if (!ReadUInt32Fixed(lo) || !ReadUInt32Fixed(hi)) return false;
        uint64_t bits = (static_cast<uint64_t>(hi) << 32) | lo;
        std::memcpy(&out, &bits, sizeof out);
        return true;
    }
    bool ReadBool(bool& out) {
        uint8_t b;
        if (!ReadByte(b)) return false;
        if (b > 1) return Fail();
        out = b == 1;
        return true;
    }
    /// Absent text reads as nullopt.
    bool ReadText(std::optional<std::string>& out) {
        bool present;
        std::string text;
        if (!ReadTextInto(text, present)) return false;
        if (present) {
            out = std::move(text);
        } else {
            out.reset();
        }
        return true;
    }
    /// Absent text reads as the empty text.
    bool ReadText(std::string& out) {
        bool present;
        return ReadTextInto(out, present);
    }
    bool ReadBlock(std::span<const uint8_t>& out) {
        uint64_t length;
        if (!ReadVarUInt(length)) return false;
        if (!Need(length)) return Fail();
        return ReadBytes(length, out);
    }
    /// Reads a list count (count + 1, 0 = absent) and checks it against the remaining bytes,
    /// assuming each element takes at least one byte, so a forged count cannot make us reserve.
    bool ReadListCount(std::optional<size_t>& out) {
        uint64_t countPlusOne;
        if (!ReadVarUInt(countPlusOne)) return false;
        if (countPlusOne == 0) {
            out.reset();
            return true;
        }
        uint64_t count = countPlusOne - 1;
        if (count > WireLimits::kMaxListCount || count > remaining()) return Fail();
        out = static_cast<size_t>(count);
        return true;
    }

    /// Any value with a wire form (see read_write.h).
    template <class T>
    bool Read(T& value);

    /// Stream side of `Serialize`: reads into the value.
    template <class T>
    bool Value(T& value) {
        return Read(value);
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
    bool ReadTextInto(std::string& out, bool& present) {
        uint64_t lengthPlusOne;
        if (!ReadVarUInt(lengthPlusOne)) return false;
        present = lengthPlusOne != 0;
        if (!present) {
            out.clear();
            return true;
        }
        uint64_t length = lengthPlusOne - 1;
        if (length > WireLimits::kMaxTextBytes || !Need(length)) return Fail();
        out.assign(reinterpret_cast<const char*>(bytes_.data() + pos_), length);
        pos_ += length;
        return true;
    }

    bool Need(uint64_t count) {
        if (failed_ || count > bytes_.size() - pos_) return Fail();
        return true;
    }

    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
    bool failed_ = false;
};

}  // namespace zoo::net
