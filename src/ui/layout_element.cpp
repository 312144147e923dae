/*
 * Holds size overrides and the ignore flag, and marks the object's layout for rebuild when one of
 * them changes. Enabling, disabling and reparenting mark it too, since they alter what the
 * surrounding group has to count.
 */
#include "ui/layout_element.h"

#include "ui/layout_rebuilder.h"
#include "ui/rect_transform.h"

namespace zoo::ui {

void LayoutElement::SetDirty() {
    LayoutRebuilder::MarkLayoutForRebuild(*this);
}

// The field is a reference into sizes_, so the size setters share this one comparison; setting an
// equal value queues no rebuild.
void LayoutElement::Set(float& field, float v) {
    if (field == v) return;
    field = v;
    SetDirty();
}

void LayoutElement::SetMinWidth(float v) {
    Set(sizes_.minWidth, v);
}
void LayoutElement::SetMinHeight(float v) {
    Set(sizes_.minHeight, v);
}
void LayoutElement::SetPreferredWidth(float v) {
    Set(sizes_.preferredWidth, v);
}
void LayoutElement::SetPreferredHeight(float v) {
    Set(sizes_.preferredHeight, v);
}
void LayoutElement::SetFlexibleWidth(float v) {
    Set(sizes_.flexibleWidth, v);
}
void LayoutElement::SetFlexibleHeight(float v) {
    Set(sizes_.flexibleHeight, v);
}
void LayoutElement::SetIgnoreLayout(bool on) {
    if (ignoreLayout_ == on) return;
    ignoreLayout_ = on;
    SetDirty();
}

void LayoutElement::OnEnable() {
    SetDirty();
}
void LayoutElement::OnDisable() {
    SetDirty();
}
void LayoutElement::OnTransformParentChanged() {
    SetDirty();
}

}  // namespace zoo::ui
