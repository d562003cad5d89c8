// Which master template the invoicing product's update takes depends on the layout of the
// article table in the customer's company database; this probe finds it.
#pragma once

#include "ui/ui.h"

namespace db {

// 0: ARTICULOS has no ID_TIPOARTICULO and a DESCRIPCION that is not a memo; 1: no
// ID_TIPOARTICULO and a memo DESCRIPCION; 2: ARTICULOS has ID_TIPOARTICULO. When no answer can be
// given it shows a message and ends the program; failures of the statements raise.
int ProbeArticleLayout(ui::Ui& ui);

}  // namespace db
