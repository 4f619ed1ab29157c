// One line of input with editing, over GNU readline.
// Terminal side of the shell seam.
#include "frontends/terminal/panel/line_editor.h"

#include <readline/history.h>
#include <readline/readline.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace karawaku {

namespace {
// readline keeps its state in globals; one line is read at a time.
const LineRequest* request = nullptr;
TerminalDevice* device = nullptr;
bool cancelled = false;
bool lonelyEscape = false;  // the cancel key came from a lone Esc, not Ctrl-D
std::string lastAccepted;   // the last text the request's check accepted
int lastPoint = 0;
std::vector<std::string> candidates;
rl_voidfunc_t* plainRedisplay = nullptr;

constexpr int kCancelKey = 4;  // Ctrl-D; a lone Esc is handed to readline as this key

// Esc always cancels; Ctrl-D cancels an empty line and deletes forward on
// any other, as readline users expect.
int Cancel(int count, int key) {
  if (!lonelyEscape && rl_end > 0) return rl_point < rl_end ? rl_delete(count, key) : 0;
  lonelyEscape = false;
  cancelled = true;
  return rl_newline(1, key);
}

// Reads a byte for readline: the end of the terminal is end of input, and a
// lone Esc (no bytes following at once, unlike a function key; any escape
// byte from a pipe) cancels.
int GetKey(FILE* stream) {
  for (;;) {
    if (device->Closed()) return EOF;
    unsigned char byte;
    const ssize_t got = ::read(fileno(stream), &byte, 1);
    if (got == 1) {
      // From a pipe an escape byte is Esc: no function key comes from there.
      lonelyEscape = byte == TerminalDevice::kEscape && (!device->Interactive() || !device->InputWithin(30));
      return lonelyEscape ? kCancelKey : byte;
    }
    if (got < 0 && errno == EINTR) {
      // After fg or a new size the terminal may hold another mode and
      // picture; keys typed while stopped were typed at no prompt.
      const bool resumed = device->TakeContinued();
      if (device->TakeRedraw()) {
        rl_deprep_terminal();
        rl_prep_terminal(1);
        if (resumed) ::tcflush(fileno(stream), TCIFLUSH);
        rl_resize_terminal();
        rl_forced_update_display();
      }
      continue;
    }
    device->MarkInputEnded();
    return EOF;
  }
}

// Where the characters of text begin, in the locale's multibyte charset.
std::vector<std::size_t> CharStarts(const std::string& text) {
  std::vector<std::size_t> starts;
  std::mbstate_t state{};
  for (std::size_t at = 0; at < text.size();) {
    starts.push_back(at);
    const std::size_t length = std::mbrlen(text.data() + at, text.size() - at, &state);
    if (length == 0 || length > text.size() - at) {
      state = {};
      ++at;  // an invalid or cut-off byte counts as one character
    } else {
      at += length;
    }
  }
  return starts;
}

// After every edit: when the request refuses the text, the characters just
// before the cursor are taken out until it fits, as an edit control with a
// text limit inserts only what fits; failing that, the edit is undone.
void CheckedRedisplay() {
  if (request->accepts) {
    const std::string now = rl_line_buffer;
    if (request->accepts(now)) {
      lastAccepted = now;
      lastPoint = rl_point;
    } else {
      const std::string after = now.substr(rl_point);
      std::string before = now.substr(0, rl_point);
      std::vector<std::size_t> starts = CharStarts(before);
      while (!starts.empty() && !request->accepts(before + after)) {
        before.resize(starts.back());
        starts.pop_back();
      }
      if (request->accepts(before + after)) {
        lastAccepted = before + after;
        lastPoint = static_cast<int>(before.size());
      }
      rl_replace_line(lastAccepted.c_str(), 0);
      rl_point = lastPoint;
      rl_ding();
    }
  }
  plainRedisplay();
}

int InsertInitial() {
  rl_insert_text(request->initial.c_str());
  lastAccepted = request->initial;
  lastPoint = rl_point;
  return 0;
}

char* NextCandidate(const char*, int state) {
  static std::size_t next;
  if (state == 0) next = 0;
  if (next >= candidates.size()) return nullptr;
  const std::string& candidate = candidates[next++];
  char* copy = static_cast<char*>(std::malloc(candidate.size() + 1));
  std::memcpy(copy, candidate.c_str(), candidate.size() + 1);
  return copy;
}

char** Complete(const char*, int start, int end) {
  rl_attempted_completion_over = 1;  // no file-name completion of readline's own
  rl_completion_suppress_append = 1;
  if (!request->complete || start != 0) return nullptr;
  candidates = request->complete(std::string(rl_line_buffer, end));
  if (candidates.empty()) return nullptr;
  return rl_completion_matches("", NextCandidate);
}
}  // namespace

LineEditor::LineEditor(TerminalDevice& terminal) : device_(terminal) {
  ::setenv("INPUTRC", "/dev/null", 1);  // readline would read ~/.inputrc
  rl_readline_name = "karawaku";
  rl_catch_signals = 0;   // the device's handlers end the program instead
  rl_catch_sigwinch = 0;  // the device notes it; GetKey redraws
  rl_change_environment = 0;
  rl_getc_function = GetKey;
  rl_attempted_completion_function = Complete;
  rl_completer_word_break_characters = "";  // the whole line is one path
  rl_initialize();
  rl_editing_mode = 1;  // emacs
  // Bytes of a charset the locale does not know are kept, not stripped.
  rl_variable_bind("input-meta", "on");
  rl_variable_bind("output-meta", "on");
  rl_variable_bind("convert-meta", "off");
  using_history();
  rl_bind_key(kCancelKey, Cancel);
  plainRedisplay = rl_redisplay;
  rl_redisplay_function = CheckedRedisplay;
}

LineResult LineEditor::ReadLine(const LineRequest& line) {
  request = &line;
  device = &device_;
  device_.Flush();  // readline writes through stdio, after what the device holds
  // The prompt, the echo and readline's own sequences (bracketed paste) go
  // to the question terminal, never into a redirected output.
  rl_outstream = device_.QuestionStream();
  cancelled = false;
  lastAccepted.clear();
  lastPoint = 0;
  rl_startup_hook = InsertInitial;
  // Unwritable output shows at the device's next write; readline goes on.
  static_cast<void>(std::fflush(stdout));
  static_cast<void>(std::fflush(rl_outstream));
  char* text = readline(line.prompt.c_str());
  request = nullptr;
  // Without a line, readline met the end of input, or Ctrl-D on an empty line.
  if (text == nullptr) return {device_.Closed() ? LineEnd::kClosed : LineEnd::kCancelled, {}};
  std::string result = text;
  std::free(text);
  if (cancelled) return {LineEnd::kCancelled, {}};
  if (!result.empty()) add_history(result.c_str());  // Up and Down recall it at a later prompt
  return {LineEnd::kAccepted, result};
}

}  // namespace karawaku
