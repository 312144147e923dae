#pragma once

// The wire forms of values (docs/protocol.md). Each form is one `Serialize(stream, value)`
// used by all three streams: `NetworkWriter` writes the value, `NetworkReader` reads into it
// and `MeasureStream` counts its bytes. A form returns false when the input does not hold a
// value of that form; writing and measuring always succeed.
//
// A type gets its own form by declaring `template <class S> bool Serialize(S&, T&)` in its
// namespace (found by argument-dependent lookup), or a record by giving itself a member
//   template <class S> void Serialize(S& s) { s.Value(a); s.Value(b); }

#include <concepts>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "net/measure_stream.h"
#include "net/network_reader.h"
#include "net/network_writer.h"

namespace zoo::net {

template <class S>
concept WireStream = requires(S& s, uint64_t& v) {
    { S::kIsReading } -> std::convertible_to<bool>;
    s.VarUInt(v);
};

namespace detail {

/// A field of exactly type `E`, const or not.
template <class M, class E>
concept FieldOf = std::same_as<std::remove_cvref_t<M>, E>;

template <class T>
concept Vec3Like = requires(T v) {
    { v.x } -> FieldOf<float>;
    { v.y } -> FieldOf<float>;
    { v.z } -> FieldOf<float>;
};
template <class T>
concept Vec2Like = !Vec3Like<T> && requires(T v) {
    { v.x } -> FieldOf<float>;
    { v.y } -> FieldOf<float>;
};
/// Integer pairs (grid cells): x then y.
template <class T>
concept IntPairLike = requires(T v) {
    { v.x } -> FieldOf<int>;
    { v.y } -> FieldOf<int>;
};
template <class T>
concept SelfDescribed = requires(T v, NetworkWriter& w) {
    v.Serialize(w);
};

template <class T>
concept ByteInteger = std::same_as<T, uint8_t> || std::same_as<T, int8_t>;
template <class T>
concept VarUnsigned = std::unsigned_integral<T> && !std::same_as<T, bool> && !ByteInteger<T>;
template <class T>
concept VarSigned = std::signed_integral<T> && !ByteInteger<T>;

/// The fewest bytes one element of a list can take: a reader refuses a count that the bytes
/// left could not hold.
template <class T>
constexpr uint64_t MinWireSize() {
    if constexpr (requires { T::kMinWireSize; }) {
        return T::kMinWireSize;  // a record that knows its smallest form
    } else if constexpr (std::is_same_v<T, float> || Vec2Like<T>) {
        return std::is_same_v<T, float> ? 4 : 8;
    } else if constexpr (std::is_same_v<T, double>) {
        return 8;
    } else if constexpr (Vec3Like<T>) {
        return 12;
    } else if constexpr (SelfDescribed<T>) {
        return 0;  // a record may have no fields
    } else {
        return 1;
    }
}

/// Strict UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool IsValidUtf8(const std::string& text);

inline uint64_t ZigZag(int64_t value) {
    return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
}
inline int64_t UnZigZag(uint64_t raw) {
    return static_cast<int64_t>(raw >> 1) ^ -static_cast<int64_t>(raw & 1);
}

}  // namespace detail

// ---- Scalars ---------------------------------------------------------------------------

/// One byte, 0 or 1; anything else is malformed.
template <WireStream S>
bool Serialize(S& s, bool& value) {
    // Reading never looks at the target: it may not hold a value yet.
    uint8_t b = 0;
    if constexpr (!S::kIsReading) b = value ? 1 : 0;
    if (!s.Byte(b)) return false;
    if constexpr (S::kIsReading) {
        if (b > 1) return s.Fail();
        value = b == 1;
    }
    return true;
}

/// 8-bit integers travel as one raw byte.
template <WireStream S, detail::ByteInteger T>
bool Serialize(S& s, T& value) {
    uint8_t b = 0;
    if constexpr (!S::kIsReading) b = static_cast<uint8_t>(value);
    if (!s.Byte(b)) return false;
    if constexpr (S::kIsReading) value = static_cast<T>(b);
    return true;
}

/// LEB128; a value beyond the type's range is malformed.
template <WireStream S, detail::VarUnsigned T>
bool Serialize(S& s, T& value) {
    uint64_t raw = 0;
    if constexpr (!S::kIsReading) raw = value;
    if (!s.VarUInt(raw)) return false;
    if constexpr (S::kIsReading) {
        if (raw > std::numeric_limits<T>::max()) return s.Fail();
        value = static_cast<T>(raw);
    }
    return true;
}

/// Zigzag, then LEB128, so that small negative numbers stay short.
template <WireStream S, detail::VarSigned T>
bool Serialize(S& s, T& value) {
    uint64_t raw = 0;
    if constexpr (!S::kIsReading) raw = detail::ZigZag(value);
    if (!s.VarUInt(raw)) return false;
    if constexpr (S::kIsReading) {
        int64_t v = detail::UnZigZag(raw);
        if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) {
            return s.Fail();
        }
        value = static_cast<T>(v);
    }
    return true;
}

