// The replication run and its folder action.
#include "job/replicate/replication_run.h"

#include "base/texts.h"
#include "services/path_text.h"

namespace karawaku {

ReplicationRun::ReplicationRun(Runtime& runtime, JobState& job)
    : rt_(runtime),
      job_(job),
      walk_(
          runtime, job, [this](const Text& relativePath, const Text& name) { ReplicateFolder(relativePath, name); },
          [this](const Text& relativePath, std::uint32_t error) { ShowUnreadFolder(relativePath, error); }),
      history_(runtime, job) {}

void ReplicationRun::Run() {
  rt_.Step(57, [&] { walk_.CreatePathTables(); });
  rt_.Step(58, [&] { walk_.CreateLevelTables(); });
  rt_.Step(60, [&] {
    sourceKnown_ = rt_.os.GetFileIdentityA((job_.SourceRoot + "\\").c_str(), &sourceId_);
    destinationKnown_ = rt_.os.GetFileIdentityA((job_.DestinationRoot + "\\").c_str(), &destinationId_);
    rt_.trap.InstallFailureHandler([this] { ReplicationFailureHandler(); });
    rt_.trap.SetBeforeReport([this] { history_.Settle(); });
  });
  if (!job_.ParentSegment.empty()) {
    CreateAndShow(64, job_.DestinationRoot + job_.ParentSegment, job_.ParentSegment.substr(1), job_.SourceRoot + "\\");
    rt_.Step([&] { job_.DestinationRoot += job_.ParentSegment; });
  }
  walk_.Walk();
  rt_.Step([&] { rt_.PanelLine(""); });
  rt_.Step([&] { rt_.PanelLine(" ", kCreatedLead, job_.CreatedCount, kCreatedText); });
  if (job_.UnreadFolderCount > 0) {
    rt_.Step([&] { SetTextColourOnly(rt_.shell, kColourRed); });
    rt_.Step([&] { rt_.PanelLine(" ", kUnreadCountLead, job_.UnreadFolderCount, kUnreadCountText); });
    rt_.Step([&] { SetTextColourOnly(rt_.shell, kColourWhite); });
  }
  if (job_.CreatedCount > 0) history_.WriteCountRecord();
  rt_.Step(98, [] {});
}

void ReplicationRun::ReplicateFolder(const Text& relativePath, const Text& name) {
  CreateAndShow(145, job_.DestinationRoot + relativePath, name, job_.SourceRoot + relativePath);
}

// A source folder whose listing could not be opened or broke off part-way:
// the run goes on, and its line of its own, in the failure colour, says it
// was not read; the folder itself was made (or found) when its parent was
// listed.
void ReplicationRun::ShowUnreadFolder(const Text& relativePath, std::uint32_t systemError) {
  const Text folder = job_.SourceRoot + relativePath;
  rt_.Step([&] { ++job_.UnreadFolderCount; });
  rt_.Step([&] {
    if (job_.Walk.notify) job_.Walk.notify({WalkNotice::Kind::kUnread, folder, systemError, NameFault::kNone});
  });
  rt_.Step([&] { SetTextColourOnly(rt_.shell, kColourRed); });
  rt_.Step([&] { rt_.PanelLine(" ", kUnreadLead, folder); });
  rt_.Step([&] { SetTextColourOnly(rt_.shell, kColourWhite); });
}

// Whether path, a folder already there, is the source or lies inside it (a
// bind mount into the source, met at the destination): its folders would be
// made inside the source, and the walk would meet them. The folders above it
// up to the destination, which the guard has seen is not inside the source,
// were made or looked at so before it: only a mount point (listed as a
// reparse point) can lead elsewhere, and only for one is the way up from
// its held form walked.
bool ReplicationRun::LeadsIntoTheSource(const Text& path) {
  if (!sourceKnown_) return false;
  FileIdentity id;
  if (rt_.os.GetFileIdentityA((path + "\\").c_str(), &id) && id == sourceId_) return true;
  FindData found;
  SearchHandle search(rt_.os, rt_.os.FindFirstFileA(path.c_str(), &found));
  if (!search || (found.attributes & kAttributeReparsePoint) == 0) return false;
  search.Reset();
  return IsOrLiesIn(rt_.os, HeldFolder(rt_.os, path), sourceId_, destinationKnown_ ? &destinationId_ : nullptr);
}

// The same path is made, recorded and shown. name is the one folder the path
// adds: a name that is not one folder name ("..\x", or a "\" that was a yen
// sign) would put the folder elsewhere, so it is refused as the system
// refuses a bad name. like is the source folder it copies. A file or a link
// where the folder is to be made, or on the way to it, is no folder that
// exists: the system's 267 (55) or 3 (63) ends the run there. So does a
// folder already there that is the source or one of its folders.
void ReplicationRun::CreateAndShow(StepNumber makeStep, const Text& path, const Text& name, const Text& like) {
  rt_.Step([&] {
    CreationFailed = 0;
    job_.FolderInHand = path;
  });
  rt_.Step(makeStep, [&] {
    if (!IsOneFolderName(name)) RaiseFailure(kFailBadFileName);
    try {
      rt_.dirs.MakeFolder(path, like);
    } catch (const Failure& failure) {
      if (failure.code == kFailExists && LeadsIntoTheSource(path)) RaiseSystemFailure(kErrorDirectory);
      throw;
    }
  });
  if (CreationFailed == 0) history_.RecordCreatedFolder(path);
  rt_.Step([&] { rt_.PanelLine(" ", path); });
  rt_.Step([&] { SetTextColourOnly(rt_.shell, kColourWhite); });
}

}  // namespace karawaku
