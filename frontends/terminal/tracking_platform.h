// The platform karawaku runs the job on: passes every call through to the
// system layer, counts the folders made and removed, keeps the last failed
// call (with the errno the POSIX layer kept) for the error line and each
// failed removal for a line of its own, and under --dry-run answers every
// call that would change the disk as the system would, without making it: a
// folder is made where none is, and removed where the removal would remove
// it. Between the terminal front end and the system layer; the job sees a
// Platform. Calls not overridden here pass through unchanged, their
// failures kept by Answered.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "services/platform.h"
#include "services/posix/posix_platform.h"

namespace karawaku {

class TrackingPlatform : public ForwardingPlatform {
 public:
  TrackingPlatform(PosixPlatform& system, bool dryRun) : ForwardingPlatform(system), system_(system), dryRun_(dryRun) {}

  struct FailedCall {
    const char* verb = nullptr;  // "create", "remove", "open", ...; nullptr: none yet
    std::string path;            // CP932, as passed
    std::uint32_t error = 0;     // Win32 error number
    int cause = 0;               // the errno behind it; 0: the layer's own rule, or a dry run's answer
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

  // How a dry run finds a path on disk (CP932 full path to its POSIX bytes)
  // to ask it what the system would refuse: a folder it may not change.
  void OnDiskPath(std::function<std::string(const std::string&)> diskPath) { diskPath_ = std::move(diskPath); }

  SystemHandle CreateFileA(const char* name, std::uint32_t access, std::uint32_t share,
                           std::uint32_t creation) override;
  bool ReadFile(SystemHandle file, void* buffer, std::uint32_t size, std::uint32_t* read) override;
  bool WriteFile(SystemHandle file, const void* data, std::uint32_t size, std::uint32_t* written) override;
  std::uint32_t SetFilePointer(SystemHandle file, std::int32_t distance, std::uint32_t method) override;
  bool SetEndOfFile(SystemHandle file) override;
  bool CloseHandle(SystemHandle handle) override;
  bool DeleteFileA(const char* name) override;
  bool CreateDirectoryA(const char* name, const char* like = nullptr) override;
  bool RemoveDirectoryA(const char* name) override;
  SystemHandle FindFirstKindA(const char* pattern, FindData* found) override;
  bool FindNextKindA(SystemHandle search, FindData* found) override;
  std::uint32_t GetLastError() override;

 private:
  // Keeps a failed call of the system layer as the last failure.
  void Answered(SystemCall call, const char* path, bool succeeded) override;
  // The answer of a dry run: success, or failure with error (and the errno
  // the system would give, 0 for the layer's own rule).
  bool Answer(std::uint32_t error, int cause = 0);
  // The errno with which the system would refuse to change the folder that
  // holds name (make or remove in it; with removing, name itself too), 0
  // for none or where the folder is not on disk (made by this dry run).
  int Refusal(const std::string& name, bool removing);
  bool Found(const std::string& path, FindData& found);  // the system's first match
  bool Exists(const char* path);
  static bool IsPlainFolder(const FindData& found) {
    return (found.attributes & (kAttributeDirectory | kAttributeReparsePoint)) == kAttributeDirectory;
  }
  // The error removing the folder name would give, 0 for none.
  std::uint32_t PredictRemoval(const std::string& name);
  bool HoldsEntriesLeft(const std::string& folder);
  // A folder entry that is another file system's root, not a link.
  bool MountPoint(const std::string& name, const FindData& found);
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
  std::string listedFolder_;              // the pattern of the walk's latest listing, up to its last "\"
  void Entry(const FindData& found);      // an entry of the walk's listing
  std::set<std::string> pretendRemoved_;  // the folders a dry run has answered as removed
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
  std::uint32_t pretendError_ = 0;                     // GetLastError after a dry-run answer
  int pretendCause_ = 0;                               // its errno
  std::function<std::string(const std::string&)> diskPath_;
  bool answered_ = false;  // the last call was answered here, not by the system
};

}  // namespace karawaku
