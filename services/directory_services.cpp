// Directory services.
#include "services/directory_services.h"

#include "services/failure.h"
#include "services/path_text.h"

namespace karawaku {

// Splits paths into parts, shows attributes as text, and wraps the system's folder calls so that a
// refused make or remove becomes a raised failure. A listing runs through a numbered slot:
// OpenFindSlot stores the pattern, NextFindEntry moves to an entry, FindSlotEnded tells whether
// there is one to read, and FindSlotError tells how the listing ended. An open slot must go
// through CloseFindSlot before it can be opened again.
PathParts SplitPath(const Text& path) {
  PathParts parts;
  std::size_t driveEnd = 0;
  if (path.starts_with("\\\\")) {
    // "\\srv\share\dir\a.txt" gives the drive "\\srv\share"; with no separator after the share the
    // whole path is the drive and the other parts stay empty.
    std::size_t server = FindFirstChar(path, "\\", 2);
    std::size_t share = server == kNotFound ? kNotFound : FindFirstChar(path, "\\", server + 1);
    driveEnd = server == kNotFound || share == kNotFound ? path.size() : share;
  } else if (path.size() >= 2 && path[1] == ':' &&
             ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    driveEnd = 2;
  }
  parts.drive = path.substr(0, driveEnd);
  Text rest = path.substr(driveEnd);
  std::size_t lastSeparator = FindLastChar(rest, "\\");
  if (lastSeparator != kNotFound) {
    parts.directory = rest.substr(0, lastSeparator + 1);
    rest.erase(0, lastSeparator + 1);
  }
  // Sought only once the directory is cut off, so a dot in a folder name starts no extension:
  // "C:\a.b\c" gives the name "c" and no extension.
  std::size_t dot = FindLastChar(rest, ".");
  if (dot != kNotFound) {
    parts.extension = rest.substr(dot);
    rest.erase(dot);
  }
  parts.name = std::move(rest);
  return parts;
}

// Each letter has a fixed place: a read-only folder without the archive bit gives "DR-".
Text AttributeText(std::uint32_t attributes) {
  Text text = "---";
  if (attributes & kAttributeDirectory) text[0] = 'D';
  if (attributes & kAttributeReadOnly) text[1] = 'R';
  if (attributes & kAttributeArchive) text[2] = 'A';
  return text;
}

void DirectoryServices::MakeFolder(const Text& path, const Text& like) {
  if (path.size() > pathLimit_) RaiseFailure(kFailBadArgument);
  if (!os_.CreateDirectoryA(path.c_str(), like.empty() ? nullptr : like.c_str())) {
    RaiseSystemFailure(os_.GetLastError());
  }
}

void DirectoryServices::RemoveFolder(const Text& path) {
  if (path.size() > pathLimit_) RaiseFailure(kFailBadArgument);
  if (os_.RemoveDirectoryA(path.c_str())) return;
  const std::uint32_t error = os_.GetLastError();
  // A folder that still holds entries is the removal's reason of its own,
  // "files or folders present", whatever the map makes of 145.
  if (error == kErrorDirNotEmpty) throw Failure{kFailAccessDenied, error};
  RaiseSystemFailure(error);
}

DirectoryServices::FindSlot& DirectoryServices::OpenSlot(int slot) {
  if (slot < 1 || slot > kFindSlots) RaiseFailure(kFailBadFileNumber);
  if (!slots_[slot].open) RaiseFailure(kFailNotOpen);
  return slots_[slot];
}

void DirectoryServices::OpenFindSlot(const Text& pattern, int slot) {
  if (pattern.size() > pathLimit_) RaiseFailure(kFailBadArgument);
  if (slot < 1 || slot > kFindSlots) RaiseFailure(kFailBadFileNumber);
  FindSlot& found = slots_[slot];
  if (found.open) RaiseFailure(kFailAlreadyOpen);
  // No search starts here: a folder that cannot be listed shows up at the first NextFindEntry.
  found.pattern = pattern;
  found.open = true;
  found.started = false;
  found.hasEntry = false;
  found.error = 0;
}

void DirectoryServices::NextFindEntry(int slot) {
  FindSlot& found = OpenSlot(slot);
  // Also met after a first search that found nothing: once the end is reached, only closing and
  // reopening the slot allows another call.
  if (found.started && !found.hasEntry) RaiseFailure(kFailPastEnd);
  if (!found.started) {
    found.started = true;
    // The kind first: the rest of the attributes only when field 4 is read.
    found.search = SearchHandle(os_, os_.FindFirstKindA(found.pattern.c_str(), &found.entry));
    found.hasEntry = static_cast<bool>(found.search);
    if (!found.hasEntry) {
      const std::uint32_t error = os_.GetLastError();
      // No match is an ordinary empty listing, error 0. Any other code is kept, not raised, so the
      // caller sees a normal end and must ask FindSlotError to tell the two apart.
      found.error = error == kErrorFileNotFound || error == kErrorNoMoreFiles ? 0 : error;
    }
  } else {
    found.hasEntry = os_.FindNextKindA(found.search.Get(), &found.entry);
    // A listing that breaks off is a folder not read, not one read whole.
    if (!found.hasEntry) {
      const std::uint32_t error = os_.GetLastError();
      found.error = error == kErrorNoMoreFiles ? 0 : error;
    }
  }
}

std::int16_t DirectoryServices::FindSlotEnded(int slot) {
  FindSlot& found = OpenSlot(slot);
  // Before the first NextFindEntry there is neither an entry nor an end to report.
  if (!found.started) RaiseFailure(kFailBadArgument);
  return found.hasEntry ? 0 : -1;
}

std::uint32_t DirectoryServices::FindSlotError(int slot) {
  return OpenSlot(slot).error;
}

Text DirectoryServices::FindEntryField(int slot, int kind) {
  if (kind < 0 || kind > 4) RaiseFailure(kFailBadArgument);
  FindSlot& found = OpenSlot(slot);
  switch (kind) {
    case kEntryName: return found.entry.name;
    case kEntryAttributeText:
      // Fills in the attributes the listing left open, in the slot's own entry, before the text is
      // built from them.
      if (found.entry.unknown != 0) os_.FindEntryDetails(found.search.Get(), &found.entry);
      return AttributeText(found.entry.attributes);
    default: return Text();  // kinds 1 to 3 are never read
  }
}

// Looks at the entry as it stands, without checking that the listing has ended; callers ask
// FindSlotEnded first.
std::int16_t DirectoryServices::FindEntryIsLink(int slot) {
  return (OpenSlot(slot).entry.attributes & kAttributeReparsePoint) != 0 ? -1 : 0;
}

std::int16_t DirectoryServices::FindEntryIsFolder(int slot) {
  return (OpenSlot(slot).entry.attributes & kAttributeDirectory) != 0 ? -1 : 0;
}

void DirectoryServices::CloseFindSlot(int slot) {
  if (slot < 1 || slot > kFindSlots) RaiseFailure(kFailBadFileNumber);
  FindSlot& found = slots_[slot];
  // Closing a slot that is not open does nothing, but a number out of range still raises.
  if (!found.open) return;
  found = FindSlot();  // ends its search
}

int DirectoryServices::OpenSlotCount() const {
  int count = 0;
  for (const FindSlot& slot : slots_) count += slot.open;
  return count;
}

}  // namespace karawaku
