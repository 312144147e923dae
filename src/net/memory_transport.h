/*
 * Declares the two ends of a connection that stays inside one process, with queues of byte vectors
 * in place of sockets. Each end keeps an inbox of connect, data and disconnect events and a raw
 * pointer to its peer, or to several peers on the server. Mutual friendship opens the private
 * methods through which one end reports frames and departures to the other.
 */
#pragma once

#include <deque>
#include <map>
#include <memory>

#include "net/transport.h"

namespace zoo::net {

class MemoryClientTransport;

/// In-process transport for tests: a server "listens" on a number in a process-wide table and
/// clients reach it by that number. Frames are delivered on the receiver's next poll, in order.
class MemoryServerTransport : public ServerTransport {
  public:
    ~MemoryServerTransport() override;

    bool Start(uint16_t port) override;
    void Stop() override;
    // Derived from the port, so 0 is the stopped state and boundPort() returns 0 then.
    bool active() const override { return port_ != 0; }
    uint16_t boundPort() const override { return port_; }
    void Send(int connectionId, std::span<const uint8_t> frame) override;
    using ServerTransport::Disconnect;
    void Disconnect(int connectionId, const CloseStatus& status) override;
    void Poll() override;

  private:
    friend class MemoryClientTransport;
    struct Event {
        enum Kind { kConnect, kData, kDisconnect } kind;
        int connectionId;
        std::vector<uint8_t> bytes;
        // Carries meaning for kDisconnect only; a connect or data event built without a status
        // just keeps this default.
        CloseStatus peer = CloseStatus::Abnormal();
    };
    void Accept(MemoryClientTransport* client, int connectionId);
    void FromClient(int connectionId, std::span<const uint8_t> frame);
    void ClientGone(int connectionId, const CloseStatus& peer);

    uint16_t port_ = 0;
    // Not owned, so an entry must be gone before its client is destroyed.
    std::map<int, MemoryClientTransport*> clients_;
    std::deque<Event> inbox_;
};

class MemoryClientTransport : public ClientTransport {
  public:
    ~MemoryClientTransport() override;

    void Connect(const std::string& host, uint16_t port, bool secure) override;
    using ClientTransport::Disconnect;
    void Disconnect(const CloseStatus& status) override;
    bool connected() const override { return state_ == State::kConnected; }
    void Send(std::span<const uint8_t> frame) override;
    void Poll() override;

    /// The address the server sees this client connect from.
    std::string remoteAddress = "127.0.0.1";

  private:
    friend class MemoryServerTransport;
    // connected() is true for kConnected only, so a client still in kConnecting reports false.
    enum class State { kIdle, kConnecting, kConnected };
    struct Event {
        enum Kind { kConnect, kData, kDisconnect } kind;
        std::vector<uint8_t> bytes;
        CloseStatus peer = CloseStatus::Abnormal();
    };
    void FromServer(std::span<const uint8_t> frame);
    void ServerGone(const CloseStatus& peer);

    State state_ = State::kIdle;
    MemoryServerTransport* server_ = nullptr;
    int connectionId_ = 0;
    std::deque<Event> inbox_;
};

}  // namespace zoo::net
