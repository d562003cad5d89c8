// The icon of the Windows program file is the window's own picture, at every size it carries.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "ui/fltk/artwork.h"

namespace {

std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

TEST(WindowsIcon, EveryImageIsTheWindowsPictureAtItsSize) {
  const std::string icon = INSTALAR_ICONO;
  // The images of the icon file by size, as ImageMagick lists them (in file order).
  std::istringstream listed(Output("/usr/bin/identify -format '%w\\n' '" + icon + "' 2>&1"));
  std::map<int, int> index_of_size;
  int width = 0;
  for (int i = 0; listed >> width; ++i) index_of_size[width] = i;

  ASSERT_EQ(index_of_size.size(), std::size(ui::fltk::kIconSizes)) << "sizes in " << icon;
  for (int size : ui::fltk::kIconSizes) {
    SCOPED_TRACE(size);
    ASSERT_EQ(index_of_size.count(size), 1u);
    const std::string rgba = Output("/usr/bin/convert '" + icon + "[" + std::to_string(index_of_size[size]) +
                                    "]' -depth 8 rgba:- 2>/dev/null");
    const ui::fltk::Picture drawn = ui::fltk::IconPicture(size);
    ASSERT_EQ(rgba.size(), drawn.pixels.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
      const bool transparent = drawn.pixels[i + 3] == 0 && static_cast<unsigned char>(rgba[i + 3]) == 0;
      if (!transparent && rgba.compare(i, 4, reinterpret_cast<const char*>(&drawn.pixels[i]), 4) != 0) ++differing;
    }
    EXPECT_EQ(differing, 0u) << "pixels differ from the window's picture: run scripts/icono.sh";
  }
}

}  // namespace
