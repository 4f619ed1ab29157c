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

void AssignParts(const Text& path, Text& drive, Text& directory, Text& name, Text& extension) {
  PathParts parts = SplitPath(path);
  drive = std::move(parts.drive);
  directory = std::move(parts.directory);
  name = std::move(parts.name);
  extension = std::move(parts.extension);
}

// The drive and the directory without its trailing separator.
Text FolderOf(const Text& drive, const Text& directory) {
  return drive + directory.substr(0, directory.empty() ? 0 : directory.size() - 1);
}

// The folder the user chose, or, when a link or junction stands on its way
// (the folder itself included), the path that reaches it without one: the
// walk lists, and the run makes, no folder through a link, and the removal
// takes only folders recorded so. As chosen when the system cannot tell.
Text WithoutLinks(Platform& os, const Text& folder) {
  const Text given = folder + "\\";
  char buffer[1024];
  const std::uint32_t length = os.GetPathWithoutLinksA(given.c_str(), sizeof buffer, buffer);
  if (length == 0 || length >= sizeof buffer || Text(buffer, length) == given) return folder;
  Text reached(buffer, length);
  const std::size_t last = LastCharBefore(reached, reached.size());
  if (last != kNotFound && reached[last] == '\\') reached.erase(last);
  return reached;
}

// Whether the destination is the source folder or lies inside it: the
// destination's folder or a folder that holds it, up to its volume's root,
// is the source, compared by what the names reach (volume and file index),
// so letter case, short names, links, bind mounts and mapped drive letters
// need no rule of their own. The held forms name each folder from its file
// system's root: a drive mapped onto a folder of the source has that folder
// above its root. When the source cannot be reached, by the held forms,
// letters without case.
bool IsInside(Platform& os, const Text& destinationRoot, const Text& sourceRoot) {
  const Text folder = HeldFolder(os, destinationRoot);
  const Text source = HeldFolder(os, sourceRoot);
  FileIdentity sourceId;
  if (!os.GetFileIdentityA(source.c_str(), &sourceId)) return FindIgnoringAsciiCase(folder, source) != kNotFound;
  return IsOrLiesIn(os, folder, sourceId);
}

// The name a file dialog left in folder returns: folder, a separator, name.
Text InFolder(const Text& folder, const char* name) {
  const std::size_t last = folder.empty() ? kNotFound : LastCharBefore(folder, folder.size());
  return last != kNotFound && folder[last] == '\\' ? folder + name : folder + "\\" + name;
}

}  // namespace

void JobDriver::StartUp() {
  rt_.Step(4, [&] {
    job_.CreatedCount = 0;
    rt_.dirs.SetPathLimit(job_.Walk.pathLimit);
  });
  rt_.Step(5, [&] {
    char buffer[261];
    std::uint32_t length = rt_.os.GetCurrentDirectoryA(sizeof buffer, buffer);
    if (length == 0) RaiseSystemFailure(rt_.os.GetLastError());
    if (length >= sizeof buffer) RaiseSystemFailure(kErrorFilenameExcedRange);
    job_.WorkDir.assign(buffer, length);
    // A folder name ending in a dot or a space: Windows would write the
    // history into the folder without it.
    if (HoldsNameEndingInDotOrSpace(job_.WorkDir)) RaiseFailure(kFailBadFileName);
  });
  // At a drive root WorkDir ends in "\", and the paths hold two in a row.
  rt_.Step(6, [&] { job_.HistoryListFile = job_.WorkDir + kHistoryListName; });
  rt_.Step(7, [&] { job_.HistoryCountFile = job_.WorkDir + kHistoryCountName; });
  rt_.Step(8, [&] { job_.RemovalLogFile = job_.WorkDir + kRemovalLogName; });
}

void JobDriver::Run() {
  StartUp();
  for (;;) {
    rt_.Step(11, [] {});  // the restart point of every return to the source question
    if (SelectSource() == SourceOutcome::Removal) {
      if (!ConfirmRequestedRemoval()) EndProgram(0);
      RemovalRun(rt_, job_).Run();
      EndOfRun(rt_);
    }
    if (!AskParentFolder()) continue;
    if (!SelectDestination()) continue;
    if (request_ && request_->makeDestination) MakeRequestedDestination();
    ReplicationRun(rt_, job_).Run();
    EndOfRun(rt_);
  }
}

