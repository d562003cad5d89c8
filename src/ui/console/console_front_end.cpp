/*
 * Runs the installer's windows in a terminal. Attach makes this object the observer of the Ui's
 * forms and keeps the WindowEvents that user actions are reported to. OnChange prints progress and
 * copy-label changes as lines, and marks other caption, visibility or lock changes so the screen
 * is printed again before the next output. Run loads the main form and ticks its timer until the
 * timer is disabled. It then prints the screen and reads one line per action, which the folder
 * field or PressButton takes. MsgBox and ShowModal read their own lines. In unattended mode
 * nothing is read, and default buttons and answers are taken.
 */
#include "ui/console/console_front_end.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/console_input.h"
#include "platform/text.h"
#include "ui/layout.h"

namespace ui::console {
namespace {

// A typed line without the blanks and tabs around it.
std::string Trim(const std::string& text) { return std::string(platform::Trim(text, " \t")); }

// The word printed before a box's text; None gives null, so MsgBox prints no prefix.
const char* IconWord(MsgIcon icon) {
  switch (icon) {
    case MsgIcon::Critical:
      return "Error";
    case MsgIcon::Question:
      return "Pregunta";
    case MsgIcon::Exclamation:
      return "Aviso";
    case MsgIcon::Information:
      return "Información";
    case MsgIcon::None:
      break;
  }
  return nullptr;
}

// Enabled buttons print as their access key upper-cased in brackets, then the plain caption.
// Disabled ones print as the caption in parentheses, with no key to type.
std::string ButtonText(const Control& button) {
  const char key = AccessKey(button.Caption());
  const std::string name = PlainCaption(button.Caption());
  if (!button.Enabled()) return "(" + name + ")";
  return "[" + std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(key)))) + "] " + name;
}

// The wizard's screen panel shown now; null when none is.
const Control* ShownScreen(const frm_Instalacion& w) {
  // The unattended loop compares this before and after pressing the default button to see whether
  // the wizard moved on.
  for (const auto& panel : w.sspanPantallas)
    if (panel.Visible()) return &panel;
  return nullptr;
}

}  // namespace

// All three forms are observed, but OnChange acts only on controls of the main form. The screen
// form is given 1024 by 768 pixels in twips (15360 by 11520), so layout code that reads its size
// has one.
void ConsoleFrontEnd::Attach(Ui& ui, WindowEvents& events) {
  ui_ = &ui;
  events_ = &events;
  ui.main.SetObserver(this);
  ui.browser.SetObserver(this);
  ui.screen.SetObserver(this);
  ui.screen.Move(0, 0, 1024 * 15, 768 * 15);  // a terminal has no screen of its own
}

