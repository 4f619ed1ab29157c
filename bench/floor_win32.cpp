// The Win32 floor of the benchmark: the bare system calls KARAWAKU makes per
// folder and nothing else. Benchmark side; shares no code with the program.
//   bench_floor_win32 create SRC DST   FindFirstFileA walk + CreateDirectoryA
//   bench_floor_win32 remove LIST      RemoveDirectoryA, last line first
// Prints "seconds count failures" for the timed part only.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

long created = 0, failures = 0;

std::string Ansi(const wchar_t* text) {
  int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.resize(size > 0 ? size - 1 : 0);
  return out;
}

// Same order as the program: a folder's subfolders are made, then entered.
void Copy(const std::string& source, const std::string& target) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((source + "\\*.*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
      const std::string name = found.cFileName;
      if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  for (const auto& name : names) {
    if (CreateDirectoryA((target + "\\" + name).c_str(), nullptr)) {
      ++created;
    } else {
      ++failures;
    }
  }
  for (const auto& name : names) Copy(source + "\\" + name, target + "\\" + name);
}

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER rate;
  QueryPerformanceFrequency(&rate);
  return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(rate.QuadPart);
}

// The history list's lines (CR LF ends, a final 1A), read before the clock starts.
std::vector<std::string> ReadList(const std::string& path) {
  std::vector<std::string> lines;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return lines;
  std::string all;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) all.append(buffer, got);
  CloseHandle(file);
  size_t at = 0;
  for (size_t end; (end = all.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(all.substr(at, end - at));
  }
  return lines;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const std::wstring command = argv[1];
  LARGE_INTEGER start, end;
  if (command == L"create" && argc == 4) {
    const std::string source = Ansi(argv[2]), target = Ansi(argv[3]);
    QueryPerformanceCounter(&start);
    Copy(source, target);
    QueryPerformanceCounter(&end);
    std::printf("%.6f %ld %ld\n", Seconds(start, end), created, failures);
    return failures == 0 ? 0 : 1;
  }
  if (command == L"remove" && argc == 3) {
    const std::vector<std::string> lines = ReadList(Ansi(argv[2]));
    QueryPerformanceCounter(&start);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
      if (RemoveDirectoryA(line->c_str())) {
        ++created;
      } else {
        ++failures;
      }
    }
    QueryPerformanceCounter(&end);
    std::printf("%.6f %ld %ld\n", Seconds(start, end), created, failures);
    return failures == 0 && !lines.empty() ? 0 : 1;
  }
  return 2;
}
