// The platform under test for the Windows build: the real Win32 layer. Also
// the few test actions the Platform has no call for, done with Win32 calls.
#include <algorithm>
#include <string>
#include <vector>

#include "services/win32/win32_platform.h"
#include "services/win32/windows_gateway.h"
#include "tests/support/test_folder.h"

namespace karawaku::test {

Platform& SystemPlatform() {
  static Win32Platform platform;
  return platform;
}

std::uint32_t ProcessId() {
  return ::GetCurrentProcessId();
}

double MonotonicSeconds() {
  LARGE_INTEGER frequency, now;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&now);
  // Ticks divided by ticks per second: 30,000,000 ticks at 10,000,000 a second are 3.0. Only
  // differences between two calls mean anything.
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

bool SetCurrentFolder(const std::string& path) {
  return ::SetCurrentDirectoryA(path.c_str()) != FALSE;
}

bool SetReadOnly(const std::string& path, bool readOnly) {
  return ::SetFileAttributesA(path.c_str(), readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL) != FALSE;
}

namespace {

constexpr const wchar_t* kNamesOutsideCp932[] = {L"\\\uAC00", L"\\\U0001F600"};

std::wstring Wide(const std::string& text) {
  wchar_t wide[MAX_PATH];
  // The code page is named outright, so the result does not hang on the process's own ANSI page. A
  // path that does not fit in MAX_PATH units with its terminator gives an empty string.
  if (::MultiByteToWideChar(932, 0, text.c_str(), -1, wide, MAX_PATH) == 0) return std::wstring();
  return wide;
}

}  // namespace

bool MakeFilesNamedOutsideCp932(const std::string& folder) {
  bool ok = true;
  for (const wchar_t* name : kNamesOutsideCp932) {
    const HANDLE file = ::CreateFileW((Wide(folder) + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    // A failed open gives INVALID_HANDLE_VALUE, not null, and skips the close. ok stands last so
    // that a first failure does not stop the second file from being tried.
    ok = file != INVALID_HANDLE_VALUE && ::CloseHandle(file) != FALSE && ok;
  }
  return ok;
}

bool RemoveFilesNamedOutsideCp932(const std::string& folder) {
  bool ok = true;
  // The delete comes before ok in the condition, so both names are tried even when the first
  // fails.
  for (const wchar_t* name : kNamesOutsideCp932) ok = ::DeleteFileW((Wide(folder) + name).c_str()) != FALSE && ok;
  return ok;
}

namespace {

std::wstring FromUtf8(const std::string& text) {
  wchar_t wide[1024];
  // With length -1 the terminator is converted and counted too: an empty text gives 1, and 0 can
  // only mean failure.
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide, 1024);
  return length > 0 ? std::wstring(wide) : std::wstring();
}

std::string ToUtf8(const wchar_t* text) {
  char utf8[1024];
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
  return length > 0 ? std::string(utf8) : std::string();
}

void CollectHostFolders(const std::wstring& folder, const std::string& prefix, std::vector<std::string>* out) {
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  // Names are collected first and the search closed before going down, so one search handle is
  // open at a time however deep the tree is.
  std::vector<std::wstring> below;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const DWORD attributes = found.dwFileAttributes;
    // A link to a folder carries the directory attribute as well, so the reparse test is what
    // keeps it from being listed or entered.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) continue;
    below.push_back(name);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  for (const std::wstring& name : below) {
    out->push_back(prefix + ToUtf8(name.c_str()));
    CollectHostFolders(folder + L"\\" + name, prefix + ToUtf8(name.c_str()) + "/", out);
  }
}

}  // namespace

// One argument quoted for a Windows command line, which Wine splits back
// into the Unix program's argv.
std::wstring Quoted(const std::wstring& arg) {
  // Backslashes are held back until the next character is known, because they are special only in
  // front of a quote.
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote each backslash is doubled and one more escapes the quote: one backslash and a
    // quote become three backslashes and a quote. Before any other character the count stays as it
    // was.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  // Trailing backslashes stand before the closing quote, so they are doubled; otherwise the last
  // one would escape it and the next argument would run into this one.
  out.append(backslashes * 2, L'\\');
  return out + L"\" ";
}

// Wine starts a Unix program given by its Z: path, its arguments passed as
// UTF-8: the one way to make host-only fixtures from a Windows test. It
// gives no handle to wait on, so a shell around the tool writes the exit
// status to a file, renamed into place when the tool has ended.
bool RunHostTool(const std::vector<std::string>& argv) {
  static int runs = 0;
  const std::string mark = "/tmp/karawaku-host-" + std::to_string(::GetCurrentProcessId()) + "-" +
                           std::to_string(::GetTickCount()) + "-" + std::to_string(++runs);
  std::wstring line = Quoted(L"sh") + Quoted(L"-c") +
                      Quoted(L"m=$1; shift; \"$@\"; echo $? > \"$m.part\" && mv \"$m.part\" \"$m\"") + Quoted(L"sh") +
                      Quoted(FromUtf8(mark));
  for (const std::string& arg : argv) line += Quoted(FromUtf8(arg));
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!::CreateProcessW(L"Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
    return false;
  }
  if (process.hThread != nullptr) ::CloseHandle(process.hThread);
  if (process.hProcess != nullptr) ::CloseHandle(process.hProcess);
  const std::wstring status = L"Z:" + FromUtf8(mark);
  // A deadline, not a wait: on two busy cores Wine may take tens of seconds to start sh.
  for (const ULONGLONG deadline = ::GetTickCount64() + 180000; ::GetTickCount64() < deadline;) {
    const HANDLE file = ::CreateFileW(status.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      char text[16] = {};
      DWORD read = 0;
      ::ReadFile(file, text, sizeof text - 1, &read, nullptr);
      ::CloseHandle(file);
      ::DeleteFileW(status.c_str());
      return text[0] == '0' && text[1] == '\n';
    }
    ::Sleep(10);
  }
  return false;
}

bool SetCurrentHostFolder(const std::string& hostPath) {
  return ::SetCurrentDirectoryW((L"Z:" + FromUtf8(hostPath)).c_str()) != FALSE;
}

std::vector<std::string> HostFolders(const std::string& hostRoot) {
  std::vector<std::string> out;
  CollectHostFolders(L"Z:" + FromUtf8(hostRoot), "", &out);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace karawaku::test
