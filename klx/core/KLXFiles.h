// File helpers of the KLX runtime: the file stream over the unit's own open
// and create routines, and the file-size query.
#pragma once
#include "platform/rtl/Streams.h"

class TKLXFileStream : public THandleStream {
  ORV_CLASS(TKLXFileStream, THandleStream)

 public:
  // fmCreate (mode & 0xFF00 == 0xFF00) creates or truncates the file for
  // reading and writing with exclusive access; any other mode opens it.
  // Raises EFCreateError or EFOpenError with the file name.
  TKLXFileStream(const String& fileName, WORD mode, Cardinal rights = 0);
  ~TKLXFileStream() override;
};

// Opens an existing file: access by mode & 3 (read, write, both), sharing by
// (mode & 0xF0) >> 4 (0 and 1 none, 2 read, 3 write, 4 both). -1 for an
// invalid mode or a failure.
THandle KLXFileOpenW(const String& name, WORD mode);
// Creates or truncates a file for reading and writing, unshared.
THandle KLXFileCreateW(const String& name);
// The size of the first file matching `name` (wildcards allowed); -1 when
// nothing matches or the match is a folder.
Int64 KLXFileSize(const String& name);
