// The state of one window control: what a front end renders and what the installer changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

class Form;

// Places and sizes are in twips (15 twips per pixel at 96 DPI).
struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

// Colours as 0x00BBGGRR, the way the window design writes them.
constexpr std::uint32_t kWhite = 0x00FFFFFF;
constexpr std::uint32_t kBlack = 0x00000000;
constexpr std::uint32_t kGrey = 0x00808080;
constexpr std::uint32_t kLightGrey = 0x00E0E0E0;

enum class Prop {
  Caption,  // caption of a label, button, panel or form; text of a text box
  Visible,
  Enabled,
  Locked,  // read-only text box
  Place,
  ForeColor,
  BorderStyle,
  Value,  // progress bar value
  Focus,
  Items,  // list contents or selection
  MousePointer,
};

enum class MousePointer { Default = 0, Hourglass = 11 };

enum class Alignment { Left = 0, Right = 1, Center = 2 };

struct Font {
  std::string name = "MS Sans Serif";
  int size = 8;  // points
  bool bold = false;
  bool italic = false;
};

class Control {
 public:
  Control(Form& form, std::string name, Rect place, std::string caption = {});
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  virtual ~Control() = default;

  const std::string& Name() const { return name_; }
  Form& Owner() const { return form_; }

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  // Text boxes call their caption Text.
  const std::string& Text() const { return caption_; }
  void SetText(const std::string& text) { SetCaption(text); }

  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool Locked() const { return locked_; }
  void SetLocked(bool locked);

  const Rect& Place() const { return place_; }
  void Move(int left, int top);
  void Move(int left, int top, int width, int height);

  std::uint32_t ForeColor() const { return fore_color_; }
  void SetForeColor(std::uint32_t color);
  int BorderStyle() const { return border_style_; }
  void SetBorderStyle(int style);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool transparent) { transparent_ = transparent; }
  int DisplayStyle() const { return display_style_; }  // the 3-D panel's display setting
  void SetDisplayStyle(int style) { display_style_ = style; }

  // Lettering of the design (front ends render it; nothing changes it at run time).
  Alignment TextAlign() const { return align_; }
  void SetTextAlign(Alignment align) { align_ = align; }
  const Font& TextFont() const { return font_; }
  void SetTextFont(Font font) { font_ = std::move(font); }

  void SetFocus();

 protected:
  void Changed(Prop prop);

 private:
  Form& form_;
  std::string name_;
  Rect place_;
  std::string caption_;
  bool visible_ = true;
  bool enabled_ = true;
  bool locked_ = false;
  std::uint32_t fore_color_ = kBlack;
  int border_style_ = 0;
  bool transparent_ = false;
  int display_style_ = 0;
  Alignment align_ = Alignment::Left;
  Font font_;
};

// The product's progress bar: range 0 to 100; a value outside the range is refused with run-time
// error 380 (invalid property value).
class ProgressBar : public Control {
 public:
  using Control::Control;
  float Value() const { return value_; }
  void SetValue(float value);
  int Min() const { return 0; }
  int Max() const { return 100; }

 private:
  float value_ = 0;
};

// A list box: its items and the highlighted one (-1 for none).
class ListControl : public Control {
 public:
  using Control::Control;
  const std::vector<std::string>& Items() const { return items_; }
  void SetItems(std::vector<std::string> items, int selected);
  int Selected() const { return selected_; }
  void Select(int index);

 private:
  std::vector<std::string> items_;
  int selected_ = -1;
};

// A folder list: the open folder with its parents above it and its sub-folders below it. Items
// are full paths; Selected() is the highlighted entry, -1 when none is (the open folder counts).
class DirListControl : public ListControl {
 public:
  using ListControl::ListControl;
  const std::string& Path() const { return path_; }
  // The open folder and the list's new contents; nothing is highlighted afterwards.
  void SetPath(std::string path, std::vector<std::string> items) {
    path_ = std::move(path);
    SetItems(std::move(items), -1);
  }

 private:
  std::string path_;
};

// A timer: while enabled, it ticks every Interval() milliseconds (the front end runs it).
class Timer : public Control {
 public:
  Timer(Form& form, std::string name, int interval) : Control(form, std::move(name), {}), interval_(interval) {}
  int Interval() const { return interval_; }

 private:
  int interval_;
};

// Told of every change of a control's state; front ends and tests listen.
class FormObserver {
 public:
  virtual ~FormObserver() = default;
  virtual void OnChange(const Control& control, Prop prop) = 0;
};

// A window: its own caption, place, visibility and mouse pointer, and its controls.
class Form : public Control {
 public:
  Form(std::string name, Rect place, std::string caption);
  void SetObserver(FormObserver* observer) { observer_ = observer; }
  FormObserver* Observer() const { return observer_; }
  void Notify(const Control& control, Prop prop) {
    if (observer_) observer_->OnChange(control, prop);
  }

  MousePointer Pointer() const { return pointer_; }
  void SetPointer(MousePointer pointer);

  // The control that holds the keyboard focus, or null.
  const Control* Focused() const { return focused_; }
  void SetFocused(const Control* control) { focused_ = control; }

 private:
  FormObserver* observer_ = nullptr;
  MousePointer pointer_ = MousePointer::Default;
  const Control* focused_ = nullptr;
};

}  // namespace ui
