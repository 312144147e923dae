/*
 * Holds one target size for the whole process, starting at the reference resolution and never
 * below one pixel each way.
 */
#include "gfx/screen.h"

#include <algorithm>

namespace zoo::gfx {

namespace {
int g_width = Screen::referenceWidth;
int g_height = Screen::referenceHeight;
}  // namespace

int Screen::width() {
    return g_width;
}
int Screen::height() {
    return g_height;
}

void Screen::SetSize(int width, int height) {
    g_width = std::max(1, width);
    g_height = std::max(1, height);
}

}  // namespace zoo::gfx
