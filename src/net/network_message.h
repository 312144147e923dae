#pragma once

#include <cstdint>
#include <string_view>

#include "net/read_write.h"

namespace zoo::net {

/// FNV-1a over a name: message and call ids come from their names, so they are the same in
/// every process and never depend on the order in which handlers were registered.
constexpr uint32_t StableId(std::string_view name) {
    uint32_t hash = 2166136261u;
    for (char c : name) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 16777619u;
    }
    return hash;
}

/// A typed network message: a record with a stable name and one `Serialize` description.
///   struct AuthRequestMessage {
///       static constexpr std::string_view kMessageName = "AuthRequestMessage";
///       std::string accessToken;
///       template <class S> void Serialize(S& s) { s.Value(accessToken); }
///   };
template <class T>
concept NetworkMessage = requires(T m, NetworkWriter& w) {
    { T::kMessageName } -> std::convertible_to<std::string_view>;
    m.Serialize(w);
};

template <NetworkMessage T>
constexpr uint32_t MessageId() {
    return StableId(T::kMessageName);
}

/// Appends one message to a batch: id, payload length, payload.
template <NetworkMessage T>
void WriteMessage(NetworkWriter& batch, const T& message) {
    NetworkWriter payload;
    payload.Write(message);
    batch.WriteVarUInt(MessageId<T>());
    batch.WriteBlock(payload.span());
}

}  // namespace zoo::net
