// The terminal the program runs in, over termios and signals.
// Terminal side of the shell seam.
#include "frontends/terminal/terminal_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>

namespace karawaku {

namespace {
volatile std::sig_atomic_t closedBySignal = 0;  // the signal number
volatile std::sig_atomic_t redraw = 0;
volatile std::sig_atomic_t continued = 0;  // SIGCONT came: the key mode and the question again
// The terminal's mode before raw mode, given back before a stop.
volatile std::sig_atomic_t rawActive = 0;
termios modeBeforeRaw{};
bool closedByInput = false;
bool hungUp = false;  // the terminal of the input went away

extern "C" void OnEndSignal(int signal) {
  if (closedBySignal == 0) closedBySignal = signal;
}

extern "C" void OnRedrawSignal(int) {
  redraw = 1;
}

void Install(int signal, void (*handler)(int));

// Ctrl-Z: the shell gets the terminal in the mode it gave, then the stop
// happens as its default would (raised here, taken when this returns).
extern "C" void OnSuspend(int) {
  const int saved = errno;
  if (rawActive != 0) ::tcsetattr(STDIN_FILENO, TCSANOW, &modeBeforeRaw);
  Install(SIGTSTP, SIG_DFL);
  ::raise(SIGTSTP);
  errno = saved;
}

extern "C" void OnContinue(int) {
  Install(SIGTSTP, OnSuspend);
  continued = 1;
  redraw = 1;
}

// Bytes as a pipe or a dumb terminal takes them: LF line ends, no CSI or
// OSC sequence.
std::string PlainBytes(std::string_view bytes, bool keepColour) {
  std::string out;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const char c = bytes[at];
    if (c == '\r') continue;
    if (c != '\x1b') {
      out += c;
      continue;
    }
    if (at + 1 < bytes.size() && bytes[at + 1] == '[') {
      const std::size_t start = at;
      at += 2;
      while (at < bytes.size() && !(bytes[at] >= 0x40 && bytes[at] <= 0x7E)) ++at;
      if (keepColour && at < bytes.size() && bytes[at] == 'm') out.append(bytes.substr(start, at - start + 1));
    } else if (at + 1 < bytes.size() && bytes[at + 1] == ']') {
      while (at < bytes.size() && bytes[at] != '\x07') ++at;
    } else {
      ++at;
    }
  }
  return out;
}

void Install(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read returns and sees the flag
  ::sigaction(signal, &action, nullptr);
}

// Raw mode for the life of the object: no line buffering, no echo; Ctrl-C
// still interrupts, Ctrl-Z stops with the mode given back.
class RawMode {
 public:
  RawMode() {
    if (::tcgetattr(STDIN_FILENO, &modeBeforeRaw) != 0) return;
    raw_ = modeBeforeRaw;
    raw_.c_lflag &= ~(ICANON | ECHO);
    raw_.c_cc[VMIN] = 1;
    raw_.c_cc[VTIME] = 0;
    rawActive = 1;
    Enter();
  }
  ~RawMode() {
    if (rawActive == 0) return;
    rawActive = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &modeBeforeRaw);
  }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

  // Again after a resume: the shell had the terminal in its own mode.
  void Enter() {
    if (rawActive != 0) ::tcsetattr(STDIN_FILENO, TCSANOW, &raw_);
  }

 private:
  termios raw_{};
};
}  // namespace

TerminalDevice::TerminalDevice() : interactive_(::isatty(STDIN_FILENO) == 1), askFd_(kOutputFd), statusFd_(kOutputFd) {
  // Questions never go into a redirected output: to the controlling
  // terminal instead (as a password prompt), or to stderr without one.
  // The status line goes where progress goes: the output or stderr when
  // it is a terminal, so 2>/dev/null silences it.
  if (::isatty(kOutputFd) != 1) {
    askFd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    ownsAskFd_ = askFd_ >= 0;
    if (!ownsAskFd_) askFd_ = STDERR_FILENO;
    statusFd_ = ::isatty(STDERR_FILENO) == 1 ? STDERR_FILENO : -1;
  }
  Install(SIGHUP, OnEndSignal);
  Install(SIGINT, OnEndSignal);
  Install(SIGTERM, OnEndSignal);
  Install(SIGTSTP, OnSuspend);
  Install(SIGCONT, OnContinue);
  Install(SIGWINCH, OnRedrawSignal);
  Install(SIGPIPE, SIG_IGN);
}

TerminalDevice::~TerminalDevice() {
  Flush();
  Install(SIGHUP, SIG_DFL);
  Install(SIGINT, SIG_DFL);
  Install(SIGTERM, SIG_DFL);
  Install(SIGTSTP, SIG_DFL);
  Install(SIGCONT, SIG_DFL);
  Install(SIGWINCH, SIG_DFL);
  if (askStream_ != nullptr && ownsAskFd_) {
    static_cast<void>(std::fclose(askStream_));  // nothing is left to say where it fails
  } else if (ownsAskFd_) {
    ::close(askFd_);
  }
}

bool TerminalDevice::InputRanOut() const {
  return closedByInput && closedBySignal == 0 && !hungUp && writeError_ == 0;
}

bool TerminalDevice::AsksOnTerminal() const {
  return ::isatty(askFd_) == 1;
}

