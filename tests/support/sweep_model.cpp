// The reference model of the fault sweep: the replication and removal jobs
// replayed step by step over an in-memory disk. Test side, above the seam.
#include "tests/support/sweep_model.h"

#include <algorithm>

namespace karawaku::model {

// Results feed the handlers, which branch on 63, 64 and 75 and treat the rest alike. 145 falls to
// 27 here, which is why RemoveFolder raises 75 for it by itself.
int CodeOfSystemError(std::uint32_t error) {
  switch (error) {
    case 2:
    case 3: return 63;
    case 5:
    case 32: return 75;
    case 80:
    case 183: return 64;
    case 112: return 67;
    default: return 27;  // 145, 206 and every error the table does not list
  }
}

Model::Model(World world, const Fault& fault, bool windowsSharing)
    : world_(std::move(world)), fault_(fault), error_(fault.error), windowsSharing_(windowsSharing) {}

// Stands for one platform call: logs it, then answers whether this one fails. Callers must ask
// once per call and in the program's order, since only calls of the faulted kind are counted. With
// nth 2, the first such call passes and the second fails; the third fails only with fromThenOn. An
// nth of 0 logs without ever failing.
bool Model::Injected(SystemCall call, const Text& path, bool writes) {
  const bool changes = writes || call == SystemCall::kWriteFile || call == SystemCall::kSetEndOfFile ||
                       call == SystemCall::kDeleteFileA || call == SystemCall::kCreateDirectoryA ||
                       call == SystemCall::kRemoveDirectoryA;
  calls_.push_back({call, path, changes});
  if (fault_.nth == 0 || call != fault_.call) return false;
  ++seen_;
  return fault_.fromThenOn ? seen_ >= fault_.nth : seen_ == fault_.nth;
}

// A numbered step (0: keeps the last number). A failure goes to the handler,
// which continues by returning, or to the report without one.
void Model::Step(int number, const std::function<void()>& body) {
  if (number != 0) step_ = number;
  try {
    body();
  } catch (const Failure& failure) {
    // Kept apart from step_, because steps run later, also nested ones, overwrite that number
    // while the messages must name the step that failed.
    failedStep_ = step_;
    code_ = failure.code;
    // A failure raised while the handler itself runs must not enter it again, so it ends in the
    // report. Report throws End, which is no Failure and so passes through every enclosing Step up
    // to Replicate or Remove.
    if (handling_ || !handler_) Report();
    handling_ = true;
    handler_();
    handling_ = false;
  }
}

void Model::Report() {
  if (beforeReport_) {
    const std::function<void()> hook = std::move(beforeReport_);
    beforeReport_ = nullptr;
    hook();
  }
  PanelLine("");
  PanelLine("KARAWAKU [" + std::to_string(failedStep_) + "行]:エラー[" + std::to_string(code_) + "]");
  PanelLine(kWordsLine);
  PanelLine("任意のキーを押してください");
  ++out_.keyWaits;
  throw End{};
}

void Model::EndOfRun() {
  for (int i = 0; i < 3; ++i) PanelLine("");
  ++out_.dialogs;  // 終了します
  throw End{};
}

void Model::PanelLine(const Text& text) {
  // An empty line gets -1 in place of the current colour, as it has no text to show a colour on.
  out_.lines.push_back({text, text.empty() ? -1 : colour_});
}

// Cuts the fraction off and puts a space on both sides: 1010.0 becomes " 1010 ". The count file
// holds this same form, which ReadCount parses again.
Text Model::Number(double value) {
  return " " + std::to_string(static_cast<long long>(value)) + " ";
}

// A failed look counts as no file. A folder of that name also gives false, but its search was
// opened, so the close is still logged.
bool Model::IsExistingFile(const Text& path) {
  if (Injected(SystemCall::kFindFirstFileA, path)) return false;
  const bool file = world_.files.count(path) != 0;
  const bool folder = world_.folders.count(path) != 0;
  if (!file && !folder) return false;
  Injected(SystemCall::kFindClose);  // a failed close changes nothing here
  return file;
}

// A work file's entry is looked at before it is opened or deleted: a folder
// is refused; a file's held path and its folder's are compared (a failed
// look passes: the open or delete answers).
void Model::RefuseForeignEntry(const Text& path) {
  if (Injected(SystemCall::kFindFirstFileA, path)) return;
  const bool file = world_.files.count(path) != 0;
  const bool folder = world_.folders.count(path) != 0;
  if (!file && !folder) return;
  Injected(SystemCall::kFindClose);
  if (folder) RaiseSystem(5);
  if (Injected(SystemCall::kGetLongPathNameA, path)) return;
  // Cut after the last backslash, so the folder is asked for with its separator. The answer is
  // ignored; the call matters only for the log and the fault count.
  Injected(SystemCall::kGetLongPathNameA, path.substr(0, path.rfind('\\') + 1));
}

void Model::DeleteWorkFile(const Text& path) {
  if (Injected(SystemCall::kGetFullPathNameA, path)) RaiseSystem(error_);
  RefuseForeignEntry(path);
  // The probe open tells only two cases apart: error 5 goes on as it is, any other becomes 63. An
  // injected 32 therefore ends as 63 here and not as the 75 of the table.
  if (Injected(SystemCall::kCreateFileA, path)) {
    if (error_ == 5) RaiseSystem(5);
    Raise(63);
  }
  // Reached with a folder only when the look in RefuseForeignEntry was made to fail and let it
  // pass.
  if (world_.folders.count(path) != 0) RaiseSystem(5);
  if (world_.files.count(path) == 0) Raise(63);
  const bool probeLeftOpen = Injected(SystemCall::kCloseHandle);
  for (const auto& [number, file] : open_) {
    if (file.path == path) Raise(52);
  }
  if (Injected(SystemCall::kDeleteFileA, path)) RaiseSystem(error_);
  if (windowsSharing_ && orphans_.count(path) != 0) RaiseSystem(32);
  // Windows: a handle without access left open makes the delete pending;
  // the name stays until the handle closes, at the end of the program.
  if (windowsSharing_ && probeLeftOpen) {
    // The name stays in world_.files until the end of the run, so opening the same path for output
    // in between still meets an existing file and raises 80.
    pending_.insert(path);
    return;
  }
  world_.files.erase(path);
}

// Mode 'O' creates a new file and refuses an existing one, mode 'I' needs the file to be there.
// The number enters open_ only at the end, so after any failure a later Write to it raises 57.
void Model::Open(const Text& path, int number, char mode) {
  if (open_.count(number) != 0) Raise(52);
  if (Injected(SystemCall::kGetFullPathNameA, path)) RaiseSystem(error_);
  RefuseForeignEntry(path);
  if (Injected(SystemCall::kCreateFileA, path, mode == 'O')) RaiseSystem(error_);
  const bool exists = world_.files.count(path) != 0;
  if (mode == 'O' && exists) RaiseSystem(80);
  if (mode == 'I' && !exists) RaiseSystem(2);
  if (mode == 'O') world_.files[path] = Text();
  if (mode == 'I') {
    // The size, then back to the start; a failure closes the handle.
    for (int i = 0; i < 2; ++i) {
      if (Injected(SystemCall::kSetFilePointer)) {
        Injected(SystemCall::kCloseHandle);
        RaiseSystem(error_);
      }
    }
  }
  open_[number] = OpenFile{path, mode};
}

// At the file's position, over what lies there (the room taken).
void Model::Write(int number, const Text& bytes) {
  auto it = open_.find(number);
  if (it == open_.end()) Raise(57);
  if (Injected(SystemCall::kWriteFile)) {
    // Cut back to where the write began: nothing was written.
    if (!Injected(SystemCall::kSetFilePointer)) Injected(SystemCall::kSetEndOfFile);
    RaiseSystem(error_);
  }
  OpenFile& file = it->second;
  Text& content = world_.files[file.path];
  content.replace(file.position, std::min(bytes.size(), content.size() - file.position), bytes);
  file.position += bytes.size();
}

// Spaces written at the position, which stays: the writes after go over them.
void Model::ReserveRoom(int number, std::size_t bytes) {
  const std::size_t at = open_.at(number).position;
  Write(number, Text(bytes, ' '));
  OpenFile& file = open_.at(number);
  if (Injected(SystemCall::kSetFilePointer)) RaiseSystem(error_);  // the spaces stay as written
  file.position = at;
  file.reserved = at + bytes;
}

// Reads go through a block of 256 bytes loaded at the first byte missing.
int Model::ByteAt(OpenFile& file, std::size_t position) {
  const Text& bytes = world_.files[file.path];
  // The end is known from the size, so asking past it makes no platform call.
  if (position >= bytes.size()) return -1;
  if (position < file.blockStart || position >= file.blockStart + file.blockLength) {
    if (Injected(SystemCall::kSetFilePointer)) RaiseSystem(error_);
    if (Injected(SystemCall::kReadFile)) RaiseSystem(error_);
    // A block starts at the byte asked for. Reading 600 bytes in order loads blocks at 0, 256 and
    // 512 with lengths 256, 256 and 88, each costing one pointer move and one read.
    file.blockStart = position;
    file.blockLength = std::min<std::size_t>(256, bytes.size() - position);
  }
  return static_cast<unsigned char>(bytes[position]);
}

Text Model::ReadTextLine(int number) {
  OpenFile& file = open_.at(number);
  const std::size_t size = world_.files[file.path].size();
  if (file.position >= size) Raise(54);
  Text line;
  for (int byte; (byte = ByteAt(file, file.position)) >= 0;) {
    ++file.position;
    if (byte == '\r') {
      if (ByteAt(file, file.position) == '\n') ++file.position;
      return line;
    }
    if (byte == 0x1a && file.position == size) return line;
    line += static_cast<char>(byte);
  }
  Raise(54);  // the file ends inside the line: cut short, no line
}

// The count as the replication run writes it: " N \r\n" and the end mark.
double Model::ReadCount(int number) {
  OpenFile& file = open_.at(number);
  const Text& bytes = world_.files[file.path];
  if (bytes.empty()) Raise(54);
  ByteAt(file, 0);
  const std::size_t first = bytes.find_first_not_of(Text(" \0", 2));
  if (first == Text::npos || (bytes[first] == 0x1a && first + 1 == bytes.size())) Raise(54);
  return std::stod(bytes.substr(first));
}

// The end mark at the position; what is left of the room after it is cut.
void Model::CloseAll() {
  for (auto& [number, file] : open_) {
    if (file.mode == 'O') {
      Text& content = world_.files[file.path];
      std::size_t end = file.position;
      if (!Injected(SystemCall::kWriteFile)) {
        content.replace(end, std::min<std::size_t>(1, content.size() - end), "\x1a");
        ++end;
      }
      if (file.reserved > end && !Injected(SystemCall::kSetEndOfFile)) content.resize(end);
    }
    if (Injected(SystemCall::kCloseHandle)) orphans_.insert(file.path);
  }
  open_.clear();
}

void Model::MakeFolder(const Text& path, const Text& parent) {
  if (path.size() > 260) Raise(5);
  if (Injected(SystemCall::kCreateDirectoryA, path)) RaiseSystem(error_);
  if (world_.folders.count(path) != 0) {
    LooksWhetherInTheSource(path);  // never, here
    RaiseSystem(183);
  }
  if (world_.folders.count(parent) == 0) RaiseSystem(3);
  world_.folders.insert(path);
}

// What an existing folder reaches, then its entry: a plain folder, no mount
// point, so its way up is not walked; a failed look is passed over.
void Model::LooksWhetherInTheSource(const Text& path) {
  if (!SourceKnown) return;
  Injected(SystemCall::kGetFileIdentityA, path + "\\");
  if (!Injected(SystemCall::kFindFirstFileA, path)) Injected(SystemCall::kFindClose);
}

void Model::RemoveFolder(const Text& path) {
  if (path.size() > 260) Raise(5);
  if (Injected(SystemCall::kRemoveDirectoryA, path)) {
    // Without this 145 would become 27, and RemovalHandler would show an unknown reason instead of
    // entries present.
    if (error_ == 145) Raise(75);  // entries present: the removal's own reason
    RaiseSystem(error_);
  }
  if (world_.folders.count(path) == 0) RaiseSystem(2);
  // The trailing backslash keeps siblings out: "out\ab" does not lie inside "out\a\". As the keys
  // are sorted, the first one not below this prefix is inside the folder if any is.
  const Text inside = path + "\\";
  auto under = [&](const Text& key) { return key.compare(0, inside.size(), inside) == 0; };
  const auto folder = world_.folders.lower_bound(inside);
  const auto file = world_.files.lower_bound(inside);
  if ((folder != world_.folders.end() && under(*folder)) || (file != world_.files.end() && under(file->first))) {
    Raise(75);  // 145, entries present
  }
  world_.folders.erase(path);
}

// --- The replication run ---------------------------------------------------

void Model::Replicate(const ReplicationJob& job) {
  HistoryListFile = job.workDir + "\\作成歴1.TXT";
  HistoryCountFile = job.workDir + "\\作成歴2.TXT";
  SourceRoot = job.sourceRoot;
  DestinationRoot = job.destinationRoot;
  try {
    Step(5, [&] {
      if (Injected(SystemCall::kGetCurrentDirectoryA)) RaiseSystem(error_);
    });
    out_.dialogs += job.parentSegment.empty() ? 3 : 4;  // source, parent, name, destination
    // The roots without links (none here); a failed look keeps them as chosen.
    Injected(SystemCall::kGetPathWithoutLinksA, SourceRoot + "\\");
    Injected(SystemCall::kGetPathWithoutLinksA, DestinationRoot + "\\");
    Step(55, [&] {  // the guard's held forms; a failed one falls back to the path as given
      Injected(SystemCall::kGetLongPathNameA, DestinationRoot + "\\");
      Injected(SystemCall::kGetLongPathNameA, SourceRoot + "\\");
      // What the source reaches, then the destination's and that of each
      // folder above it up to the root (none of them the source); a failed
      // look of the source compares nothing.
      if (!Injected(SystemCall::kGetFileIdentityA, SourceRoot + "\\")) {
        for (Text folder = DestinationRoot + "\\"; folder.size() > 3;
             folder.erase(folder.rfind('\\', folder.size() - 2) + 1)) {
          Injected(SystemCall::kGetFileIdentityA, folder);
        }
        Injected(SystemCall::kGetFileIdentityA, DestinationRoot.substr(0, 3));
      }
    });
    Step(60, [&] {
      SourceKnown = !Injected(SystemCall::kGetFileIdentityA, SourceRoot + "\\");
      Injected(SystemCall::kGetFileIdentityA, DestinationRoot + "\\");
      handler_ = [this] { ReplicationHandler(); };
      beforeReport_ = [this] { Settle(); };
    });
    if (!job.parentSegment.empty()) {
      CreateAndShow(64, DestinationRoot + job.parentSegment, DestinationRoot);
      Step(0, [&] { DestinationRoot += job.parentSegment; });
    }
    Walk(Text(), 0);
    Step(0, [&] { PanelLine(""); });
    Step(0, [&] { PanelLine(" フォルダは" + Number(CreatedCount) + "個　複製されました"); });
    if (UnreadCount > 0) {
      Step(0, [&] { colour_ = 2; });
      Step(0, [&] { PanelLine(" 読めないﾌｫﾙﾀﾞが" + Number(UnreadCount) + "個　ありました"); });
      Step(0, [&] { colour_ = 7; });
    }
    if (CreatedCount > 0) {
      Step(95, [&] {
        CountRecordTried = true;
        Write(2, Number(CreatedCount) + "\r\n");
      });
      Step(96, [&] { CloseAll(); });
    }
    EndOfRun();
  } catch (const End&) {
  }
  Settle();  // the end of the program
  for (const Text& path : pending_) world_.files.erase(path);
  out_.folders = world_.folders;
  out_.files = world_.files;
}

void Model::ReplicationHandler() {
  CreationFailed = 1;
  if (code_ == 64) {
    colour_ = 6;
    return;
  }
  PanelLine(" " + Number(failedStep_) + "行でエラー" + Number(code_) + "発生");
  Settle();
  PanelLine(kWordsLine);
  EndOfRun();
}

// The folder not recorded goes, the count is written when the count file is
// open and holds no count yet, and the files close.
void Model::Settle() {
  RemoveUnrecorded();
  if (CreatedCount > 0 && !CountRecordTried && open_.count(2) != 0 && open_[2].position == 0) {
    CountRecordTried = true;
    try {
      Write(2, Number(CreatedCount) + "\r\n");
    } catch (const Failure&) {
    }
  }
  CloseAll();
}

void Model::CreateAndShow(int step, const Text& path, const Text& parent) {
  Step(0, [&] { CreationFailed = 0; });
  Step(step, [&] { MakeFolder(path, parent); });
  // An existing folder is shown in colour 6 but not recorded, so a later removal run leaves it
  // alone.
  if (CreationFailed == 0) Record(path);
  Step(0, [&] { PanelLine(" " + path); });
  Step(0, [&] { colour_ = 7; });
}

// A failure that ends the run removes the folder just made before its road.
void Model::Record(const Text& path) {
  Unrecorded = path;
  auto step = [&](int number, const std::function<void()>& body) {
    Step(number, [&] {
      try {
        body();
      } catch (const Failure& failure) {
        if (failure.code != 64 || number == 187) RemoveUnrecorded();
        throw;
      }
    });
  };
  if (CreatedCount == 0) {
    bool exists = false;
    step(180, [&] { exists = IsExistingFile(HistoryListFile); });
    if (exists) {
      step(181, [&] { DeleteWorkFile(HistoryListFile); });
      step(182, [&] { DeleteWorkFile(HistoryCountFile); });
    }
    step(184, [&] { Open(HistoryListFile, 1, 'O'); });
    step(185, [&] {
      Open(HistoryCountFile, 2, 'O');
      ReserveRoom(2, 16);
    });
  }
  step(187, [&] {
    Write(1, path + "\r\n");
    Unrecorded.clear();
    CreatedCount += 1;
  });
}

void Model::RemoveUnrecorded() {
  if (Unrecorded.empty()) return;
  const Text path = Unrecorded;
  // Cleared before the attempt, so the call at the end of the run does not try the same folder
  // again.
  Unrecorded.clear();
  try {
    RemoveFolder(path);
  } catch (const Failure&) {
  }
}

// Lists one source folder, creates its subfolders in byte order, then walks
// into each of them in turn.
void Model::Walk(const Text& relative, int level) {
  const Text pattern = SourceRoot + relative + "\\*.*";
  Step(relative.empty() ? 74 : 103, [&] {
    if (pattern.size() > 260) Raise(5);
  });
  const std::vector<FindData>& entries = world_.listings[SourceRoot + relative];
  std::vector<Text> names;
  bool started = false, entry = false, searching = false, unread = false;
  std::size_t at = 0;
  for (bool ended = false; !ended;) {
    Step(112, [&] {
      if (!started) {
        started = true;
        const bool failed = Injected(SystemCall::kFindFirstKindA, pattern);
        entry = !failed && !entries.empty();
        searching = entry;
        // Only "no entries" is an empty folder; any other refusal is told.
        unread = failed && fault_.error != kErrorFileNotFound && fault_.error != kErrorNoMoreFiles;
      } else {
        const bool failed = Injected(SystemCall::kFindNextKindA);
        entry = !failed && at + 1 < entries.size();
        if (entry) ++at;
        // A listing broken off part-way is told as well; "no more" ends it.
        if (failed && fault_.error != kErrorNoMoreFiles) unread = true;
      }
      ended = !entry;
      if (ended || !(entries[at].attributes & kAttributeDirectory)) return;
      if (entries[at].name == "." || entries[at].name == "..") return;
      if (names.size() >= 201) Raise(9);
      names.push_back(entries[at].name);
    });
  }
  Step(0, [&] {
    if (searching) Injected(SystemCall::kFindClose);
  });
  if (unread) {
    Step(0, [&] { UnreadCount += 1; });
    Step(0, [&] { colour_ = 2; });
    Step(0, [&] { PanelLine(" 読めないﾌｫﾙﾀﾞ : " + SourceRoot + relative); });
    Step(0, [&] { colour_ = 7; });
  }
  std::sort(names.begin(), names.end());
  for (const Text& name : names) {
    Step(142, [&] {
      if (level >= 21) Raise(9);
    });
    CreateAndShow(145, DestinationRoot + relative + "\\" + name, DestinationRoot + relative);
  }
  for (const Text& name : names) Walk(relative + "\\" + name, level + 1);
}

// --- The removal run -------------------------------------------------------

void Model::Remove(const RemovalJob& job) {
  HistoryListFile = job.workDir + "\\作成歴1.TXT";
  HistoryCountFile = job.workDir + "\\作成歴2.TXT";
  RemovalLogFile = job.workDir + "\\削除ｴﾗｰ.TXT";
  try {
    Step(5, [&] {
      if (Injected(SystemCall::kGetCurrentDirectoryA)) RaiseSystem(error_);
    });
    out_.dialogs += 1;  // the source dialog, answered with 000
    bool listed = false;
    Step(193, [&] { listed = IsExistingFile(HistoryListFile); });
    if (listed) {
      Step(194, [&] { Open(HistoryCountFile, 1, 'I'); });
      Step(195, [&] { CreatedCount = ReadCount(1); });
      Step(196, [&] { CloseAll(); });
      Step(198, [&] {
        if (CreatedCount - 1 < 0) Raise(5);
      });
      Step(200, [&] { Open(HistoryListFile, 1, 'I'); });
      // One pass counts the list's lines; a count beyond them fails at once.
      bool fallsShort = false;
      Step(201, [&] {
        if (Injected(SystemCall::kCreateFileA, HistoryListFile)) return;
        const Text& list = world_.files[HistoryListFile];
        bool read = true;
        // Blocks of 64 KB up to the read that finds the end.
        const std::size_t reads = (list.size() + 65535) / 65536 + 1;
        for (std::size_t call = 0; read && call < reads; ++call) read = !Injected(SystemCall::kReadFile);
        Injected(SystemCall::kCloseHandle);
        const auto whole = static_cast<double>(std::count(list.begin(), list.end(), '\r'));
        fallsShort = read && CreatedCount > whole + 1;
      });
      if (fallsShort) Step(202, [&] { Raise(54); });
      for (int k = 0; k < CreatedCount; ++k) Step(202, [&] { RemovalList.push_back(ReadTextLine(1)); });
      std::reverse(RemovalList.begin(), RemovalList.end());
      Step(204, [&] { CloseAll(); });
      Step(206, [&] { handler_ = [this] { RemovalHandler(); }; });
      Step(207, [&] { FailurePending = 0; });
      Step(208, [&] { RemovalFailureCount = 0; });
      Step(209, [&] { CurrentIndex = 0; });
      for (bool more = true; more;) {
        const Text entry = RemovalList[static_cast<std::size_t>(CurrentIndex)];
        Step(210, [&] { RemoveFolder(entry); });
        Step(211, [&] { PanelLine(" " + entry); });
        Step(212, [&] { colour_ = 7; });
        Step(213, [&] {
          if (FailurePending == 1) LogRemovalFailure();
        });
        Step(214, [&] {
          CurrentIndex += 1;
          more = CurrentIndex <= CreatedCount - 1;
        });
      }
    }
    Step(217, [&] { PanelLine(""); });
    Step(218, [&] { PanelLine(" " + Number(CreatedCount) + "個のフォルダを削除しました"); });
    if (RemovalFailureCount > 0) {
      Step(220, [&] { CloseAll(); });
      Step(221, [&] { PanelLine(""); });
      Step(222, [&] { PanelLine(" その内" + Number(RemovalFailureCount) + "個の削除エラーが出ました"); });
      Step(223, [&] { PanelLine(" 詳細は削除ｴﾗｰ.TXTファイルを見て下さい"); });
    }
    if (!listed) Step(0, [&] { PanelLine(kWordsLine); });  // no history, in words
    EndOfRun();
  } catch (const End&) {
  }
  CloseAll();
  for (const Text& path : pending_) world_.files.erase(path);
  out_.folders = world_.folders;
  out_.files = world_.files;
}

// Returns for every code, so one folder that cannot be removed does not stop the rest.
void Model::RemovalHandler() {
  FailurePending = 1;
  if (code_ == 75) {
    FailureReason = "ﾌｧｲﾙ/ﾌｫﾙﾀﾞ有り";
    colour_ = 3;
  } else if (code_ == 63) {
    FailureReason = " 該当ﾌｫﾙﾀﾞ無し";
    colour_ = 6;
  } else {
    FailureReason = "　　　原因不明";
    colour_ = 2;
  }
}

void Model::LogRemovalFailure() {
  Step(241, [&] { FailurePending = 0; });
  // The log is replaced at the first failure of a run only; a run without failures does not touch
  // an older one.
  if (RemovalFailureCount == 0) {
    bool exists = false;
    Step(243, [&] { exists = IsExistingFile(RemovalLogFile); });
    Step(244, [&] {
      if (exists) DeleteWorkFile(RemovalLogFile);
    });
    Step(246, [&] { Open(RemovalLogFile, 1, 'O'); });
  }
  Step(248, [&] {
    // Three separate writes, as each is a platform call of its own and can be the one that fails.
    Write(1, FailureReason);
    Write(1, " : ");
    Write(1, RemovalList[static_cast<std::size_t>(CurrentIndex)] + "\r\n");
  });
  Step(249, [&] { RemovalFailureCount += 1; });
  Step(250, [&] {
    // A failure inside the logging steps also goes to RemovalHandler, which sets the flag again.
    // Left at 1, it would have the next folder logged even if its removal succeeded.
    FailurePending = 0;
    colour_ = 7;
  });
}

}  // namespace karawaku::model
