/*
 * Turns C++ values into wire bytes and back, choosing the form from the value's type. `Write` and
 * `Read` walk matching chains of compile-time branches, so a form changed in one must change in
 * the other. Both first look for functions registered for that exact type, a check made at run
 * time. Lists and optionals call `Write` or `Read` again for their contents, except byte lists and
 * optional text, which are handled whole. A read that fails returns false, and the enclosing reads
 * pass that up.
 */
#pragma once

#include <concepts>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "net/network_reader.h"
#include "net/network_writer.h"

namespace zoo::net {

/// Custom wire form for a type, registered at start-up (e.g. a record that must travel
/// fixed-width). A registered form wins over every built-in one.
template <class T>
struct CustomReadWrite {
    using WriteFn = void (*)(NetworkWriter&, const T&);
    using ReadFn = bool (*)(NetworkReader&, T&);
    // One pair of pointers per exact type, shared by the whole process because the members are
    // inline statics. Null means the built-in form applies. Access has no lock.
    static inline WriteFn write = nullptr;
    static inline ReadFn read = nullptr;
};

// Both directions are set together, since a null in either one makes that direction alone fall
// back to the built-in form. Both ends of a connection need the same registration, as nothing on
// the wire tells which form was used.
template <class T>
void RegisterReadWrite(typename CustomReadWrite<T>::WriteFn write,
                       typename CustomReadWrite<T>::ReadFn read) {
    CustomReadWrite<T>::write = write;
    CustomReadWrite<T>::read = read;
}

// Later values of the type use the built-in form again, or count as having none if no branch fits.
template <class T>
void UnregisterReadWrite() {
    CustomReadWrite<T>::write = nullptr;
    CustomReadWrite<T>::read = nullptr;
}

namespace detail {

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsOptionalVector : std::false_type {};
// Told apart from other optionals because an absent list is a count of 0, not a leading bool.
template <class T, class A>
struct IsOptionalVector<std::optional<std::vector<T, A>>> : std::true_type {};

/// A field of exactly type `E`, const or not.
template <class M, class E>
concept FieldOf = std::same_as<std::remove_cvref_t<M>, E>;

/// Three floats x, y, z.
template <class T>
concept Vec3Like = requires(T v) {
    { v.x } -> FieldOf<float>;
    { v.y } -> FieldOf<float>;
    { v.z } -> FieldOf<float>;
};
/// Two floats x, y and no z.
template <class T>
concept Vec2Like = !Vec3Like<T> && requires(T v) {
    { v.x } -> FieldOf<float>;
    { v.y } -> FieldOf<float>;
};
/// Integer pair (grid cells): x then y.
template <class T>
concept IntPairLike = requires(T v) {
    { v.x } -> FieldOf<int>;
    { v.y } -> FieldOf<int>;
};

// Tested with a writer only, but `Read` calls the same member with a reader, so `Serialize` must
// accept both streams. The shape concepts are tried first: a record with float fields x, y and z
// goes out as those three floats, and its `Serialize` is not called.
template <class T>
concept SelfDescribed = requires(T v, NetworkWriter& w) {
    v.Serialize(w);
};

// Called at run time instead of failing the build, because whether a type has a registered form is
// not known at compile time.
void ReportMissingWriter(const char* typeName);

}  // namespace detail

// The order of the branches matters: bool is also an unsigned integral type, and optional text and
// optional lists also match the general optional, so the special cases come first.
template <class T>
void NetworkWriter::Write(const T& value) {
    if (CustomReadWrite<T>::write != nullptr) {
        CustomReadWrite<T>::write(*this, value);
        return;
    }
    if constexpr (std::is_same_v<T, bool>) {
        WriteBool(value);
    } else if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, int8_t>) {
        // One byte with the bit pattern kept: an int8_t of -1 goes out as 0xFF and is cast back to
        // -1.
        WriteByte(static_cast<uint8_t>(value));
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        WriteVarInt(value);
    } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
        if constexpr (std::is_enum_v<T>) {
            WriteVarInt(static_cast<int64_t>(value));
        } else {
            WriteVarUInt(value);
        }
    } else if constexpr (std::is_same_v<T, float>) {
        WriteFloat(value);
    } else if constexpr (std::is_same_v<T, double>) {
        WriteDouble(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        WriteText(value);
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        if (value) {
            WriteText(*value);
        } else {
            WriteAbsentText();
        }
    } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
        // The count is sent plus one, which leaves 0 free for an absent list. The bytes 7, 8, 9 go
        // out as 4, 7, 8, 9 and an empty list as 1; 127 elements give 128, the first count that
        // takes two bytes (0x80 0x01).
        WriteVarUInt(static_cast<uint64_t>(value.size()) + 1);
        WriteBytes(value);
    } else if constexpr (detail::IsVector<T>::value) {
        WriteVarUInt(static_cast<uint64_t>(value.size()) + 1);
        for (const auto& element : value) Write(element);
    } else if constexpr (detail::IsOptionalVector<T>::value) {
        if (!value) {
            WriteVarUInt(0);
        } else {
            // Needs no presence flag: a present list starts with a count of at least 1.
            Write(*value);
        }
    } else if constexpr (detail::IsOptional<T>::value) {
        WriteBool(value.has_value());
        if (value) Write(*value);
    } else if constexpr (detail::Vec3Like<T>) {
        WriteFloat(value.x);
        WriteFloat(value.y);
        WriteFloat(value.z);
    } else if constexpr (detail::Vec2Like<T>) {
        WriteFloat(value.x);
        WriteFloat(value.y);
    } else if constexpr (detail::IntPairLike<T>) {
        WriteVarInt(value.x);
        WriteVarInt(value.y);
    } else if constexpr (detail::SelfDescribed<T>) {
        // `Serialize` takes a non-const object because reading fills it through the same member.
        // It must not change the object when writing, since the caller passed it as const.
        const_cast<T&>(value).Serialize(*this);
    } else {
        // No built-in form and none registered: a programming error, reported loudly.
        detail::ReportMissingWriter(typeid(T).name());
    }
}

