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
};

/// Process-wide connection id source: ids are never reused within a process.
int NextConnectionId();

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
    /// Closes one connection; `onDisconnected` follows in a later poll.
    virtual void Disconnect(int connectionId) = 0;
    /// Runs ready I/O; call once per frame.
    virtual void Poll() = 0;

    std::function<void(int connectionId)> onConnected;
    std::function<void(int connectionId, std::span<const uint8_t> frame)> onData;
    std::function<void(int connectionId)> onDisconnected;

    TransportLimits limits;
};

/// The client end of a transport. All callbacks run inside `Poll`.
class ClientTransport {
  public:
    virtual ~ClientTransport() = default;

    virtual void Connect(const std::string& host, uint16_t port, bool secure) = 0;
    virtual void Disconnect() = 0;
    virtual bool connected() const = 0;
    virtual void Send(std::span<const uint8_t> frame) = 0;
    virtual void Poll() = 0;

    std::function<void()> onConnected;
    std::function<void(std::span<const uint8_t> frame)> onData;
    /// Also raised when a connection attempt fails.
    std::function<void()> onDisconnected;

    TransportLimits limits;
};

}  // namespace zoo::net
