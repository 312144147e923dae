// The wire batch reader: the framing, every layer message and the game's argument lists. A
// value that decodes must measure as many bytes as it writes and decode back to itself.

#include <cstdlib>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/vec.h"
#include "match/animal_read_write_functions.h"
#include "net/internal_messages.h"
#include "net/network_connection.h"

namespace {

using namespace zoo;

/// A call's arguments read as one record, as the call dispatch reads them.
template <class... T>
struct Arguments {
    static constexpr std::string_view kMessageName = "arguments";
    std::tuple<T...> values;
    template <class S>
    void Serialize(S& s) {
        std::apply([&](auto&... v) { (s.Value(v), ...); }, values);
    }
};

template <class T>
void RoundTrip(std::span<const uint8_t> payload) {
    T message{};
    if (!net::DecodeMessage(payload, message)) return;
    net::NetworkWriter first;
    first.Write(message);
    if (first.size() != net::WireSize(message)) std::abort();
    T again{};
    if (!net::DecodeMessage(first.span(), again)) std::abort();
    net::NetworkWriter second;
    second.Write(again);
    if (second.data() != first.data()) std::abort();
}

using Inventory = std::optional<std::vector<std::optional<match::Animal>>>;
using Cells = std::optional<std::vector<engine::Vec2Int>>;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> batch(data, size);
    net::NetworkReader reader(batch);
    while (reader.remaining() > 0) {
        uint64_t id;
        std::span<const uint8_t> payload;
        if (!reader.ReadVarUInt(id) || !reader.ReadBlock(payload)) break;
        RoundTrip<net::HelloMessage>(payload);
        RoundTrip<net::GoodbyeMessage>(payload);
        RoundTrip<net::PingMessage>(payload);
        RoundTrip<net::ReadyMessage>(payload);
        RoundTrip<net::SpawnMessage>(payload);
        RoundTrip<net::DespawnMessage>(payload);
        RoundTrip<net::DeltaBatchMessage>(payload);
        RoundTrip<net::CallMessage>(payload);
        RoundTrip<Arguments<Inventory, Cells>>(payload);
        RoundTrip<Arguments<int32_t, int32_t, int32_t>>(payload);
        RoundTrip<Arguments<int32_t, engine::Vec2Int>>(payload);
        RoundTrip<Arguments<float>>(payload);
        RoundTrip<Arguments<std::string>>(payload);
        RoundTrip<Arguments<std::optional<std::string>, bool, uint8_t, engine::Vec3>>(payload);
    }
    // Cutting an outgoing batch into frames reads it the same way.
    net::SendInFrames(batch, 64, [](std::span<const uint8_t>) {});
    return 0;
}
