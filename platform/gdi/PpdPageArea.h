// The printable area of a page as a printer's PPD file describes it: the
// paper's size (*PaperDimension) and the part of it the printer can mark
// (*ImageableArea), both in points with the origin at the lower left of the
// upright page, looked up by the page size's name ("A4", "Letter"). The
// margins are the strips between the two, turned with the page for landscape
// as the file's *LandscapeOrientation says (Plus90 unless it says Minus90).
//
// The file comes from the printer's server and is read as untrusted text:
// a value that is missing, unreadable or describes no area inside the paper
// gives no margins rather than a guess.
#pragma once
#include <string_view>

struct TPageMargins {
  double left = 0, top = 0, right = 0, bottom = 0;  // points
};

// False when the file describes no usable area for the page size.
bool ReadPpdMargins(std::string_view ppd, std::string_view pageSize, bool landscape, TPageMargins& margins);
