/*
 * Paints the menu pictures: emotes, profile pictures, almanac cards and portraits, and the
 * tutorial scenes. MenuArt gathers them in memory with their sprite names and paths, and the
 * caller does the saving. Animal bodies, sprites and line colours come from the generator, so the
 * almanac and the story match the board. ProfilePictureRegistry paints nothing; it lists the
 * profile pictures under the names MenuArt gives them.
 */
#include "menu_art.h"

#include <cmath>
#include <numbers>

#include "generator.h"
#include "paint.h"

namespace zoo::assetgen {

namespace {

using gfx::Color;
using gfx::Image;

constexpr int kEmotePixels = 128;
// Also the divisor for the hues in ProfilePicture, so a change recolours the existing pictures
// besides adding or removing some.
constexpr int kProfilePictures = 11;  // bots draw 1 to 10, new players start at 0

Color Shade(Color c, float f) {
    return {c.r * f, c.g * f, c.b * f, c.a};
}

// Converts hue, saturation and value to RGB, with h running from 0 to 1 round the colour wheel.
// The ramps overshoot and are clamped: h = 0 gives 2, 0 and -2, so red becomes v = 0.85 and the
// other two v * (1 - s) = 0.3825.
Color Hue(float h, float s = 0.55f, float v = 0.85f) {
    float r = std::fabs(h * 6 - 3) - 1, g = 2 - std::fabs(h * 6 - 2), b = 2 - std::fabs(h * 6 - 4);
    auto c = [&](float x) { return v * (1 - s + s * std::clamp(x, 0.0f, 1.0f)); };
    return {c(r), c(g), c(b)};
}

/// A band along a circle's arc between two angles (degrees, 0 = right, clockwise as rows grow).
void Arc(Painter& p, float cx, float cy, float r, float width, float from, float to, Color color) {
    p.Fill(
        [&](float x, float y) {
            float d = std::hypot(x - cx, y - cy);
            // The band lies half inside and half outside the radius: r = 28 with width 7 covers
            // distances 24.5 to 31.5.
            if (std::fabs(d - r) > width / 2) return false;
            float a = std::atan2(y - cy, x - cx) * 180.0f / std::numbers::pi_v<float>;
            // atan2 yields -180 to 180, while the limits are given from 0 to 360.
            if (a < 0) a += 360;
            // When from is larger than to, the band passes through 0: 340 to 20 takes in both 350
            // and 10.
            return from <= to ? a >= from && a <= to : a >= from || a <= to;
        },
        color);
}

// The id selects the drawing in EmotePicture and also forms the sprite name and the file name, so
// renaming one touches all three.
struct EmoteLook {
    const char* id;
    Color face;
};

// Owned by every new player: happy, laugh, angry, sad; the shop sells the rest.
const EmoteLook kEmotes[] = {
    {"angry", {0.93f, 0.36f, 0.26f}}, {"cool", {1.0f, 0.80f, 0.22f}},
    {"gg", {0.32f, 0.72f, 0.42f}},    {"happy", {1.0f, 0.84f, 0.25f}},
    {"laugh", {1.0f, 0.78f, 0.20f}},  {"love", {0.98f, 0.55f, 0.68f}},
    {"sad", {0.45f, 0.62f, 0.92f}},   {"sleepy", {0.66f, 0.55f, 0.88f}},
};

Image EmotePicture(const EmoteLook& look) {
    Image image(kEmotePixels, kEmotePixels);
    Painter p(image);
    const float c = kEmotePixels / 2.0f;
    const Color ink{0.2f, 0.12f, 0.08f};
    std::string id = look.id;
    // The one emote without a face, so it returns before the head is drawn.
    if (id == "gg") {
        p.RoundedRect(8, 24, 112, 80, 24, Shade(look.face, 0.7f));
        p.RoundedRect(13, 29, 102, 70, 20, look.face);
        p.Text("GG", c, 64, 46, Color::white());
        return image;
    }
    p.Circle(c, c, 58, Shade(look.face, 0.75f));
    p.Circle(c, c, 54, look.face);
    // Shared by the emotes with plain round eyes; the others draw their own shapes in the same
    // place.
    auto eyes = [&](float radius) {
        p.Circle(c - 20, 52, radius, ink);
        p.Circle(c + 20, 52, radius, ink);
    };
    if (id == "happy") {
        eyes(7);
        // Rows grow downwards, so angles from 20 to 160 trace the lower part of the circle: a
        // smile. The 215 to 325 used for angry and sad trace the upper part: a frown.
        Arc(p, c, 66, 28, 7, 20, 160, ink);
    } else if (id == "laugh") {
        Arc(p, c - 20, 56, 9, 5, 200, 340, ink);
        Arc(p, c + 20, 56, 9, 5, 200, 340, ink);
        // A half disc of radius 30 below row 72 is the open mouth. The tongue is the part of a
        // smaller disc below row 90, painted second so that it lies inside the mouth.
        p.Fill([&](float x, float y) { return y >= 72 && std::hypot(x - c, y - 72) <= 30; }, ink);
        p.Fill([&](float x, float y) { return y >= 90 && std::hypot(x - c, y - 72) <= 24; },
               {0.9f, 0.35f, 0.4f});
    } else if (id == "angry") {
        eyes(6);
        p.Triangle(24, 30, 56, 44, 54, 36, ink);
        p.Triangle(104, 30, 72, 44, 74, 36, ink);
        Arc(p, c, 104, 24, 7, 215, 325, ink);
    } else if (id == "sad") {
        eyes(6);
        Arc(p, c, 104, 24, 7, 215, 325, ink);
        p.Ellipse(c + 22, 74, 6, 10, {0.6f, 0.85f, 1.0f});
    } else if (id == "cool") {
        p.RoundedRect(22, 40, 36, 24, 8, ink);
        p.RoundedRect(70, 40, 36, 24, 8, ink);
        p.RoundedRect(56, 46, 16, 6, 2, ink);
        Arc(p, c, 70, 24, 6, 30, 150, ink);
    } else if (id == "love") {
        for (float dx : {-20.0f, 20.0f}) {
            p.Circle(c + dx - 6, 48, 7, {0.85f, 0.1f, 0.25f});
            p.Circle(c + dx + 6, 48, 7, {0.85f, 0.1f, 0.25f});
            p.Triangle(c + dx - 13, 50, c + dx + 13, 50, c + dx, 64, {0.85f, 0.1f, 0.25f});
        }
        Arc(p, c, 70, 24, 6, 25, 155, ink);
    } else if (id == "sleepy") {
        Arc(p, c - 20, 50, 9, 5, 20, 160, ink);
        Arc(p, c + 20, 50, 9, 5, 20, 160, ink);
        p.Ellipse(c, 88, 10, 7, ink);
        p.Text("z", 104, 24, 30, Color::white());
    }
    return image;
}

Image ProfilePicture(int id) {
    Image image(128, 128);
    Painter p(image);
    Color background = Hue(static_cast<float>(id) / kProfilePictures, 0.5f, 0.8f);
    // Multiplying by 7 shuffles the fur hues against the backgrounds. As 7 and 11 share no factor,
    // each id still gets its own: 1 takes 7/11, 2 takes 3/11. Only id 0 has the same hue for both,
    // told apart by saturation and value.
    Color fur =
        Hue(static_cast<float>((id * 7) % kProfilePictures) / kProfilePictures, 0.35f, 0.95f);
    p.Circle(64, 64, 63, background);
    // Ears or horns go down before the head, which covers their inner parts. The three kinds
    // repeat with the id, so 0, 3, 6 and 9 have round ears.
    switch (id % 3) {
        case 0:  // round ears
            p.Circle(34, 40, 16, Shade(fur, 0.8f));
            p.Circle(94, 40, 16, Shade(fur, 0.8f));
            break;
        case 1:  // pointed ears
            p.Triangle(24, 54, 48, 32, 30, 10, Shade(fur, 0.8f));
            p.Triangle(104, 54, 80, 32, 98, 10, Shade(fur, 0.8f));
            break;
        default:  // horns
            p.Triangle(30, 46, 44, 38, 22, 12, {0.95f, 0.92f, 0.82f});
            p.Triangle(98, 46, 84, 38, 106, 12, {0.95f, 0.92f, 0.82f});
            break;
    }
    p.Circle(64, 70, 38, fur);
    p.Circle(50, 64, 5, {0.1f, 0.1f, 0.1f});
    p.Circle(78, 64, 5, {0.1f, 0.1f, 0.1f});
    p.Ellipse(64, 82, 12, 8, Shade(fur, 0.7f));
    return image;
}

// Holds the frame, name and power but no animal; MenuArt supplies the portrait as a separate
// sprite.
Image AlmanacCard(int id, const std::string& name, int power) {
    Image image(200, 240);
    Painter p(image);
    Color line = AnimalBodyColor(id);
    p.RoundedRect(0, 0, 200, 240, 24, Shade(line, 0.6f));
    p.RoundedRect(8, 8, 184, 224, 18, {0.98f, 0.96f, 0.90f});
    p.RoundedRect(8, 176, 184, 56, 18, Shade(line, 0.85f));
    // Squares off the upper corners of the name strip: its 20 rows cover the 18 pixel rounding,
    // while the lower corners stay round.
    p.RoundedRect(8, 176, 184, 20, 0, Shade(line, 0.85f));
    p.Text(name, 100, 203, name.size() > 12 ? 18 : 22, Color::white());
    p.Circle(170, 30, 20, Shade(line, 0.6f));
    p.Text(std::to_string(power), 170, 30, 20, Color::white());
    return image;
}

Image Arrow() {
    Image image(96, 96);
    Painter p(image);
    // The shaft reaches 8 pixels into the head, which hides its rounded end.
    p.RoundedRect(12, 38, 46, 20, 6, {0.98f, 0.62f, 0.20f});
    p.Triangle(50, 18, 50, 78, 86, 48, {0.98f, 0.62f, 0.20f});
    return image;
}

Image SetUsernamePicture() {
    Image image(512, 288);
    Painter p(image);
    p.RoundedRect(0, 0, 512, 288, 28, {0.99f, 0.86f, 0.55f});
    p.RoundedRect(96, 40, 320, 208, 26, {0.85f, 0.2f, 0.2f});
    p.RoundedRect(112, 116, 288, 116, 16, Color::white());
    p.Text("HELLO", 256, 66, 38, Color::white());
    p.Text("my name is", 256, 98, 22, Color::white());
    p.RoundedRect(150, 196, 212, 6, 3, {0.6f, 0.6f, 0.65f});
    return image;
}

Image StoryPicture(const nlohmann::json& animals) {
    Image image(512, 288);
    Painter p(image);
    // The hill's edge swings between rows 140 and 200 (170 plus or minus 30), so the sky is
    // painted down to 200 to leave no gap in the dips.
    p.Fill([](float, float y) { return y < 200; }, {0.55f, 0.8f, 0.98f});
    p.Circle(430, 60, 34, {1.0f, 0.88f, 0.35f});
    p.Fill([](float x, float y) { return y > 170 + 30 * std::sin(x / 80.0f); },
           {0.42f, 0.72f, 0.36f});
    p.Triangle(40, 150, 160, 150, 100, 96, {0.55f, 0.15f, 0.12f});
    p.RoundedRect(52, 146, 96, 70, 4, {0.72f, 0.2f, 0.18f});
    int placed = 0;
    for (const auto& animal : animals) {
        int id = animal.value("id", 0);
        if (id != 4 && id != 1) continue;  // a lamb and a capybara set out together
        // Only drawn animals are counted, so skipped ones leave no hole. The pictures are 128 wide
        // and stand 130 apart, at 220 and 350, in catalog order.
        p.Stamp(AnimalSprite(id, animal.value("displayName", "")), 220 + 130 * placed, 136);
        ++placed;
    }
    return image;
}

}  // namespace

// The order here becomes the order in the manifest. Each catalog animal adds two sprites, a card
// and a portrait; the story picture reads the same catalog.
std::vector<MenuSprite> MenuArt(const nlohmann::json& animals) {
    std::vector<MenuSprite> out;
    for (const EmoteLook& emote : kEmotes)
        out.push_back({std::string("Emotes/") + emote.id,
                       std::string("art/emotes/") + emote.id + ".png", EmotePicture(emote)});
    for (int id = 0; id < kProfilePictures; ++id)
        out.push_back({"ProfilePictures/" + std::to_string(id),
                       "art/profile_pictures/" + std::to_string(id) + ".png", ProfilePicture(id)});
    for (const auto& a : animals) {
        std::string asset = a.value("asset", a.value("displayName", "Animal"));
        out.push_back(
            {"Almanac/" + asset, "art/almanac/" + asset + ".png",
             AlmanacCard(a.value("id", 0), a.value("displayName", asset), a.value("power", 0))});
        out.push_back({"Almanac/Portrait/" + asset, "art/almanac/portraits/" + asset + ".png",
                       AnimalBody(a.value("id", 0))});
    }
    out.push_back({"Almanac/Arrow", "art/almanac/arrow.png", Arrow()});
    out.push_back({"Tutorial/set_username", "art/tutorial/set_username.png", SetUsernamePicture()});
    out.push_back({"Tutorial/story_1", "art/tutorial/story_1.png", StoryPicture(animals)});
    return out;
}

nlohmann::ordered_json ProfilePictureRegistry() {
    nlohmann::ordered_json pictures = nlohmann::ordered_json::array();
    // Must cover the same ids and build the same sprite names as the loop in MenuArt, or the
    // registry would point to pictures that do not exist.
    for (int id = 0; id < kProfilePictures; ++id)
        pictures.push_back({{"id", id}, {"sprite", "ProfilePictures/" + std::to_string(id)}});
    return {{"placeholder", true}, {"pictures", pictures}};
}

}  // namespace zoo::assetgen
