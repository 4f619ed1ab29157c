// The item writer.
#include "ui/item_writer.h"

#include <new>

#include "services/failure.h"
#include "ui/number_text.h"

namespace karawaku {

namespace {

constexpr int kZoneWidth = 14;
constexpr int kTabWidth = 8;

// On the panel a TAB becomes spaces up to the next multiple of 8 columns
// from where the item starts.
Text ExpandTabs(const Text& item, int start) {
  if (item.find('\t') == Text::npos) return item;
  Text expanded;
  for (char c : item) {
    if (c == '\t') {
      expanded.append(kTabWidth - (start + expanded.size()) % kTabWidth, ' ');
    } else {
      expanded += c;
    }
  }
  return expanded;
}

// What follows an item that ends at column: a line end, the spaces to the
// next zone (a line end when no whole zone is left on a panel row), or
// nothing. width is 0 for a file, which has no rows.
void AppendSeparator(Text& text, SeparatorCode separator, int column, int width) {
  switch (separator) {
    case EndLine: text += "\r\n"; break;
    case NextZone: {
      const int spaces = kZoneWidth - column % kZoneWidth;
      if (width == 0 || (column + spaces <= width && width - (column + spaces) >= kZoneWidth)) {
        text.append(spaces, ' ');
      } else {
        text += "\r\n";
      }
      break;
    }
    case NoSeparator: break;
  }
}

}  // namespace

void ItemWriter::SelectPanelOutput(int window) {
  if (window != kMainWindow || !shell_.PanelAvailable()) RaiseFailure(kFailNoWindow);
  fileNumber_ = 0;
}

void ItemWriter::SelectFileOutput(int fileNumber) {
  files_.CheckOutputFile(fileNumber);
  fileNumber_ = fileNumber;
}

void ItemWriter::WriteTextItem(const Text& text, SeparatorCode separator) {
  WriteItem(text, separator);
}

void ItemWriter::WriteShortItem(std::int16_t value, SeparatorCode separator) {
  WriteItem(FormatNumber(value), separator);
}

void ItemWriter::WriteLongItem(std::int32_t value, SeparatorCode separator) {
  WriteItem(FormatNumber(value), separator);
}

void ItemWriter::WriteNumberItem(double value, SeparatorCode separator) {
  WriteItem(FormatNumber(value), separator);
}

void ItemWriter::WriteItem(const Text& item, SeparatorCode separator) {
  const bool panel = fileNumber_ == 0;
  if (!panel) files_.CheckOutputFile(fileNumber_);
  int column = panel ? shell_.PanelColumn() : files_.OutputColumn(fileNumber_);
  const int width = panel ? kPanelColumns : 0;

  Text text;
  try {
    Text body = panel ? ExpandTabs(item, column) : item;
    // On the panel an item that does not fit the rest of the row starts the next.
    if (panel && column != 0 && column + body.size() > static_cast<std::size_t>(width)) {
      body = ExpandTabs(item, 0);
      text = "\r\n";
      column = 0;
    }
    column += static_cast<int>(body.size());
    text += body;
    AppendSeparator(text, separator, column, width);
  } catch (const std::bad_alloc&) {
    RaiseFailure(kFailNoItemMemory);
  }

  if (panel) {
    shell_.PutPanelText(text);
  } else {
    files_.WriteItem(fileNumber_, text);
  }
}

}  // namespace karawaku
