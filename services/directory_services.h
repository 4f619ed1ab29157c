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

PathParts SplitPath(const Text& path);
inline PathParts SplitPath(Platform&, const Text& path) {  // for callers that hold a platform
  return SplitPath(path);
}

// Three characters: D or -, R or -, A or -.
Text AttributeText(std::uint32_t attributes);

// The kinds of FindEntryField: the entry's name, its attribute text.
inline constexpr int kEntryName = 0;
inline constexpr int kEntryAttributeText = 4;

class DirectoryServices {
 public:
  explicit DirectoryServices(Platform& os) : os_(os) {}
  DirectoryServices(const DirectoryServices&) = delete;
  DirectoryServices& operator=(const DirectoryServices&) = delete;

  // The longest path made, removed or listed (5 beyond it, before any
  // system call): 260 bytes, or the longer limit of a front end whose
  // system takes longer paths.
  void SetPathLimit(std::size_t bytes) { pathLimit_ = bytes; }
  std::size_t PathLimit() const { return pathLimit_; }

  // like: empty, or the folder the new one copies (Platform::CreateDirectoryA).
  void MakeFolder(const Text& path, const Text& like = Text());
  void RemoveFolder(const Text& path);

  void OpenFindSlot(const Text& pattern, int slot);
  void NextFindEntry(int slot);
  std::int16_t FindSlotEnded(int slot);  // -1 when the latest advance found nothing
  // The system's error when the folder could not be listed (access denied,
  // gone, an I/O error), at its first entry or part-way; 0 when it was
  // listed to its end, also when it held no entry (2, 18).
  std::uint32_t FindSlotError(int slot);
  Text FindEntryField(int slot, int kind);  // kind kEntryName or kEntryAttributeText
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
    std::uint32_t error = 0;  // why the first advance found nothing, unless no entries
    Text pattern;
    SearchHandle search;
    FindData entry;
  };
  FindSlot& OpenSlot(int slot);  // 50 out of range, 57 not open

  Platform& os_;
  std::size_t pathLimit_ = kMaxPath;
  std::array<FindSlot, kFindSlots + 1> slots_;  // index 0 unused
};

}  // namespace karawaku
