// Start-up, the sequence of questions and runs, and the end of run.
#include "job/driver/job_driver.h"

#include "base/texts.h"
#include "job/core/end_of_run.h"
#include "job/driver/recorded_history.h"
#include "job/remove/removal_run.h"
#include "job/replicate/creation_history.h"
#include "job/replicate/replication_run.h"
#include "services/path_text.h"
#include "ui/dialog_rules.h"

namespace karawaku {

namespace {

constexpr char kDialogFileName[] = "DUMMY";  // the file name both file dialogs propose
constexpr int kCountFileNumber = 2;          // the count file, as the replication numbers it

void AssignParts(Platform& os, const Text& path, Text& drive, Text& directory, Text& name, Text& extension) {
  PathParts parts = SplitPath(os, path);
  drive = std::move(parts.drive);
  directory = std::move(parts.directory);
  name = std::move(parts.name);
  extension = std::move(parts.extension);
}

// The drive and the directory without its trailing separator.
Text FolderOf(const Text& drive, const Text& directory) {
  return drive + directory.substr(0, directory.empty() ? 0 : directory.size() - 1);
}

// folder + "\" as the file system holds it (long names, stored case, links
// resolved), or as given when the system cannot tell.
Text HeldForm(Platform& os, const Text& folder) {
  Text given = folder + "\\";
  Text held = HeldPath(os, given);
  if (held.empty()) return given;
  std::size_t last = LastCharBefore(os, held, held.size());
  if (last == kNotFound || held[last] != '\\') held += "\\";
  return held;
}

// The folder that holds folder ("X:\" for one at a drive's root), or empty
// at a root. folder ends in "\".
Text HolderOf(Platform& os, const Text& folder) {
  const std::size_t end = LastCharBefore(os, folder, folder.size());  // the trailing "\"
  std::size_t separator = kNotFound;
  for (std::size_t at = FindFirstChar(os, folder, "\\"); at != kNotFound && at < end;
       at = FindFirstChar(os, folder, "\\", at + 1)) {
    separator = at;
  }
  if (separator == kNotFound) return Text();
  Text holder = folder.substr(0, separator + 1);
  if (holder.starts_with("\\\\") && FindFirstChar(os, holder, "\\", 2) + 1 >= holder.size()) return Text();
  return holder;
}

// The number of separators in path, read as characters.
std::size_t Depth(Platform& os, const Text& path) {
  std::size_t depth = 0;
  for (std::size_t at = FindFirstChar(os, path, "\\"); at != kNotFound; at = FindFirstChar(os, path, "\\", at + 1)) {
    ++depth;
  }
  return depth;
}

// Whether the destination is the source folder or lies inside it: the
// destination or a folder that holds it is the source, compared by what
// the names reach (volume and file index), so letter case, short names,
// links, bind mounts and mapped drive letters need no rule of their own.
// The held forms name each folder from its file system's root, so a folder
// above the source's level cannot be it and is not asked. When the source
// cannot be reached, by the held forms, letters without case.
bool IsInside(Platform& os, const Text& destinationRoot, const Text& sourceRoot) {
  Text folder = HeldForm(os, destinationRoot);
  const Text source = HeldForm(os, sourceRoot);
  FileIdentity sourceId;
  if (!os.GetFileIdentityA(source.c_str(), &sourceId)) return FindIgnoringAsciiCase(os, folder, source) != kNotFound;
  const std::size_t sourceDepth = Depth(os, source);
  for (; !folder.empty() && Depth(os, folder) >= sourceDepth; folder = HolderOf(os, folder)) {
    FileIdentity id;
    if (os.GetFileIdentityA(folder.c_str(), &id) && id == sourceId) return true;
  }
  return false;
}

// The name a file dialog left in folder returns: folder, a separator, name.
Text InFolder(Platform& os, const Text& folder, const char* name) {
  const std::size_t last = folder.empty() ? kNotFound : LastCharBefore(os, folder, folder.size());
  return last != kNotFound && folder[last] == '\\' ? folder + name : folder + "\\" + name;
}

}  // namespace

void JobDriver::StartUp() {
  rt_.Step(4, [&] {
    CreatedCount = 0;
    rt_.dirs.SetPathLimit(Walk.pathLimit);
  });
  rt_.Step(5, [&] {
    char buffer[261];
    std::uint32_t length = rt_.os.GetCurrentDirectoryA(sizeof buffer, buffer);
    if (length == 0) RaiseSystemFailure(rt_.os.GetLastError());
    if (length >= sizeof buffer) RaiseSystemFailure(kErrorFilenameExcedRange);
    WorkDir.assign(buffer, length);
    // A folder name ending in a dot or a space: Windows would write the
    // history into the folder without it.
    if (HoldsNameEndingInDotOrSpace(rt_.os, WorkDir)) RaiseFailure(kFailBadFileName);
  });
  // At a drive root WorkDir ends in "\", and the paths hold two in a row.
  rt_.Step(6, [&] { HistoryListFile = WorkDir + kHistoryListName; });
  rt_.Step(7, [&] { HistoryCountFile = WorkDir + kHistoryCountName; });
  rt_.Step(8, [&] { RemovalLogFile = WorkDir + kRemovalLogName; });
}

void JobDriver::Run() {
  StartUp();
  for (;;) {
    rt_.Step(11, [] {});  // the restart point of every return to the source question
    if (SelectSource() == SourceOutcome::Removal) {
      if (!ConfirmRequestedRemoval()) EndProgram(0);
      RemovalRun(rt_, *this).Run();
      EndOfRun(rt_);
    }
    if (!AskParentFolder()) continue;
    if (!SelectDestination()) continue;
    if (request_ && request_->makeDestination) MakeRequestedDestination();
    ReplicationRun(rt_, *this).Run();
    EndOfRun(rt_);
  }
}

JobDriver::SourceOutcome JobDriver::SelectSource() {
  Text title;
  rt_.Step(12, [&] { title = kSourceTitle; });
  rt_.Step(13, [&] {
    if (questions_ != nullptr && !request_) request_ = questions_->Request();
    if (!request_) {
      SourceChoice = rt_.shell.OpenFileDialog(kMainWindow, title, kDialogFileName, "(*.*)", 1);
    } else if (request_->kind == JobRequest::Kind::kReplication) {
      SourceChoice = InFolder(rt_.os, request_->source, kDialogFileName);
    }
  });
  rt_.Step(14, [&] {
    if (SourceChoice == kCancelMark) EndProgram(0);
  });
  rt_.Step(15, [&] { AssignParts(rt_.os, SourceChoice, SourceDrive, SourceDir, SourceName, SourceExt); });
  bool removal = false;
  rt_.Step(17,
           [&] { removal = request_ ? request_->kind == JobRequest::Kind::kRemoval : SourceName.starts_with("000"); });
  if (removal) return SourceOutcome::Removal;
  rt_.Step(19, [&] {  // steps 19 to 22
    SourceRoot = FolderOf(SourceDrive, SourceDir);
    // "x." would be listed as "x" by Windows: one folder name, one folder.
    if (HoldsNameEndingInDotOrSpace(rt_.os, SourceRoot)) RaiseFailure(kFailBadFileName);
  });
  rt_.Step(24, [&] {  // steps 24 to 34
    if (SourceDir.size() > 1) {
      // The last folder name: between the separator before the trailing one
      // and the trailing one, found by characters.
      std::size_t trailing = SourceDir.size() - 1;
      std::size_t before = kNotFound;
      for (std::size_t at = FindFirstChar(rt_.os, SourceDir, "\\"); at != kNotFound && at < trailing;
           at = FindFirstChar(rt_.os, SourceDir, "\\", at + 1)) {
        before = at;
      }
      std::size_t nameStart = before == kNotFound ? 0 : before + 1;
      ParentSegment = "\\" + SourceDir.substr(nameStart, trailing - nameStart);
    } else {
      ParentSegment = "\\" + SourceDrive.substr(0, 1) + "_drive";
    }
  });
  return SourceOutcome::Chosen;
}

bool JobDriver::AskParentFolder() {
  int answer = 0;
  rt_.Step(36, [&] {
    if (request_) {
      answer = request_->parent ? kResultYes : kResultNo;
      return;
    }
    answer =
        rt_.shell.MessageDialog(kMainWindow, kParentCaption, kParentText + ParentSegment, kButtonsYesNo, kIconQuestion);
  });
  bool no = false;
  // Only Yes goes on to the rename box: Esc or a close box that a window
  // manager draws returns Cancel, which backs out like No.
  rt_.Step(37, [&] { no = answer != kResultYes; });
  if (no) {
    rt_.Step(38, [&] { ParentSegment.clear(); });
    rt_.Step(39, [] {});  // on to step 44
  } else {
    rt_.Step(40, [&] { ParentSegment.erase(0, 1); });
    rt_.Step(41, [&] {
      if (request_) {
        // The rename box's rules on the name it would propose.
        CheckInputDialog(kRenameTitle, kRenameLabel, ParentSegment);
        if (request_->parentName) ParentSegment = *request_->parentName;
        return;
      }
      ParentSegment = rt_.shell.InputDialog(kMainWindow, kRenameTitle, kRenameLabel, ParentSegment);
    });
    rt_.Step(42, [&] {
      if (ParentSegment != kCancelMark) ParentSegment = "\\" + ParentSegment;
    });
  }
  bool cancelled = false;
  rt_.Step(44, [&] { cancelled = ParentSegment == kCancelMark; });
  return !cancelled;
}

bool JobDriver::SelectDestination() {
  Text title;
  rt_.Step(46, [&] { title = kDestinationTitle; });
  rt_.Step(47, [&] {
    DestinationChoice = request_ ? InFolder(rt_.os, request_->destination, kDialogFileName)
                                 : rt_.shell.SaveFileDialog(kMainWindow, title, kDialogFileName, "(*.*)", 1);
  });
  bool cancelled = false;
  rt_.Step(48, [&] { cancelled = DestinationChoice == kCancelMark; });
  if (cancelled) return false;
  rt_.Step(49, [&] {
    AssignParts(rt_.os, DestinationChoice, DestinationDrive, DestinationDir, DestinationName, DestinationExt);
  });
  rt_.Step(51, [&] {  // steps 51 to 53
    DestinationRoot = FolderOf(DestinationDrive, DestinationDir);
    if (HoldsNameEndingInDotOrSpace(rt_.os, DestinationRoot)) RaiseFailure(kFailBadFileName);
  });
  bool refused = false;
  rt_.Step(55, [&] {
    refused = IsInside(rt_.os, DestinationRoot, SourceRoot);
    if (refused) RefuseNestedDestination();
  });
  return !refused;
}

bool JobDriver::ConfirmRequestedRemoval() {
  if (questions_ == nullptr) return true;
  RemovalFacts facts;
  rt_.Step([&] { facts = ReadRemovalFacts(rt_.os, WorkDir); });
  if (!questions_->ConfirmRemoval(facts)) return false;
  // A history whose run was killed before its count: the count of its whole
  // lines, so the removal takes exactly those.
  if (facts.history == RemovalFacts::History::kCountMissing) {
    rt_.Step([&] {
      if (rt_.files.IsExistingFile(HistoryCountFile) != 0) rt_.files.DeleteWorkFile(HistoryCountFile);
      rt_.files.OpenWorkFile(HistoryCountFile, kCountFileNumber, "O");
      rt_.writer.SelectFileOutput(kCountFileNumber);
      rt_.writer.WriteNumberItem(facts.count, EndLine);
      rt_.files.CloseWorkFiles();
    });
  }
  return true;
}

void JobDriver::MakeRequestedDestination() {
  rt_.Step([&] {
    rt_.dirs.MakeFolder(DestinationRoot, SourceRoot);  // with the source folder's mode
    CreationHistory(rt_, *this).RecordCreatedFolder(DestinationRoot);
  });
}

void JobDriver::RefuseNestedDestination() {
  rt_.Step(167, [] {});
  rt_.Step(168, [&] {
    if (questions_ == nullptr) {
      rt_.shell.MessageDialog(kMainWindow, kNestedCaption, kNestedText, kButtonsOk, kIconStop);
      return;
    }
    questions_->RefuseNestedDestination();
    EndProgram(kRequestRefused);  // a request is not asked again
  });
  rt_.Step(169, [] {});  // back to step 55
}

}  // namespace karawaku
