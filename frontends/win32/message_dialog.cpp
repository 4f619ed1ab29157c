// The message box: ButtonSet and IconCode to the system styles, the pressed
// button back as its id minus 1. Windows side of the shell seam.
#include "frontends/win32/dialogs.h"
#include "ui/dialog_rules.h"

namespace karawaku {

namespace {
constexpr UINT kButtonStyles[] = {MB_OK, MB_OKCANCEL, MB_ABORTRETRYIGNORE, MB_YESNOCANCEL, MB_YESNO, MB_RETRYCANCEL};
constexpr UINT kIconStyles[] = {MB_ICONHAND, MB_ICONQUESTION, MB_ICONEXCLAMATION, MB_ICONASTERISK, 0};
}  // namespace

int ShowMessageDialog(HWND owner, const Text& caption, const Text& text, int buttons, int icon) {
  CheckMessageDialog(buttons, icon);
  // Copies, so that nothing the job holds is touched while the box is up;
  // no memory for them is 7 through the failure trap.
  const Text captionCopy = caption;  // NOLINT(performance-unnecessary-copy-initialization)
  const Text textCopy = text;        // NOLINT(performance-unnecessary-copy-initialization)
  const int pressed = MessageBoxA(owner, textCopy.c_str(), captionCopy.c_str(),
                                  kButtonStyles[buttons & 0xFFFF] | kIconStyles[icon & 0xFFFF]);
  return pressed > 0 ? pressed - 1 : 0;
}

}  // namespace karawaku
