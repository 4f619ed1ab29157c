// Values shared by the job, the panel and the front ends: the panel's size
// and the text colour numbers of the progress lines.
#pragma once

namespace karawaku {

inline constexpr int kPanelColumns = 120;
inline constexpr int kPanelRows = 35;

// Text colour numbers, on black.
enum TextColour : int {
  kColourRed = 2,      // a removal that failed for another reason
  kColourMagenta = 3,  // a folder that still holds entries
  kColourYellow = 6,   // an existing, or already gone, folder
  kColourWhite = 7,    // every other line
};

}  // namespace karawaku