/// Enumerations travel as their underlying integer.
template <WireStream S, class T>
requires std::is_enum_v<T>
bool Serialize(S& s, T& value) {
    std::underlying_type_t<T> raw{};
    if constexpr (!S::kIsReading) raw = static_cast<std::underlying_type_t<T>>(value);
    if (!Serialize(s, raw)) return false;
    if constexpr (S::kIsReading) value = static_cast<T>(raw);
    return true;
}

/// IEEE-754, little-endian: a float in 4 bytes, a double in 8.
template <WireStream S, class T>
requires std::is_same_v<T, float> || std::is_same_v<T, double>
bool Serialize(S& s, T& value) {
    std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t> bits = 0;
    if constexpr (!S::kIsReading) std::memcpy(&bits, &value, sizeof bits);
    bool ok;
    if constexpr (sizeof(T) == 4) {
        ok = s.Fixed32(bits);
    } else {
        ok = s.Fixed64(bits);
    }
    if (!ok) return false;
    if constexpr (S::kIsReading) std::memcpy(&value, &bits, sizeof bits);
    return true;
}

// ---- Texts and lists -------------------------------------------------------------------

namespace detail {

/// Length + 1, then the UTF-8 bytes; a lone 0 is the absent text.
template <WireStream S>
bool SerializeText(S& s, std::string& text, bool& present) {
    uint64_t prefix = present ? text.size() + 1 : 0;
    if (!s.VarUInt(prefix)) return false;
    if constexpr (S::kIsReading) present = prefix != 0;
    if (prefix == 0) {
        if constexpr (S::kIsReading) text.clear();
        return true;
    }
    uint64_t length = prefix - 1;
    if (!s.CheckCount(length, WireLimits::kMaxTextBytes, 1)) return false;
    if constexpr (S::kIsReading) text.resize(length);
    if (!s.Raw(reinterpret_cast<uint8_t*>(text.data()), length)) return false;
    if constexpr (S::kIsReading) {
        if (!IsValidUtf8(text)) return s.Fail();
    }
    return true;
}

/// Count + 1, then each element in its own form; 0 is the absent list.
template <WireStream S, class T, class A>
bool SerializeList(S& s, std::vector<T, A>& list, bool& present) {
    uint64_t prefix = present ? list.size() + 1 : 0;
    if (!s.VarUInt(prefix)) return false;
    if constexpr (S::kIsReading) present = prefix != 0;
    if (prefix == 0) {
        if constexpr (S::kIsReading) list.clear();
        return true;
    }
    uint64_t count = prefix - 1;
    if (!s.CheckCount(count, WireLimits::kMaxListCount, MinWireSize<T>())) return false;
    if constexpr (std::is_same_v<T, uint8_t>) {
        if constexpr (S::kIsReading) list.resize(count);
        return s.Raw(list.data(), count);
    } else if constexpr (S::kIsReading) {
        list.clear();
        list.reserve(count);
        for (uint64_t i = 0; i < count; ++i) {
            T element{};
            if (!Serialize(s, element)) return false;
            list.push_back(std::move(element));
        }
        return true;
    } else {
        for (auto& element : list) Serialize(s, element);
        return true;
    }
}

}  // namespace detail

/// Text; the absent text reads as the empty one.
template <WireStream S>
bool Serialize(S& s, std::string& text) {
    bool present = true;
    return detail::SerializeText(s, text, present);
}

namespace detail {
/// An optional text or list: its absent form is the prefix 0 of the text or list form.
template <WireStream S, class V, class Form>
bool SerializeOptionalPrefixed(S& s, std::optional<V>& value, Form form) {
    bool present = value.has_value();
    V scratch;
    V& target = present ? *value : scratch;
    if (!form(s, target, present)) return false;
    if constexpr (S::kIsReading) {
        if (!present) {
            value.reset();
        } else if (!value.has_value()) {
            value = std::move(scratch);
        }
    }
    return true;
}
}  // namespace detail

template <WireStream S>
bool Serialize(S& s, std::optional<std::string>& text) {
    return detail::SerializeOptionalPrefixed(s, text, [](S& st, std::string& t, bool& present) {
        return detail::SerializeText(st, t, present);
    });
}

/// A list of bytes kept as a view: a message payload or a call's encoded arguments. Reading
/// points into the input, which must outlive the view.
template <WireStream S>
bool Serialize(S& s, std::span<const uint8_t>& bytes) {
    uint64_t prefix = bytes.size() + 1;
    if (!s.VarUInt(prefix)) return false;
    if (prefix == 0) {
        if constexpr (S::kIsReading) bytes = {};
        return true;
    }
    return s.Bytes(bytes, prefix - 1);
}

/// List; the absent list reads as the empty one.
template <WireStream S, class T, class A>
bool Serialize(S& s, std::vector<T, A>& list) {
    bool present = true;
    return detail::SerializeList(s, list, present);
}

