// Numbered text work files (1..255) over the platform's file calls: open,
// line and number reads through a 256-byte block, unbuffered item writes, the
// end-of-file mark 1A on close, delete and the is-file test. Portable: it
// reaches the system only through Platform.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>

#include "base/text.h"
#include "services/platform.h"

namespace karawaku {

inline constexpr char kEndOfFileMark = '\x1a';
inline constexpr int kMaxFileNumber = 255;
inline constexpr std::size_t kMaxLineBytes = 32767;  // the longest line read (15 beyond it)

class WorkFiles {
 public:
  explicit WorkFiles(Platform& os);
  ~WorkFiles();
  WorkFiles(const WorkFiles&) = delete;
  WorkFiles& operator=(const WorkFiles&) = delete;

  void OpenWorkFile(const Text& path, int fileNumber, const Text& mode);
  double ReadNumberField(int fileNumber);
  // A line ended by CR (its LF consumed too) or by the end mark 1A as the
  // file's last byte. Bytes that reach the file's end without either are a
  // line cut short, never whole: 54, as at the end.
  Text ReadTextLine(int fileNumber);
  // An empty list closes every open file, in number order.
  void CloseWorkFiles(std::initializer_list<int> fileNumbers = {});
  void DeleteWorkFile(const Text& path);
  std::int32_t IsExistingFile(const Text& path);  // -1 for a file, 0 otherwise

  // For the item writer.
  void CheckOutputFile(int fileNumber);  // 50 out of range, 57 not open
  int OutputColumn(int fileNumber) const;
  // One system write; a failed or short one is cut back before it raises.
  void WriteItem(int fileNumber, std::string_view bytes);
  // Takes the room of bytes more at the position of a file open for writing
  // ("O" or "A"): that many spaces, written at once, that the next writes
  // overwrite; the close cuts what is left of them after its end mark. A
  // refusal (a full disk) raises as a write does, nothing kept.
  void ReserveRoom(int fileNumber, std::uint32_t bytes);

  // The lines of the file at path as the line read takes them, counted in
  // one pass without opening it as a work file; nullopt when it cannot be
  // read. Raises nothing.
  struct LineCensus {
    std::uint32_t whole = 0;    // lines ended by a CR
    std::uint32_t longest = 0;  // the most bytes of one line, its end not counted
  };
  std::optional<LineCensus> CountLines(const Text& path);
  std::optional<std::uint32_t> WholeLineCount(const Text& path);

  int OpenCount() const;
  std::uint32_t FileSize(int fileNumber) const;  // as known since the open; 0 when not open

 private:
  struct WorkFile;
  WorkFile& FileForReading(int fileNumber);  // 50, 57, 51, 54 checks
  void PlaceAtStart(WorkFile& file);
  int ByteAt(WorkFile& file, std::uint32_t position);  // -1 at the end
  void CutBack(WorkFile& file);                        // to file.position, after a failed write
  void WriteWhole(WorkFile& file, std::string_view bytes);
  void Close(WorkFile& file);

  Platform& os_;
  std::array<std::unique_ptr<WorkFile>, kMaxFileNumber + 1> files_;
};

}  // namespace karawaku
