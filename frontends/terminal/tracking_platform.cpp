// The platform karawaku runs the job on.
// Between the terminal front end and the system layer.
#include "frontends/terminal/tracking_platform.h"

#include <algorithm>
#include <string_view>

#include "frontends/terminal/tool/tool_text.h"
#include "services/path_text.h"

namespace karawaku {
namespace {

// Every call of the seam, decided here: the ones a dry run answers itself
// (the files it writes) or that tell the walk's listener are overridden, the
// rest pass through, their answers kept by Answered; under a dry run the
// layer rehearses each call that would change the disk. A call added to the
// seam fails to build until it is placed in one of the lists, so a new call
// that changes the disk cannot reach it in a dry run unseen.
// clang-format off
constexpr std::string_view kOverridden[] = {
    "CreateFileA", "ReadFile", "WriteFile", "SetFilePointer", "SetEndOfFile", "CloseHandle", "DeleteFileA",
    "FindFirstKindA", "FindNextKindA", "GetLastError"};
constexpr std::string_view kPassedThrough[] = {
    "GetCurrentDirectoryA", "GetFullPathNameA", "GetLongPathNameA", "GetPathWithoutLinksA", "CreateDirectoryA",
    "RemoveDirectoryA", "FindFirstFileA", "FindNextFileA", "FindEntryDetails", "GetFileIdentityA", "FindClose",
    "CharNextA"};
// clang-format on

constexpr bool Decided(std::string_view name) {
  return std::ranges::count(kOverridden, name) + std::ranges::count(kPassedThrough, name) == 1;
}

#define KARAWAKU_CHECK_DECIDED(Result, Name, ...) \
  static_assert(Decided(#Name), "TrackingPlatform: decide whether " #Name " is overridden or passed through");
KARAWAKU_PLATFORM_CALLS(KARAWAKU_CHECK_DECIDED, KARAWAKU_CHECK_DECIDED)
#undef KARAWAKU_CHECK_DECIDED

// What a failed call was doing, in the error line's words; nullptr for a
// call whose failure is not said (the end of a listing, a close).
constexpr const char* Verb(SystemCall call) {
  switch (call) {
    case SystemCall::kGetCurrentDirectoryA: return Marked("read the current folder");
    case SystemCall::kGetFullPathNameA: return Marked("resolve");
    case SystemCall::kCreateFileA: return Marked("open");
    case SystemCall::kReadFile: return Marked("read");
    case SystemCall::kWriteFile:
    case SystemCall::kSetEndOfFile: return Marked("write");
    case SystemCall::kDeleteFileA: return Marked("delete");
    case SystemCall::kCreateDirectoryA: return Marked("create");
    case SystemCall::kRemoveDirectoryA: return Marked("remove");
    case SystemCall::kFindFirstFileA:
    case SystemCall::kFindFirstKindA: return Marked("list");
    default: return nullptr;
  }
}

}  // namespace

void TrackingPlatform::Answered(SystemCall call, const char* path, bool succeeded) {
  answered_ = false;
  const char* const verb = Verb(call);
  if (!succeeded && verb != nullptr) {
    lastFailure_ = {verb, path != nullptr ? path : "", Next().GetLastError(), system_.LastErrno()};
  }
  const bool makes = call == SystemCall::kCreateDirectoryA;
  if (!makes && call != SystemCall::kRemoveDirectoryA) return;
  if (!succeeded) {
    if (!makes) failedRemovals_.push_back(lastFailure_);
    return;
  }
  ++(makes ? made_ : removed_);
  if (changed_) changed_(path, makes);
}

bool TrackingPlatform::Pretended() {
  answered_ = true;
  return true;
}

SystemHandle TrackingPlatform::CreateFileA(const char* name, std::uint32_t access, std::uint32_t share,
                                           std::uint32_t creation) {
  const bool writes = (access & kAccessWrite) != 0;
  // A small file this dry run wrote reads back as written (the count it
  // wrote before a removal).
  const auto written = pretendWritten_.find(name);
  if (dryRun_ && (writes || written != pretendWritten_.end())) {
    if (writes) {
      // The layer's rehearsal answers as the open would, on a file in
      // memory; the bytes are kept here.
      const SystemHandle rehearsed = ForwardingPlatform::CreateFileA(name, access, share, creation);
      if (rehearsed == kInvalidHandle) {
        lastFailure_.verb = Marked("write");
        return kInvalidHandle;
      }
      Next().CloseHandle(rehearsed);
    }
    Pretended();
    pretendFiles_[nextPretend_] = {name, writes ? std::string() : written->second, 0, false};
    return nextPretend_++;
  }
  const SystemHandle file = ForwardingPlatform::CreateFileA(name, access, share, creation);
  if (file == kInvalidHandle && writes) lastFailure_.verb = Marked("write");
  return file;
}

bool TrackingPlatform::ReadFile(SystemHandle file, void* buffer, std::uint32_t size, std::uint32_t* read) {
  if (IsPretend(file)) {
    PretendFile& pretend = pretendFiles_[file];
    const std::size_t left = pretend.at < pretend.bytes.size() ? pretend.bytes.size() - pretend.at : 0;
    *read = static_cast<std::uint32_t>(std::min<std::size_t>(left, size));
    std::copy_n(pretend.bytes.data() + pretend.at, *read, static_cast<char*>(buffer));
    pretend.at += *read;
    return Pretended();
  }
  return ForwardingPlatform::ReadFile(file, buffer, size, read);
}

bool TrackingPlatform::WriteFile(SystemHandle file, const void* data, std::uint32_t size, std::uint32_t* written) {
  if (IsPretend(file)) {
    PretendFile& pretend = pretendFiles_[file];
    if (!pretend.dropped && pretend.at + size <= kKeptPretendBytes) {
      if (pretend.bytes.size() < pretend.at + size) pretend.bytes.resize(pretend.at + size);
      std::copy_n(static_cast<const char*>(data), size, pretend.bytes.data() + pretend.at);
    } else {
      pretend.dropped = true;  // memory stays flat: a long list is not kept
      pretend.bytes.clear();
    }
    pretend.at += size;
    *written = size;
    return Pretended();
  }
  return ForwardingPlatform::WriteFile(file, data, size, written);
}

std::uint32_t TrackingPlatform::SetFilePointer(SystemHandle file, std::int32_t distance, std::uint32_t method) {
  if (IsPretend(file)) {
    Pretended();
    PretendFile& pretend = pretendFiles_[file];
    const std::int64_t from = method == kFileBegin     ? 0
                              : method == kFileCurrent ? pretend.at
                                                       : static_cast<std::int64_t>(pretend.bytes.size());
    pretend.at = static_cast<std::size_t>(std::max<std::int64_t>(0, from + distance));
    return static_cast<std::uint32_t>(pretend.at);
  }
  return ForwardingPlatform::SetFilePointer(file, distance, method);
}

bool TrackingPlatform::SetEndOfFile(SystemHandle file) {
  if (IsPretend(file)) {
    PretendFile& pretend = pretendFiles_[file];
    if (pretend.at < pretend.bytes.size()) pretend.bytes.resize(pretend.at);
    return Pretended();
  }
  return ForwardingPlatform::SetEndOfFile(file);
}

bool TrackingPlatform::CloseHandle(SystemHandle handle) {
  if (IsPretend(handle)) {
    const auto pretend = pretendFiles_.find(handle);
    if (pretend != pretendFiles_.end()) {
      if (pretend->second.dropped) {
        pretendWritten_.erase(pretend->second.path);
      } else {
        pretendWritten_[pretend->second.path] = std::move(pretend->second.bytes);
      }
      pretendFiles_.erase(pretend);
    }
    return Pretended();
  }
  return ForwardingPlatform::CloseHandle(handle);
}

bool TrackingPlatform::DeleteFileA(const char* name) {
  if (!ForwardingPlatform::DeleteFileA(name)) return false;
  pretendWritten_.erase(name);
  return true;
}

SystemHandle TrackingPlatform::FindFirstKindA(const char* pattern, FindData* found) {
  const SystemHandle search = ForwardingPlatform::FindFirstKindA(pattern, found);
  if (!walk_.nothingListed && !walk_.linkedFolder) return search;
  const std::string listed = pattern;
  const std::size_t separator = FindLastChar(Next(), listed, "\\");
  listedFolder_ = separator == kNotFound ? std::string() : listed.substr(0, separator + 1);
  if (search != kInvalidHandle) {
    Entry(*found);
  } else if (walk_.nothingListed &&
             (lastFailure_.error == kErrorFileNotFound || lastFailure_.error == kErrorNoMoreFiles)) {
    walk_.nothingListed(listed);
  }
  return search;
}

void TrackingPlatform::Entry(const FindData& found) {
  constexpr std::uint32_t kLinked = kAttributeDirectory | kAttributeReparsePoint;
  if ((found.attributes & kLinked) == kLinked && walk_.linkedFolder) walk_.linkedFolder(listedFolder_ + found.name);
}

bool TrackingPlatform::FindNextKindA(SystemHandle search, FindData* found) {
  if (!ForwardingPlatform::FindNextKindA(search, found)) return false;
  Entry(*found);
  return true;
}

std::uint32_t TrackingPlatform::GetLastError() {
  return answered_ ? 0 : Next().GetLastError();
}

}  // namespace karawaku
