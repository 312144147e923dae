#pragma once

#include <map>
#include <memory>
#include <string>

#include "net/transport.h"

namespace zoo::net {

/// How a WebSocket connection ended, in the words of its log line.
struct ConnectionEnd {
    enum class Kind {
        /// Still open, or never started.
        kNone,
        /// The connection or its handshake failed: it never opened.
        kFailed,
        /// The peer's close frame ended it (its code and reason are the close status).
        kClosedByPeer,
        /// This side's close frame, answered by the peer.
        kClosedHere,
        /// This side ended it for a fault: a time-out, a full send queue, a frame of the
        /// peer's that its WebSocket layer failed.
        kEndedHere,
        /// No close frame: the peer, or something between, dropped it.
        kDropped,
    };
    Kind kind = Kind::kNone;
    std::string what;
};

/// Plain `ws` server over Boost.Beast. I/O runs only inside `Poll`, so every callback and
/// every piece of game state stays on the main thread without locks. `Stop` sends every
/// connection a 1001 close frame and waits up to the close time-out for the answers.
class WebSocketServerTransport : public ServerTransport {
  public:
    /// `bindAddress` is a numeric address ("0.0.0.0" for all interfaces, "127.0.0.1" in tests).
    explicit WebSocketServerTransport(std::string bindAddress = "0.0.0.0");
    ~WebSocketServerTransport() override;

    bool Start(uint16_t port) override;
    void Stop() override;
    bool active() const override;
    uint16_t boundPort() const override;
    void Send(int connectionId, std::span<const uint8_t> frame) override;
    using ServerTransport::Disconnect;
    void Disconnect(int connectionId, const CloseStatus& status) override;
    void TurnAway(int connectionId, const CloseStatus& status) override;
    void Poll() override;

    struct Impl;

  private:
    std::string bindAddress_;
    std::shared_ptr<Impl> impl_;
};

/// `ws` or `wss` client over Boost.Beast; `wss` verifies the server certificate against the
/// system trust store (or `caFile` when set) and sends the host name for SNI.
class WebSocketClientTransport : public ClientTransport {
  public:
    WebSocketClientTransport();
    ~WebSocketClientTransport() override;

    void Connect(const std::string& host, uint16_t port, bool secure) override;
    using ClientTransport::Disconnect;
    void Disconnect(const CloseStatus& status) override;
    bool connected() const override;
    void Send(std::span<const uint8_t> frame) override;
    void Poll() override;

    /// How the last connection ended (`kNone` while it is open).
    const ConnectionEnd& end() const;

    /// Request path of the WebSocket upgrade.
    std::string path = "/";
    /// Extra trusted certificates (PEM), e.g. a private CA; empty uses only the system store.
    std::string caFile;

    struct Impl;

  private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace zoo::net
