// Numbered text work files.
#include "services/work_files.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "services/failure.h"
#include "services/path_text.h"

namespace karawaku {

namespace {

constexpr std::uint32_t kBlockSize = 256;
constexpr std::uint32_t kCensusBlock = 65536;

// Record-length option text: a decimal number 1..2048.
bool IsRecordLength(std::string_view text) {
  if (text.empty() || text.size() > 4) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 2048;
}

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Equal ignoring the case of single-byte letters; double-byte characters
// compare exactly.
bool SamePathIgnoringCase(const Text& a, const Text& b) {
  return a.size() == b.size() && FindIgnoringAsciiCase(a, b) == 0;
}

// The platform's full path (260 bytes), or the system failure.
Text FullPath(Platform& os, const Text& path) {
  char buffer[kMaxPath + 1];
  std::uint32_t length = os.GetFullPathNameA(path.c_str(), sizeof buffer, buffer);
  if (length == 0) RaiseSystemFailure(os.GetLastError());
  if (length >= sizeof buffer) RaiseFailure(kFailBadFileName);
  return Text(buffer, length);
}

// Decimal number text: sign, digits with an optional point, an optional
// exponent with E or D.
bool ParseNumber(std::string_view text, double& value) {
  std::string normal;
  std::size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  std::size_t digits = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) normal += text[at];
  if (at < text.size() && text[at] == '.') {
    normal += text[at++];
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) normal += text[at];
  }
  if (digits == 0) return false;
  if (at < text.size() && (text[at] == 'E' || text[at] == 'e' || text[at] == 'D' || text[at] == 'd')) {
    normal += 'e';
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) normal += text[at++];
    std::size_t exponentDigits = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++exponentDigits) normal += text[at];
    if (exponentDigits == 0) return false;
  }
  if (at != text.size()) return false;
  auto [end, error] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
  if (error == std::errc::result_out_of_range) RaiseFailure(kFailOverflow);
  if (error != std::errc() || end != normal.data() + normal.size()) return false;
  if (negative) value = -value;
  return true;
}

}  // namespace

struct WorkFiles::WorkFile {
  char mode;
  FileHandle handle;
  Text fullPath;
  std::uint32_t position = 0;
  std::uint32_t size = 0;
  int column = 0;
  std::uint32_t reserved = 0;    // end of the room taken (ReserveRoom), 0 when none
  std::uint32_t blockStart = 0;  // file offset of block[0]
  std::uint32_t blockLength = 0;
  char block[kBlockSize];
};

WorkFiles::WorkFiles(Platform& os) : os_(os) {}

WorkFiles::~WorkFiles() = default;  // each file's handle closes, with no end mark

namespace {

// What CreateFileA is asked for in each mode: I input, O output (a new
// file), A append, R random.
struct OpenMode {
  std::uint32_t access;
  std::uint32_t share;
  std::uint32_t creation;
};

OpenMode OpenModeOf(char letter) {
  // clang-format off
  switch (letter) {
    case 'I': return {kAccessRead,                kShareRead | kShareWrite, kOpenExisting};
    case 'O': return {kAccessWrite,               kShareRead,               kCreateNew};
    case 'A': return {kAccessRead | kAccessWrite, kShareRead,               kOpenAlways};
    case 'R': return {kAccessRead | kAccessWrite, kShareRead | kShareWrite, kOpenAlways};
    default: RaiseFailure(kFailBadFileMode);
  }
  // clang-format on
}

// Name rules. An option list "(n)" belongs to the file name: the folders
// above it are the user's and taken as they are ("work (old)", "Program
// Files (x86)"). It is checked but left in the path: the file opened is
// always the file named, the one the delete and the is-file test see.
void CheckWorkFileName(const Text& path) {
  const std::size_t separator = FindLastChar(path, "\\");
  const std::size_t nameStart = separator == kNotFound ? 0 : separator + 1;
  for (std::size_t open = FindFirstChar(path, "(", nameStart); open != kNotFound;
       open = FindFirstChar(path, "(", open + 1)) {
    std::size_t close = FindFirstChar(path, ")", open + 1);
    if (close == kNotFound || !IsRecordLength(std::string_view(path).substr(open + 1, close - open - 1))) {
      RaiseFailure(kFailBadArgument);
    }
    open = close;
  }
  std::size_t colon = FindFirstChar(path, ":");
  if (colon != kNotFound && !(colon == 1 && IsLetter(path[0]))) RaiseFailure(kFailBadArgument);
  if (FindFirstChar(path, "?*") != kNotFound) RaiseFailure(kFailBadFileName);
}

// A work file is the program's own regular file: an entry at fullPath that is
// a folder or a link is refused as access denied, before anything opens or
// deletes through it. A link is listed as a reparse point, save that Wine
// lists a link to a file as a file (its held path then leads out of its
// folder) and a link to nothing not at all (18, where a missing name gives
// 2). A FIFO or a device the system layers' open refuses. No entry passes.
void RefuseForeignEntry(Platform& os, const Text& fullPath) {
  if (FindFirstChar(fullPath, "*?") != kNotFound) return;
  FindData found;
  SearchHandle search(os, os.FindFirstFileA(fullPath.c_str(), &found));
  if (!search) {
    if (os.GetLastError() == kErrorNoMoreFiles) RaiseSystemFailure(kErrorAccessDenied);
    return;
  }
  search.Reset();
  if ((found.attributes & (kAttributeDirectory | kAttributeReparsePoint)) != 0) {
    RaiseSystemFailure(kErrorAccessDenied);
  }
  const std::size_t separator = FindLastChar(fullPath, "\\");
  if (separator == kNotFound) return;
  const Text held = HeldPath(os, fullPath);
  if (held.empty()) return;
  const Text folder = HeldPath(os, fullPath.substr(0, separator + 1));  // with its "\"
  if (!folder.empty() && !SamePathIgnoringCase(held, folder + found.name)) {
    RaiseSystemFailure(kErrorAccessDenied);
  }
}

}  // namespace

