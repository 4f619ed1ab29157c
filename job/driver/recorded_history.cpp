// The history of a working folder, read for listing.
#include "job/driver/recorded_history.h"

#include <cstring>

#include "base/texts.h"
#include "job/core/removal_count.h"
#include "job/remove/recorded_lines.h"
#include "services/work_files.h"

namespace karawaku {

namespace {
constexpr int kFileNumber = 1;
constexpr char kRecordSeparator[] = " : ";   // between a log record's reason and its path
constexpr std::size_t kLongestLine = 32767;  // as the list reader takes one
// Each whole line of the list file at path, to line: the bytes after the
// last CR LF are no line. False when the file cannot be read.
template <class Line>
bool ForEachWholeLine(Platform& os, const Text& path, Line&& line) {
  const SystemHandle file = os.CreateFileA(path.c_str(), kAccessRead, kShareRead, kOpenExisting);
  if (file == kInvalidHandle) return false;
  Text text;
  bool afterCr = false;
  char buffer[65536];
  std::uint32_t read = 0;
  bool ok = true;
  while ((ok = os.ReadFile(file, buffer, sizeof buffer, &read)) && read > 0) {
    for (std::uint32_t at = 0; at < read; ++at) {
      const char byte = buffer[at];
      if (afterCr && byte == '\n') {
        text.pop_back();
        if (!text.empty()) line(text);
        text.clear();
        afterCr = false;
        continue;
      }
      afterCr = byte == '\r';
      if (byte != '\0' && text.size() <= kLongestLine) text += byte;
    }
  }
  os.CloseHandle(file);
  return ok;
}

bool CountWholeLines(Platform& os, const Text& path, RemovalFacts& facts) {
  return ForEachWholeLine(os, path, [&](const Text& line) {
    if (facts.count == 0) facts.first = line;
    facts.last = line;
    facts.count += 1;
  });
}

}  // namespace

RemovalFacts ReadRemovalFacts(Platform& os, const Text& folder) {
  RemovalFacts facts;
  WorkFiles files(os);
  try {
    if (files.IsExistingFile(folder + kHistoryListName) == 0) return facts;
    bool counted = true;
    try {
      files.OpenWorkFile(folder + kHistoryCountName, kFileNumber, "I");
      facts.count = files.ReadNumberField(kFileNumber);
      files.CloseWorkFiles();
    } catch (const Failure& failure) {
      // No count file, or one that holds nothing yet: the count is missing.
      if (failure.code != kFailNotFound && failure.code != kFailPastEnd) throw;
      counted = false;
    }
    if (!counted) {
      facts.count = 0;
      facts.history = CountWholeLines(os, folder + kHistoryListName, facts) && facts.count > 0
                          ? RemovalFacts::History::kCountMissing
                          : RemovalFacts::History::kUnreadable;
      return facts;
    }
    const double lines = RemovalEntryCount(facts.count);
    if (ListFallsShort(files, folder + kHistoryListName, lines)) {  // the run reports it at once
      facts.history = RemovalFacts::History::kUnreadable;
      return facts;
    }
    files.OpenWorkFile(folder + kHistoryListName, kFileNumber, "I");
    for (double read = 0; read < lines; ++read) {
      facts.last = files.ReadTextLine(kFileNumber);
      if (read == 0) facts.first = facts.last;
    }
    files.CloseWorkFiles();
    facts.history = RemovalFacts::History::kCounted;
  } catch (const Failure&) {
    facts.history = RemovalFacts::History::kUnreadable;
  }
  return facts;
}

std::optional<std::vector<Text>> ReadRecordedFolders(Platform& os, const Text& folder) {
  WorkFiles files(os);
  if (files.IsExistingFile(folder + kHistoryListName) == 0) return std::nullopt;
  files.OpenWorkFile(folder + kHistoryCountName, kFileNumber, "I");
  const double count = files.ReadNumberField(kFileNumber);
  files.CloseWorkFiles();
  if (!(count >= 1)) return std::vector<Text>();
  const double lines = RemovalEntryCount(count);
  files.OpenWorkFile(folder + kHistoryListName, kFileNumber, "I");
  if (ListFallsShort(files, folder + kHistoryListName, lines)) RaiseFailure(kFailPastEnd);  // as the removal
  RecordedLines recorded;  // bounded by the file's size, as the removal holds it
  recorded.Reserve(lines, files.FileSize(kFileNumber));
  for (double read = 0; read < lines; ++read) recorded.Add(files.ReadTextLine(kFileNumber));
  files.CloseWorkFiles();
  std::vector<Text> made;
  made.reserve(recorded.Size());
  for (std::size_t entry = recorded.Size(); entry-- > 0;) made.push_back(recorded[entry]);  // the first made first
  return made;
}

std::optional<std::vector<Text>> ReadWholeLines(Platform& os, const Text& folder) {
  std::vector<Text> lines;
  if (!ForEachWholeLine(os, folder + kHistoryListName, [&](const Text& line) { lines.push_back(line); })) {
    return std::nullopt;
  }
  return lines;
}

std::optional<std::vector<RemovalFailureRecord>> ReadRemovalFailures(Platform& os, const Text& folder) {
  WorkFiles files(os);
  if (files.IsExistingFile(folder + kRemovalLogName) == 0) return std::nullopt;
  files.OpenWorkFile(folder + kRemovalLogName, kFileNumber, "I");
  std::vector<RemovalFailureRecord> records;
  const std::size_t reasonSize = std::strlen(kReasonNotEmpty);  // every reason is as wide
  for (;;) {
    Text line;
    try {
      line = files.ReadTextLine(kFileNumber);
    } catch (const Failure& failure) {
      if (failure.code != kFailPastEnd) throw;
      break;
    }
    if (line.empty()) continue;  // the end mark after the last record
    if (line.size() >= reasonSize + 3 && line.compare(reasonSize, 3, kRecordSeparator) == 0) {
      records.push_back({line.substr(0, reasonSize), line.substr(reasonSize + 3)});
    } else {
      records.push_back({Text(), line});
    }
  }
  files.CloseWorkFiles();
  return records;
}

}  // namespace karawaku