template <WireStream S, class T, class A>
bool Serialize(S& s, std::optional<std::vector<T, A>>& list) {
    return detail::SerializeOptionalPrefixed(s, list,
                                             [](S& st, std::vector<T, A>& l, bool& present) {
                                                 return detail::SerializeList(st, l, present);
                                             });
}

/// Other optional values: a presence flag, then the value when present.
template <WireStream S, class T>
bool Serialize(S& s, std::optional<T>& value) {
    bool present = value.has_value();
    if (!Serialize(s, present)) return false;
    if (!present) {
        if constexpr (S::kIsReading) value.reset();
        return true;
    }
    if constexpr (S::kIsReading) {
        if (!value) value.emplace();
    }
    return Serialize(s, *value);
}

// ---- Small records ---------------------------------------------------------------------

template <WireStream S, detail::Vec3Like T>
bool Serialize(S& s, T& v) {
    return Serialize(s, v.x) && Serialize(s, v.y) && Serialize(s, v.z);
}

template <WireStream S, detail::Vec2Like T>
bool Serialize(S& s, T& v) {
    return Serialize(s, v.x) && Serialize(s, v.y);
}

/// Cells and other integer pairs: x (column) then y (row), each a signed integer.
template <WireStream S, detail::IntPairLike T>
requires(!detail::Vec2Like<T>) bool Serialize(S& s, T& v) {
    return Serialize(s, v.x) && Serialize(s, v.y);
}

/// A record describes itself: its fields in declared order.
template <WireStream S, detail::SelfDescribed T>
bool Serialize(S& s, T& record) {
    record.Serialize(s);
    return !s.failed();
}

// ---- Form names, for the protocol catalogue ---------------------------------------------

namespace detail {
/// A type with its own form names it with `std::string DescribeWireForm(std::type_identity<T>)`
/// beside its `Serialize`.
template <class T>
concept DescribesOwnForm = requires {
    { DescribeWireForm(std::type_identity<T>{}) } -> std::convertible_to<std::string>;
};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
}  // namespace detail

/// The name of `T`'s wire form as docs/protocol.md writes it.
template <class T>
std::string WireFormName() {
    if constexpr (detail::DescribesOwnForm<T>) {
        return DescribeWireForm(std::type_identity<T>{});
    } else if constexpr (std::is_same_v<T, bool>) {
        return "boolean";
    } else if constexpr (detail::ByteInteger<T>) {
        return "byte";
    } else if constexpr (detail::VarUnsigned<T>) {
        return "unsigned " + std::to_string(sizeof(T) * 8) + "-bit integer";
    } else if constexpr (detail::VarSigned<T>) {
        return "signed " + std::to_string(sizeof(T) * 8) + "-bit integer";
    } else if constexpr (std::is_enum_v<T>) {
        return "enum as " + WireFormName<std::underlying_type_t<T>>();
    } else if constexpr (std::is_same_v<T, float>) {
        return "float";
    } else if constexpr (std::is_same_v<T, double>) {
        return "double";
    } else if constexpr (std::is_same_v<T, std::string>) {
        return "text";
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        return "text or absent";
    } else if constexpr (std::is_same_v<T, std::span<const uint8_t>>) {
        return "list of bytes";
    } else if constexpr (detail::IsVector<T>::value) {
        return "list of " + WireFormName<typename T::value_type>();
    } else if constexpr (detail::IsOptional<T>::value) {
        using Inner = typename T::value_type;
        if constexpr (detail::IsVector<Inner>::value) {
            return WireFormName<Inner>() + " or absent";
        } else {
            return "optional " + WireFormName<Inner>();
        }
    } else if constexpr (detail::Vec3Like<T>) {
        return "Vec3";
    } else if constexpr (detail::Vec2Like<T>) {
        return "Vec2";
    } else if constexpr (detail::IntPairLike<T>) {
        return "cell";
    } else {
        return "record";
    }
}

// ---- Stream entry points ---------------------------------------------------------------

template <class T>
void NetworkWriter::Write(const T& value) {
    // Writing only reads the value; the form takes it by reference for all three streams.
    Serialize(*this, const_cast<T&>(value));
}
template <class T>
bool NetworkWriter::Value(T& value) {
    return Serialize(*this, value);
}

template <class T>
bool NetworkReader::Read(T& value) {
    if (!Serialize(*this, value)) return Fail();
    return !failed();
}
template <class T>
bool NetworkReader::Value(T& value) {
    return Read(value);
}

template <class T>
bool MeasureStream::Value(T& value) {
    return Serialize(*this, value);
}
template <class T>
void MeasureStream::Add(const T& value) {
    Serialize(*this, const_cast<T&>(value));
}

/// Bytes `value` takes on the wire.
template <class T>
size_t WireSize(const T& value) {
    MeasureStream m;
    m.Add(value);
    return m.size();
}

}  // namespace zoo::net
