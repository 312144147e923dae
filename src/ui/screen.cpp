/*
 * Reads and writes the screen size kept as floats in the shared UI state; the integer getters drop
 * any fraction.
 */
#include "ui/screen.h"

#include "ui/ui_system.h"

namespace zoo::ui {

int Screen::width() {
    return static_cast<int>(detail::State().screenSize.x);
}
int Screen::height() {
    return static_cast<int>(detail::State().screenSize.y);
}
engine::Vec2 Screen::size() {
    return detail::State().screenSize;
}
void Screen::SetSize(int width, int height) {
    detail::State().screenSize = {static_cast<float>(width), static_cast<float>(height)};
}

}  // namespace zoo::ui