int TerminalDevice::Columns() const {
  winsize size{};
  return statusFd_ >= 0 && ::ioctl(statusFd_, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

std::FILE* TerminalDevice::QuestionStream() {
  if (askFd_ == kOutputFd) return stdout;
  if (askFd_ == STDERR_FILENO) return stderr;
  if (askStream_ == nullptr) askStream_ = ::fdopen(askFd_, "w");
  return askStream_ != nullptr ? askStream_ : stderr;
}

int TerminalDevice::EndSignal() const {
  return closedBySignal != 0 ? static_cast<int>(closedBySignal) : hungUp ? SIGHUP : 0;
}

bool TerminalDevice::TakeRedraw() {
  const bool wanted = redraw != 0;
  redraw = 0;
  return wanted;
}

bool TerminalDevice::TakeContinued() {
  const bool resumed = continued != 0;
  continued = 0;
  return resumed;
}

bool TerminalDevice::Closed() const {
  return closedBySignal != 0 || closedByInput;
}

void TerminalDevice::MarkInputEnded() {
  if (interactive_) hungUp = true;
  MarkClosed();
}

void TerminalDevice::MarkClosed() {
  closedByInput = true;
}

bool TerminalDevice::ShowsOutput() const {
  return ::isatty(STDOUT_FILENO) == 1;
}

void TerminalDevice::Write(std::string_view bytes) {
  Collect(kOutputFd, bytes, plain_);
}

void TerminalDevice::Ask(std::string_view bytes) {
  Collect(askFd_, bytes, askPlain_);
}

void TerminalDevice::Collect(int fd, std::string_view bytes, bool plain) {
  if (fd != pendingFd_) {
    Flush();  // each stream in its order
    pendingFd_ = fd;
  }
  if (fd == statusFd_ && statusOnScreen_) {
    pending_ += "\r\x1b[K";
    statusOnScreen_ = false;
    statusDue_ = !status_.empty();
  }
  if (plain) {
    pending_ += PlainBytes(bytes, keepColour_);
  } else {
    pending_.append(bytes);
  }
  if (pending_.size() >= kBlock) {
    Flush();
  } else {
    FlushIfDue();
  }
}

void TerminalDevice::SetStatus(std::string line) {
  if (statusFd_ < 0) return;
  status_ = std::move(line);
  statusDue_ = !status_.empty();
}

void TerminalDevice::ClearStatus() {
  status_.clear();
  statusDue_ = false;
  if (statusOnScreen_) Collect(statusFd_, {}, false);  // erases it
}

void TerminalDevice::FlushIfDue() {
  if ((!pending_.empty() || statusDue_) && MonotonicMs() - writtenMs_ >= kFrameMs) Flush();
}

void TerminalDevice::Flush() {
  if (statusDue_) {
    // Last in the write, so it stands at the bottom between two frames.
    statusDue_ = false;
    if (pendingFd_ != statusFd_) {
      WritePending();
      pendingFd_ = statusFd_;
    }
    pending_ += "\r" + status_ + "\x1b[K";
    statusOnScreen_ = true;
  }
  WritePending();
}

void TerminalDevice::WritePending() {
  writtenMs_ = MonotonicMs();
  std::string_view bytes = pending_;
  while (!bytes.empty()) {
    const ssize_t written = ::write(pendingFd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A question that cannot be shown is not asked; only the output's
      // error is the program's.
      if (pendingFd_ == kOutputFd) writeError_ = written < 0 ? errno : EIO;
      MarkClosed();
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  pending_.clear();
}

bool TerminalDevice::InputWithin(int milliseconds) const {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  return ::poll(&input, 1, milliseconds) > 0;
}

int TerminalDevice::ReadKey(bool discard, std::string_view prompt, std::string_view question) {
  RawMode* raw = nullptr;
  auto readByte = [this, &raw, &prompt, &question]() -> int {
    for (;;) {
      if (Closed()) return kClosed;
      unsigned char byte;
      const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
      if (got == 1) return byte;
      if (got < 0 && errno == EINTR) {
        if (raw != nullptr && continued != 0) {
          // Back from a stop: the keys typed meanwhile answered no question
          // on the screen; the question is drawn again.
          continued = 0;
          raw->Enter();
          ::tcflush(STDIN_FILENO, TCIFLUSH);
          Ask("\r\x1b[K");
          Ask(question.empty() ? prompt : question);
          Flush();
        }
        continue;
      }
      MarkInputEnded();
      return kClosed;
    }
  };

  if (!interactive_) {
    Ask(prompt);
    Flush();
    const int first = readByte();
    for (int byte = first; byte != '\n' && byte != kClosed;) byte = readByte();
    return first;
  }

  RawMode mode;
  raw = &mode;
  continued = 0;
  if (discard) ::tcflush(STDIN_FILENO, TCIFLUSH);
  Ask(prompt);
  Flush();
  int key = readByte();
  // A function key arrives as ESC and more bytes at once; a lone ESC is Esc.
  if (key == kEscape && InputWithin(30)) {
    key = kSequence;
    while (InputWithin(30) && readByte() != kClosed) {
    }
  }
  if (discard) ::tcflush(STDIN_FILENO, TCIFLUSH);
  return Closed() ? kClosed : key;
}

std::int64_t MonotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace karawaku
