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

// Visible, and every panel holding it visible.
bool IsShown(const frm_Instalacion& form, const Control& control);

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
