// The graphical front end: builds the windows and hands each change of the models to the window
// that draws it.
#include "ui/fltk/fltk_front_end.h"

#include <FL/Fl.H>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/desktop.h"
#include "ui/fltk/folder_browser.h"
#include "ui/fltk/main_window.h"
#include "ui/fltk/message_box.h"
#include "ui/fltk/window_kinds.h"

namespace ui::fltk {

struct FltkFrontEnd::Impl {
  Ui* ui = nullptr;
  WindowEvents* events = nullptr;
  std::unique_ptr<MainWindow> main;
  std::unique_ptr<FolderBrowserWindow> browser;

  void UpdateCursor() {
    const bool busy =
        ui->ScreenPointer() == MousePointer::Hourglass || ui->main.Pointer() == MousePointer::Hourglass;
    if (main && main->shown()) main->cursor(busy ? FL_CURSOR_WAIT : FL_CURSOR_DEFAULT);
    if (browser && browser->shown()) browser->cursor(busy ? FL_CURSOR_WAIT : FL_CURSOR_DEFAULT);
  }
  void PlaceMain() {
    const Rect place = ui->main.Place();
    main->position(std::max(0, Px(place.left)), std::max(0, Px(place.top)));
  }
  void OnMainFormChange(Prop prop);
};

FltkFrontEnd::FltkFrontEnd() : impl_(std::make_unique<Impl>()) {}
FltkFrontEnd::~FltkFrontEnd() = default;

bool FltkFrontEnd::OpenDisplay() { return platform::DisplayAvailable(); }

void FltkFrontEnd::Attach(Ui& ui, WindowEvents& events) {
  impl_->ui = &ui;
  impl_->events = &events;
  Fl::scheme("gtk+");
  Fl::visual(FL_DOUBLE | FL_RGB);
  ui.screen.Move(0, 0, Fl::w() * kTwipsPerPixel, Fl::h() * kTwipsPerPixel);
  impl_->main = std::make_unique<MainWindow>(ui.main, events);
  impl_->main->SyncAll();
  ui.main.SetObserver(this);
  ui.browser.SetObserver(this);
  ui.screen.SetObserver(this);
}

void FltkFrontEnd::Run() {
  impl_->events->Form_Load();
  for (;;) Fl::wait(1e20);
}

void FltkFrontEnd::Impl::OnMainFormChange(Prop prop) {
  const frm_Instalacion& f = ui->main;
  if (prop == Prop::Visible) {
    if (f.Visible()) {
      main->SyncAll();
      PlaceMain();
      ShowWithKind(*main, platform::WindowKind::Main, nullptr);
      UpdateCursor();
    } else {
      main->hide();
    }
  } else if (prop == Prop::Place) {
    PlaceMain();
  } else if (prop == Prop::Caption) {
    main->copy_label(f.Caption().c_str());
  }
}

void FltkFrontEnd::OnChange(const Control& control, Prop prop) {
  Impl& m = *impl_;
  if (prop == Prop::MousePointer) {
    m.UpdateCursor();
    return;
  }
  if (&control == &m.ui->main) {
    m.OnMainFormChange(prop);
  } else if (&control.Owner() == &m.ui->main) {
    m.main->OnChange(control, prop);
  } else if (&control == &m.ui->browser) {
    if (prop == Prop::Visible && !m.ui->browser.Visible() && m.browser) m.browser->hide();
  } else if (&control.Owner() == &m.ui->browser && prop == Prop::Items && m.browser) {
    m.browser->SyncLists();
  }
}

void FltkFrontEnd::PumpEvents() { Fl::check(); }

void FltkFrontEnd::ShowModal(frm_BuscarCarpeta& dialog) {
  Impl& m = *impl_;
  if (!m.browser) m.browser = std::make_unique<FolderBrowserWindow>(dialog, *m.events);
  m.browser->SyncLists();
  m.browser->position(std::max(0, Px(dialog.Place().left)), std::max(0, Px(dialog.Place().top)));
  ShowWithKind(*m.browser, platform::WindowKind::Tool, m.main && m.main->shown() ? m.main.get() : nullptr);
  m.UpdateCursor();
  while (dialog.Visible() && m.browser->shown()) Fl::wait(1e20);
  m.browser->hide();
}

MsgResult FltkFrontEnd::MsgBox(const std::string& text, MsgIcon icon, MsgButtons buttons) {
  Impl& m = *impl_;
  const Fl_Window* owner = nullptr;
  if (m.browser && m.browser->shown()) {
    owner = m.browser.get();
  } else if (m.main && m.main->shown()) {
    owner = m.main.get();
  }
  return ShowMessageBox(text, icon, buttons, owner);
}

void FltkFrontEnd::EndProgram(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace ui::fltk
