// The open and save dialogs used as folder choosers, over GetOpenFileNameA
// and GetSaveFileNameA. Windows side of the shell seam.
#include <cstring>

#include "ui/dialog_rules.h"
#include "frontends/win32/dialogs.h"

namespace karawaku {

namespace {
constexpr std::size_t kPathBuffer = 260;

DWORD FileDialogFlags(FileDialogKind kind, int option) {
  DWORD flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;  // 80C
  if (option == 0) flags |= kind == FileDialogKind::Open ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT;
  return flags;
}
}  // namespace

Text ShowFileDialog(Platform& os, const FileDialogRequest& request) {
  CheckFileDialog(request.title, request.initialFile, request.option);
  const Text folder = InitialFolder(os, request.initialFile);
  const Text name = FileNameField(os, request.initialFile);
  const DWORD flags = FileDialogFlags(request.kind, request.option);
  const Text filters = BuildFilterList(os, request.filter);

  char path[kPathBuffer] = {};
  std::strncpy(path, name.c_str(), kPathBuffer - 1);

  OPENFILENAMEA dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = request.owner;
  dialog.lpstrFilter = filters.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = path;
  dialog.nMaxFile = kPathBuffer;
  dialog.lpstrInitialDir = folder.c_str();
  dialog.lpstrTitle = request.title.c_str();
  dialog.Flags = flags;

  const BOOL chosen = request.kind == FileDialogKind::Open ? GetOpenFileNameA(&dialog) : GetSaveFileNameA(&dialog);
  return chosen ? Text(path) : kCancelMark;
}

}  // namespace karawaku
