// What an item list of the folder browser holds: a file system path, or for
// the browser's places without a path (the printers, the network) which place.
#pragma once
#include "platform/rtl/RtlString.h"

enum class TShellPlace { None, Printers, Network };

struct ITEMIDLIST {
  String path;
  TShellPlace place = TShellPlace::None;
};