void WorkFiles::OpenWorkFile(const Text& path, int fileNumber, const Text& mode) {
  if (mode.size() != 1 || path.size() > kMaxPath) RaiseFailure(kFailBadFileName);
  if (fileNumber < 1 || fileNumber > kMaxFileNumber) RaiseFailure(kFailBadFileNumber);
  if (files_[fileNumber]) RaiseFailure(kFailAlreadyOpen);
  const char letter = mode[0];
  const OpenMode open = OpenModeOf(letter);
  CheckWorkFileName(path);

  Text fullPath = FullPath(os_, path);
  RefuseForeignEntry(os_, fullPath);
  FileHandle handle(os_, os_.CreateFileA(fullPath.c_str(), open.access, open.share, open.creation));
  if (!handle) RaiseSystemFailure(os_.GetLastError());
  // A failure from here on closes the file as it leaves.
  auto file = std::make_unique<WorkFile>();
  file->mode = letter;
  file->handle = std::move(handle);
  file->fullPath = std::move(fullPath);
  PlaceAtStart(*file);
  files_[fileNumber] = std::move(file);
}

// Input starts at the beginning, append after the last byte (on the end
// mark, when the file ends with one); both learn the file's size.
void WorkFiles::PlaceAtStart(WorkFile& file) {
  const SystemHandle handle = file.handle.Get();
  if (file.mode == 'A' || file.mode == 'R') {
    std::uint32_t size = os_.SetFilePointer(handle, 0, kFileEnd);
    if (size == kInvalidSetFilePointer) RaiseSystemFailure(os_.GetLastError());
    file.size = size;
    if (file.mode == 'A') {
      file.position = size;
      if (size > 0 && ByteAt(file, size - 1) == kEndOfFileMark) file.position = size - 1;
      os_.SetFilePointer(handle, static_cast<std::int32_t>(file.position), kFileBegin);
    }
  } else if (file.mode == 'I') {
    std::uint32_t size = os_.SetFilePointer(handle, 0, kFileEnd);
    if (size == kInvalidSetFilePointer || os_.SetFilePointer(handle, 0, kFileBegin) != 0) {
      RaiseSystemFailure(os_.GetLastError());
    }
    file.size = size;
  }
}

WorkFiles::WorkFile& WorkFiles::FileForReading(int fileNumber) {
  if (fileNumber < 1 || fileNumber > kMaxFileNumber) RaiseFailure(kFailBadFileNumber);
  if (!files_[fileNumber]) RaiseFailure(kFailNotOpen);
  WorkFile& file = *files_[fileNumber];
  if (file.mode != 'I') RaiseFailure(kFailBadFileMode);
  if (file.position >= file.size) RaiseFailure(kFailPastEnd);
  return file;
}

int WorkFiles::ByteAt(WorkFile& file, std::uint32_t position) {
  if (position >= file.size) return -1;
  if (position < file.blockStart || position >= file.blockStart + file.blockLength) {
    if (os_.SetFilePointer(file.handle.Get(), static_cast<std::int32_t>(position), kFileBegin) != position) {
      RaiseSystemFailure(os_.GetLastError());
    }
    std::uint32_t read = 0;
    if (!os_.ReadFile(file.handle.Get(), file.block, kBlockSize, &read)) RaiseSystemFailure(os_.GetLastError());
    file.blockStart = position;
    file.blockLength = read;
    if (read == 0) {  // the file shrank under us
      file.size = position;
      return -1;
    }
  }
  return static_cast<unsigned char>(file.block[position - file.blockStart]);
}