JobDriver::SourceOutcome JobDriver::SelectSource() {
  Text title;
  rt_.Step(12, [&] { title = kSourceTitle; });
  rt_.Step(13, [&] {
    if (questions_ != nullptr && !request_) request_ = questions_->Request();
    if (!request_) {
      job_.SourceChoice = rt_.shell.OpenFileDialog(kMainWindow, title, kDialogFileName, "(*.*)", kFileDialogAnyName);
    } else if (request_->kind == JobRequest::Kind::kReplication) {
      job_.SourceChoice = InFolder(request_->source, kDialogFileName);
    }
  });
  rt_.Step(14, [&] {
    if (job_.SourceChoice == kCancelMark) EndProgram(0);
  });
  rt_.Step(15,
           [&] { AssignParts(job_.SourceChoice, job_.SourceDrive, job_.SourceDir, job_.SourceName, job_.SourceExt); });
  bool removal = false;
  rt_.Step(17, [&] {
    removal = request_ ? request_->kind == JobRequest::Kind::kRemoval : job_.SourceName.starts_with("000");
  });
  if (removal) return SourceOutcome::Removal;
  rt_.Step(19, [&] {  // steps 19 to 22
    job_.SourceRoot = FolderOf(job_.SourceDrive, job_.SourceDir);
    // "x." would be listed as "x" by Windows: one folder name, one folder.
    if (HoldsNameEndingInDotOrSpace(job_.SourceRoot)) RaiseFailure(kFailBadFileName);
    job_.SourceRoot = WithoutLinks(rt_.os, job_.SourceRoot);
  });
  rt_.Step(24, [&] {  // steps 24 to 34
    if (job_.SourceDir.size() > 1) {
      // The last folder name: between the separator before the trailing one
      // and the trailing one, found by characters.
      const std::size_t trailing = job_.SourceDir.size() - 1;
      const std::size_t before = FindLastChar(job_.SourceDir.substr(0, trailing), "\\");
      const std::size_t nameStart = before == kNotFound ? 0 : before + 1;
      job_.ParentSegment = "\\" + job_.SourceDir.substr(nameStart, trailing - nameStart);
    } else {
      job_.ParentSegment = "\\" + job_.SourceDrive.substr(0, 1) + "_drive";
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
    answer = rt_.shell.MessageDialog(kMainWindow, kParentCaption, kParentText + job_.ParentSegment, kButtonsYesNo,
                                     kIconQuestion);
  });
  bool no = false;
  // Only Yes goes on to the rename box: Esc or a close box that a window
  // manager draws returns Cancel, which backs out like No.
  rt_.Step(37, [&] { no = answer != kResultYes; });
  if (no) {
    rt_.Step(38, [&] { job_.ParentSegment.clear(); });
    rt_.Step(39, [] {});  // on to step 44
  } else {
    rt_.Step(40, [&] { job_.ParentSegment.erase(0, 1); });
    rt_.Step(41, [&] {
      if (request_) {
        // The rename box's rules on the name it would propose.
        CheckInputDialog(kRenameTitle, kRenameLabel, job_.ParentSegment);
        if (request_->parentName) job_.ParentSegment = *request_->parentName;
        return;
      }
      job_.ParentSegment = rt_.shell.InputDialog(kMainWindow, kRenameTitle, kRenameLabel, job_.ParentSegment);
    });
    rt_.Step(42, [&] {
      if (job_.ParentSegment != kCancelMark) job_.ParentSegment = "\\" + job_.ParentSegment;
    });
  }
  bool cancelled = false;
  rt_.Step(44, [&] { cancelled = job_.ParentSegment == kCancelMark; });
  return !cancelled;
}

bool JobDriver::SelectDestination() {
  Text title;
  rt_.Step(46, [&] { title = kDestinationTitle; });
  rt_.Step(47, [&] {
    job_.DestinationChoice =
        request_ ? InFolder(request_->destination, kDialogFileName)
                 : rt_.shell.SaveFileDialog(kMainWindow, title, kDialogFileName, "(*.*)", kFileDialogAnyName);
  });
  bool cancelled = false;
  rt_.Step(48, [&] { cancelled = job_.DestinationChoice == kCancelMark; });
  if (cancelled) return false;
  rt_.Step(49, [&] {
    AssignParts(job_.DestinationChoice, job_.DestinationDrive, job_.DestinationDir, job_.DestinationName,
                job_.DestinationExt);
  });
  rt_.Step(51, [&] {  // steps 51 to 53
    job_.DestinationRoot = FolderOf(job_.DestinationDrive, job_.DestinationDir);
    if (HoldsNameEndingInDotOrSpace(job_.DestinationRoot)) RaiseFailure(kFailBadFileName);
    job_.DestinationRoot = WithoutLinks(rt_.os, job_.DestinationRoot);
  });
  bool refused = false;
  rt_.Step(55, [&] {
    refused = IsInside(rt_.os, job_.DestinationRoot, job_.SourceRoot);
    if (refused) RefuseNestedDestination();
  });
  return !refused;
}

bool JobDriver::ConfirmRequestedRemoval() {
  if (questions_ == nullptr) return true;
  RemovalFacts facts;
  rt_.Step([&] { facts = ReadRemovalFacts(rt_.os, job_.WorkDir); });
  if (!questions_->ConfirmRemoval(facts)) return false;
  // A history whose run was killed before its count: the count of its whole
  // lines, so the removal takes exactly those.
  if (facts.history == RemovalFacts::History::kCountMissing) {
    rt_.Step([&] {
      if (rt_.files.IsExistingFile(job_.HistoryCountFile) != 0) rt_.files.DeleteWorkFile(job_.HistoryCountFile);
      rt_.files.OpenWorkFile(job_.HistoryCountFile, kCountFileNumber, "O");
      rt_.writer.SelectFileOutput(kCountFileNumber);
      rt_.writer.WriteNumberItem(facts.count, EndLine);
      rt_.files.CloseWorkFiles();
    });
  }
  return true;
}

void JobDriver::MakeRequestedDestination() {
  rt_.Step([&] {
    rt_.dirs.MakeFolder(job_.DestinationRoot, job_.SourceRoot);  // with the source folder's mode
    CreationHistory(rt_, job_).RecordCreatedFolder(job_.DestinationRoot);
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
