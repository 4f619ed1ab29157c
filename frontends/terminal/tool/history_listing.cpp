// karawaku --list.
#include "frontends/terminal/tool/history_listing.h"

#include <exception>

#include "base/texts.h"
#include "frontends/terminal/tool/tool_text.h"
#include "frontends/terminal/typed_path.h"
#include "job/driver/recorded_history.h"
#include "services/failure.h"

namespace karawaku {

namespace {
// A logged reason in words; the log keeps the Windows program's text.
std::string ReasonInWords(const Text& reason) {
  // The comparison is with the logged text as it stands. A reason that matches none of the three
  // gives an empty string, and ListHistory then prints the path alone, without the colon.
  if (reason == kReasonNotEmpty) return Tr("it holds files or folders");
  if (reason == kReasonNotFound) return Tr("no such folder");
  if (reason == kReasonUnknown) return Tr("reason unknown");
  return "";
}
}  // namespace

HistoryListing ListHistory(Platform& os, const TerminalText& text, bool failures, bool nullEnds, bool terminal) {
  HistoryListing listing;
  char buffer[kMaxPath + 1];
  const std::uint32_t length = os.GetCurrentDirectoryA(sizeof buffer, buffer);
  // By the Windows contract of this call, 0 is a failure, and a result at or above the buffer's
  // size is the room it would have needed; in both cases buffer holds no path to build here from.
  if (length == 0 || length >= sizeof buffer) {
    listing.error = Tr("the working folder has no path of at most 260 bytes");
    return listing;
  }
  const Text here(buffer, length);
  const TypedPaths paths(os, text);
  const std::string shownHere = paths.Shown(here);
  const char end = nullEnds ? '\0' : '\n';
  try {
    if (failures) {
      const auto records = ReadRemovalFailures(os, here);
      // A log that is absent and a log without records get the same answer, an error instead of an
      // empty listing.
      if (!records || records->empty()) {
        listing.error = Format(Tr("no removal failure recorded in %s"), {shownHere});
        return listing;
      }
      for (const RemovalFailureRecord& record : *records) {
        const std::string reason = ReasonInWords(record.reason);
        listing.text += paths.Listed(record.path, terminal) + (reason.empty() ? "" : ": " + reason) + end;
      }
    } else {
      std::optional<std::vector<Text>> folders;
      bool counted = true;
      try {
        // ReadRecordedFolders throws when list and count do not fit together. Only a missing count
        // is forgiven here; the rethrow, and a Failure from the two calls below, leave this inner
        // try for the outer handler, which reports the code.
        folders = ReadRecordedFolders(os, here);
      } catch (const Failure&) {
        // A run ended before its count: its whole lines, said so.
        if (ReadRemovalFacts(os, here).history != RemovalFacts::History::kCountMissing) throw;
        folders = ReadWholeLines(os, here);
        counted = false;
      }
      if (!counted && folders) {
        listing.notice =
            Format(TrCount("%s has no count (its run was ended early); its %s whole line follows",
                           "%s has no count (its run was ended early); its %s whole lines follow", folders->size()),
                   {paths.Shown(paths.Join(here, kHistoryListName + 1)), std::to_string(folders->size())});
      }
      if (folders) {
        for (const Text& folder : *folders) {
          if (!folder.empty()) listing.text += paths.Listed(folder, terminal) + end;
        }
      }
      // No history, an empty one and one with nothing but empty lines all end here, since empty
      // entries add no text.
      if (listing.text.empty()) listing.error = Format(Tr("no replication recorded in %s"), {shownHere});
    }
  } catch (const Failure& failure) {
    // Lines appended before the failure are dropped, so a set error goes with an empty text.
    listing.text.clear();
    listing.error = Format(failures ? Tr("cannot read the removal-failure log in %s (error %s)")
                                    : Tr("cannot read the creation history in %s (error %s)"),
                           {shownHere, std::to_string(failure.code)});
  } catch (const std::exception&) {  // more lines than memory holds
    listing.text.clear();
    listing.error = Format(Tr("the creation history in %s is too large to list"), {shownHere});
  }
  return listing;
}

}  // namespace karawaku