Text WorkFiles::ReadTextLine(int fileNumber) {
  WorkFile& file = FileForReading(fileNumber);
  Text line;
  for (;;) {
    int byte = ByteAt(file, file.position);
    if (byte < 0) RaiseFailure(kFailPastEnd);  // cut short: a write that stopped part-way
    ++file.position;
    if (byte == '\0') continue;
    if (byte == '\r') {
      if (ByteAt(file, file.position) == '\n') ++file.position;
      break;
    }
    if (byte == kEndOfFileMark && file.position == file.size) break;
    if (line.size() == kMaxLineBytes) RaiseFailure(kFailLineTooLong);
    line += static_cast<char>(byte);
  }
  return line;
}

double WorkFiles::ReadNumberField(int fileNumber) {
  WorkFile& file = FileForReading(fileNumber);
  auto peek = [&] { return ByteAt(file, file.position); };
  auto atEndMark = [&] { return peek() == kEndOfFileMark && file.position + 1 == file.size; };
  // Consumes a CR (with its LF), "," or ":" or the end mark, if one is next.
  auto consumeTerminator = [&] {
    int byte = peek();
    if (byte == '\r') {
      ++file.position;
      if (peek() == '\n') ++file.position;
    } else if (byte == ',' || byte == ':' || atEndMark()) {
      ++file.position;
    }
  };
  auto skipSpaces = [&] {
    while (peek() == ' ' || peek() == '\0') ++file.position;
  };

  skipSpaces();
  if (peek() < 0 || atEndMark()) RaiseFailure(kFailPastEnd);
  if (peek() == ',' || peek() == ':') RaiseFailure(kFailBadNumberField);

  Text field;
  if (peek() == '"') {
    ++file.position;
    for (int byte; (byte = peek()) >= 0 && byte != '"'; ++file.position) {
      if (byte != '\0') field += static_cast<char>(byte);
    }
    if (peek() == '"') ++file.position;
    skipSpaces();
    consumeTerminator();
  } else {
    for (;;) {
      int byte = peek();
      if (byte < 0) break;
      if (byte == '\r' || byte == ',' || byte == ':' || atEndMark()) {
        consumeTerminator();
        break;
      }
      if (byte == ' ') {
        skipSpaces();
        consumeTerminator();
        break;
      }
      ++file.position;
      if (byte != '\0') field += static_cast<char>(byte);
    }
  }
  double value = 0;
  if (!ParseNumber(field, value)) RaiseFailure(kFailBadNumberField);
  return value;
}

// After a failed or short write the file is cut back to where the item
// began, so it ends with whole items (for the history: whole lines, never a
// cut path). A failure of the cut leaves the file as the write left it.
void WorkFiles::CutBack(WorkFile& file) {
  const SystemHandle handle = file.handle.Get();
  if (os_.SetFilePointer(handle, static_cast<std::int32_t>(file.position), kFileBegin) == file.position) {
    os_.SetEndOfFile(handle);
  }
}

// One system write at the file's position; a failed or short one is cut
// back and raised, a short one without a refusal as a full disk.
void WorkFiles::WriteWhole(WorkFile& file, std::string_view bytes) {
  std::uint32_t written = 0;
  const bool wrote = os_.WriteFile(file.handle.Get(), bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written);
  if (!wrote || written != bytes.size()) {
    const std::uint32_t error = wrote ? std::uint32_t{kErrorDiskFull} : os_.GetLastError();
    CutBack(file);
    RaiseSystemFailure(error);
  }
}

void WorkFiles::Close(WorkFile& file) {
  if (file.mode == 'O' || file.mode == 'A') {
    std::uint32_t written = 0;
    os_.WriteFile(file.handle.Get(), &kEndOfFileMark, 1, &written);  // a failure here is ignored
    if (file.reserved > file.position + written) os_.SetEndOfFile(file.handle.Get());
  }
  file.handle.Reset();
}

void WorkFiles::CloseWorkFiles(std::initializer_list<int> fileNumbers) {
  if (fileNumbers.size() == 0) {
    for (auto& file : files_) {
      if (file) {
        Close(*file);
        file.reset();
      }
    }
    return;
  }
  for (int number : fileNumbers) {
    if (number < 1 || number > kMaxFileNumber) RaiseFailure(kFailBadFileNumber);
    if (files_[number]) {
      Close(*files_[number]);
      files_[number].reset();
    }
  }
}

