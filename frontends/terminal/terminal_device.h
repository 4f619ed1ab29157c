// The terminal the program runs in: the output (standard output), the
// question terminal (prompts and questions: the output when it is a
// terminal, else the controlling terminal, else stderr), the status line
// (on the output or on stderr, whichever is a terminal first),
// single key presses in raw mode, a stop and resume (Ctrl-Z, fg), and its
// end (a hang-up, an interrupt or the end of input), which the shell treats
// like a closed window. Terminal side of the shell seam.
#pragma once

#include <cstdint>
#include <cstdio>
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

  // Installs the handlers for SIGHUP, SIGINT and SIGTERM (the end), SIGTSTP
  // (the key mode given back before the stop), SIGCONT and SIGWINCH (a
  // redraw); ignores SIGPIPE. Opens the question terminal.
  TerminalDevice();
  ~TerminalDevice();
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  bool Closed() const;
  void MarkClosed();
  // The input ended: on a terminal that is a hang-up, on a pipe its end.
  void MarkInputEnded();
  // The input that is no terminal came to its end (no signal, no hang-up).
  bool InputRanOut() const;
  // The signal that ended the terminal; 0 for none or the end of input.
  int EndSignal() const;
  // The errno of the write that closed the output (EPIPE: its reader went
  // away); 0 when every write went out.
  int WriteError() const { return writeError_; }
  // Whether the line should be drawn again (after SIGCONT or SIGWINCH); clears it.
  bool TakeRedraw();
  // Whether the program was resumed after a stop (SIGCONT); clears it.
  bool TakeContinued();
  // Plain output: CR LF becomes LF and escape sequences are left out, on
  // the output and on the question terminal each. keepColour: colour
  // sequences (SGR) stay.
  void SetPlain(bool output, bool questions, bool keepColour) {
    plain_ = output;
    askPlain_ = questions;
    keepColour_ = keepColour;
  }
  bool Interactive() const { return interactive_; }  // input is a terminal
  bool ShowsOutput() const;                          // output is a terminal
  bool AsksOnTerminal() const;                       // the question terminal is one
  bool AsksOnOutput() const { return askFd_ == kOutputFd; }
  bool HasStatusLine() const { return statusFd_ >= 0; }  // a terminal to draw it on
  // The status line terminal's width in cells; 0 when there is none.
  int Columns() const;
  // The question terminal as a stream, for readline.
  std::FILE* QuestionStream();

  // Collects the bytes for the output and writes them at the display's
  // pace: what came within one frame leaves in one write, or sooner as a
  // block when many came. An output that refuses the bytes counts as closed.
  void Write(std::string_view bytes);
  // The same for the question terminal.
  void Ask(std::string_view bytes);
  // The status line at the bottom of its terminal (terminal charset, cut
  // to its width): drawn after each write there, erased before the next,
  // so what is listed scrolls above it. Nothing without such a terminal.
  void SetStatus(std::string line);
  void ClearStatus();
  // Writes what is collected now: before input is read, before stderr is
  // written, at the end.
  void Flush();
  // Writes what is collected if a frame's time has passed since the last write.
  void FlushIfDue();
  // One key: raw mode while waiting, restored afterwards (and for a stop).
  // Without a terminal one line is read and its first byte taken ('\n' for
  // an empty line). discard: keys typed earlier are dropped first, and the
  // rest after. prompt goes to the question terminal once raw mode is on,
  // so no key is echoed; after a stop and resume the keys typed meanwhile
  // are dropped and question is drawn again (prompt when empty).
  int ReadKey(bool discard, std::string_view prompt = {}, std::string_view question = {});
  // A key ReadKey gave with an ASCII capital as its small letter: y and Y
  // are one answer.
  static int LowerKey(int key) { return key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key; }
  // Whether more input arrives within milliseconds.
  bool InputWithin(int milliseconds) const;

 private:
  static constexpr std::int64_t kFrameMs = 16;
  static constexpr std::size_t kBlock = 64 * 1024;
  static constexpr int kOutputFd = 1;

  void Collect(int fd, std::string_view bytes, bool plain);
  void WritePending();  // pending_ to pendingFd_, whole

  bool interactive_;
  int askFd_;               // the question terminal: 1, an opened /dev/tty, or 2
  bool ownsAskFd_ = false;  // askFd_ is the opened /dev/tty
  int statusFd_;            // the status line's terminal: 1, 2, or -1 for none
  std::FILE* askStream_ = nullptr;
  bool plain_ = false;
  bool askPlain_ = false;
  bool keepColour_ = false;
  std::string pending_;          // collected, not yet written
  int pendingFd_ = kOutputFd;    // where pending_ goes
  std::int64_t writtenMs_ = 0;   // when the last write left
  std::string status_;           // the status line; empty: none
  bool statusOnScreen_ = false;  // drawn, and nothing written after it
  bool statusDue_ = false;       // to be drawn at the next write
  int writeError_ = 0;
};

// How the terminal is used, from the options and the environment.
struct TerminalStyle {
  bool cursor = true;          // cursor moves, the title and the status line
  bool colour = true;          // colour sequences
  bool quiet = false;          // no panel lines; with arguments errors only
  bool verbose = false;        // with arguments: each folder made or removed listed
  bool statusLine = true;      // with arguments: a terminal for the status line, not TERM=dumb
  bool confirmRemoval = true;  // the y/N question before a removal
  bool dryRun = false;         // nothing on disk changes, a new destination neither
};

}  // namespace karawaku
