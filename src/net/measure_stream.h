#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zoo::net {

/// The measuring stream: counts the bytes a value takes in the wire format without writing
/// them, so a length prefix can go before the value is encoded in place.
class MeasureStream {
  public:
    static constexpr bool kIsReading = false;

    bool Byte(uint8_t&) {
        size_ += 1;
        return true;
    }
    bool VarUInt(uint64_t& value) {
        size_ += VarUIntSize(value);
        return true;
    }
    bool Fixed32(uint32_t&) {
        size_ += 4;
        return true;
    }
    bool Fixed64(uint64_t&) {
        size_ += 8;
        return true;
    }
    bool Raw(uint8_t*, size_t count) {
        size_ += count;
        return true;
    }
    bool Bytes(std::span<const uint8_t>&, uint64_t count) {
        size_ += count;
        return true;
    }
    bool CheckCount(uint64_t, uint64_t, uint64_t) { return true; }
    bool failed() const { return false; }

    template <class T>
    bool Value(T& value);
    template <class T>
    void Add(const T& value);

    size_t size() const { return size_; }

    static constexpr size_t VarUIntSize(uint64_t value) {
        size_t n = 1;
        while (value >= 0x80) {
            value >>= 7;
            ++n;
        }
        return n;
    }

  private:
    size_t size_ = 0;
};

}  // namespace zoo::net
