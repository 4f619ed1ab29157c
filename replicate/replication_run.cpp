// The replication run and its folder action.
#include "replicate/replication_run.h"

#include "services/path_text.h"

namespace karawaku {

namespace {
constexpr int kColourWhite = 7;
}

ReplicationRun::ReplicationRun(Runtime& runtime, JobDriver& job)
    : rt_(runtime),
      job_(job),
      walk_(runtime, job.SourceRoot, [this](const Text& relativePath, const Text& name) { ReplicateFolder(relativePath, name); }),
      history_(runtime, job) {}

void ReplicationRun::Run() {
  job_.Step(57, [&] { walk_.CreatePathTables(); });
  job_.Step(58, [&] { walk_.CreateLevelTables(); });
  job_.Step(60, [&] { rt_.trap.InstallFailureHandler([this] { ReplicationFailureHandler(); }); });
  if (!job_.ParentSegment.empty()) {
    CreateAndShow(64, job_.DestinationRoot + job_.ParentSegment, job_.ParentSegment.substr(1));
    rt_.trap.Step([&] { job_.DestinationRoot += job_.ParentSegment; });
  }
  walk_.Walk();
  rt_.trap.Step([&] { rt_.PanelLine(""); });
  rt_.trap.Step([&] { rt_.PanelLine(" ", "フォルダは", job_.CreatedCount, "個　複製されました"); });
  if (job_.CreatedCount > 0) history_.WriteCountRecord();
  job_.Step(98, [] {});
}

void ReplicationRun::ReplicateFolder(const Text& relativePath, const Text& name) {
  CreateAndShow(145, job_.DestinationRoot + relativePath, name);
}

// The same path is made, recorded and shown. name is the one folder the path
// adds: a name that is not one folder name ("..\x", or a "\" that was a yen
// sign) would put the folder elsewhere, so it is refused as the system
// refuses a bad name.
void ReplicationRun::CreateAndShow(StepNumber makeStep, const Text& path, const Text& name) {
  rt_.trap.Step([&] { CreationFailed = 0; });
  job_.Step(makeStep, [&] {
    if (!IsOneFolderName(rt_.os, name)) RaiseFailure(kFailBadFileName);
    rt_.dirs.MakeFolder(path);
  });
  if (CreationFailed == 0) history_.RecordCreatedFolder(path);
  rt_.trap.Step([&] { rt_.PanelLine(" ", path); });
  rt_.trap.Step([&] { rt_.shell.SetTextColour(kMainWindow, kColourWhite, 0, 0, 0, kMaskTextColour); });
}

}  // namespace karawaku
