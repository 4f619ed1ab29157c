// The build's maker of karawaku's zsh and fish completions: each written
// from the option table, so they list what --help lists.
//   make_completions zsh|fish FILE
#include <cstdio>
#include <string>

#include "frontends/terminal/tool/options.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string script = karawaku::CompletionScript(argv[1]);
  std::FILE* file = script.empty() ? nullptr : std::fopen(argv[2], "wb");
  if (file == nullptr) return 1;
  const bool written = std::fwrite(script.data(), 1, script.size(), file) == script.size();
  return std::fclose(file) == 0 && written ? 0 : 1;
}
