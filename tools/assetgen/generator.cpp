/*
 * Turns the animal catalog into placeholder assets: pictures painted in memory and saved as PNG,
 * sounds and music synthesised and saved as WAV. GenerateAssets parses the catalog, then passes
 * one Output through the steps, which write each file and append its manifest entry at the same
 * time. The manifest is therefore built last, from the collected lists. Pictures from MenuArt go
 * through the same Output, and that code in turn calls back here for the animals' bodies, sprites
 * and colours.
 */
#include "generator.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "engine/log.h"
#include "menu_art.h"
#include "paint.h"
#include "synth.h"

namespace zoo::assetgen {

namespace {

using gfx::Color;
using gfx::Image;
using nlohmann::ordered_json;

// Serves as both the picture size and the pixels per unit of animal sprites, so an animal is
// exactly one unit wide.
constexpr int kUnitPixels = 128;  // one board cell

// Collects the result of a run: writes files below root and remembers what to list. A failed write
// does not stop the run; it turns ok false for good, and GenerateAssets reports it at the end. The
// ordered JSON type keeps keys in the order they are added, so the manifest's layout is stable.
struct Output {
    std::filesystem::path root;
    ordered_json sprites = ordered_json::array();
    ordered_json sounds = ordered_json::array();
    ordered_json music = ordered_json::array();
    bool ok = true;

