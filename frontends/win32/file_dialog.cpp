// The open and save dialogs used as folder choosers, over GetOpenFileNameA
// and GetSaveFileNameA. Windows side of the shell seam.
#include <cstring>
#include <string>

#include "frontends/win32/dialogs.h"
#include "ui/dialog_rules.h"

namespace karawaku {

namespace {
constexpr std::size_t kPathBuffer = 260;

DWORD FileDialogFlags(FileDialogKind kind, int option) {
  DWORD flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;  // 80C
  if (option == 0) flags |= kind == FileDialogKind::kOpen ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT;
  return flags;
}

// The name field as the full path: a path in the buffer is the starting
// folder under every documented rule, while Windows 7 and later may ignore a
// repeated lpstrInitialDir for the folder chosen last. The dialog shows the
// name alone. A path that does not fit leaves the name with the folder.
Text StartingPath(const Text& folder, const Text& name) {
  // Only a drive root keeps its "\" (after ":", never a trail byte of CP932).
  const bool root = folder.size() >= 2 && folder[folder.size() - 2] == ':';
  const Text path = root ? folder + name : folder + "\\" + name;
  return path.size() < kPathBuffer ? path : name;
}

// OFN_NOCHANGEDIR does not hold for the open dialog on Windows: the folder
// browsed to would stay current (and could not be removed). Put back the
// one current before the dialog.
class CurrentDirectoryKeeper {
 public:
  CurrentDirectoryKeeper() {
    saved_.resize(GetCurrentDirectoryW(0, nullptr));
    saved_.resize(GetCurrentDirectoryW(static_cast<DWORD>(saved_.size()), saved_.data()));
  }
  ~CurrentDirectoryKeeper() {
    if (!saved_.empty()) SetCurrentDirectoryW(saved_.c_str());
  }
  CurrentDirectoryKeeper(const CurrentDirectoryKeeper&) = delete;
  CurrentDirectoryKeeper& operator=(const CurrentDirectoryKeeper&) = delete;

 private:
  std::wstring saved_;
};
}  // namespace

Text ShowFileDialog(Platform& os, const FileDialogRequest& request) {
  CheckFileDialog(request.title, request.initialFile, request.option);
  const Text folder = InitialFolder(os, request.initialFile);
  const Text name = FileNameField(request.initialFile);
  const DWORD flags = FileDialogFlags(request.kind, request.option);
  const Text filters = BuildFilterList(request.filter);

  char path[kPathBuffer] = {};
  std::strncpy(path, StartingPath(folder, name).c_str(), kPathBuffer - 1);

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

  const CurrentDirectoryKeeper keeper;
  const BOOL chosen = request.kind == FileDialogKind::kOpen ? GetOpenFileNameA(&dialog) : GetSaveFileNameA(&dialog);
  return chosen ? Text(path) : kCancelMark;
}

}  // namespace karawaku
