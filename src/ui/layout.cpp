/*
 * Answers layout questions from the main form's fixed nesting. ContainerOf holds which panel
 * contains which control; PlaceOnWindow and IsShown walk that chain up to the window, and
 * DefaultButton builds on IsShown. Text helpers give captions in folded, plain, access-key or
 * line-feed form, and two helpers read folder-list paths through WindowsPath.
 */
#include "ui/layout.h"

#include <algorithm>
#include <cctype>

#include "platform/windows_path.h"

namespace ui {

// The nesting lives only here: a control missing from these tests is treated as placed on the
// window itself.
const Control* ContainerOf(const frm_Instalacion& f, const Control& c) {
  for (int i = 0; i < 4; ++i) {
    if (&c == &f.sspanPantallas[i]) return &f.sspanTab;
    if (&c == &f.Label1[i]) return &f.sspanPantallas[i];
  }
  if (&c == &f.txtDirectorioUbi || &c == &f.cmdExaminar) return &f.sspanPantallas[1];
  if (&c == &f.BarraProgreso || &c == &f.LbCopiando) return &f.sspanPantallas[2];
  return nullptr;
}

Rect PlaceOnWindow(const frm_Instalacion& form, const Control& control) {
  Rect place = control.Place();
  // txtDirectorioUbi at 100, 2500 on screen 1 (0, 0), which lies on sspanTab (2415, 720), ends at
  // 2515, 3220.
  for (const Control* c = ContainerOf(form, control); c; c = ContainerOf(form, *c)) {
    place.left += c->Place().left;
    place.top += c->Place().top;
  }
  return place;
}

namespace {

// Only screen panels can be covered; any other control gives false.
bool CoveredByLaterScreen(const frm_Instalacion& form, const Control& control) {
  const auto& panels = form.sspanPantallas;
  for (std::size_t i = 0; i < panels.size(); ++i) {
    if (&control != &panels[i]) continue;
    for (std::size_t j = i + 1; j < panels.size(); ++j) {
      if (panels[j].Visible() && panels[j].Place() == control.Place()) return true;
    }
  }
  return false;
}

}  // namespace

bool IsShown(const frm_Instalacion& form, const Control& control) {
  // Checks the control and then each panel holding it; one hidden or covered link hides it.
  for (const Control* c = &control; c; c = ContainerOf(form, *c)) {
    if (!c->Visible() || CoveredByLaterScreen(form, *c)) return false;
  }
  return true;
}

const Control* DefaultButton(const frm_Instalacion& form) {
  for (const Control& button : form.SSCommand1) {
    if (IsShown(form, button)) return &button;
  }
  return nullptr;
}

std::string FoldedText(const std::string& text) {
  // The accented letters of Spanish captions, as UTF-8 pairs, and their plain letters.
  static const struct {
    const char* utf8;
    char plain;
  } kAccents[] = {{"\xC3\xA1", 'a'}, {"\xC3\xA9", 'e'}, {"\xC3\xAD", 'i'}, {"\xC3\xB3", 'o'}, {"\xC3\xBA", 'u'},
                  {"\xC3\xBC", 'u'}, {"\xC3\xB1", 'n'}, {"\xC3\x81", 'a'}, {"\xC3\x89", 'e'}, {"\xC3\x8D", 'i'},
                  {"\xC3\x93", 'o'}, {"\xC3\x9A", 'u'}, {"\xC3\x9C", 'u'}, {"\xC3\x91", 'n'}};
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool replaced = false;
    // The bound check keeps a final lone byte from being paired past the end; a byte that starts
    // no listed pair is lower-cased on its own.
    if (i + 1 < text.size()) {
      for (const auto& a : kAccents) {
        if (text[i] == a.utf8[0] && text[i + 1] == a.utf8[1]) {
          out += a.plain;
          ++i;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
  }
  return out;
}

char AccessKey(const std::string& caption) {
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    // "&&" is a literal ampersand and is skipped: "R&&D &x" gives 'x'.
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    return static_cast<char>(std::tolower(static_cast<unsigned char>(caption[i + 1])));
  }
  return 0;
}

std::string PlainCaption(const std::string& caption) {
  std::string plain;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    // Drops each '&' and keeps the character after it: "&&" gives "&", and "E&xaminar" gives
    // "Examinar"; a final '&' stays.
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    plain += caption[i];
  }
  return plain;
}

std::string WithLineFeeds(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both "\r\n" and a lone '\r' become one '\n'.
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += '\n';
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string DirEntryName(const std::string& full_path) { return platform::WindowsPath(full_path).name(); }

int DirEntryDepth(const std::string& full_path) {
  return static_cast<int>(platform::WindowsPath(full_path).levels().size());
}

}  // namespace ui
