/*
 * Each setter stores its new state and then reports the property through the owning Form's Notify,
 * which passes it to the form's observer when one is set. This is how front ends learn of changes.
 * A setter notifies even when the value is unchanged. A Form passes itself as its own owner, so
 * changes to the form itself take the same path.
 */
#include "ui/control.h"

#include "platform/errors.h"

namespace ui {

Control::Control(Form& form, std::string name, Rect place, std::string caption)
    : form_(form), name_(std::move(name)), place_(place), caption_(std::move(caption)) {}

void Control::Changed(Prop prop) { form_.Notify(*this, prop); }

void Control::SetCaption(const std::string& caption) {
  caption_ = caption;
  Changed(Prop::Caption);
}

void Control::SetVisible(bool visible) {
  visible_ = visible;
  Changed(Prop::Visible);
}

void Control::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Changed(Prop::Enabled);
}

void Control::SetLocked(bool locked) {
  locked_ = locked;
  Changed(Prop::Locked);
}

void Control::Move(int left, int top) { Move(left, top, place_.width, place_.height); }

void Control::Move(int left, int top, int width, int height) {
  place_ = Rect{left, top, width, height};
  Changed(Prop::Place);
}

void Control::SetForeColor(std::uint32_t color) {
  fore_color_ = color;
  Changed(Prop::ForeColor);
}

void Control::SetBorderStyle(int style) {
  border_style_ = style;
  Changed(Prop::BorderStyle);
}

// Focus is recorded on the form before the notification, so an observer reading Focused() sees the
// new control.
void Control::SetFocus() {
  form_.SetFocused(this);
  Changed(Prop::Focus);
}

void ProgressBar::SetValue(float value) {
  // The range check comes before storing; 0 and 100 themselves pass, while 100.5 is refused.
  if (value < static_cast<float>(Min()) || value > static_cast<float>(Max())) {
    platform::Raise(platform::kErrInvalidPropertyValue);
  }
  value_ = value;
  Changed(Prop::Value);
}

void ListControl::SetItems(std::vector<std::string> items, int selected) {
  items_ = std::move(items);
  selected_ = selected;
  Changed(Prop::Items);
}

void ListControl::Select(int index) {
  selected_ = index;
  Changed(Prop::Items);
}

// Only a reference to *this is stored while the Control base is built, so the Form's members are
// not read before they exist.
Form::Form(std::string name, Rect place, std::string caption)
    : Control(*this, std::move(name), place, std::move(caption)) {}

void Form::SetPointer(MousePointer pointer) {
  pointer_ = pointer;
  Changed(Prop::MousePointer);
}

}  // namespace ui