void WorkFiles::DeleteWorkFile(const Text& path) {
  if (path.size() > kMaxPath || IsDeviceName(path)) RaiseFailure(kFailBadFileName);
  const Text fullPath = FullPath(os_, path);
  RefuseForeignEntry(os_, fullPath);
  // The file must exist; what the system refuses to open (a folder, a FIFO)
  // is refused as such, not taken for missing.
  if (!FileHandle(os_, os_.CreateFileA(path.c_str(), kAccessNone, kShareRead | kShareWrite, kOpenExisting))) {
    const std::uint32_t error = os_.GetLastError();
    if (error == kErrorAccessDenied) RaiseSystemFailure(error);
    RaiseFailure(kFailNotFound);
  }
  for (auto& file : files_) {
    if (file && SamePathIgnoringCase(file->fullPath, fullPath)) RaiseFailure(kFailAlreadyOpen);
  }
  if (!os_.DeleteFileA(path.c_str())) RaiseSystemFailure(os_.GetLastError());
}

std::int32_t WorkFiles::IsExistingFile(const Text& path) {
  if (FindFirstChar(path, "*?") != kNotFound) RaiseFailure(kFailBadFileName);
  FindData found;
  if (!SearchHandle(os_, os_.FindFirstFileA(path.c_str(), &found))) return 0;
  return (found.attributes & kAttributeDirectory) ? 0 : -1;
}

void WorkFiles::CheckOutputFile(int fileNumber) {
  if (fileNumber < 1 || fileNumber > kMaxFileNumber) RaiseFailure(kFailBadFileNumber);
  if (!files_[fileNumber]) RaiseFailure(kFailNotOpen);
}

int WorkFiles::OutputColumn(int fileNumber) const {
  const auto& file = files_[fileNumber];
  return file ? file->column : 0;
}

void WorkFiles::WriteItem(int fileNumber, std::string_view bytes) {
  CheckOutputFile(fileNumber);
  WorkFile& file = *files_[fileNumber];
  if (file.mode != 'O' && file.mode != 'A') RaiseFailure(kFailBadFileMode);
  WriteWhole(file, bytes);
  file.position += static_cast<std::uint32_t>(bytes.size());
  if (file.position > file.size) file.size = file.position;
  std::size_t lineEnd = bytes.rfind('\n');
  if (lineEnd == std::string_view::npos) {
    file.column += static_cast<int>(bytes.size());
  } else {
    file.column = static_cast<int>(bytes.size() - lineEnd - 1);
  }
}

void WorkFiles::ReserveRoom(int fileNumber, std::uint32_t bytes) {
  CheckOutputFile(fileNumber);
  WorkFile& file = *files_[fileNumber];
  if (file.mode != 'O' && file.mode != 'A') RaiseFailure(kFailBadFileMode);
  WriteWhole(file, Text(bytes, ' '));
  if (os_.SetFilePointer(file.handle.Get(), static_cast<std::int32_t>(file.position), kFileBegin) != file.position) {
    // Not back at the room's start: the spaces stay as written bytes.
    file.position += bytes;
    file.size = std::max(file.size, file.position);
    RaiseSystemFailure(os_.GetLastError());
  }
  file.reserved = file.position + bytes;
}

std::optional<WorkFiles::LineCensus> WorkFiles::CountLines(const Text& path) {
  FileHandle handle(os_, os_.CreateFileA(path.c_str(), kAccessRead, kShareRead | kShareWrite, kOpenExisting));
  if (!handle) return std::nullopt;
  LineCensus census;
  std::uint32_t line = 0;  // bytes of the line so far, NULs dropped
  bool afterCr = false;
  auto block = std::make_unique<char[]>(kCensusBlock);
  for (std::uint32_t read = 0;;) {
    if (!os_.ReadFile(handle.Get(), block.get(), kCensusBlock, &read)) return std::nullopt;
    if (read == 0) break;
    for (std::uint32_t at = 0; at < read; ++at) {
      const char byte = block[at];
      const bool lfOfCr = afterCr && byte == '\n';
      afterCr = byte == '\r';
      if (afterCr) {
        ++census.whole;
        census.longest = std::max(census.longest, line);
        line = 0;
      } else if (byte != '\0' && !lfOfCr) {
        ++line;
      }
    }
  }
  census.longest = std::max(census.longest, line);
  return census;
}

std::optional<std::uint32_t> WorkFiles::WholeLineCount(const Text& path) {
  const std::optional<LineCensus> census = CountLines(path);
  return census ? std::optional<std::uint32_t>(census->whole) : std::nullopt;
}

std::uint32_t WorkFiles::FileSize(int fileNumber) const {
  if (fileNumber < 1 || fileNumber > kMaxFileNumber || !files_[fileNumber]) return 0;
  return files_[fileNumber]->size;
}

int WorkFiles::OpenCount() const {
  int count = 0;
  for (const auto& file : files_) count += file != nullptr;
  return count;
}

}  // namespace karawaku
