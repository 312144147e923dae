#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http.hpp>

#include "standin/realtime_endpoint.h"

namespace zoo::standin {

inline constexpr const char* kRealtimePath = "/realtime/v1/websocket";

/// Takes over a connection whose request asked for the websocket upgrade.
void AcceptRealtime(RealtimeEndpoint& endpoint, boost::asio::ip::tcp::socket socket,
                    boost::beast::http::request<boost::beast::http::string_body> request);

}  // namespace zoo::standin
