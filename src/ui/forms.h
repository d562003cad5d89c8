// The installer's two windows as plain state: the main wizard window and the folder browser.
#pragma once

#include <array>
#include <string>

#include "ui/control.h"

namespace ui {

// The main window: a fixed dialog with the wizard's four screen panels.
class frm_Instalacion : public Form {
 public:
  frm_Instalacion();

  // Places are {left, top, width, height} in twips, measured from the panel ContainerOf gives, so
  // Label1's 100, 100 is inside its screen panel.
  Control LbTituloSuperior{*this, "LbTituloSuperior", {0, 150, 8520, 360}, "ACTUALIZACION DEL PROGRAMA"};
  Control Label3{*this, "Label3", {120, 405, 765, 195}, "v19/01/25"};
  Control SSPanel2{*this, "SSPanel2", {15, 675, 2355, 750}};
  Control sspanTab{*this, "sspanTab", {2415, 720, 6105, 3390}};
  // All four screen panels share one place inside sspanTab; IsShown treats a later visible one as
  // covering the earlier ones.
  std::array<Control, 4> sspanPantallas{
      Control{*this, "sspanPantallas(0)", {0, 0, 6105, 3390}},
      Control{*this, "sspanPantallas(1)", {0, 0, 6105, 3390}},
      Control{*this, "sspanPantallas(2)", {0, 0, 6105, 3390}},
      Control{*this, "sspanPantallas(3)", {0, 0, 6105, 3390}}};
  std::array<Control, 4> Label1{Control{*this, "Label1(0)", {100, 100, 5905, 3390}},
                                Control{*this, "Label1(1)", {100, 100, 5905, 3390}},
                                Control{*this, "Label1(2)", {100, 100, 5905, 3390}},
                                Control{*this, "Label1(3)", {100, 100, 5905, 3390}}};
  // The field and Browse button lie on screen panel 1, and the progress bar and LbCopiando on
  // screen panel 2, so their shared top of 2500 never overlaps on screen.
  Control txtDirectorioUbi{*this, "txtDirectorioUbi", {100, 2500, 3675, 315}};
  Control cmdExaminar{*this, "cmdExaminar", {4000, 2500, 1425, 360}, "E&xaminar"};
  ProgressBar BarraProgreso{*this, "BarraProgreso", {400, 2500, 2550, 285}};
  Control LbCopiando{*this, "LbCopiando", {100, 2000, 5905, 255}};
  // The order matters: DefaultButton picks the first one shown, Continue before Exit.
  std::array<Control, 2> SSCommand1{Control{*this, "SSCommand1(0)", {4800, 4305, 1695, 405}, "&Continuar"},
                                    Control{*this, "SSCommand1(1)", {6690, 4305, 1695, 405}, "&Salir"}};
  // Zero-height lines drawn by MainWindow::draw itself, 15 twips (one pixel) apart.
  std::array<Control, 2> Line1{Control{*this, "Line1(0)", {2445, 4140, 5985, 0}},
                               Control{*this, "Line1(1)", {2445, 4125, 6015, 0}}};
  Control LbIPPublica{*this, "LbIPPublica", {7335, 315, 1080, 315}};
  // Interval of 500 milliseconds.
  Timer Timer1{*this, "Timer1", 500};
};

// The folder browser: a drive list, a folder list and two buttons.
class frm_BuscarCarpeta : public Form {
 public:
  frm_BuscarCarpeta();

  Control SSPanel1{*this, "SSPanel1", {0, 0, 3690, 4245}};
  ListControl lstDiscos{*this, "lstDiscos", {60, 30, 3570, 315}};
  DirListControl lstDirectorios{*this, "lstDirectorios", {45, 360, 3600, 3240}};
  std::array<Control, 2> SSCommand1{Control{*this, "SSCommand1(0)", {405, 3705, 1350, 405}, "&Aceptar"},
                                    Control{*this, "SSCommand1(1)", {1875, 3705, 1350, 405}, "&Cancelar"}};
};

}  // namespace ui
