#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/guid.h"
#include "net/network_message.h"
#include "net/network_time.h"
#include "net/transport.h"

namespace zoo::net {

class NetworkIdentity;
class NetworkServer;
struct ServerRoom;
class NetworkClient;

/// Cuts a batch into frames of at most `maxFrame` bytes at message boundaries and hands each to
/// `send`. A single message larger than `maxFrame` cannot be sent: false (nothing after it is
/// sent either).
template <class SendFn>
bool SendInFrames(std::span<const uint8_t> batch, size_t maxFrame, SendFn&& send) {
    if (batch.size() <= maxFrame) {
        send(batch);
        return true;
    }
    NetworkReader reader(batch);
    size_t frameStart = 0;
    while (reader.remaining() > 0) {
        size_t messageStart = reader.position();
        uint64_t id;
        std::span<const uint8_t> payload;
        if (!reader.ReadVarUInt(id) || !reader.ReadBlock(payload)) return false;
        size_t messageEnd = reader.position();
        if (messageEnd - messageStart > maxFrame) return false;
        if (messageEnd - frameStart > maxFrame) {
            send(batch.subspan(frameStart, messageStart - frameStart));
            frameStart = messageStart;
        }
    }
    if (frameStart < batch.size()) send(batch.subspan(frameStart));
    return true;
}

/// One end of a link: collects this frame's messages into one batch that `Flush` sends as a
/// single transport frame.
class NetworkConnection {
  public:
    explicit NetworkConnection(int connectionId) : connectionId(connectionId) {}
    virtual ~NetworkConnection() = default;
    NetworkConnection(const NetworkConnection&) = delete;
    NetworkConnection& operator=(const NetworkConnection&) = delete;

    template <NetworkMessage T>
    void Send(const T& message) {
        WriteMessage(batch_, message);
    }
    /// Appends an already encoded message (id + payload block).
    void SendRaw(std::span<const uint8_t> encoded) { batch_.WriteBytes(encoded); }

    /// Drops the batch once it has gone out.
    void ClearBatch() { batch_.Clear(); }

    /// Closes the link; the owner reports the disconnect in a later poll.
    virtual void Disconnect() = 0;

    /// Smoothed round-trip time in seconds (0 until the first pong).
    double rtt() const { return rttAverage.value(); }

    const int connectionId;
    bool isAuthenticated = false;
    bool isReady = false;
    /// Whatever the authenticator attaches on acceptance (e.g. the room and the user).
    std::any authenticationData;

    // Internal bookkeeping.
    NetworkWriter& batch() { return batch_; }
    ExponentialMovingAverage rttAverage{NetworkTime::kPingWindow};
    double lastPingTime = -1e9;

  protected:
    NetworkWriter batch_;
};

/// The server's view of one client.
class NetworkConnectionToClient : public NetworkConnection {
  public:
    NetworkConnectionToClient(int id, NetworkServer* server)
        : NetworkConnection(id), server_(server) {}

    void Disconnect() override;
    /// Closes with this status in the close frame (e.g. 1008 for a refused login).
    void Disconnect(const CloseStatus& status);

    /// The connection's player object, once one was added.
    NetworkIdentity* identity = nullptr;
    /// Objects this connection owns (its player object included).
    std::set<NetworkIdentity*> owned;
    /// Objects this connection currently sees.
    std::set<NetworkIdentity*> observing;

    double connectedAt = 0;
    /// The peer's numeric address, as the transport saw it.
    std::string remoteAddress;
    /// Counted among its address's connections waiting for authentication.
    bool countedAsWaiting = false;
    bool disconnecting = false;
    /// The client's `zoo.Hello` with a matching protocol version has arrived.
    bool greeted = false;
    /// The room of its player object, as the server last placed it, and the server's entry.
    std::optional<engine::Guid> room;
    ServerRoom* serverRoom = nullptr;
    /// The client's close frame once the connection has closed (1006 when there was none).
    CloseStatus closeStatus = CloseStatus::Abnormal();

    // Send bookkeeping of the server.
    /// An object it sees whose changed fields wait for its next send: the behaviours with
    /// changes (bit i = behaviour i) and each behaviour's fields, from
    /// `pendingFields[fieldsBegin]`. A null identity stopped being seen meanwhile.
    struct PendingDelta {
        NetworkIdentity* identity;
        uint64_t behaviours;
        uint32_t fieldsBegin;
    };
    std::vector<PendingDelta> pendingDeltas;
    std::vector<uint64_t> pendingFields;
    /// Moves on at every send, so that the pending entries its observed objects hold all lapse.
    uint32_t sendGeneration = 1;
    /// Deltas of this frame's send that it shares with the others sent in this frame (indices
    /// into the server's encoded deltas).
    std::vector<uint32_t> frameDeltas;
    /// The frame of each send interval it is sent in, and its place in that frame's list.
    uint32_t sendSlot = 0;
    size_t slotIndex = 0;
    /// The server's frame count of the last frame in which it was due a send.
    uint64_t dueFrame = 0;

  private:
    NetworkServer* server_;
};

/// The client's view of its server.
class NetworkConnectionToServer : public NetworkConnection {
  public:
    NetworkConnectionToServer(int id, NetworkClient* client)
        : NetworkConnection(id), client_(client) {}

    void Disconnect() override;

  private:
    NetworkClient* client_;
};

}  // namespace zoo::net
