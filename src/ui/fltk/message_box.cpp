#include "ui/fltk/message_box.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/fl_draw.H>
// The drawing header brings in the window system's own on some systems; Xlib's None macro would
// hide the icon's name.
#undef None

#include <algorithm>
#include <vector>

#include "ui/fltk/widgets.h"
#include "ui/fltk/window_kinds.h"

namespace ui::fltk {
namespace {

class MessageIcon : public Fl_Widget {
 public:
  MessageIcon(int x, int y, int s, MsgIcon icon) : Fl_Widget(x, y, s, s), icon_(icon) {}
  void draw() override {
    const int s = w();
    const char* mark = "";
    Fl_Color fill = FL_BLUE;
    switch (icon_) {
      case MsgIcon::Critical:
        fill = fl_rgb_color(200, 30, 30);
        mark = "X";
        break;
      case MsgIcon::Question:
        fill = fl_rgb_color(30, 80, 190);
        mark = "?";
        break;
      case MsgIcon::Exclamation:
        fill = fl_rgb_color(230, 180, 20);
        mark = "!";
        break;
      case MsgIcon::Information:
        fill = fl_rgb_color(30, 80, 190);
        mark = "i";
        break;
      case MsgIcon::None:
        return;
    }
    fl_color(fill);
    if (icon_ == MsgIcon::Exclamation) {
      fl_polygon(x() + s / 2, y(), x() + s - 1, y() + s - 1, x(), y() + s - 1);
      fl_color(FL_BLACK);
    } else {
      fl_pie(x(), y(), s, s, 0, 360);
      fl_color(FL_WHITE);
    }
    fl_font(FL_HELVETICA_BOLD, s * 2 / 3);
    fl_draw(mark, x(), y() + (icon_ == MsgIcon::Exclamation ? s / 6 : 0), s, s, FL_ALIGN_CENTER);
  }

 private:
  MsgIcon icon_;
};

// A button of the box and the answer it gives.
struct Answer {
  const char* caption;
  char key;  // 0: none
  MsgResult result;
};

struct State {
  bool done = false;
  MsgResult result = MsgResult::OK;
};

// What a pressed button gives: its own answer, known by the button itself.
class AnswerButton : public Fl_Button {
 public:
  AnswerButton(int x, int y, int w, int h, const Answer& answer, State& state)
      : Fl_Button(x, y, w, h, answer.caption), result_(answer.result), state_(state) {
    labelsize(12);
    if (answer.key) shortcut(answer.key);
    callback([](Fl_Widget* w, void*) { static_cast<AnswerButton*>(w)->Press(); });
  }

 private:
  void Press() {
    state_.result = result_;
    state_.done = true;
  }
  MsgResult result_;
  State& state_;
};

}  // namespace

MsgResult ShowMessageBox(const std::string& text, MsgIcon icon, MsgButtons buttons, const Fl_Window* owner) {
  static const std::vector<Answer> kOk = {{"Aceptar", 0, MsgResult::OK}};
  static const std::vector<Answer> kYesNo = {{"&Sí", 's', MsgResult::Yes}, {"&No", 'n', MsgResult::No}};
  const std::vector<Answer>& answers = buttons == MsgButtons::OK ? kOk : kYesNo;

  const std::string label = LabelText(text);
  constexpr int kMargin = 14, kIcon = 32, kButtonW = 88, kButtonH = 26;
  const int icon_w = icon == MsgIcon::None ? 0 : kIcon + kMargin;
  // As Windows does: the box grows wider with its longest line, up to three quarters of the
  // screen, before a line is wrapped.
  const int max_text = std::max(300, Fl::w() * 3 / 4 - icon_w - 2 * kMargin);
  fl_font(FL_HELVETICA, 12);
  int tw = 0, th = 0;
  fl_measure(label.c_str(), tw, th, 0);
  if (tw > max_text) {
    tw = max_text;
    th = 0;
    fl_measure(label.c_str(), tw, th, 0);
  }
  tw += 8;  // the label's own wrapping must not break a line the measure kept whole
  const int button_count = static_cast<int>(answers.size());
  const int buttons_w = button_count * kButtonW + (button_count - 1) * 8;
  const int W = std::max(icon_w + tw + 2 * kMargin, buttons_w + 2 * kMargin);
  const int body_h = std::max(th, icon == MsgIcon::None ? 0 : kIcon);
  const int H = kMargin + body_h + 2 * kMargin + kButtonH + kMargin;

  State state;
  DialogWindow win(W, H, "Instalar");
  win.size_range(W, H, W, H);
  if (icon != MsgIcon::None) new MessageIcon(kMargin, kMargin, kIcon, icon);
  auto* body = new Fl_Box(kMargin + icon_w, kMargin, tw, body_h);
  body->box(FL_NO_BOX);
  body->labelsize(12);
  body->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_WRAP);
  body->copy_label(label.c_str());

  Fl_Widget* first_button = nullptr;
  int x = (W - buttons_w) / 2;
  const int y = H - kMargin - kButtonH;
  for (const Answer& answer : answers) {
    auto* button = new AnswerButton(x, y, kButtonW, kButtonH, answer, state);
    if (!first_button) first_button = button;
    x += kButtonW + 8;
  }
  win.default_button = [first_button]() { return first_button; };
  win.end();
  // The close box and Escape answer an OK box; a question must be answered.
  const bool question = buttons == MsgButtons::YesNo;
  win.callback(
      [](Fl_Widget*, void* data) {
        if (!data) return;
        auto* st = static_cast<State*>(data);
        st->result = MsgResult::OK;
        st->done = true;
      },
      question ? nullptr : &state);
  win.set_modal();
  win.position(std::max(0, (Fl::w() - W) / 2), std::max(0, (Fl::h() - H) / 2));
  ShowWithKind(win, platform::WindowKind::Message, owner);
  first_button->take_focus();
  while (!state.done) Fl::wait(1e20);
  win.hide();
  Fl::check();
  return state.result;
}

}  // namespace ui::fltk
