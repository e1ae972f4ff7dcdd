// Path display helpers of the file controls.
#pragma once
#include "platform/rtl/RtlString.h"

class TCanvas;

// FileName shortened to fit MaxLen pixels in the canvas's font: the leading
// folders give way one by one to "...", then the root; the file name always
// stays. An empty canvas leaves the name as it is.
String MinimizeName(const String& FileName, TCanvas* Canvas, int MaxLen);
