#include "ui/layout.h"

#include <algorithm>
#include <cctype>

namespace ui {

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
  for (const Control* c = ContainerOf(form, control); c; c = ContainerOf(form, *c)) {
    place.left += c->Place().left;
    place.top += c->Place().top;
  }
  return place;
}

bool IsShown(const frm_Instalacion& form, const Control& control) {
  for (const Control* c = &control; c; c = ContainerOf(form, *c)) {
    if (!c->Visible()) return false;
  }
  return true;
}

char AccessKey(const std::string& caption) {
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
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
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    plain += caption[i];
  }
  return plain;
}

std::string WithLineFeeds(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += '\n';
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string DirEntryName(const std::string& full_path) {
  if (full_path.size() <= 3) return full_path;
  return full_path.substr(full_path.rfind('\\') + 1);
}

int DirEntryDepth(const std::string& full_path) {
  if (full_path.size() <= 3) return 0;
  return static_cast<int>(std::count(full_path.begin() + 3, full_path.end(), '\\')) + 1;
}

}  // namespace ui