    void Sprite(const std::string& name, const std::string& path, const Image& image,
                float pixelsPerUnit) {
        // The save stands left of && so that it still runs after an earlier failure; the other way
        // round, one bad file would skip all later ones. The entry below is added whether or not
        // the save worked.
        ok = image.SavePng(root / path) && ok;
        sprites.push_back({{"name", name},
                           {"path", path},
                           {"pixelsPerUnit", pixelsPerUnit},
                           {"placeholder", true}});
    }
    // The file is named after `name`; `key` goes into the manifest only.
    void Sound(const std::string& name, const std::string& key, const Samples& samples) {
        std::string path = "audio/sfx/" + name + ".wav";
        ok = WriteWav(root / path, samples) && ok;
        sounds.push_back({{"name", name}, {"key", key}, {"path", path}, {"placeholder", true}});
    }
    void Music(const std::string& name, const std::string& type, const Samples& samples) {
        std::string path = "audio/music/" + name + ".wav";
        ok = WriteWav(root / path, samples) && ok;
        music.push_back({{"name", name}, {"type", type}, {"path", path}, {"placeholder", true}});
    }
};

// Scales the colour channels and leaves alpha alone, so a translucent colour stays as translucent:
// a channel of 0.6 becomes 0.39 with the default factor.
Color Darker(Color c, float f = 0.65f) {
    return {c.r * f, c.g * f, c.b * f, c.a};
}

/// The colour and body of each animal line, by catalog id.
struct Look {
    Color body;
    // Colour of the id number that AnimalSprite prints; AnimalBody does not use it.
    Color label;
    enum Shape { Capybara, Sheep, Egg, Chic, Bull, Cow, Dragon, Barn, Plain } shape;
};

// The id ranges do not overlap, so the order of the tests is free. Ids outside 1 to 19 get the
// Plain look, including the 0 that callers pass for a catalog entry without an id.
Look LookFor(int id) {
    if (id >= 1 && id <= 3) return {{0.62f, 0.43f, 0.27f}, Color::white(), Look::Capybara};
    if (id >= 4 && id <= 6) return {{0.92f, 0.92f, 0.88f}, {0.2f, 0.2f, 0.2f}, Look::Sheep};
    if (id == 7) return {{0.98f, 0.93f, 0.78f}, {0.35f, 0.25f, 0.1f}, Look::Egg};
    if (id >= 8 && id <= 9) return {{1.0f, 0.84f, 0.2f}, {0.3f, 0.2f, 0.0f}, Look::Chic};
    if (id >= 10 && id <= 12) return {{0.62f, 0.18f, 0.12f}, Color::white(), Look::Bull};
    if (id == 15) return {{1.0f, 0.86f, 0.35f}, {0.3f, 0.2f, 0.0f}, Look::Cow};
    if (id >= 13 && id <= 14) return {{0.96f, 0.96f, 0.96f}, {0.1f, 0.1f, 0.1f}, Look::Cow};
    if (id >= 16 && id <= 18) return {{0.25f, 0.62f, 0.35f}, Color::white(), Look::Dragon};
    if (id == 19) return {{0.72f, 0.2f, 0.18f}, Color::white(), Look::Barn};
    return {{0.5f, 0.5f, 0.8f}, Color::white(), Look::Plain};
}

}  // namespace

gfx::Color AnimalBodyColor(int id) {
    return LookFor(id).body;
}

// Paints back to front: later shapes cover earlier ones. Outlines are the same shape drawn
// slightly larger in a darker colour beneath the body, so the capybara's 96 and 88 pixel wide
// rectangles leave a rim of 4 pixels on each side.
Image AnimalBody(int id) {
    Image image(kUnitPixels, kUnitPixels);
    Painter p(image);
    Look look = LookFor(id);
    Color outline = Darker(look.body);
    const float c = kUnitPixels / 2.0f;
    switch (look.shape) {
        case Look::Capybara:
            p.RoundedRect(16, 30, 96, 70, 30, outline);
            p.RoundedRect(20, 34, 88, 62, 26, look.body);
            p.Circle(44, 38, 8, outline);
            p.Circle(84, 38, 8, outline);
            break;
        case Look::Sheep:
            // All six outline circles go down before any fleece circle. In a single loop, the
            // outline of a later puff would cut across the fleece of its neighbours.
            for (float dx : {-26.0f, 0.0f, 26.0f})
                for (float dy : {-14.0f, 12.0f}) p.Circle(c + dx, 58 + dy, 24, outline);
            for (float dx : {-26.0f, 0.0f, 26.0f})
                for (float dy : {-14.0f, 12.0f}) p.Circle(c + dx, 58 + dy, 21, look.body);
            break;
        case Look::Egg:
            p.Ellipse(c, 62, 38, 48, outline);
            p.Ellipse(c, 62, 34, 44, look.body);
            for (auto [x, y] : {std::pair{50.0f, 44.0f}, {76.0f, 56.0f}, {58.0f, 80.0f}})
                p.Circle(x, y, 5, {0.8f, 0.7f, 0.5f});
            break;
        case Look::Chic:
            p.Circle(c, 60, 42, outline);
            p.Circle(c, 60, 38, look.body);
            p.Triangle(c - 8, 62, c + 8, 62, c, 76, {0.95f, 0.5f, 0.1f});
            break;
        case Look::Bull:
            // Horns come before the head, which then covers their inner corners: (40, 30) lies 40
            // pixels from the head's centre, inside its radius of 42.
            p.Triangle(22, 38, 40, 30, 14, 8, {0.95f, 0.92f, 0.8f});
            p.Triangle(106, 38, 88, 30, 114, 8, {0.95f, 0.92f, 0.8f});
            p.Circle(c, 62, 42, outline);
            p.Circle(c, 62, 38, look.body);
            break;
        case Look::Cow:
            p.Circle(c, 60, 44, outline);
            p.Circle(c, 60, 40, look.body);
            p.Ellipse(40, 76, 12, 9, {0.1f, 0.1f, 0.1f});
            p.Ellipse(88, 34, 10, 8, {0.1f, 0.1f, 0.1f});
            if (id == 15) p.Ellipse(c, 14, 26, 6, {1.0f, 0.95f, 0.6f});  // halo
            break;
        case Look::Dragon:
            // The wings' inner tips lie under the body circle drawn after them, so they seem to
            // grow out from behind it.
            p.Triangle(10, 40, 40, 56, 24, 86, Darker(look.body, 0.8f));
            p.Triangle(118, 40, 88, 56, 104, 86, Darker(look.body, 0.8f));
            p.Circle(c, 60, 38, outline);
            p.Circle(c, 60, 34, look.body);
            break;
        case Look::Barn:
            p.Triangle(12, 50, 116, 50, c, 10, Darker(look.body));
            p.RoundedRect(22, 48, 84, 56, 4, look.body);
            p.RoundedRect(50, 70, 28, 34, 2, Darker(look.body));
            break;
        case Look::Plain:
            p.Circle(c, 60, 40, look.body);
            break;
    }
    // Eyes are shared by all shapes with a face and come after the switch, on top of the body. A
    // new shape gets them unless it is excluded here.
    if (look.shape != Look::Barn && look.shape != Look::Egg) {
        p.Circle(c - 14, 52, 5, {0.1f, 0.1f, 0.1f});
        p.Circle(c + 14, 52, 5, {0.1f, 0.1f, 0.1f});
    }
    return image;
}

Image AnimalSprite(int id, const std::string& displayName) {
    // Starts from AnimalBody, so the board sprite and the almanac portrait show the same figure.
    Image image = AnimalBody(id);
    Painter p(image);
    Look look = LookFor(id);
    const float c = kUnitPixels / 2.0f;
    // A name banner, so every unit can be told apart at a glance.
    p.RoundedRect(4, 100, 120, 24, 8, {0, 0, 0, 0.55f});
    // The banner spans rows 100 to 124, so 112 is its middle. Names longer than 12 get the smaller
    // size to fit; size() counts bytes, so an accented letter weighs more than one.
    p.Text(displayName, c, 112, displayName.size() > 12 ? 12 : 15, Color::white());
    p.Text(std::to_string(id), 112, 14, 14, look.label);
    return image;
}

namespace {

Image Solid(int w, int h, Color color) {
    return Image(w, h, gfx::Rgba8::From(color));
}

// The border is a full-size rectangle with the fill laid over it, inset on every side. The inner
// radius shrinks by the border width to keep the rim even round the corners: 192 x 72 with radius
// 20 and border 4 gets a fill of 184 x 64 with radius 16. The lower bound of 0 covers borders
// thicker than the radius.
Image Rounded(int w, int h, float radius, Color color, Color border = Color::clear(),
              float borderWidth = 0) {
    Image image(w, h);
    Painter p(image);
    if (borderWidth > 0) p.RoundedRect(0, 0, w, h, radius, border);
    p.RoundedRect(borderWidth, borderWidth, w - 2 * borderWidth, h - 2 * borderWidth,
                  std::max(0.0f, radius - borderWidth), color);
    return image;
}

// A kind without a branch gets a picture with nothing painted on it and no error, so the names
// listed in MakeArt must match these exactly.
Image Icon(const std::string& kind) {
    Image image(64, 64);
    Painter p(image);
    if (kind == "trophy") {
        p.RoundedRect(16, 8, 32, 28, 10, {1.0f, 0.78f, 0.1f});
        p.RoundedRect(28, 34, 8, 14, 2, {0.85f, 0.6f, 0.05f});
        p.RoundedRect(18, 48, 28, 8, 3, {0.85f, 0.6f, 0.05f});
    } else if (kind == "gem") {
        p.Triangle(8, 24, 56, 24, 32, 58, {0.2f, 0.75f, 0.95f});
        p.Triangle(18, 8, 46, 8, 56, 24, {0.5f, 0.88f, 1.0f});
        p.Triangle(18, 8, 8, 24, 56, 24, {0.5f, 0.88f, 1.0f});
    } else if (kind == "heart") {
        p.Circle(22, 24, 14, {0.9f, 0.15f, 0.25f});
        p.Circle(42, 24, 14, {0.9f, 0.15f, 0.25f});
        p.Triangle(9, 30, 55, 30, 32, 56, {0.9f, 0.15f, 0.25f});
    } else if (kind == "shovel") {
        p.RoundedRect(29, 4, 6, 34, 3, {0.55f, 0.35f, 0.2f});
        p.RoundedRect(18, 34, 28, 26, 10, {0.7f, 0.72f, 0.75f});
    } else if (kind == "milk") {
        p.RoundedRect(18, 16, 28, 42, 6, Color::white());
        p.RoundedRect(24, 6, 16, 12, 3, {0.3f, 0.55f, 0.95f});
        p.RoundedRect(18, 30, 28, 10, 0, {0.3f, 0.55f, 0.95f});
    } else if (kind == "circle") {
        p.Circle(32, 32, 30, Color::white());
    } else if (kind == "avatar") {
        p.Circle(32, 32, 31, {0.35f, 0.4f, 0.55f});
        p.Circle(32, 25, 12, {0.85f, 0.85f, 0.9f});
        p.Ellipse(32, 54, 20, 13, {0.85f, 0.85f, 0.9f});
    }
    return image;
}

void MakeArt(Output& out, const nlohmann::json& animals) {
    for (const auto& a : animals) {
        // The asset name is both sprite name and file name, so it has to be unique in the catalog.
        // It falls back to the display name, and MenuArt uses the same fallback to keep its
        // almanac names in step.
        std::string asset = a.value("asset", a.value("displayName", "Animal"));
        out.Sprite(asset, "art/animals/" + asset + ".png",
                   AnimalSprite(a.value("id", 0), a.value("displayName", asset)), kUnitPixels);
    }
    // 64 pixels at 64 per unit make a square of one unit, the same as an animal sprite. The goal
    // below comes out 320 / 64 = 5 units wide.
    out.Sprite("CellLight", "art/board/cell_light.png", Solid(64, 64, {0.56f, 0.78f, 0.42f}), 64);
    out.Sprite("CellDark", "art/board/cell_dark.png", Solid(64, 64, {0.49f, 0.71f, 0.37f}), 64);
    out.Sprite("TerritoryMine", "art/board/territory_mine.png",
               Solid(64, 64, {0.3f, 0.55f, 1.0f, 0.18f}), 64);
    out.Sprite("TerritoryTheirs", "art/board/territory_theirs.png",
               Solid(64, 64, {1.0f, 0.35f, 0.3f, 0.18f}), 64);
    out.Sprite("Goal", "art/board/goal.png", Rounded(320, 24, 8, {0.95f, 0.95f, 0.95f}), 64);
    out.Sprite("Panel", "art/ui/panel.png", Rounded(96, 96, 24, Color::white()), 100);
    out.Sprite("Button", "art/ui/button.png",
               Rounded(192, 72, 20, Color::white(), {0.75f, 0.75f, 0.75f}, 4), 100);
    out.Sprite("Slot", "art/ui/slot.png",
               Rounded(128, 128, 20, {1, 1, 1, 0.35f}, {1, 1, 1, 0.9f}, 5), 100);
    out.Sprite("Bar", "art/ui/bar.png", Rounded(128, 20, 10, Color::white()), 100);
    out.Sprite("InputField", "art/ui/input_field.png",
               Rounded(256, 64, 10, Color::white(), {0.55f, 0.55f, 0.6f}, 3), 100);
    for (const char* icon : {"trophy", "gem", "heart", "shovel", "milk", "circle", "avatar"}) {
        std::string name = icon;
        // Capitalises the sprite name only: "gem" is listed as "Gem" but stored as gem.png. The
        // arithmetic needs a lower-case ASCII letter in front.
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
        out.Sprite(name, std::string("art/ui/") + icon + ".png", Icon(icon), 64);
    }
}

void MakeSounds(Output& out) {
    Samples deploy;
    AddSweep(deploy, 0, 0.22f, 320, 880, 0.6f);
    AddNote(deploy, 0.12f, 0.15f, 1320, 0.25f, 0, 12);
    out.Sound("Deploy", "Deploy", deploy);
    const float fightPitch[3] = {180, 240, 140};
    for (int i = 0; i < 3; ++i) {
        Samples fight;
        // The last argument differs per variant, 101 to 103, but is fixed, so a new run gives the
        // same sound again.
        AddNoise(fight, 0, 0.18f, 0.7f, 0.55f + 0.1f * i, 101u + static_cast<std::uint32_t>(i));
        AddSweep(fight, 0, 0.16f, fightPitch[i] * 2, fightPitch[i], 0.5f);
        std::string name = "Fight" + std::to_string(i + 1);
        out.Sound(name, name, fight);
    }
    Samples win;
    // MIDI note numbers: a major chord climbing one octave. The notes start 0.12 s apart but are
    // given 0.6 s each, so they ring into one another. The losing tune below falls through a minor
    // chord instead.
    int up[] = {72, 76, 79, 84};
    for (int i = 0; i < 4; ++i) AddNote(win, 0.12f * i, 0.6f, Midi(up[i]), 0.35f, 1, 3);
    out.Sound("Win", "Win", win);
    Samples lose;
    int down[] = {67, 63, 60, 55};
    for (int i = 0; i < 4; ++i) AddNote(lose, 0.2f * i, 0.7f, Midi(down[i]), 0.35f, 0, 3);
    out.Sound("Lose", "Lose", lose);
}

/// A looping piece: each bar holds one chord, played by `pattern` as an arpeggio.
Samples Piece(const std::vector<std::vector<int>>& chords, float barSeconds, int stepsPerBar,
              int shape, bool beat, float gain) {
    // The whole length is laid out first, one bar per chord, and notes are added at their start
    // times. Chords must not be empty: the bass reads chord[0] and the arpeggio divides by the
    // chord's size.
    Samples music = Silence(barSeconds * static_cast<float>(chords.size()));
    float step = barSeconds / static_cast<float>(stepsPerBar);
    for (std::size_t bar = 0; bar < chords.size(); ++bar) {
        float barStart = barSeconds * static_cast<float>(bar);
        const auto& chord = chords[bar];
        // The bass: the chord's first note an octave lower, held for the bar.
        AddNote(music, barStart, barSeconds, Midi(chord[0] - 12), gain * 0.8f, 0, 0.6f);
        for (int s = 0; s < stepsPerBar; ++s) {
            // Walks through the chord and lifts every second group of three steps by an octave.
            // For 60, 64, 67 the steps give 60, 64, 67, 72, 76, 79, then start again at 60. The 3
            // assumes chords of three notes.
            int note = chord[static_cast<std::size_t>(s) % chord.size()] + (s / 3 % 2) * 12;
            AddNote(music, barStart + step * s, step * 1.5f, Midi(note), gain * 0.5f, shape, 5.0f);
            if (beat && s % 2 == 0) AddNoise(music, barStart + step * s, 0.06f, gain, 0.9f, 7u + s);
        }
    }
    // Each arpeggio note lasts one and a half steps, so the last one runs half a step past the
    // final bar. Cutting back to the exact length keeps the loop in time.
    music.resize(static_cast<std::size_t>(barSeconds * chords.size() * kSampleRate));
    return music;
}

// Each piece has four chords, so its length is four times the bar: 8 s, 6 s and 8 s. Only the
// action piece has the beat.
void MakeMusic(Output& out) {
    out.Music(
        "ambient1", "AMBIENT",
        Piece({{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}}, 2.0f, 6, 0, false, 0.35f));
    out.Music(
        "action1", "ACTION",
        Piece({{57, 60, 64}, {53, 57, 60}, {55, 59, 62}, {52, 56, 59}}, 1.5f, 8, 2, true, 0.25f));
    out.Music(
        "menu1", "MENU",
        Piece({{62, 66, 69}, {59, 62, 66}, {55, 59, 62}, {57, 61, 64}}, 2.0f, 4, 1, false, 0.35f));
}

}  // namespace

bool GenerateAssets(const std::filesystem::path& animalsJson, const std::filesystem::path& outDir) {
    std::ifstream in(animalsJson);
    // With exceptions off, a missing or malformed file gives a discarded value instead of
    // throwing, and the check below handles both.
    nlohmann::json catalog = nlohmann::json::parse(in, nullptr, false);
    if (catalog.is_discarded() || !catalog.contains("animals")) {
        engine::Log::Error("[AssetGen] Cannot read the catalog {}", animalsJson.string());
        return false;
    }
    Output out{outDir};
    MakeArt(out, catalog["animals"]);
    for (auto& sprite : MenuArt(catalog["animals"]))
        out.Sprite(sprite.name, sprite.path, sprite.image, sprite.pixelsPerUnit);
    MakeSounds(out);
    MakeMusic(out);
    // Copies the three lists, so it must come after every step that adds to them.
    ordered_json manifest{
        {"placeholder", true},
        {"generator", "tools/assetgen"},
        {"note", "Placeholder art and sound made by code; regenerate with zoo_assetgen."},
        {"sprites", out.sprites},
        {"sounds", out.sounds},
        {"music", out.music}};
    // Opening a file stream creates no folders, so outDir must exist by now.
    std::ofstream file(outDir / "manifest.json");
    file << manifest.dump(2) << "\n";
    std::ofstream pictures(outDir / "profile_pictures.json");
    pictures << ProfilePictureRegistry().dump(2) << "\n";
    // Both streams are tested after writing, which catches a failed open as well. On failure, the
    // files already written stay in place.
    if (!file || !pictures || !out.ok) {
        engine::Log::Error("[AssetGen] Cannot write every asset under {}", outDir.string());
        return false;
    }
    return true;
}

}  // namespace zoo::assetgen
