// Helpers shared by the task dialog's sources.
#pragma once
#include "platform/rtl/RtlString.h"

class TCanvas;

namespace skytask {

// "\n" pairs, line feeds and lone carriage returns as the markup's line breaks.
String HtmlBreaks(const String& s);
// "\n" pairs as carriage returns, for the plain-text paths.
String PlainBreaks(const String& s);
// The dialog's text font: the user-interface font at 10 points.
void SetMetroFont(TCanvas* c, int size = 10, bool bold = false);

}  // namespace skytask
