// The window's pictures, drawn in code: the icon, the small picture beside the screens, the
// buttons' pictures and the background.
#pragma once

#include <vector>

namespace ui::fltk {

struct Picture {
  int width = 0;
  int height = 0;
  int depth = 4;  // RGBA
  std::vector<unsigned char> pixels;
};

// A box going into a drive tray: the installer's icon. The window carries it at the first three
// sizes; the program file on Windows at all of them (app/instalar.ico, made by scripts/icono.sh).
Picture IconPicture(int size);
inline constexpr int kIconSizes[] = {16, 32, 48, 24, 256};
// A parcel with an arrow into a disk, on a soft gradient: the picture beside the screens.
Picture SidePicture(int width, int height);
// Small pictures of the wizard buttons: an arrow (go on) and a cross (leave).
Picture ArrowPicture(int size);
Picture CrossPicture(int size);

// Paints the window's background picture into the rectangle (current FLTK drawing context).
void DrawBackground(int x, int y, int w, int h);

}  // namespace ui::fltk
