#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "net/net_log.h"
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

/// A registered message handler. `Context` is what a side passes along with each message
/// (the server: the connection it came from; the client: nothing).
template <class... Context>
struct MessageHandler {
    std::function<bool(Context&..., NetworkReader&)> handle;
    bool requireAuthentication = true;
    std::string name;

    /// Decodes a whole `T` (nothing may trail it) and passes it to `callback`.
    template <NetworkMessage T>
    static MessageHandler For(std::function<void(Context&..., const T&)> callback,
                              bool requireAuthentication) {
        return {[callback = std::move(callback)](Context&... context, NetworkReader& reader) {
                    T message{};
                    if (!reader.Read(message) || !reader.AtEnd()) return false;
                    callback(context..., message);
                    return true;
                },
                requireAuthentication, std::string(T::kMessageName)};
    }

    /// False if the payload is malformed. A callback that throws is logged under `side` and
    /// counts as handled: the peer did nothing wrong.
    bool Run(std::string_view side, std::span<const uint8_t> payload, Context&... context) const {
        NetworkReader reader(payload);
        try {
            return handle(context..., reader);
        } catch (const std::exception& e) {
            NetLogError(std::string(side) + " Handler of " + name + " failed: " + e.what());
            return true;
        }
    }
};

}  // namespace zoo::net