// Flushes first, so a prompt written without a newline shows before the read blocks. A trailing CR
// is dropped, so CR LF input compares like plain lines.
bool ConsoleFrontEnd::ReadLine(std::string& line) {
  out_.flush();
  if (!std::getline(in_, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// Ignores changes made before Attach and those of other forms. A progress value sets install_ran_,
// so Run later drops lines typed during the install.
void ConsoleFrontEnd::OnChange(const Control& control, Prop prop) {
  if (!ui_ || &control.Owner() != &ui_->main) return;
  auto& w = ui_->main;
  if (&control == &w.BarraProgreso) {
    if (prop == Prop::Value) {
      install_ran_ = true;
      PrintScreenIfChanged();
      // The cast truncates the float, so 42.7 prints as 42%.
      out_ << static_cast<int>(w.BarraProgreso.Value()) << "%\n";
    }
    return;
  }
  if (&control == &w.LbCopiando) {
    if (prop == Prop::Caption && !control.Caption().empty()) {
      PrintScreenIfChanged();
      out_ << control.Caption() << "\n";
    }
    return;
  }
  // These changes only mark the screen as stale; it is printed lazily before the next progress
  // line, copy label or message box.
  if (prop == Prop::Caption || prop == Prop::Visible || prop == Prop::Locked) screen_changed_ = true;
}

void ConsoleFrontEnd::PrintScreenIfChanged() {
  // A stale screen is printed only while the main form is visible; otherwise the flag stays set
  // until it is.
  if (screen_changed_ && ui_->main.Visible()) PrintScreen();
}

void ConsoleFrontEnd::PrintScreen() {
  // Cleared here, so a print called directly by Run also counts as bringing the screen up to date.
  screen_changed_ = false;
  const auto& w = ui_->main;
  out_ << "\n== " << w.LbTituloSuperior.Caption() << " ==\n";
  for (const auto& label : w.Label1) {
    if (IsShown(w, label)) out_ << WithLineFeeds(label.Caption()) << "\n";
  }
  if (IsShown(w, w.txtDirectorioUbi)) {
    out_ << "\nCarpeta: " << w.txtDirectorioUbi.Text();
    if (w.txtDirectorioUbi.Locked()) out_ << "  (no se puede cambiar)";
    out_ << "\n";
    if (!w.txtDirectorioUbi.Locked()) out_ << "Escriba =<carpeta> para cambiarla.\n";
  }
  std::string buttons;
  // Buttons are listed as Examinar, then the two SSCommand1 buttons; hidden ones are skipped and
  // the rest joined by three spaces.
  for (const Control* b : {&w.cmdExaminar, &w.SSCommand1[0], &w.SSCommand1[1]}) {
    if (!IsShown(w, *b)) continue;
    if (!buttons.empty()) buttons += "   ";
    buttons += ButtonText(*b);
  }
  out_ << "\n" << buttons << "\n";
}

namespace {

// True when a typed action names a button: its access key, or its whole caption in any case,
// with or without accents.
bool Names(const std::string& action, const Control& button) {
  // A one-character action is compared with the caption's access key; otherwise the folded action
  // must equal the folded plain caption. An empty action names no button.
  const std::string folded = FoldedText(action);
  if (folded.size() == 1 && folded[0] == AccessKey(button.Caption())) return true;
  return !folded.empty() && folded == FoldedText(PlainCaption(button.Caption()));
}

}  // namespace

bool ConsoleFrontEnd::PressButton(const std::string& action) {
  auto& w = ui_->main;
  auto usable = [&](const Control& b) { return IsShown(w, b) && b.Enabled(); };
  const Control* target = nullptr;
  if (action.empty()) {
    // As Enter in the window: the default button of the screen.
    target = DefaultButton(w);
    if (target && !usable(*target)) target = nullptr;
  } else {
    // Tried in the order SSCommand1[0], SSCommand1[1], cmdExaminar. The first usable match wins,
    // so when two buttons share a key the earlier one in this order is pressed.
    for (const Control* b : {&w.SSCommand1[0], &w.SSCommand1[1], &w.cmdExaminar}) {
      if (usable(*b) && Names(action, *b)) {
        target = b;
        break;
      }
    }
  }
  if (!target) return false;
  if (target == &w.cmdExaminar) {
    events_->cmdExaminar_Click();
  } else {
    // Index 0 or 1, by which element of SSCommand1 matched.
    events_->SSCommand1_Click(target == &w.SSCommand1[0] ? 0 : 1);
  }
  return true;
}

void ConsoleFrontEnd::Run() {
  // The timer phase comes before any input. The loop sleeps one interval, and the tick is skipped
  // if the timer was disabled during the sleep.
  events_->Form_Load();
  auto& timer = ui_->main.Timer1;
  while (timer.Enabled()) {
    platform::SystemClock().Sleep(timer.Interval());
    if (timer.Enabled()) events_->Timer1_Timer();
  }
  auto& w = ui_->main;
  bool show = true;
  for (;;) {
    if (install_ran_) {
      // Lines typed while the install ran must not press the finish screen's button.
      install_ran_ = false;
      if (discard_pending_) discard_pending_();
    }
    if (w.Visible()) {
      if (show) PrintScreen();
      out_ << "> ";
    }
    show = true;
    // Unattended, the default button must be pressable and must change the shown panel. Otherwise
    // the loop would repeat the same screen, so a critical box and End follow instead.
    if (unattended_) {
      out_ << "(Intro)\n";
      const Control* before = ShownScreen(w);
      if (!w.Visible() || !PressButton("") || ShownScreen(w) == before) {
        ui_->MsgBox("La instalación desatendida no puede continuar.", MsgIcon::Critical);
        ui_->End(kExitAfterMessage);
      }
      continue;
    }
    std::string line;
    // End of input counts as the window's close box, and then the program ends with
    // kExitCancelled.
    if (!ReadLine(line)) {
      events_->Form_CloseRequest();
      EndProgram(kExitCancelled);
    }
    // Lines read while the main form is hidden are dropped.
    if (!w.Visible()) continue;
    // The text after the equals sign becomes the whole field, untrimmed: =D:\Apps sends D:\Apps.
    if (!line.empty() && line[0] == '=' && IsShown(w, w.txtDirectorioUbi)) {
      if (w.txtDirectorioUbi.Locked()) {
        out_ << "La carpeta no se puede cambiar.\n";
      } else {
        events_->txtDirectorioUbi_Change(line.substr(1));
      }
      continue;
    }
    // After an invalid line only the prompt is shown again, not the whole screen.
    if (PressButton(Trim(line))) continue;
    out_ << "Opción no válida.\n";
    show = false;
  }
}

MsgResult ConsoleFrontEnd::MsgBox(const std::string& text, MsgIcon icon, MsgButtons buttons) {
  // A stale screen is printed first, so the box appears after the state it refers to.
  PrintScreenIfChanged();
  out_ << "\n---- Instalar ----\n";
  if (const char* word = IconWord(icon)) out_ << word << ": ";
  out_ << WithLineFeeds(text) << "\n";
  if (unattended_) {
    // The default button of a box: Aceptar, or the first of Sí and No.
    out_ << (buttons == MsgButtons::OK ? "[Intro] Aceptar\n> (Intro)\n" : "[S] Sí   [N] No\n> (Intro) Sí\n");
    return buttons == MsgButtons::OK ? MsgResult::OK : MsgResult::Yes;
  }
  // An OK box takes any line, or the end of input, as Aceptar.
  if (buttons == MsgButtons::OK) {
    out_ << "[Intro] Aceptar\n> ";
    std::string line;
    ReadLine(line);
    return MsgResult::OK;
  }
  // Asks again until the answer is recognised; end of input counts as No. Answers are folded like
  // button names, so capitals and accents still match.
  for (;;) {
    out_ << "[S] Sí   [N] No\n> ";
    std::string line;
    if (!ReadLine(line)) return MsgResult::No;
    // An empty line presses the default button, Sí, as Enter does in the window.
    const std::string answer = FoldedText(Trim(line));
    if (answer.empty() || answer == "s" || answer == "si") return MsgResult::Yes;
    if (answer == "n" || answer == "no") return MsgResult::No;
  }
}

// A terminal has no event queue; pumping only flushes, so progress lines appear while the install
// works.
void ConsoleFrontEnd::PumpEvents() { out_.flush(); }

// The selected drive is shown in brackets. Folders are numbered from 1, padded so one-digit
// numbers line up with two-digit ones, and indented two spaces per depth. The open folder is
// marked with < and the highlighted one with (marcada).
void ConsoleFrontEnd::PrintBrowser(const frm_BuscarCarpeta& d) {
  out_ << "\n---- " << d.Caption() << " ----\nUnidades:";
  const auto& drives = d.lstDiscos.Items();
  for (std::size_t i = 0; i < drives.size(); ++i) {
    const bool selected = static_cast<int>(i) == d.lstDiscos.Selected();
    out_ << " " << (selected ? "[" : "") << drives[i] << (selected ? "]" : "");
  }
  out_ << "\nCarpetas:\n";
  const auto& items = d.lstDirectorios.Items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    out_ << (i + 1 < 10 ? "  " : " ") << i + 1 << "  " << std::string(2 * DirEntryDepth(items[i]), ' ')
         << DirEntryName(items[i]) << (items[i] == d.lstDirectorios.Path() ? "   <" : "")
         << (static_cast<int>(i) == d.lstDirectorios.Selected() ? "   (marcada)" : "") << "\n";
  }
  out_ << "\n" << ButtonText(d.SSCommand1[0]) << "   " << ButtonText(d.SSCommand1[1]) << "\n"
       << "Escriba el número de una carpeta para abrirla, *número para marcarla sin abrirla (Aceptar elige\n"
          "la marcada, o la abierta si no hay ninguna) o una unidad (d:) para cambiar de unidad.\n> ";
}

// The loop ends only when the browser's handlers hide the dialog. End of input reports a close
// request and checks the dialog again.
void ConsoleFrontEnd::ShowModal(frm_BuscarCarpeta& d) {
  while (d.Visible()) {
    PrintBrowser(d);
    std::string line;
    if (!ReadLine(line)) {
      events_->Browser_CloseRequest();
      continue;
    }
    const std::string action = Trim(line);
    // An empty line presses the default button, Aceptar, as Enter does in the window.
    if (action.empty() || Names(action, d.SSCommand1[0])) {
      events_->Browser_SSCommand1_Click(0);
      continue;
    }
    if (Names(action, d.SSCommand1[1])) {
      events_->Browser_SSCommand1_Click(1);
      continue;
    }
    // *N marks folder N, and a bare N opens it. A lone * is not a mark and ends up as an invalid
    // option.
    const bool mark = action.size() > 1 && action[0] == '*';
    const std::string number = mark ? Trim(action.substr(1)) : action;
    // Two characters ending in a colon pick the first drive whose first letter matches it in
    // either case, so d: selects a D: entry. With no match the text falls through to the number
    // test, which rejects it.
    if (action.size() == 2 && action[1] == ':') {
      const auto& drives = d.lstDiscos.Items();
      bool found = false;
      for (std::size_t i = 0; i < drives.size() && !found; ++i) {
        if (!drives[i].empty() && std::tolower(static_cast<unsigned char>(drives[i][0])) ==
                                      std::tolower(static_cast<unsigned char>(action[0]))) {
          events_->lstDiscos_Change(static_cast<int>(i));
          found = true;
        }
      }
      if (found) continue;
    }
    // At most five digits keeps atoi in range. Numbers are 1-based, so 3 gives index 2, and 0 or a
    // number past the list is rejected.
    if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos && number.size() < 6) {
      const int index = std::atoi(number.c_str()) - 1;
      if (index >= 0 && index < static_cast<int>(d.lstDirectorios.Items().size())) {
        // A single click highlights a folder; a double click opens it.
        if (mark) {
          events_->lstDirectorios_Click(index);
        } else {
          events_->lstDirectorios_DblClick(index);
        }
        continue;
      }
    }
    out_ << "Opción no válida.\n";
  }
}

// Flushes this stream and every C stream, releases the console, then _Exit ends the process
// without running destructors or atexit handlers.
void ConsoleFrontEnd::EndProgram(int status) {
  out_.flush();
  std::fflush(nullptr);
  platform::ReleaseConsole();
  std::_Exit(status);
}

}  // namespace ui::console
