// The tool's request.
#include "frontends/terminal/tool/tool_request.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "frontends/terminal/quoting.h"
#include "frontends/terminal/tool/tool_text.h"
#include "frontends/terminal/typed_path.h"
#include "services/path_text.h"

namespace karawaku {

namespace {
constexpr std::size_t kParentNameLimit = 64;  // as the rename box's edit field, which takes no more

// The folder given names, as a full path; nullopt with the words why not.
// missing: when not null, a last part that does not exist in an existing
// folder is taken, and *missing says so.
std::optional<Text> FolderOf(const std::string& given, bool source, Platform& os, const TerminalText& text,
                             std::string& why, bool* missing = nullptr) {
  const TypedPaths paths(os, text);
  const Text here = paths.WorkingFolder();
  const std::optional<Text> full = paths.Resolve(given, here);
  const std::optional<Text> typed = text.FromTerminal(given);
  if (!full && typed && HoldsNameEndingInDotOrSpace(os, paths.Join(here, *typed))) {
    why =
        Format(Tr("cannot use %s: a folder name in it ends in a dot or a space, which Windows drops"), {Quoted(given)});
    return std::nullopt;
  }
  if (!full) {
    why = Format(Tr("cannot use %s as a path (no CP932 form)"), {Quoted(given)});
    return std::nullopt;
  }
  const int cause = paths.NotFolderCause(*full);
  if (cause == ENOENT && missing != nullptr && paths.NotFolderCause(paths.FolderOf(*full)) == 0 &&
      !paths.NameOf(*full).empty()) {
    // As rsync and cp -r make DEST's last part; the folder it goes in is held.
    *missing = true;
    const Text held = HeldPath(os, paths.FolderOf(*full));
    return held.empty() ? *full : paths.Join(held, paths.NameOf(*full));
  }
  if (cause != 0) {
    why = Format(source ? Tr("cannot use %s as the source: %s") : Tr("cannot use %s as the destination: %s"),
                 {Quoted(given), std::strerror(cause)});
    return std::nullopt;
  }
  if (paths.Join(*full, "DUMMY").size() > kTerminalPathLimit) {
    why = Format(Tr("path too long: %s"), {Quoted(given)});
    return std::nullopt;
  }
  const Text held = HeldPath(os, *full);
  return held.empty() ? *full : held;
}
}  // namespace

std::variant<JobRequest, RequestRefusal> RequestOf(const Options& options, Platform& os, const TerminalText& text) {
  JobRequest request;
  if (options.mode == Options::Mode::kRemove) {
    request.kind = JobRequest::Kind::kRemoval;
    return request;
  }
  std::string why;
  const std::optional<Text> source = FolderOf(options.source, true, os, text, why);
  if (!source) return RequestRefusal{why};
  const std::optional<Text> destination = FolderOf(options.destination, false, os, text, why, &request.makeDestination);
  if (!destination) return RequestRefusal{why};
  request.source = *source;
  request.destination = *destination;
  request.parent = options.parent;
  if (options.parentName) {
    const std::optional<Text> name = text.FromTerminal(*options.parentName);
    if (!name) return RequestRefusal{Format(Tr("the parent name %s has no CP932 form"), {Quoted(*options.parentName)})};
    if (name->size() > kParentNameLimit) {
      return RequestRefusal{Format(Tr("the parent name %s is longer than 64 bytes"), {Quoted(*options.parentName)})};
    }
    request.parentName = *name;
  }
  return request;
}

}  // namespace karawaku
