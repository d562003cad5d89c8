// Writes the window's icon at one size as a PAM picture (RGBA) on standard output, so that the
// icon of the Windows program file is made from the very picture the window shows.
//   instalar-icono SIZE
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/fltk/artwork.h"

int main(int argc, char** argv) {
  const int size = argc == 2 ? std::atoi(argv[1]) : 0;
  if (size < 1 || size > 256) {
    std::fputs("uso: instalar-icono TAMAÑO (1 a 256)\n", stderr);
    return 2;
  }
  const ui::fltk::Picture picture = ui::fltk::IconPicture(size);
  const std::string header = "P7\nWIDTH " + std::to_string(picture.width) + "\nHEIGHT " +
                             std::to_string(picture.height) + "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  std::fwrite(header.data(), 1, header.size(), stdout);
  std::fwrite(picture.pixels.data(), 1, picture.pixels.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
