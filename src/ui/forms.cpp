/*
 * Sets the properties of both forms that the header's member initialisers leave out: each form's
 * size and caption, and the main window's colours, transparency, font and starting visibility.
 */
#include "ui/forms.h"

namespace ui {

frm_Instalacion::frm_Instalacion() : Form("frm_Instalacion", {0, 0, 8565, 4800}, "Instalación") {
  SetVisible(false);
  LbTituloSuperior.SetForeColor(kWhite);
  LbTituloSuperior.SetTransparent(true);
  LbTituloSuperior.SetTextAlign(Alignment::Center);
  LbTituloSuperior.SetTextFont({"Arial", 12, true, true});
  Label3.SetForeColor(kWhite);
  Label3.SetTransparent(true);
  for (auto& label : Label1) label.SetTransparent(true);
  BarraProgreso.SetVisible(false);
  LbCopiando.SetForeColor(kWhite);
  Line1[0].SetForeColor(kLightGrey);
  Line1[1].SetForeColor(kGrey);
  LbIPPublica.SetVisible(false);
  // Timer1 begins disabled so that the window's timeout only starts once Form_Load enables it.
  Timer1.SetEnabled(false);  // Form_Load starts it
}

frm_BuscarCarpeta::frm_BuscarCarpeta() : Form("frm_BuscarCarpeta", {0, 0, 3690, 4200}, "Buscar Carpeta") {
  SetVisible(false);
}

}  // namespace ui
