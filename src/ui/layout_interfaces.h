#pragma once

namespace zoo::ui {

/// A component that tells layouts how big its object wants to be. Sizes below 0 mean "no
/// opinion"; among several elements on one object the highest layoutPriority with an opinion
/// wins (the largest value on a tie). Calculate* runs bottom-up before the sizes are read:
/// horizontal for the whole tree first, then vertical, so heights may depend on widths.
class ILayoutElement {
  public:
    virtual ~ILayoutElement() = default;
    virtual void CalculateLayoutInputHorizontal() {}
    virtual void CalculateLayoutInputVertical() {}
    virtual float minWidth() const { return -1.0f; }
    virtual float preferredWidth() const { return -1.0f; }
    virtual float flexibleWidth() const { return -1.0f; }
    virtual float minHeight() const { return -1.0f; }
    virtual float preferredHeight() const { return -1.0f; }
    virtual float flexibleHeight() const { return -1.0f; }
    virtual int layoutPriority() const { return 0; }
};

/// A component that sets rectangles during a layout pass, top-down: horizontal, then vertical.
class ILayoutController {
  public:
    virtual ~ILayoutController() = default;
    virtual void SetLayoutHorizontal() = 0;
    virtual void SetLayoutVertical() = 0;
};

/// A controller that sets its own object's rectangle (run before the groups on that object).
class ILayoutSelfController : public ILayoutController {};

/// A controller that places its object's children.
class ILayoutGroup : public ILayoutController {};

/// An element that layout groups skip when it asks to be ignored.
class ILayoutIgnorer {
  public:
    virtual ~ILayoutIgnorer() = default;
    virtual bool ignoreLayout() const = 0;
};

}  // namespace zoo::ui
