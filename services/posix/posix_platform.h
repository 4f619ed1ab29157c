// The system layer for POSIX builds, below the seam: answers every Platform
// call as Win32 under Wine does (drive Z: is "/", CP932 names are UTF-8 on
// disk, errno becomes the Win32 error number of the same case).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "services/platform.h"

namespace karawaku {

namespace posix {
class FolderChain;
struct EntryStat;
}  // namespace posix

class PosixPlatform : public Platform {
 public:
  // longestName: the longest name an A call takes, in characters: Wine's
  // 260 (206 beyond), or a terminal program's Linux PATH_MAX.
  explicit PosixPlatform(std::size_t longestName = 260);
  ~PosixPlatform() override;
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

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

  // The errno behind GetLastError's number, 0 where the layer chose that
  // number itself (a name check, a Win32 rule, a link it does not follow).
  // Not a seam call: the front end that owns this layer reads it for the
  // system's reason in words; the Win32 number alone drives the job.
  int LastErrno() const { return lastErrno_; }

  // Who else holds the file name open for writing, as its sharing bytes
  // show: nobody (or no such file), an open of this layer, one that Wine's
  // server holds for a Win32 program, or another program's record lock. Not
  // a seam call either: the terminal front end asks before a run.
  enum class Writer { kNone, kThisLayer, kWine, kOther };
  Writer WriterOf(const char* name);

  // From now on a rehearsal, for a dry run: CreateDirectoryA,
  // RemoveDirectoryA, DeleteFileA and CreateFileA with write access take
  // every step of their own and stop before the one system call that would
  // change the disk, answering what it would answer; a file opened so is
  // held in memory. What the rehearsal answered made or removed is there
  // or gone for its later calls. Not a seam call: the front end that owns
  // this layer asks for it.
  void Rehearse();

 private:
  struct Converters;  // iconv descriptors, CP932 <-> UTF-16
  class Rehearsal;    // what a rehearsal answered, and its answers

 public:
  struct Open;  // an open file (fd) or search (a folder's fd), one handle-table slot

 private:
  // The last error and, where an errno gave it, that errno (cause).
  bool Fail(std::uint32_t error, int cause = 0);
  // The Win32 error of errno's case, with the errno kept beside it.
  bool FailErrno(int cause);
  std::uint32_t Answer(const std::u16string& wide, std::uint32_t size, char* buffer);
  Open* Lookup(SystemHandle handle, bool search);
  SystemHandle Insert(std::unique_ptr<Open> open);
  // kindOnly: the type from the directory entry where it tells; the
  // read-only bit, which needs the mode, is then left unknown.
  // kindOnly: the walk's listing, which also follows no link.
  SystemHandle FindFirst(const char* pattern, FindData* found, bool kindOnly);
  // The folder to list, opened without following a link, with its device
  // and mount in search.folder; -1 with the error set.
  int OpenListedFolder(const std::string& unixPath, Open& search);
  // The permission bits of the folder like (07777), or 0777 when it has none to give.
  unsigned ModeOf(const char* like);
  bool NextMatch(Open& search, FindData* found, bool kindOnly);
  bool EndOfListing(const Open& search);

  std::unique_ptr<Converters> converters_;
  std::unique_ptr<Rehearsal> rehearsal_;         // nullptr: the calls change the disk
  std::vector<std::unique_ptr<Open>> handles_;   // slot i is handle (i + 1) * 4
  std::unique_ptr<posix::FolderChain> made_;     // the way to the folders made
  std::unique_ptr<posix::FolderChain> listed_;   // the way to the folders listed
  std::unique_ptr<posix::FolderChain> removed_;  // the way to the folders removed
  // The subfolders of the walk's latest listing and their modes, so a folder
  // made like one of them needs no look of its own.
  const Open* recording_ = nullptr;              // the search that records them
  std::string listedPrefix_;                     // its pattern up to its last "\" (CP932)
  std::map<std::string, unsigned> listedModes_;  // CP932 name -> permission bits
  std::uint32_t lastError_ = 0;
  int lastErrno_ = 0;  // beside lastError_, set with it
};

}  // namespace karawaku
