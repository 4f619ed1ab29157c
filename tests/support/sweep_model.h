// A reference model of one program start, for the fault sweep: it replays the
// described steps of a replication or removal job over an in-memory picture
// of the disk, names every system call the job makes, and fails the ones it
// is told to. Test side, above the seam; it never calls the code under test.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "services/platform.h"
#include "tests/doubles/fault_platform.h"

namespace karawaku::model {

using Text = std::string;

// The nth call of a kind (from 1) failed with error, that call only or every
// one of the kind from it on; nth 0 fails nothing.
struct Fault {
  SystemCall call = SystemCall::kCreateDirectoryA;
  std::uint32_t nth = 0;
  std::uint32_t error = 0;
  bool fromThenOn = false;
};

// The failure code that a system error stands for, read from the table of
// codes in the program's own terms (not from SystemErrorMap).
int CodeOfSystemError(std::uint32_t error);

struct Line {
  Text text;
  int colour;  // -1 for an empty line
  bool operator==(const Line&) const = default;
};
// The text of a line the model expects to hold words of a stop, whichever
// (the disk the words name lies outside the model).
inline const Text kWordsLine = "(the words of a stop)";

struct Call {
  SystemCall call;
  Text path;
  bool changes = false;  // it can change the disk: a write, a delete, a folder made or removed
  bool operator==(const Call&) const = default;
};

// What a run leaves: the lines, the dialogs, the key waits, the disk.
struct Outcome {
  std::vector<Line> lines;
  std::size_t dialogs = 0;
  int keyWaits = 0;
  std::set<Text> folders;      // absolute paths
  std::map<Text, Text> files;  // absolute path -> bytes
};

// The world before a run.
struct World {
  std::set<Text> folders;
  std::map<Text, Text> files;
  // Entries of each source folder (absolute path, no trailing "\") in the
  // order the system delivers them, "." and ".." included.
  std::map<Text, std::vector<FindData>> listings;
};

struct ReplicationJob {
  Text workDir, sourceRoot, destinationRoot, parentSegment;  // parentSegment: "" or "\name"
};
struct RemovalJob {
  Text workDir;
};

// Replays the job with the calls of fault failed, counted as FaultPlatform
// counts them. windowsSharing: a file whose handle is still open cannot be
// deleted, and one whose handle without access is, but only when it closes.
class Model {
 public:
  Model(World world, const Fault& fault, bool windowsSharing);

  void Replicate(const ReplicationJob& job);
  void Remove(const RemovalJob& job);

  const std::vector<Call>& Calls() const { return calls_; }
  const Outcome& Result() const { return out_; }

 private:
  struct Failure {
    int code;
  };
  struct End {};
  struct OpenFile {
    Text path;
    char mode;
    std::size_t position = 0, blockStart = 0, blockLength = 0;  // position: also where "O" writes
    std::size_t reserved = 0;                                   // end of the room taken, 0 when none
  };

  // Names the call; true when the fault fails it. writes: a CreateFileA
  // that can make or change the file.
  bool Injected(SystemCall call, const Text& path = Text(), bool writes = false);
  [[noreturn]] void Raise(int code) { throw Failure{code}; }
  [[noreturn]] void RaiseSystem(std::uint32_t error) { throw Failure{CodeOfSystemError(error)}; }
  void Step(int number, const std::function<void()>& body);
  void Report();
  [[noreturn]] void EndOfRun();
  void PanelLine(const Text& text);
  static Text Number(double value);

  // The services, as the calls they make.
  bool IsExistingFile(const Text& path);
  void RefuseForeignEntry(const Text& path);
  void DeleteWorkFile(const Text& path);
  void Open(const Text& path, int number, char mode);
  void Write(int number, const Text& bytes);
  void ReserveRoom(int number, std::size_t bytes);
  int ByteAt(OpenFile& file, std::size_t position);
  Text ReadTextLine(int number);
  double ReadCount(int number);
  void CloseAll();
  void MakeFolder(const Text& path, const Text& parent);
  void LooksWhetherInTheSource(const Text& path);
  void RemoveFolder(const Text& path);

  // The replication run.
  void CreateAndShow(int step, const Text& path, const Text& parent);
  void Record(const Text& path);
  void RemoveUnrecorded();
  void Settle();  // after a failure line, before a failure report, at the end of the program
  void Walk(const Text& relative, int level);
  void ReplicationHandler();
  // The removal run.
  void RemovalHandler();
  void LogRemovalFailure();

  World world_;
  Fault fault_;
  std::uint32_t seen_ = 0;  // calls of the fault's kind so far
  std::uint32_t error_;
  bool windowsSharing_;
  std::vector<Call> calls_;
  Outcome out_;
  std::map<int, OpenFile> open_;
  std::set<Text> orphans_;  // files whose handle a failed close left open
  std::set<Text> pending_;  // files deleted while a handle without access was open (Windows)

  std::function<void()> handler_;
  std::function<void()> beforeReport_;
  bool handling_ = false;
  int step_ = 0, failedStep_ = 0, code_ = 0;
  int colour_ = 7;

  // The job state, under the names the program gives it.
  Text HistoryListFile, HistoryCountFile, RemovalLogFile;
  Text SourceRoot, DestinationRoot;
  bool SourceKnown = false;
  double CreatedCount = 0;
  double UnreadCount = 0;  // source folders whose listing failed for another reason than no entries
  Text Unrecorded;         // the folder just made, until its line is written
  bool CountRecordTried = false;
  int CreationFailed = 0;
  std::vector<Text> RemovalList;
  double CurrentIndex = 0, RemovalFailureCount = 0;
  int FailurePending = 0;
  Text FailureReason;
};

}  // namespace karawaku::model
