// Writes the fuzz targets' seed corpora with the project's own encoders:
//   fuzz_seeds <corpus dir>     (scripts/fuzz.sh --seeds runs it into fuzz/corpus)
// Each target's folder is replaced whole, so the corpus is exactly what this program makes.

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/templates.h"
#include "fuzz_support.h"
#include "match/animal_read_write_functions.h"
#include "match/game_scene.h"
#include "net/internal_messages.h"

namespace {

using namespace zoo;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Numbers its files from its own counter, seed-000 first. A copy would count on separately and
// overwrite the same names, so each writer takes over a freshly made folder.
class CorpusFolder {
  public:
    explicit CorpusFolder(const fs::path& path) : path_(path) {
        // Deletes recursively, so the path must hold nothing but generated seeds. A folder that
        // does not exist yet is no error here.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    void Add(const Bytes& bytes) {
        char name[32];
        std::snprintf(name, sizeof name, "seed-%03d", next_++);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement.
        std::ofstream(path_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

  private:
    fs::path path_;
    int next_ = 0;
};

Bytes Batch(const std::function<void(net::NetworkWriter&)>& fill) {
    net::NetworkWriter batch;
    fill(batch);
    return batch.data();
}

// The fold writes the arguments from left to right, and each one's C++ type selects the Write
// overload. Callers therefore spell uint8_t{1} or std::string("north"): a bare 1 would be written
// as an int.
template <class... A>
Bytes Arguments(const A&... args) {
    net::NetworkWriter w;
    (w.Write(args), ...);
    return w.data();
}

// Two filled slots and six empty ones, so one list exercises both the present and the absent form
// of an entry.
std::vector<std::optional<match::Animal>> SampleInventory() {
    std::vector<std::optional<match::Animal>> slots(8);
    slots[0] = match::Animal(4, 0);
    slots[3] = match::Animal(13, 2);
    return slots;
}

/// Plausible arguments for a call, from its argument forms.
Bytes SampleArguments(const std::vector<std::string>& forms) {
    // The strings compared below have to match the registered form names exactly, and values are
    // written in the order of the forms.
    net::NetworkWriter w;
    for (const std::string& form : forms) {
        if (form == "float") {
            w.Write(0.5f);
        } else if (form == "signed 32-bit integer") {
            w.Write(int32_t{3});
        } else if (form == "cell") {
            w.Write(engine::Vec2Int{2, 7});
        } else if (form == "text") {
            w.Write(std::string("wave"));
        } else if (form == "list of animal record or absent") {
            // The outer optional is the "or absent" of the list itself, apart from the optional
            // around each slot.
            w.Write(std::optional(SampleInventory()));
        } else if (form == "list of cell or absent") {
            w.Write(std::optional(std::vector<engine::Vec2Int>{{1, 2}, {3, 4}}));
        } else {
            std::fprintf(stderr, "fuzz_seeds: no sample for the form '%s'\n", form.c_str());
            // Stops rather than skipping the argument, which would leave the call's bytes one
            // value short. A call with a new form needs a branch above before seeds can be made
            // again.
            std::exit(1);
        }
    }
    return w.data();
}

void WriteWireBatchSeeds(CorpusFolder corpus) {
    const Bytes state = Arguments(int32_t{7}, std::string("north"), engine::Vec3{1, 2, 0});
    const Bytes animals = Arguments(std::optional(SampleInventory()),
                                    std::optional(std::vector<engine::Vec2Int>{{0, 4}}));
    corpus.Add(Batch([&](net::NetworkWriter& b) {
        net::WriteMessage(b, net::HelloMessage{net::kProtocolVersion});
        net::WriteMessage(b, net::GoodbyeMessage{"protocol version 1, this server speaks 2"});
        net::WriteMessage(b, net::PingMessage{{1.25}});
        net::WriteMessage(b, net::PongMessage{{1.25}});
        net::WriteMessage(b, net::ReadyMessage{});
        net::WriteMessage(b, net::AddPlayerMessage{});
        net::WriteMessage(b, net::SpawnMessage{5, true, true, 0, "TestUnit", {1, 2, 0}, 90, state});
        net::WriteMessage(b, net::DespawnMessage{5});
    }));
    corpus.Add(Batch([&](net::NetworkWriter& b) {
        const Bytes delta = Arguments(uint8_t{1}, uint8_t{5}, int32_t{-1}, 1.5f, 0.0f, 0.0f);
        const Bytes moved = Arguments(uint8_t{2}, uint8_t{1}, 0.5f, -2.0f);
        // One batch mixes filled entries with an entry that has no bytes, and the next message is
        // a batch with no entries at all.
        net::WriteMessage(b, net::DeltaBatchMessage{{{5, delta}, {300, moved}, {6, {}}}});
        net::WriteMessage(b, net::DeltaBatchMessage{});
        net::WriteMessage(
            b, net::CallMessage{5, 0, net::StableId("PlayerAPI.RpcUpdateAnimals"), animals});
        net::WriteMessage(
            b, net::CallMessage{5, 1, 77, Arguments(int32_t{1}, int32_t{0}, int32_t{-30})});
    }));
    corpus.Add(Batch([&](net::NetworkWriter& b) {
        net::WriteMessage(b, net::CallMessage{2, 0, 9,
                                              Arguments(std::optional<std::string>("hi"), true,
                                                        uint8_t{3}, engine::Vec3{0, 1, 2})});
        // The accented letter takes two bytes in UTF-8, so this text has five letters but six
        // bytes.
        net::WriteMessage(b, net::CallMessage{2, 0, 9, Arguments(std::string("héllo"))});
    }));
}

void WriteServerSeeds(CorpusFolder corpus) {
    using fuzz::FuzzPlayer;
    // Appending to a deque leaves its earlier elements in place, so the views stay valid while
    // more calls are added. It is declared before the commands so that it outlives them.
    std::deque<Bytes> arguments;  // the messages below hold views of these
    auto call = [&](const char* name, Bytes args) {
        arguments.push_back(std::move(args));
        // The view is taken from the stored bytes, not from the args parameter, which is gone once
        // the lambda returns.
        return net::CallMessage{fuzz::kMemberNetId, 0, net::StableId(name), arguments.back()};
    };
    const std::vector<net::CallMessage> commands = {
        call(FuzzPlayer::kSetScore, Arguments(int32_t{42})),
        call(FuzzPlayer::kPlace, Arguments(int32_t{3}, engine::Vec2Int{2, 1})),
        call(FuzzPlayer::kSay, Arguments(std::string("hello"))),
        call(FuzzPlayer::kArrange,
             Arguments(std::vector<int32_t>{0, 1, 2}, std::optional<std::string>("left"))),
        call(FuzzPlayer::kTune, Arguments(0.5f, true, uint8_t{9}, engine::Vec3{1, 2, 3})),
    };
    for (const auto& command : commands) {
        fuzz::FrameRecorder input;
        // Channel 1 sets the top bit of the frame's header: a batch of 300 bytes (0x012C) would
        // start with 0x81 0x2C.
        input.Add(1, Batch([&](net::NetworkWriter& b) {
                      net::WriteMessage(b, net::PingMessage{{0.5}});
                      net::WriteMessage(b, command);
                  }));
        corpus.Add(input.bytes());
    }
    // Three frames in one input, using both channel values, with a command sent ahead of the ready
    // and add-player messages.
    fuzz::FrameRecorder strangers;
    strangers.Add(0, Batch([](net::NetworkWriter& b) {
                      net::WriteMessage(b, net::PingMessage{{0.5}});
                      net::WriteMessage(b, net::PongMessage{{0.25}});
                  }));
    strangers.Add(0, Batch([&](net::NetworkWriter& b) { net::WriteMessage(b, commands[0]); }));
    strangers.Add(1, Batch([](net::NetworkWriter& b) {
                      net::WriteMessage(b, net::ReadyMessage{});
                      net::WriteMessage(b, net::AddPlayerMessage{});
                  }));
    corpus.Add(strangers.bytes());
}

void WriteClientSeeds(CorpusFolder corpus) {
    std::vector<const net::NetworkCalls::Entry*> calls;
    for (const auto* entry : net::NetworkCalls::All()) {
        // Commands travel from client to server, so they are left out of what a server sends here.
        if (entry->kind != net::NetworkCalls::Kind::kCommand) calls.push_back(entry);
    }
    // Advances only when a seed is written; skipped templates use up no id.
    uint32_t netId = 1;
    for (const std::string& name : engine::Templates::Names()) {
        // The client target registers only the game scene's templates, so it could not build this
        // one.
        if (name == fuzz::FuzzPlayer::kTemplate) continue;
        engine::GameObject* object = engine::Templates::Instantiate(name, engine::Vec3{});
        if (object == nullptr || object->GetComponent<net::NetworkIdentity>() == nullptr) continue;
        const auto behaviours = object->GetComponents<net::NetworkBehaviour>();
        net::NetworkWriter state;
        net::NetworkWriter delta;
        uint64_t mask = 0;
        for (size_t i = 0; i < behaviours.size(); ++i) {
            behaviours[i]->SerializeSyncVars(state, true);
            // Bit i stands for the behaviour at index i, so if those at 0 and 2 have sync
            // variables the mask is 1 + 4 = 5. The 64-bit mask limits an object to 64 behaviours.
            if (behaviours[i]->syncVarCount() > 0) mask |= uint64_t{1} << i;
        }
        // The mask precedes all the payloads, which is why it is completed in a loop of its own
        // before any delta is serialized.
        delta.WriteVarUInt(mask);
        for (auto* behaviour : behaviours) {
            // Has to agree with the test that built the mask; otherwise a payload would follow
            // without its bit.
            if (behaviour->syncVarCount() == 0) continue;
            // Marks each variable as changed so that the delta form carries them all; three
            // variables set bits 1, 2 and 4.
            for (size_t bit = 0; bit < behaviour->syncVarCount(); ++bit) {
                behaviour->SetSyncVarDirtyBit(uint64_t{1} << bit);
            }
            behaviour->SerializeSyncVars(delta, false);
        }
        const bool player = name == match::kPlayerControllerTemplate;
        fuzz::FrameRecorder input;
        // The spawn comes first because the delta here and the calls in the next frame address the
        // object by its netId.
        input.Add(0, Batch([&](net::NetworkWriter& b) {
                      net::WriteMessage(
                          b, net::SpawnMessage{
                                 netId, player, player, 0, name, {0.5f, 1, 0}, 0, state.span()});
                      if (mask != 0) {
                          // The second object is one the client does not hold.
                          net::WriteMessage(
                              b, net::DeltaBatchMessage{
                                     {{netId, delta.span()}, {netId + 1000, delta.span()}}});
                      }
                  }));
        input.Add(0, Batch([&](net::NetworkWriter& b) {
                      for (uint32_t i = 0; i < behaviours.size(); ++i) {
                          for (const auto* entry : calls) {
                              // Keeps a call to behaviours of the type it was registered for. The
                              // index i sent with it is the same position in the behaviours list
                              // that the mask uses.
                              if (!entry->accepts(*behaviours[i])) continue;
                              // Kept in a named variable because the message only views these
                              // bytes and they must last until it is written.
                              const Bytes args = SampleArguments(entry->argumentForms);
                              net::WriteMessage(
                                  b, net::CallMessage{netId, i, net::StableId(entry->name), args});
                          }
                      }
                      // Comes last, since a call after it would address an object that has been
                      // removed.
                      net::WriteMessage(b, net::DespawnMessage{netId});
                  }));
        corpus.Add(input.bytes());
        ++netId;
    }
}

void WriteJsonSeeds(CorpusFolder corpus) {
    const char* replies[] = {
        R"({"id":"6f1c2a9e-0000-4000-8000-000000000001","email":"ann@example.org"})",
        R"([{"username":"Ann","trophies":1200,"pfp":3,"tutorial_stage":"done","gems":40}])",
        R"({"gameID":"00000000-0000-0000-0000-000000000001","PLAYER1":"u-1","PLAYER2":"","STATE":0})",
        R"({"openRooms":2,"error":null,"nested":{"list":[1,-2.5e3,true,false,null,"\u00e9\ud83d\ude00"]}})",
        R"("just text")",
        // A number beyond 64 bits, read as an integer field.
        R"({"code":1212077744477277777777771,"message":"x"})",
    };
    // These seeds are bare text without frame headers, because the JSON target parses its whole
    // input as one reply. The terminating zero is not part of the seed.
    for (const char* reply : replies) {
        std::string text(reply);
        corpus.Add(Bytes(text.begin(), text.end()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A wrong argument count ends the program before any folder is touched.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    engine::Log::SetConsoleEnabled(false);
    // Must exist before WriteClientSeeds instantiates templates, and the registrations below must
    // run first as well, since that function walks the tables they fill.
    engine::Engine engine(std::make_shared<engine::ManualClock>());
    match::RegisterGameScene();
    fuzz::FuzzPlayer::Register();
    // Each folder is emptied just before its own writer runs. If a writer exits early, the folders
    // after it keep their previous seeds.
    WriteWireBatchSeeds(CorpusFolder(root / "wire_batch"));
    WriteServerSeeds(CorpusFolder(root / "server_messages"));
    WriteClientSeeds(CorpusFolder(root / "client_messages"));
    WriteJsonSeeds(CorpusFolder(root / "json_reply"));
    return 0;
}
