// The wizard's folder and file routines: special folders, checking and
// creating a folder, and the shell copy of a file.
#pragma once
#include "platform/rtl/RtlString.h"

// The folder of a CSIDL number without trailing delimiter, or empty.
// The CSIDL number of the documents folder shared by all users.
constexpr int kCommonDocumentsFolder = 0x002E;
String GetSpecialFolder(int Csidl);
// 0, or 3 to 7: the class of the operating system's version.
int GetWinVersionClass();
// True when Path exists or was created. A missing folder is announced first
// when Announce is set; a failure is reported in a message and gives False.
bool CheckOrCreateDir(String Path, bool Announce);
// The real folder of a folder setting. Settings keep Orvane's Windows form
// ("\Update", "R:\ORVANE\Updates"); here '\' delimits folders, and a folder
// from the root of a drive, with or without its drive letter, lies in the
// machine folder (the one that holds the common documents folder, by default
// /var/lib/orvane): "\Update" is /var/lib/orvane/Update. A Linux path stays
// as it is, a relative folder lies in ExeDir. Empty for an empty setting and
// for a network path (\\server\share), which has no folder here.
String LocalFolder(const String& Folder, const String& ExeDir);
// Creates Path with every missing folder above it.
bool ForceDirPath(const String& Path);
// Copies Source to Target through the shell, without questions when
// NoConfirmation is set. True when the copy was done.
bool CopyFileShell(const String& Source, const String& Target, bool NoConfirmation);

// The file version of FileName as "major.minor.release.build", or empty when
// the file has no version record.
String FileVersionText(const String& FileName);
