// What an item list of the folder browser holds: a file system path.
#pragma once
#include "platform/rtl/RtlString.h"

struct ITEMIDLIST {
  String path;
};
