// Dialog argument rules, shared by every shell.
#include "ui/dialog_rules.h"

#include "base/texts.h"
#include "services/failure.h"
#include "services/path_text.h"

namespace karawaku {

namespace {
constexpr std::size_t kMaxTitle = 64;
constexpr std::size_t kMaxInitialFile = kMaxPath;
constexpr std::size_t kMaxInputText = 64;
constexpr std::size_t kMaxFilterText = 511;
constexpr std::size_t kMaxFilterList = 1024;
}  // namespace

// Sizes count bytes, so a title of 64 bytes passes and one of 65 raises.
void CheckFileDialog(const Text& title, const Text& initialFile, int option) {
  if (title.size() > kMaxTitle || initialFile.size() > kMaxInitialFile) RaiseFailure(kFailBadArgument);
  if (option != kFileDialogExistingName && option != kFileDialogAnyName) RaiseFailure(kFailBadArgument);
}

void CheckMessageDialog(int buttons, int icon) {
  // Only the low 16 bits are compared, so higher bits pass unchecked: 0x10001 counts as 1, while
  // -1 becomes 65535 and raises.
  if ((buttons & 0xFFFF) > kButtonsRetryCancel || (icon & 0xFFFF) > kIconNone) RaiseFailure(kFailBadArgument);
}

void ApplyTextColour(TextScreen& screen, int textColour, int mask) {
  // Without the mask bit the colour is not even range-checked, so a caller may pass any value.
  if (!(mask & kMaskTextColour)) return;
  if (textColour < 0 || textColour > 15) RaiseFailure(kFailBadArgument);
  screen.SetColour(textColour);
}

void CheckInputDialog(const Text& title, const Text& label, const Text& defaultText) {
  if (title.size() > kMaxInputText || label.size() > kMaxInputText || defaultText.size() > kMaxInputText) {
    RaiseFailure(kFailBadArgument);
  }
}

// Entries are split at ";" and patterns at ",": "Text (*.txt, *.log)" becomes "Text (*.txt,
// *.log)", NUL, "*.txt;*.log", NUL, and the closing NUL.
Text BuildFilterList(const Text& filterText) {
  if (filterText.size() > kMaxFilterText) RaiseFailure(kFailBadArgument);
  const Text text = filterText.empty() ? Text(kAllFilesFilter) : filterText;
  Text list;
  // The <= gives a text ending in ";" one more, empty entry, which raises for want of brackets.
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = FindFirstChar(text, ";", start);
    if (end == kNotFound) end = text.size();
    const Text entry = text.substr(start, end - start);
    std::size_t open = FindFirstChar(entry, "(");
    std::size_t close = FindLastChar(entry, ")");
    if (open == kNotFound || close == kNotFound || close < open) RaiseFailure(kFailBadArgument);
    list += entry;
    list += '\0';
    for (std::size_t at = open + 1; at < close; ++at) {
      char c = entry[at];
      if (c == ' ' || c == '\t') continue;
      // The system list separates patterns with ";", which the filter text already uses between
      // entries.
      list += c == ',' ? ';' : c;
    }
    list += '\0';
    start = end + 1;
  }
  list += '\0';
  if (list.size() > kMaxFilterList) RaiseFailure(kFailBadArgument);
  return list;
}

Text InitialFolder(Platform& os, const Text& initialFile) {
  char buffer[kMaxInitialFile + 1];
  std::uint32_t length = os.GetFullPathNameA(initialFile.c_str(), sizeof buffer, buffer);
  // The call returns 0 on failure and the size it needs when the buffer is too small; either way
  // the name is used as given.
  Text folder = length > 0 && length < sizeof buffer ? Text(buffer, length) : initialFile;
  std::size_t cut = FindLastChar(folder, "\\:");
  folder.erase(cut == kNotFound ? 0 : cut + 1);
  std::size_t last = LastCharBefore(folder, folder.size());
  if (last != kNotFound) {
    std::size_t before = LastCharBefore(folder, last);
    // "C:\a\" loses its last "\", but "C:\" keeps it, since "C:" alone means the drive's current
    // folder.
    if (before == kNotFound || folder[before] != ':') folder.erase(last);
  }
  return folder;
}

Text FileNameField(const Text& initialFile) {
  std::size_t cut = FindLastChar(initialFile, "\\:");
  // A name without a separator is returned whole; one that ends in a separator gives an empty
  // field.
  return cut == kNotFound ? initialFile : initialFile.substr(cut + 1);
}

}  // namespace karawaku
