#pragma once

// What the fuzz targets and the seed generator share: the input layout and a networked
// behaviour whose commands take every argument form.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/templates.h"
#include "engine/vec.h"
#include "net/network_behaviour.h"
#include "net/network_identity.h"
#include "net/network_match.h"

namespace zoo::fuzz {

/// An input is a run of frames, each a two-byte header (bit 15: the channel, the other bits:
/// the length) and then the frame's bytes. A header cut short ends the run; a length beyond
/// the input takes what is left.
inline void ForEachFrame(const uint8_t* data, size_t size,
                         const std::function<void(int channel, std::span<const uint8_t>)>& fn) {
    size_t pos = 0;
    while (pos + 2 <= size) {
        const unsigned header = (unsigned{data[pos]} << 8) | data[pos + 1];
        pos += 2;
        const size_t length = std::min<size_t>(header & 0x7FFF, size - pos);
        fn(static_cast<int>(header >> 15), {data + pos, length});
        pos += length;
    }
}

/// Builds inputs in the layout above.
class FrameRecorder {
  public:
    void Add(int channel, std::span<const uint8_t> frame) {
        const size_t length = std::min<size_t>(frame.size(), 0x7FFF);
        bytes_.push_back(static_cast<uint8_t>((channel ? 0x80 : 0) | (length >> 8)));
        bytes_.push_back(static_cast<uint8_t>(length));
        bytes_.insert(bytes_.end(), frame.begin(), frame.begin() + static_cast<long>(length));
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

/// The server target gives every admitted fuzz connection the same player object, the second
/// one it spawns, so that commands in the corpus find it.
inline constexpr uint32_t kMemberNetId = 2;

/// A player object whose commands take each argument form the game uses, and more.
class FuzzPlayer : public net::NetworkBehaviour {
  public:
    static constexpr const char* kTemplate = "FuzzPlayer";
    static constexpr const char* kSetScore = "FuzzPlayer.SetScore";
    static constexpr const char* kPlace = "FuzzPlayer.Place";
    static constexpr const char* kSay = "FuzzPlayer.Say";
    static constexpr const char* kArrange = "FuzzPlayer.Arrange";
    static constexpr const char* kTune = "FuzzPlayer.Tune";

    SyncVar<int32_t> score{this, 0};
    SyncVar<std::string> name{this, std::string()};
    SyncVar<engine::Vec3> spot{this, engine::Vec3{}};

    static void Register() {
        RegisterCommand<&FuzzPlayer::CmdSetScore>(kSetScore);
        RegisterCommand<&FuzzPlayer::CmdPlace>(kPlace);
        RegisterCommand<&FuzzPlayer::CmdSay>(kSay);
        RegisterCommand<&FuzzPlayer::CmdArrange>(kArrange);
        RegisterCommand<&FuzzPlayer::CmdTune>(kTune);
        engine::Templates::Register(kTemplate, [](engine::GameObject& root) {
            root.AddComponent<net::NetworkIdentity>();
            root.AddComponent<net::NetworkMatch>();
            root.AddComponent<FuzzPlayer>();
        });
    }

    void SetScore(int32_t value) { SendCommand(kSetScore, value); }

  private:
    void CmdSetScore(int32_t value) { score = value; }
    void CmdPlace(int32_t slot, engine::Vec2Int cell) { score = slot ^ cell.x ^ cell.y; }
    void CmdSay(std::string text) { name = text; }
    void CmdArrange(std::vector<int32_t> slots, std::optional<std::string> label) {
        score = static_cast<int32_t>(slots.size());
        if (label) name = *label;
    }
    void CmdTune(float amount, bool on, uint8_t code, engine::Vec3 where) {
        score = on ? code : 0;
        spot = engine::Vec3{where.x + amount, where.y, where.z};
    }
};

}  // namespace zoo::fuzz
