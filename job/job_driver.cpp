// Start-up, the sequence of questions and runs, and the end of run.
#include "job/job_driver.h"

#include "remove/removal_run.h"
#include "services/path_text.h"
#include "replicate/replication_run.h"

namespace karawaku {

namespace {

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

}  // namespace

void JobDriver::StartUp() {
  Step(4, [&] { CreatedCount = 0; });
  Step(5, [&] {
    char buffer[261];
    std::uint32_t length = rt_.os.GetCurrentDirectoryA(sizeof buffer, buffer);
    if (length == 0) RaiseSystemFailure(rt_.os.GetLastError());
    if (length >= sizeof buffer) RaiseSystemFailure(kErrorFilenameExcedRange);
    WorkDir.assign(buffer, length);
  });
  // At a drive root WorkDir ends in "\", and the paths hold two in a row.
  Step(6, [&] { HistoryListFile = WorkDir + "\\作成歴1.TXT"; });
  Step(7, [&] { HistoryCountFile = WorkDir + "\\作成歴2.TXT"; });
  Step(8, [&] { RemovalLogFile = WorkDir + "\\削除ｴﾗｰ.TXT"; });
}

void JobDriver::Run() {
  StartUp();
  for (;;) {
    Step(11, [] {});  // the restart point of every return to the source question
    if (SelectSource() == SourceOutcome::Removal) {
      RemovalRun(rt_, *this).Run();
      EndOfRun();
    }
    if (!AskParentFolder()) continue;
    if (!SelectDestination()) continue;
    ReplicationRun(rt_, *this).Run();
    EndOfRun();
  }
}

JobDriver::SourceOutcome JobDriver::SelectSource() {
  Text title;
  Step(12, [&] { title = "複写したいフォルダ群のある場所は？"; });
  Step(13, [&] { SourceChoice = rt_.shell.OpenFileDialog(kMainWindow, title, "DUMMY", "(*.*)", 1); });
  Step(14, [&] {
    if (SourceChoice == kCancelMark) EndProgram(0);
  });
  Step(15, [&] { AssignParts(rt_.os, SourceChoice, SourceDrive, SourceDir, SourceName, SourceExt); });
  bool removal = false;
  Step(17, [&] { removal = SourceName.starts_with("000"); });
  if (removal) return SourceOutcome::Removal;
  Step(19, [&] { SourceRoot = FolderOf(SourceDrive, SourceDir); });  // steps 19 to 22
  Step(24, [&] {  // steps 24 to 34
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
  Step(36, [&] {
    answer = rt_.shell.MessageDialog(kMainWindow, "親のフォルダーも複写しますか", "親のフォルダー:" + ParentSegment,
                                     kButtonsYesNo, kIconQuestion);
  });
  bool no = false;
  // Only Yes goes on to the rename box: Esc or a close box that a window
  // manager draws returns Cancel, which backs out like No.
  Step(37, [&] { no = answer != kResultYes; });
  if (no) {
    Step(38, [&] { ParentSegment.clear(); });
    Step(39, [] {});  // on to step 44
  } else {
    Step(40, [&] { ParentSegment.erase(0, 1); });
    Step(41, [&] {
      ParentSegment = rt_.shell.InputDialog(kMainWindow, "親のフォルダー名を変更しますか",
                                            "変更しない→そのまま［ＯＫ］", ParentSegment);
    });
    Step(42, [&] {
      if (ParentSegment != kCancelMark) ParentSegment = "\\" + ParentSegment;
    });
  }
  bool cancelled = false;
  Step(44, [&] { cancelled = ParentSegment == kCancelMark; });
  return !cancelled;
}

bool JobDriver::SelectDestination() {
  Text title;
  Step(46, [&] { title = "出力先の場所は？"; });
  Step(47, [&] { DestinationChoice = rt_.shell.SaveFileDialog(kMainWindow, title, "DUMMY", "(*.*)", 1); });
  bool cancelled = false;
  Step(48, [&] { cancelled = DestinationChoice == kCancelMark; });
  if (cancelled) return false;
  Step(49, [&] {
    AssignParts(rt_.os, DestinationChoice, DestinationDrive, DestinationDir, DestinationName, DestinationExt);
  });
  Step(51, [&] { DestinationRoot = FolderOf(DestinationDrive, DestinationDir); });  // steps 51 to 53
  bool refused = false;
  Step(55, [&] {
    // Whole folder names only: both sides end in a separator.
    refused = (DestinationRoot + "\\").find(SourceRoot + "\\") != Text::npos;
    if (refused) RefuseNestedDestination();
  });
  return !refused;
}

void JobDriver::RefuseNestedDestination() {
  Step(167, [] {});
  Step(168, [&] {
    rt_.shell.MessageDialog(kMainWindow, "複写できません", "複写先が同じ階層の中です", kButtonsOk, kIconStop);
  });
  Step(169, [] {});  // back to step 55
}

void JobDriver::EndOfRun() {
  Step(226, [] {});
  Step(227, [&] {
    for (int line = 0; line < 3; ++line) rt_.PanelLine("");
  });
  Step(228, [&] { rt_.shell.MessageDialog(kMainWindow, "", "終了します", kButtonsOk, kIconNone); });
  Step(229, [] { EndProgram(0); });
  EndProgram(0);  // reached only when a handler continued after step 229
}

}  // namespace karawaku
