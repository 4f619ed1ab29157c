// The terminal the program runs in, over termios and signals.
// Terminal side of the shell seam.
#include "frontends/terminal/terminal_device.h"

#include <poll.h>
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
bool closedByInput = false;
bool hungUp = false;  // the terminal of the input went away

extern "C" void OnEndSignal(int signal) {
  if (closedBySignal == 0) closedBySignal = signal;
}

extern "C" void OnRedrawSignal(int) {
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
// still interrupts.
class RawMode {
 public:
  RawMode() {
    active_ = ::tcgetattr(STDIN_FILENO, &saved_) == 0;
    if (!active_) return;
    termios raw = saved_;
    raw.c_lflag &= ~(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  ~RawMode() {
    if (active_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};
}  // namespace

TerminalDevice::TerminalDevice() : interactive_(::isatty(STDIN_FILENO) == 1) {
  Install(SIGHUP, OnEndSignal);
  Install(SIGINT, OnEndSignal);
  Install(SIGTERM, OnEndSignal);
  Install(SIGCONT, OnRedrawSignal);
  Install(SIGWINCH, OnRedrawSignal);
  Install(SIGPIPE, SIG_IGN);
}

TerminalDevice::~TerminalDevice() {
  Flush();
  Install(SIGHUP, SIG_DFL);
  Install(SIGINT, SIG_DFL);
  Install(SIGTERM, SIG_DFL);
  Install(SIGCONT, SIG_DFL);
  Install(SIGWINCH, SIG_DFL);
}

int TerminalDevice::EndSignal() const {
  return closedBySignal != 0 ? static_cast<int>(closedBySignal) : hungUp ? SIGHUP : 0;
}

bool TerminalDevice::TakeRedraw() {
  const bool wanted = redraw != 0;
  redraw = 0;
  return wanted;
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
  if (plain_) {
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

void TerminalDevice::FlushIfDue() {
  if (!pending_.empty() && MonotonicMs() - writtenMs_ >= kFrameMs) Flush();
}

void TerminalDevice::Flush() {
  writtenMs_ = MonotonicMs();
  std::string_view bytes = pending_;
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      writeError_ = written < 0 ? errno : EIO;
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

int TerminalDevice::ReadKey(bool discard, std::string_view prompt) {
  auto readByte = [this]() -> int {
    for (;;) {
      if (Closed()) return kClosed;
      unsigned char byte;
      const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
      if (got == 1) return byte;
      if (got < 0 && errno == EINTR) continue;
      MarkInputEnded();
      return kClosed;
    }
  };

  if (!interactive_) {
    Write(prompt);
    Flush();
    const int first = readByte();
    for (int byte = first; byte != '\n' && byte != kClosed;) byte = readByte();
    return first;
  }

  RawMode raw;
  if (discard) ::tcflush(STDIN_FILENO, TCIFLUSH);
  Write(prompt);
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
