#pragma once

namespace zoo::gfx {

/// Size of the drawing target in pixels, for cameras and the UI's scaler. The display sets it
/// every frame (a window follows its resizes); without one it is the reference resolution.
class Screen {
  public:
    /// The portrait resolution the client is authored for.
    static constexpr int referenceWidth = 1080;
    static constexpr int referenceHeight = 1920;

    static int width();
    static int height();
    static void SetSize(int width, int height);
};

}  // namespace zoo::gfx
