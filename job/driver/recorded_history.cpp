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
constexpr char kRecordSeparator[] = " : ";  // between a log record's reason and its path
// Each of the first lines lines of the list file at path, as the removal's
// line read takes them.
template <class Line>
void ForEachListLine(WorkFiles& files, const Text& path, double lines, Line&& line) {
  files.OpenWorkFile(path, kFileNumber, "I");
  for (double read = 0; read < lines; ++read) line(files.ReadTextLine(kFileNumber));
  files.CloseWorkFiles();
}

}  // namespace

RemovalFacts ReadRemovalFacts(Platform& os, const Text& folder) {
  RemovalFacts facts;
  WorkFiles files(os);
  const Text list = folder + kHistoryListName;
  try {
    if (files.IsExistingFile(list) == 0) return facts;
    RemovalFacts::History history = RemovalFacts::History::kCounted;
    try {
      files.OpenWorkFile(folder + kHistoryCountName, kFileNumber, "I");
      facts.count = files.ReadNumberField(kFileNumber);
      files.CloseWorkFiles();
    } catch (const Failure& failure) {
      // No count file, or one that holds nothing yet: the count is missing,
      // and the list's whole lines, written as the count, undo them all.
      if (failure.code != kFailNotFound && failure.code != kFailPastEnd) throw;
      files.CloseWorkFiles();
      facts.count = files.WholeLineCount(list).value_or(0);
      history = RemovalFacts::History::kCountMissing;
    }
    const double lines = RemovalEntryCount(facts.count);
    if (ListFallsShort(files, list, lines)) {  // the run reports it at once
      facts.history = RemovalFacts::History::kUnreadable;
      return facts;
    }
    double read = 0;
    ForEachListLine(files, list, lines, [&](const Text& line) {
      if (read++ == 0) facts.first = line;
      facts.last = line;
    });
    facts.history = history;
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
  WorkFiles files(os);
  const Text list = folder + kHistoryListName;
  const std::optional<std::uint32_t> whole = files.WholeLineCount(list);
  if (!whole) return std::nullopt;
  std::vector<Text> lines;
  ForEachListLine(files, list, *whole, [&](const Text& line) { lines.push_back(line); });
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
