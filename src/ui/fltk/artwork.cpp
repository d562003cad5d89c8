/*
 * Draws the installer's pictures in code as RGBA buffers. A private Canvas blends rectangles,
 * convex polygons and ellipses into a Picture, and each picture function scales a fixed design
 * grid to the requested size. The icon uses 32 units, the arrow and cross 16, and the side picture
 * 50 units of height. DrawBackground instead paints straight into the current FLTK target with
 * fl_color and line calls.
 */
#include "ui/fltk/artwork.h"

#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>

namespace ui::fltk {
namespace {

// Colour with alpha; 255 is opaque.
struct Rgba {
  unsigned char r, g, b, a;
};

class Canvas {
 public:
  // Every byte starts at zero: transparent black.
  Canvas(int w, int h) {
    pic_.width = w;
    pic_.height = h;
    pic_.pixels.assign(static_cast<std::size_t>(w) * h * 4, 0);
  }
  // Points outside the canvas are dropped, so shapes may run past the edges. Channels mix by
  // alpha, so white at a=230 over black gives 230. Alpha adds up and saturates at 255.
  void Set(int x, int y, Rgba c) {
    if (x < 0 || y < 0 || x >= pic_.width || y >= pic_.height) return;
    auto* p = &pic_.pixels[(static_cast<std::size_t>(y) * pic_.width + x) * 4];
    // Blend over what is there.
    const int a = c.a;
    p[0] = static_cast<unsigned char>((c.r * a + p[0] * (255 - a)) / 255);
    p[1] = static_cast<unsigned char>((c.g * a + p[1] * (255 - a)) / 255);
    p[2] = static_cast<unsigned char>((c.b * a + p[2] * (255 - a)) / 255);
    p[3] = static_cast<unsigned char>(std::min(255, p[3] + a));
  }
  // A width or height of zero or less draws nothing.
  void Rect(int x, int y, int w, int h, Rgba c) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) Set(i, j, c);
  }
  // A filled convex polygon given by its points, by testing pixel centres.
  void Polygon(const std::vector<std::pair<double, double>>& pts, Rgba c) {
    // Every pixel of the canvas is tested, so the cost grows with the canvas area, not the shape's
    // size.
    for (int y = 0; y < pic_.height; ++y) {
      for (int x = 0; x < pic_.width; ++x) {
        const double px = x + 0.5, py = y + 0.5;
        bool inside = false;
        // Even-odd crossing test. j trails i, so each edge from pts[j] to pts[i] is checked once,
        // wrapping from the last point to the first. An edge counts when it spans the row and the
        // pixel centre lies left of it.
        for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
          const auto [xi, yi] = pts[i];
          const auto [xj, yj] = pts[j];
          if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
        }
        if (inside) Set(x, y, c);
      }
    }
  }
  void Ellipse(double cx, double cy, double rx, double ry, Rgba c) {
    for (int y = 0; y < pic_.height; ++y)
      for (int x = 0; x < pic_.width; ++x) {
        const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
        // The pixel centre is inside when its distance, scaled by the two radii, is at most 1.
        if (dx * dx + dy * dy <= 1.0) Set(x, y, c);
      }
  }
  // Moves the picture out, so this is the canvas's last call.
  Picture Take() { return std::move(pic_); }

 private:
  Picture pic_;
};

}  // namespace

Picture IconPicture(int s) {
  Canvas c(s, s);
  // u maps the 32-unit grid to s pixels. At s=64, u=2, so the tray starts at (6,44) and is 52 by
  // 14.
  const double u = s / 32.0;
  c.Rect(0, 0, s, s, {0, 0, 0, 0});
  // Drive tray.
  c.Rect(static_cast<int>(3 * u), static_cast<int>(22 * u), static_cast<int>(26 * u), static_cast<int>(7 * u),
         {70, 80, 95, 255});
  c.Rect(static_cast<int>(5 * u), static_cast<int>(24 * u), static_cast<int>(22 * u), static_cast<int>(3 * u),
         {150, 165, 185, 255});
  c.Ellipse(24 * u, 25.5 * u, 1.3 * u, 1.3 * u, {90, 230, 90, 255});
  // Box coming down into it.
  c.Polygon({{8 * u, 6 * u}, {24 * u, 6 * u}, {24 * u, 19 * u}, {8 * u, 19 * u}}, {205, 150, 80, 255});
  c.Polygon({{8 * u, 6 * u}, {12 * u, 2 * u}, {28 * u, 2 * u}, {24 * u, 6 * u}}, {230, 185, 120, 255});
  c.Polygon({{24 * u, 6 * u}, {28 * u, 2 * u}, {28 * u, 15 * u}, {24 * u, 19 * u}}, {170, 115, 55, 255});
  c.Rect(static_cast<int>(15 * u), static_cast<int>(6 * u), static_cast<int>(2 * u), static_cast<int>(13 * u),
         {245, 235, 210, 255});
  return c.Take();
}

