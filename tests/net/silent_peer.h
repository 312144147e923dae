#pragma once

#include <boost/asio.hpp>
#include <cstdint>
#include <string>

namespace zoo::net::testing {

/// A peer that completes the WebSocket upgrade and then never reads or writes again: not even
/// a zoo.Hello, nor an answer to a ping or a close frame. `from` is the local address it
/// connects from (any 127.x.y.z is this machine).
class SilentPeer {
  public:
    explicit SilentPeer(uint16_t port, const std::string& from = "127.0.0.1") : socket_(io_) {
        socket_.open(boost::asio::ip::tcp::v4());
        socket_.bind({boost::asio::ip::make_address(from), 0});
        socket_.connect({boost::asio::ip::make_address("127.0.0.1"), port});
        const std::string upgrade =
            "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: "
            "Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: "
            "13\r\n\r\n";
        boost::asio::write(socket_, boost::asio::buffer(upgrade));
        socket_.non_blocking(true);
    }

    /// Whether the server has closed the TCP connection. Reads (and drops) what has arrived, so
    /// a test that wants the peer to stop reading does not call it.
    bool Ended() {
        char buffer[4096];
        boost::system::error_code ec;
        while (!ec) socket_.read_some(boost::asio::buffer(buffer), ec);
        return ec != boost::asio::error::would_block;
    }

  private:
    boost::asio::io_context io_;
    boost::asio::ip::tcp::socket socket_;
};

}  // namespace zoo::net::testing
