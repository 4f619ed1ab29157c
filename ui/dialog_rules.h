// What every shell checks and derives before it shows anything: the argument
// limits, the filter list, the initial folder and the file-name field; and
// the text colour rule. Portable: paths go through Platform.
#pragma once

#include "services/platform.h"
#include "ui/shell.h"
#include "ui/text_screen.h"

namespace karawaku {

// The two file dialogs, which differ in their flags and checks.
enum class FileDialogKind { kOpen, kSave };

// Each raises 5 for an argument over its limit or out of range.
void CheckFileDialog(const Text& title, const Text& initialFile, int option);
void CheckMessageDialog(int buttons, int icon);
void CheckInputDialog(const Text& title, const Text& label, const Text& defaultText);
// SetTextColour: with the text-colour bit in mask, the colour (0..15, else
// 5) becomes the screen's colour for the text that follows.
void ApplyTextColour(TextScreen& screen, int textColour, int mask);

// The system filter list for a filter text: description NUL patterns NUL,
// per entry, and a final NUL. Raises 5 for an invalid text.
Text BuildFilterList(const Text& filterText);

// The folder a file dialog starts in: the initial file made absolute, cut
// after its last "\" or ":", without the final "\" unless it follows ":".
Text InitialFolder(Platform& os, const Text& initialFile);
// The part of the initial file after its last "\" or ":".
Text FileNameField(const Text& initialFile);

// The same for callers that hold a platform (the rules need none).
inline Text BuildFilterList(Platform&, const Text& filterText) {
  return BuildFilterList(filterText);
}
inline Text FileNameField(Platform&, const Text& initialFile) {
  return FileNameField(initialFile);
}

}  // namespace karawaku
