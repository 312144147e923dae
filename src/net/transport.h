#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace zoo::net {

/// Named limits shared by every transport. Running into one closes the connection that did.
struct TransportLimits {
    /// Largest frame accepted or sent, in bytes.
    size_t maxMessageSize = 256 * 1024;
    /// Bytes allowed to wait in one connection's send queue before it counts as stuck.
    size_t maxSendQueueBytes = 4 * 1024 * 1024;
    /// Seconds without any traffic (keep-alive pings included) before a connection is dropped.
    double idleTimeoutSeconds = 30.0;
    /// Seconds a side waits for the peer's close frame after sending its own.
    double closeTimeoutSeconds = 1.0;
};

/// WebSocket close status codes (RFC 6455 and the project's own range from 4000).
enum class CloseCode : uint16_t {
    kNormal = 1000,
    kGoingAway = 1001,
    kProtocolError = 1002,
    /// A text frame: only binary frames carry batches.
    kUnsupportedData = 1003,
    /// Never sent: reported when a connection ended without a close frame from the peer.
    kAbnormal = 1006,
    /// Sent by the WebSocket layer for a text frame that is not valid UTF-8.
    kInvalidPayload = 1007,
    kPolicyViolation = 1008,
    kMessageTooBig = 1009,
    /// The server could not set the connection up (its player object could not be made).
    kInternalError = 1011,
    kServerFull = 4000,
    kNoSuchRoom = 4001,
    /// Too many connections from the peer's address are waiting for authentication.
    kTooManyFromAddress = 4002,
};

/// The code and short reason a close frame carries. Reasons longer than a close frame can
/// hold (123 bytes) are cut.
struct CloseStatus {
    CloseCode code = CloseCode::kNormal;
    std::string reason = "normal closure";

    static CloseStatus Abnormal() { return {CloseCode::kAbnormal, ""}; }
    static CloseStatus GoingAway() { return {CloseCode::kGoingAway, "server shutting down"}; }
};

/// Process-wide connection id source: ids are never reused within a process.
int NextConnectionId();

/// The key under which connections from `address` are counted together: the address itself
/// for IPv4, its /64 network for IPv6 (one host usually holds a whole /64).
std::string AddressGroup(const std::string& address);

/// The server end of a transport. All callbacks run inside `Poll`, on the caller's thread.
class ServerTransport {
  public:
    virtual ~ServerTransport() = default;

    /// Starts listening; port 0 lets the OS pick (see `boundPort`). False when it cannot.
    virtual bool Start(uint16_t port) = 0;
    virtual void Stop() = 0;
    virtual bool active() const = 0;
    virtual uint16_t boundPort() const = 0;
    virtual void Send(int connectionId, std::span<const uint8_t> frame) = 0;
    /// Closes one connection with a close frame once what was queued for it is sent;
    /// `onDisconnected` follows in a later poll.
    virtual void Disconnect(int connectionId, const CloseStatus& status) = 0;
    void Disconnect(int connectionId) { Disconnect(connectionId, CloseStatus{}); }
    /// `Disconnect` for a connection turned away as it arrived: the caller has logged why (once
    /// for a whole burst), so how the connection ends is not logged again.
    virtual void TurnAway(int connectionId, const CloseStatus& status) {
        Disconnect(connectionId, status);
    }
    /// Runs ready I/O; call once per frame.
    virtual void Poll() = 0;

    /// `remoteAddress` is the peer's numeric address (an IPv4-mapped IPv6 address as IPv4).
    std::function<void(int connectionId, const std::string& remoteAddress)> onConnected;
    std::function<void(int connectionId, std::span<const uint8_t> frame)> onData;
    /// `peer` is the status of the peer's close frame, or `CloseStatus::Abnormal()`.
    std::function<void(int connectionId, const CloseStatus& peer)> onDisconnected;

    TransportLimits limits;
};

/// The client end of a transport. All callbacks run inside `Poll`.
class ClientTransport {
  public:
    virtual ~ClientTransport() = default;

    virtual void Connect(const std::string& host, uint16_t port, bool secure) = 0;
    /// Closes with a close frame once what was queued is sent; `onDisconnected` follows.
    virtual void Disconnect(const CloseStatus& status) = 0;
    void Disconnect() { Disconnect(CloseStatus{}); }
    virtual bool connected() const = 0;
    virtual void Send(std::span<const uint8_t> frame) = 0;
    virtual void Poll() = 0;

    std::function<void()> onConnected;
    std::function<void(std::span<const uint8_t> frame)> onData;
    /// Also raised when a connection attempt fails. `peer` is the status of the server's
    /// close frame, or `CloseStatus::Abnormal()`.
    std::function<void(const CloseStatus& peer)> onDisconnected;

    TransportLimits limits;
};

}  // namespace zoo::net
