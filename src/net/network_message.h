#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "net/net_log.h"
#include "net/serialize.h"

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

/// Appends one message to a batch: id, payload length (measured), payload.
template <NetworkMessage T>
void WriteMessage(NetworkWriter& batch, const T& message) {
    batch.WriteVarUInt(MessageId<T>());
    batch.WriteVarUInt(WireSize(message));
    batch.Write(message);
}

/// Decodes a whole `T` from a payload: false when the payload is not exactly one `T`. A
/// decoder that throws (it should not) counts as malformed input too.
template <NetworkMessage T>
bool DecodeMessage(std::span<const uint8_t> payload, T& message) {
    NetworkReader reader(payload);
    try {
        return reader.Read(message) && reader.AtEnd();
    } catch (const std::exception&) {
        return false;
    }
}

/// A registered message handler. `Context` is what a side passes along with each message
/// (the server: the connection it came from; the client: nothing).
template <class... Context>
struct MessageHandler {
    /// False only when the payload is malformed; `callbackFailure` receives the text of an
    /// exception thrown by the callback, which counts as handled: the peer did nothing wrong.
    std::function<bool(Context&..., std::span<const uint8_t>,
                       std::optional<std::string>& callbackFailure)>
        handle;
    bool requireAuthentication = true;
    std::string name;

    template <NetworkMessage T>
    static MessageHandler For(std::function<void(Context&..., const T&)> callback,
                              bool requireAuthentication) {
        return {
            [callback = std::move(callback)](Context&... context, std::span<const uint8_t> payload,
                                             std::optional<std::string>& callbackFailure) {
                T message{};
                if (!DecodeMessage(payload, message)) return false;
                try {
                    callback(context..., message);
                } catch (const std::exception& e) {
                    callbackFailure = e.what();
                }
                return true;
            },
            requireAuthentication, std::string(T::kMessageName)};
    }

    /// False if the payload is malformed; a callback failure is logged under `side`.
    bool Run(std::string_view side, std::span<const uint8_t> payload, Context&... context) const {
        std::optional<std::string> failure;
        if (!handle(context..., payload, failure)) return false;
        if (failure)
            NetLogError(std::string(side) + " Handler of " + name + " failed: " + *failure);
        return true;
    }
};

/// The reason a connection is closed for a message it could not decode.
inline std::string MalformedMessageReason(std::string_view name, uint32_t messageId) {
    return "malformed " + std::string(name) + " (message id " + std::to_string(messageId) + ")";
}

}  // namespace zoo::net
