#pragma once

#include "engine/component.h"
#include "ui/layout_interfaces.h"

namespace zoo::ui {

/// Overrides the layout sizes of its object (values below 0 leave the others' opinion), or takes
/// the object out of its parent's layout group (ignoreLayout). Wins over texts, images and
/// groups on the same object.
class LayoutElement : public engine::Component, public ILayoutElement, public ILayoutIgnorer {
  public:
    struct Sizes {
        float minWidth = -1.0f;
        float minHeight = -1.0f;
        float preferredWidth = -1.0f;
        float preferredHeight = -1.0f;
        float flexibleWidth = -1.0f;
        float flexibleHeight = -1.0f;
    };

    void SetMinWidth(float v);
    void SetMinHeight(float v);
    void SetPreferredWidth(float v);
    void SetPreferredHeight(float v);
    void SetFlexibleWidth(float v);
    void SetFlexibleHeight(float v);
    void SetIgnoreLayout(bool on);

    float minWidth() const override { return sizes_.minWidth; }
    float minHeight() const override { return sizes_.minHeight; }
    float preferredWidth() const override { return sizes_.preferredWidth; }
    float preferredHeight() const override { return sizes_.preferredHeight; }
    float flexibleWidth() const override { return sizes_.flexibleWidth; }
    float flexibleHeight() const override { return sizes_.flexibleHeight; }
    int layoutPriority() const override { return 1; }
    bool ignoreLayout() const override { return ignoreLayout_; }

    void OnEnable() override;
    void OnDisable() override;
    void OnTransformParentChanged() override;

  private:
    void Set(float& field, float v);
    void SetDirty();
    Sizes sizes_;
    bool ignoreLayout_ = false;
};

}  // namespace zoo::ui
