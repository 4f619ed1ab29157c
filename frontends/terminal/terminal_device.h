// The terminal the program runs in: output, single key presses in raw mode,
// and its end (a hang-up, an interrupt or the end of input), which the shell
// treats like a closed window. Terminal side of the shell seam.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace karawaku {

// Milliseconds of a clock that only goes forward.
std::int64_t MonotonicMs();

class TerminalDevice {
 public:
  static constexpr int kClosed = -1;    // ReadKey: the terminal is gone
  static constexpr int kSequence = -2;  // ReadKey: a function key (an escape sequence)
  static constexpr int kEscape = 0x1B;

  // Installs the handlers for SIGHUP, SIGINT and SIGTERM (the end), SIGCONT
  // and SIGWINCH (a redraw); ignores SIGPIPE.
  TerminalDevice();
  ~TerminalDevice();
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  bool Closed() const;
  void MarkClosed();
  // The input ended: on a terminal that is a hang-up, on a pipe its end.
  void MarkInputEnded();
  // The signal that ended the terminal; 0 for none or the end of input.
  int EndSignal() const;
  // The errno of the write that closed the output (EPIPE: its reader went
  // away); 0 when every write went out.
  int WriteError() const { return writeError_; }
  // Whether the line should be drawn again (after SIGCONT or SIGWINCH); clears it.
  bool TakeRedraw();
  // Plain output: CR LF becomes LF and escape sequences are left out.
  // keepColour: colour sequences (SGR) stay.
  void SetPlain(bool plain, bool keepColour) {
    plain_ = plain;
    keepColour_ = keepColour;
  }
  bool Plain() const { return plain_; }
  bool Interactive() const { return interactive_; }  // input is a terminal
  bool ShowsOutput() const;                          // output is a terminal

  // Collects the bytes and writes them at the display's pace: what came
  // within one frame leaves in one write, or sooner as a block when many
  // came. A terminal that refuses the bytes counts as closed.
  void Write(std::string_view bytes);
  // Writes what is collected now: before input is read, before stderr is
  // written, at the end.
  void Flush();
  // Writes what is collected if a frame's time has passed since the last write.
  void FlushIfDue();
  // One key: raw mode while waiting, restored afterwards. Without a terminal
  // one line is read and its first byte taken ('\n' for an empty line).
  // discard: keys typed earlier are dropped first, and the rest after.
  // prompt is written once raw mode is on, so no key is echoed.
  int ReadKey(bool discard, std::string_view prompt = {});
  // Whether more input arrives within milliseconds.
  bool InputWithin(int milliseconds) const;

 private:
  static constexpr std::int64_t kFrameMs = 16;
  static constexpr std::size_t kBlock = 64 * 1024;

  bool interactive_;
  bool plain_ = false;
  bool keepColour_ = false;
  std::string pending_;         // collected, not yet written
  std::int64_t writtenMs_ = 0;  // when the last write left
  int writeError_ = 0;
};

}  // namespace karawaku
