// The platform karawaku runs the job on: passes every call through to the
// system layer, counts the folders made and removed, keeps the last failed
// call (with the errno the POSIX layer kept) for the error line and each
// failed removal for a line of its own. Under --dry-run the layer rehearses
// every call that would change the disk, answering as the system would
// without changing it, and the files the job writes are kept here. Between
// the terminal front end and the system layer; the job sees a Platform.
// Calls not overridden here pass through unchanged, their answers kept by
// Answered.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "services/platform.h"
#include "services/posix/posix_platform.h"

namespace karawaku {

class TrackingPlatform : public ForwardingPlatform {
 public:
  // dryRun: the system layer rehearses from now on.
  TrackingPlatform(PosixPlatform& system, bool dryRun) : ForwardingPlatform(system), system_(system), dryRun_(dryRun) {
    if (dryRun) system.Rehearse();
  }

  struct FailedCall {
    const char* verb = nullptr;  // "create", "remove", "open", ...; nullptr: none yet
    std::string path;            // CP932, as passed
    std::uint32_t error = 0;     // Win32 error number
    int cause = 0;               // the errno behind it; 0: the layer's own rule
  };
  const FailedCall& LastFailure() const { return lastFailure_; }
  // Each folder a removal could not take (or, in a dry run, would not), in
  // the order of the calls.
  const std::vector<FailedCall>& FailedRemovals() const { return failedRemovals_; }
  std::uint32_t FoldersMade() const { return made_; }
  std::uint32_t FoldersRemoved() const { return removed_; }
  bool DryRun() const { return dryRun_; }
  // Told each folder made (true) or removed (CP932, as passed; a dry run's too).
  void OnFolderChanged(std::function<void(const char*, bool)> listener) { changed_ = std::move(listener); }
  // What the walk's listings pass over without a word: a listing that found
  // nothing, not even "." (a folder that can be listed but not entered), and
  // a folder entry that is a link or a mount point. Told the pattern, or
  // the entry's full path (CP932).
  struct WalkListener {
    std::function<void(const std::string& pattern)> nothingListed;
    std::function<void(const std::string& path)> linkedFolder;
  };
  void OnWalkListing(WalkListener listener) { walk_ = std::move(listener); }

  SystemHandle CreateFileA(const char* name, std::uint32_t access, std::uint32_t share,
                           std::uint32_t creation) override;
  bool ReadFile(SystemHandle file, void* buffer, std::uint32_t size, std::uint32_t* read) override;
  bool WriteFile(SystemHandle file, const void* data, std::uint32_t size, std::uint32_t* written) override;
  std::uint32_t SetFilePointer(SystemHandle file, std::int32_t distance, std::uint32_t method) override;
  bool SetEndOfFile(SystemHandle file) override;
  bool CloseHandle(SystemHandle handle) override;
  bool DeleteFileA(const char* name) override;
  SystemHandle FindFirstKindA(const char* pattern, FindData* found) override;
  bool FindNextKindA(SystemHandle search, FindData* found) override;
  std::uint32_t GetLastError() override;

 private:
  // Keeps a failed call of the system layer as the last failure, and
  // counts and tells the folders made and removed.
  void Answered(SystemCall call, const char* path, bool succeeded) override;
  // A call on a file of the dry run, answered here: it succeeded.
  bool Pretended();
  static bool IsPretend(SystemHandle handle) { return handle >= kPretendHandle; }

  static constexpr SystemHandle kPretendHandle = SystemHandle{1} << 30;  // written files of a dry run

  PosixPlatform& system_;
  bool dryRun_;
  FailedCall lastFailure_;
  std::vector<FailedCall> failedRemovals_;
  std::uint32_t made_ = 0;
  std::uint32_t removed_ = 0;
  std::function<void(const char*, bool)> changed_;
  WalkListener walk_;
  std::string listedFolder_;          // the pattern of the walk's latest listing, up to its last "\"
  void Entry(const FindData& found);  // an entry of the walk's listing
  SystemHandle nextPretend_ = kPretendHandle;
  // The files a dry run writes, as written while small: a read of one of
  // them sees its bytes, as it would after the real write.
  struct PretendFile {
    std::string path;  // CP932, as opened
    std::string bytes;
    std::size_t at = 0;    // the file pointer
    bool dropped = false;  // grew beyond kKeptPretendBytes: not kept
  };
  static constexpr std::size_t kKeptPretendBytes = 4096;
  std::map<SystemHandle, PretendFile> pretendFiles_;   // open
  std::map<std::string, std::string> pretendWritten_;  // closed, by path
  bool answered_ = false;                              // the last call was answered here (no error), not by the system
};

}  // namespace karawaku
