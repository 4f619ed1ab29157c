// The real system layer for Windows builds, below the seam: each Platform
// call is the Win32 call of the same name, with only the value types changed;
// names given out come from the wide calls, converted exactly or refused.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "services/platform.h"
#include "services/transient_retry.h"

namespace karawaku {

// The folders on the way to the latest folder made, removed or listed, from
// the drive's root down, each open without delete sharing: no Windows
// program renames or moves them meanwhile, and the next call goes on from
// the longest part still held (neighbours share their parents).
class HeldWay {
 public:
  // access: what each folder held is opened for besides traversal and its
  // attributes (a listing's way: listing).
  explicit HeldWay(std::uint32_t access = 0) : access_(access) {}
  ~HeldWay() { Release(0); }
  HeldWay(const HeldWay&) = delete;
  HeldWay& operator=(const HeldWay&) = delete;

  std::size_t Size() const { return paths_.size(); }
  const std::wstring& Path(std::size_t i) const { return paths_[i]; }
  SystemHandle Handle(std::size_t i) const { return handles_[i]; }
  const std::wstring& Final(std::size_t i) const { return finals_[i]; }  // as the system names it, or empty
  std::uint32_t Access() const { return access_; }
  void Push(std::wstring path, SystemHandle handle, std::wstring final);
  // A folder this process just made in the last folder held, by the handle
  // it was made with: held when a way goes into it, unchecked (it is no
  // link), until that folder is released. Closed at once beyond a bound.
  void KeepMade(const std::wstring& name, SystemHandle made);
  // The folder made in the i-th folder held under name, taken out of those
  // kept; kInvalidHandle when none is kept.
  SystemHandle TakeMade(std::size_t i, const std::wstring& name);
  void Release(std::size_t from);                // closes the from-th folder and those below it
  void ReleaseFrom(const std::wstring& folder);  // closes folder, if held or kept, and those below it

 private:
  static constexpr std::size_t kMadeKept = 256;  // folders made kept per folder held

  std::uint32_t access_ = 0;
  std::vector<std::wstring> paths_;  // full paths, the root first
  std::vector<SystemHandle> handles_;
  std::vector<std::wstring> finals_;
  std::vector<std::vector<std::pair<std::wstring, SystemHandle>>> made_;  // per folder held: the folders kept
};

// A listing read whole by the handle of the folder held: its entries, the
// next one to give out at.
struct HeldListing {
  std::vector<FindData> entries;
  std::size_t at = 0;
};

class Win32Platform : public Platform {
 public:
  Win32Platform();  // the retry of a held folder sleeps between two calls
  // pause(ms): how that retry waits instead; a test's hook.
  explicit Win32Platform(std::function<void(int ms)> pause) : pause_(std::move(pause)) {}

  std::uint32_t GetCurrentDirectoryA(std::uint32_t size, char* buffer) override;
  std::uint32_t GetFullPathNameA(const char* name, std::uint32_t size, char* buffer) override;
  std::uint32_t GetLongPathNameA(const char* name, std::uint32_t size, char* buffer) override;
  std::uint32_t GetPathWithoutLinksA(const char* name, std::uint32_t size, char* buffer) override;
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
  SystemHandle FindFirstFileA(const char* pattern, FindData* found) override;
  bool FindNextFileA(SystemHandle search, FindData* found) override;
  SystemHandle FindFirstKindA(const char* pattern, FindData* found) override;
  bool FindNextKindA(SystemHandle search, FindData* found) override;
  void FindEntryDetails(SystemHandle search, FindData* found) override;
  bool GetFileIdentityA(const char* name, FileIdentity* identity) override;
  bool FindClose(SystemHandle search) override;
  std::uint32_t GetLastError() override;
  const char* CharNextA(const char* text) override;

 private:
  // A handle for a search this layer answers itself: an odd value, which
  // the system never gives out.
  SystemHandle NewSearch() { return std::exchange(next_search_, next_search_ + 2); }

  std::function<void(int ms)> pause_;                        // between two tries of RemoveDirectoryA
  int remove_pause_budget_ms_ = kRemoveFolderPauseBudgetMs;  // what is left for the retries of RemoveDirectoryA
  std::set<SystemHandle> lone_links_;  // searches that found one link to nothing, which Wine does not list
  SystemHandle next_search_ = 1;       // the next NewSearch (lone_links_, listings_)

  std::map<SystemHandle, unsigned> sharing_bytes_;  // open files: the sharing bytes they lock
  HeldWay made_;                                    // the way to the folders made and removed
  HeldWay listed_{0x0001};                          // the way to the folders listed (FILE_LIST_DIRECTORY)
  std::map<SystemHandle, HeldListing> listings_;    // searches read by a held folder's handle (odd values)
};

}  // namespace karawaku
