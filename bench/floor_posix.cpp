// The native floors of the benchmark: a bare opendir/readdir + mkdir walk,
// the same walk relative to open folders as the program walks (openat +
// getdents64 + mkdirat), and an rmdir loop over a list. Benchmark side;
// shares no code with the program.
//   bench_floor_posix create SRC DST    prints "seconds count failures"
//   bench_floor_posix handles SRC DST   the same
//   bench_floor_posix remove LIST       LIST: one path a line, removed last first
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

long done = 0, failures = 0;

bool IsFolder(const std::string& parent, const dirent* entry) {
  if (entry->d_type == DT_DIR) return true;
  if (entry->d_type != DT_UNKNOWN) return false;
  struct stat info;
  return stat((parent + "/" + entry->d_name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Same order as the program: a folder's subfolders are made, then entered.
void Copy(const std::string& source, const std::string& target) {
  std::vector<std::string> names;
  if (DIR* folder = opendir(source.c_str())) {
    while (const dirent* entry = readdir(folder)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      if (IsFolder(source, entry)) names.emplace_back(entry->d_name);
    }
    closedir(folder);
  }
  for (const auto& name : names) {
    if (mkdir((target + "/" + name).c_str(), 0777) == 0) {
      ++done;
    } else {
      ++failures;
    }
  }
  for (const auto& name : names) Copy(source + "/" + name, target + "/" + name);
}

// The walk through open folders: each source folder opened from the one
// above (O_NOFOLLOW), read with getdents64, its subfolders made with mkdirat
// into the destination folder, which is opened from the one above (O_PATH,
// O_NOFOLLOW) only when it gets subfolders; same order as Copy.
void CopyAt(int source, int targetParent, const char* targetName) {
  std::vector<std::string> names;
  alignas(dirent64) char block[32768];
  for (long got; (got = getdents64(source, block, sizeof block)) > 0;) {
    for (long at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(block + at);
      at += entry->d_reclen;
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      struct stat info;
      const bool folder = entry->d_type == DT_DIR ||
                          (entry->d_type == DT_UNKNOWN &&
                           fstatat(source, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode));
      if (folder) names.emplace_back(entry->d_name);
    }
  }
  if (names.empty()) return;
  const int target = openat(targetParent, targetName, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  for (const auto& name : names) {
    if (target >= 0 && mkdirat(target, name.c_str(), 0777) == 0) {
      ++done;
    } else {
      ++failures;
    }
  }
  for (const auto& name : names) {
    const int below = openat(source, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (below < 0) continue;
    CopyAt(below, target, name.c_str());
    close(below);
  }
  if (target >= 0) close(target);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string command = argv[1];
  using Clock = std::chrono::steady_clock;
  Clock::time_point start, end;
  if (command == "create" && argc == 4) {
    start = Clock::now();
    Copy(argv[2], argv[3]);
    end = Clock::now();
  } else if (command == "handles" && argc == 4) {
    start = Clock::now();
    const int source = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (source >= 0) {
      CopyAt(source, AT_FDCWD, argv[3]);
      close(source);
    }
    end = Clock::now();
  } else if (command == "remove" && argc == 3) {
    std::vector<std::string> lines;
    std::ifstream list(argv[2]);
    for (std::string line; std::getline(list, line);) lines.push_back(line);
    start = Clock::now();
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
      if (rmdir(line->c_str()) == 0) {
        ++done;
      } else {
        ++failures;
      }
    }
    end = Clock::now();
  } else {
    return 2;
  }
  std::printf("%.6f %ld %ld\n", std::chrono::duration<double>(end - start).count(), done, failures);
  return failures == 0 ? 0 : 1;
}
