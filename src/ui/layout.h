// What front ends need to know about the windows' layout beyond each control's own state: which
// panel holds a control, where it lies on its window, whether it can be seen, its access key.
#pragma once

#include <string>

#include "ui/forms.h"

namespace ui {

// The panel that holds a control of the main window, or null for one placed on the window itself.
const Control* ContainerOf(const frm_Instalacion& form, const Control& control);

// The control's place on its window (its container's places added).
Rect PlaceOnWindow(const frm_Instalacion& form, const Control& control);

// Visible, every panel holding it visible, and no later screen panel lying over its own: the
// screen panels share one place, so a later visible one hides the earlier ones and all they hold.
bool IsShown(const frm_Instalacion& form, const Control& control);

// The button that Enter (or an empty console line) presses when no button has the focus:
// Continue while it is shown (steps 1 and 2), else the Exit button (Close on step 4); null when
// neither is shown.
const Control* DefaultButton(const frm_Instalacion& form);

// Text folded for comparing what a person types with a caption: lower case, Spanish accents
// removed ("Sí" and "si" fold alike).
std::string FoldedText(const std::string& text);

// The access key of a caption: the letter after a single '&', lower case; 0 when there is none.
char AccessKey(const std::string& caption);
// The caption without its access-key marks ("&&" stands for one '&').
std::string PlainCaption(const std::string& caption);

// Text with Windows line breaks ("\r\n") as single line feeds.
std::string WithLineFeeds(const std::string& text);

// An entry of the folder list (a full path): its own name ("C:\" for the drive root) and its depth
// below the root.
std::string DirEntryName(const std::string& full_path);
int DirEntryDepth(const std::string& full_path);

}  // namespace ui
