#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "net/network_message.h"

namespace zoo::net {

// Messages of the layer itself. Names are their stable ids; see docs/protocol.md.

/// The version of everything in docs/protocol.md; a server refuses a client of another one.
inline constexpr uint32_t kProtocolVersion = 5;

/// The client's first message on every connection.
struct HelloMessage {
    static constexpr std::string_view kMessageName = "zoo.Hello";
    uint32_t protocolVersion = 0;
    template <class S>
    void Serialize(S& s) {
        s.Value(protocolVersion);
    }
};

/// The server's last message on a connection it closes for a reason (a refused version, bad
/// input): the reason, for the client's log.
struct GoodbyeMessage {
    static constexpr std::string_view kMessageName = "zoo.Goodbye";
    std::string reason;
    template <class S>
    void Serialize(S& s) {
        s.Value(reason);
    }
};

/// A timestamp: the ping carries the sender's unscaled time, the pong echoes it back.
struct TimeStampRecord {
    double sentAt = 0;
    template <class S>
    void Serialize(S& s) {
        s.Value(sentAt);
    }
};

/// A request with no fields: the message id says it all.
struct EmptyRecord {
    template <class S>
    void Serialize(S&) {}
};

struct PingMessage : TimeStampRecord {
    static constexpr std::string_view kMessageName = "zoo.Ping";
};

struct PongMessage : TimeStampRecord {
    static constexpr std::string_view kMessageName = "zoo.Pong";
};

struct ReadyMessage : EmptyRecord {
    static constexpr std::string_view kMessageName = "zoo.Ready";
};

struct AddPlayerMessage : EmptyRecord {
    static constexpr std::string_view kMessageName = "zoo.AddPlayer";
};

/// Full state of one object for one observer.
struct SpawnMessage {
    static constexpr std::string_view kMessageName = "zoo.Spawn";
    uint32_t netId = 0;
    bool isOwner = false;
    bool isLocalPlayer = false;
    /// Non-zero for objects authored in a scene; the client maps them to its own copy.
    uint64_t sceneId = 0;
    /// Template to build when `sceneId` is 0.
    std::string templateName;
    float position[3] = {0, 0, 0};
    float rotation = 0;
    /// Every networked behaviour's full form, in component order (a view: into the sender's
    /// scratch buffer when writing, into the received frame when reading).
    std::span<const uint8_t> payload;
    template <class S>
    void Serialize(S& s) {
        s.Value(netId);
        s.Value(isOwner);
        s.Value(isLocalPlayer);
        s.Value(sceneId);
        s.Value(templateName);
        s.Value(position[0]);
        s.Value(position[1]);
        s.Value(position[2]);
        s.Value(rotation);
        s.Value(payload);
    }
};

/// The object left the observer's view or was destroyed: the client removes its copy.
struct DespawnMessage {
    static constexpr std::string_view kMessageName = "zoo.Despawn";
    uint32_t netId = 0;
    template <class S>
    void Serialize(S& s) {
        s.Value(netId);
    }
};

/// One object's changed fields: the behaviour mask, then each such behaviour's delta form.
struct ObjectDelta {
    /// A one-byte net id and an empty payload: a count the bytes left cannot hold is refused.
    static constexpr uint64_t kMinWireSize = 2;
    uint32_t netId = 0;
    std::span<const uint8_t> payload;
    template <class S>
    void Serialize(S& s) {
        s.Value(netId);
        s.Value(payload);
    }
};

/// Every changed object one connection sees, from one send, in one message.
struct DeltaBatchMessage {
    static constexpr std::string_view kMessageName = "zoo.DeltaBatch";
    std::vector<ObjectDelta> objects;
    template <class S>
    void Serialize(S& s) {
        s.Value(objects);
    }
};

/// A command (client to server) or a call (server to client) on one behaviour.
struct CallMessage {
    static constexpr std::string_view kMessageName = "zoo.Call";
    uint32_t netId = 0;
    uint32_t behaviourIndex = 0;
    uint32_t callId = 0;
    /// The arguments in parameter order, each in its form.
    std::span<const uint8_t> arguments;
    template <class S>
    void Serialize(S& s) {
        s.Value(netId);
        s.Value(behaviourIndex);
        s.Value(callId);
        s.Value(arguments);
    }
};

}  // namespace zoo::net
