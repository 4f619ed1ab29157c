// Directory services: the path split, making and removing one folder, and
// directory enumeration through 16 numbered find slots. Portable: it reaches
// the system only through Platform.
#pragma once

#include <array>
#include <cstdint>

#include "base/text.h"
#include "services/platform.h"

namespace karawaku {

inline constexpr int kFindSlots = 16;

struct PathParts {
  Text drive;      // "C:", "\\server\share" or empty
  Text directory;  // up to and including the last "\", or empty
  Text name;       // the rest before its last "."
  Text extension;  // from the last "." of the rest, or empty
};

PathParts SplitPath(Platform& os, const Text& path);

// Three characters: D or -, R or -, A or -.
Text AttributeText(std::uint32_t attributes);

class DirectoryServices {
 public:
  explicit DirectoryServices(Platform& os) : os_(os) {}
  DirectoryServices(const DirectoryServices&) = delete;
  DirectoryServices& operator=(const DirectoryServices&) = delete;

  // like: empty, or the folder the new one copies (Platform::CreateDirectoryA).
  void MakeFolder(const Text& path, const Text& like = Text());
  void RemoveFolder(const Text& path);

  void OpenFindSlot(const Text& pattern, int slot);
  void NextFindEntry(int slot);
  std::int16_t FindSlotEnded(int slot);     // -1 when the latest advance found nothing
  Text FindEntryField(int slot, int kind);  // kind 0 the name, 4 the attribute text
  // -1 when the current entry is a link, junction or mount point (the
  // reparse-point attribute), else 0.
  std::int16_t FindEntryIsLink(int slot);
  // -1 when the current entry is a folder (the D of its attribute text), else 0.
  std::int16_t FindEntryIsFolder(int slot);
  void CloseFindSlot(int slot);

  int OpenSlotCount() const;

 private:
  struct FindSlot {
    bool open = false;
    bool started = false;
    bool hasEntry = false;
    Text pattern;
    SearchHandle search;
    FindData entry;
  };
  FindSlot& OpenSlot(int slot);  // 50 out of range, 57 not open

  Platform& os_;
  std::array<FindSlot, kFindSlots + 1> slots_;  // index 0 unused
};

}  // namespace karawaku