Picture SidePicture(int w, int h) {
  Canvas c(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Horizontal gradient: t runs from 0 in the left column to 1 in the right. max(1, w-1)
      // avoids dividing by zero when w is 1.
      const double t = static_cast<double>(x) / std::max(1, w - 1);
      c.Set(x, y, {static_cast<unsigned char>(20 + 40 * t), static_cast<unsigned char>(60 + 80 * t),
                   static_cast<unsigned char>(120 + 90 * t), 255});
    }
  // Shapes scale with the height, but the arrow starts at 45% of the width and the disk's centre
  // sits 26 units from the right edge, so both follow the width.
  const double u = h / 50.0;
  // Parcel.
  c.Polygon({{14 * u, 16 * u}, {40 * u, 16 * u}, {40 * u, 40 * u}, {14 * u, 40 * u}}, {214, 160, 90, 255});
  c.Polygon({{14 * u, 16 * u}, {20 * u, 9 * u}, {46 * u, 9 * u}, {40 * u, 16 * u}}, {236, 196, 132, 255});
  c.Polygon({{40 * u, 16 * u}, {46 * u, 9 * u}, {46 * u, 33 * u}, {40 * u, 40 * u}}, {176, 120, 60, 255});
  // Arrow towards a disk on the right.
  const double ax = w * 0.45;
  // Alpha 230 lets the gradient show faintly through the arrow.
  c.Polygon({{ax, 22 * u}, {ax + 28 * u, 22 * u}, {ax + 28 * u, 15 * u}, {ax + 42 * u, 26 * u},
             {ax + 28 * u, 37 * u}, {ax + 28 * u, 30 * u}, {ax, 30 * u}},
            {255, 255, 255, 230});
  const double dx = w - 26 * u;
  // Rings are drawn largest first, each one covering the centre of the one before.
  c.Ellipse(dx, 26 * u, 17 * u, 17 * u, {200, 205, 215, 255});
  c.Ellipse(dx, 26 * u, 14 * u, 14 * u, {150, 160, 200, 255});
  c.Ellipse(dx, 26 * u, 4 * u, 4 * u, {30, 40, 70, 255});
  return c.Take();
}

Picture ArrowPicture(int s) {
  Canvas c(s, s);
  const double u = s / 16.0;
  c.Polygon({{2 * u, 6 * u}, {9 * u, 6 * u}, {9 * u, 2.5 * u}, {14.5 * u, 8 * u}, {9 * u, 13.5 * u}, {9 * u, 10 * u},
             {2 * u, 10 * u}},
            {30, 140, 40, 255});
  return c.Take();
}

Picture CrossPicture(int s) {
  Canvas c(s, s);
  const double u = s / 16.0;
  // Two crossing bars, each a four-point slanted strip, drawn in the same red.
  c.Polygon({{3 * u, 4.5 * u}, {4.5 * u, 3 * u}, {13 * u, 11.5 * u}, {11.5 * u, 13 * u}}, {190, 40, 40, 255});
  c.Polygon({{11.5 * u, 3 * u}, {13 * u, 4.5 * u}, {4.5 * u, 13 * u}, {3 * u, 11.5 * u}}, {190, 40, 40, 255});
  return c.Take();
}

// Uses FLTK's current drawing state, so it belongs inside a widget's draw. One horizontal line is
// drawn per row, with t from 0 at the top to 1 at the bottom: with h=101, row 50 gets (15,70,120).
void DrawBackground(int x, int y, int w, int h) {
  // A deep blue falling to teal, with a lighter band across.
  for (int j = 0; j < h; ++j) {
    const double t = static_cast<double>(j) / std::max(1, h - 1);
    fl_color(fl_rgb_color(static_cast<uchar>(10 + 10 * t), static_cast<uchar>(35 + 70 * t),
                          static_cast<uchar>(90 + 60 * t)));
    fl_xyline(x, y + j, x + w - 1);
  }
  // The band is 40 adjacent one-pixel lines. Each runs from the bottom, a third of the way across,
  // up to the top shifted right by h/2, and each is one step lighter than the last.
  for (int i = 0; i < 40; ++i) {
    fl_color(fl_rgb_color(static_cast<uchar>(30 + i), static_cast<uchar>(80 + i), static_cast<uchar>(140 + i)));
    fl_line(x + w / 3 + i, y + h, x + w / 3 + i + h / 2, y);
  }
}

}  // namespace ui::fltk