// On false, `value` may be partly overwritten: a plain list keeps the elements read before the
// failure, and a vector the components. Optionals and integer pairs are assigned only once
// complete.
template <class T>
bool NetworkReader::Read(T& value) {
    if (CustomReadWrite<T>::read != nullptr) {
        if (failed()) return false;
        // A registered reader may reject a value by returning false, which fails the whole stream.
        // The check after it catches one that returns true although the stream ran into an error.
        if (!CustomReadWrite<T>::read(*this, value)) return Fail();
        return !failed();
    }
    if constexpr (std::is_same_v<T, bool>) {
        return ReadBool(value);
    } else if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, int8_t>) {
        uint8_t b;
        if (!ReadByte(b)) return false;
        value = static_cast<T>(b);
        return true;
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        int64_t raw;
        if (!ReadVarInt(raw)) return false;
        // A number too big for the field fails instead of being cut off: 40000 read into an
        // int16_t is refused, as its maximum is 32767.
        if (raw < std::numeric_limits<T>::min() || raw > std::numeric_limits<T>::max()) {
            return Fail();
        }
        value = static_cast<T>(raw);
        return true;
    } else if constexpr (std::is_enum_v<T>) {
        int64_t raw;
        if (!ReadVarInt(raw)) return false;
        value = static_cast<T>(raw);
        return true;
    } else if constexpr (std::is_integral_v<T>) {
        uint64_t raw;
        if (!ReadVarUInt(raw)) return false;
        if (raw > std::numeric_limits<T>::max()) return Fail();
        value = static_cast<T>(raw);
        return true;
    } else if constexpr (std::is_same_v<T, float>) {
        return ReadFloat(value);
    } else if constexpr (std::is_same_v<T, double>) {
        return ReadDouble(value);
    } else if constexpr (std::is_same_v<T, std::string> ||
                         std::is_same_v<T, std::optional<std::string>>) {
        return ReadText(value);
    } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
        std::optional<size_t> count;
        std::span<const uint8_t> bytes;
        if (!ReadListCount(count)) return false;
        // A plain list cannot express absence, so an absent one reads as empty.
        if (!count) {
            value.clear();
            return true;
        }
        if (!ReadBytes(*count, bytes)) return false;
        value.assign(bytes.begin(), bytes.end());
        return true;
    } else if constexpr (detail::IsVector<T>::value) {
        std::optional<size_t> count;
        if (!ReadListCount(count)) return false;
        value.clear();
        if (!count) return true;
        value.reserve(*count);
        for (size_t i = 0; i < *count; ++i) {
            typename T::value_type element{};
            if (!Read(element)) return false;
            value.push_back(std::move(element));
        }
        return true;
    } else if constexpr (detail::IsOptionalVector<T>::value) {
        std::optional<size_t> count;
        if (!ReadListCount(count)) return false;
        if (!count) {
            value.reset();
            return true;
        }
        // Filled apart from `value`, so a failure halfway leaves the caller's list as it was.
        typename T::value_type list;
        list.reserve(*count);
        for (size_t i = 0; i < *count; ++i) {
            typename T::value_type::value_type element{};
            if (!Read(element)) return false;
            list.push_back(std::move(element));
        }
        value = std::move(list);
        return true;
    } else if constexpr (detail::IsOptional<T>::value) {
        bool present;
        if (!ReadBool(present)) return false;
        if (!present) {
            value.reset();
            return true;
        }
        typename T::value_type inner{};
        if (!Read(inner)) return false;
        value = std::move(inner);
        return true;
    } else if constexpr (detail::Vec3Like<T>) {
        return ReadFloat(value.x) && ReadFloat(value.y) && ReadFloat(value.z);
    } else if constexpr (detail::Vec2Like<T>) {
        return ReadFloat(value.x) && ReadFloat(value.y);
    } else if constexpr (detail::IntPairLike<T>) {
        int64_t x, y;
        if (!ReadVarInt(x) || !ReadVarInt(y)) return false;
        // Both numbers are decoded and checked before either is stored; an x of 2147483648 is one
        // too many and leaves the pair untouched.
        if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return Fail();
        value.x = static_cast<int>(x);
        value.y = static_cast<int>(y);
        return true;
    } else if constexpr (detail::SelfDescribed<T>) {
        value.Serialize(*this);
        // The result of `Serialize` is not used; the stream's own state tells whether any field
        // failed.
        return !failed();
    } else {
        // Neither built in nor registered.
        return Fail();
    }
}

}  // namespace zoo::net
