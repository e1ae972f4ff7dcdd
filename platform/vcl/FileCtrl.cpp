// Shortening of paths for display.
#include "platform/vcl/FileCtrl.h"

#include "platform/rtl/SysUtilsFiles.h"
#include "platform/vcl/Graphics.h"

namespace {
const String kEllipsis = u"...";

// "/a/b/" becomes "/.../b/", "/.../b/" becomes "/.../", "a/" becomes "".
String CutFirstFolder(String dir) {
  const bool rooted = !dir.empty() && dir[0] == PathDelim;
  if (rooted) dir.erase(0, 1);
  // An ellipsis left by an earlier round is taken off first, or they would pile up. "/.../b/c/" is
  // reduced to "b/c/", loses "b/" and comes back as "/.../c/".
  if (dir.rfind(kEllipsis + PathDelim, 0) == 0) dir.erase(0, kEllipsis.size() + 1);
  const std::size_t delim = dir.find(PathDelim);
  // The last folder leaves the ellipsis alone, as "/b/" gives "/.../"; text without a delimiter
  // gives an empty folder part.
  dir = delim == String::npos ? String() : kEllipsis + PathDelim + dir.substr(delim + 1);
  return rooted ? PathDelim + dir : dir;
}
}  // namespace

// Each round shortens the folder part by one step and measures again. "/home/docs/a.txt" goes
// through "/.../docs/a.txt", "/.../a.txt" and ".../a.txt" to "a.txt", stopping at the first that
// fits. The bare name is returned even when it is wider than MaxLen.
String MinimizeName(const String& FileName, TCanvas* Canvas, int MaxLen) {
  if (!Canvas) return FileName;
  String dir = ExtractFilePath(FileName);
  const String name = ExtractFileName(FileName);
  const String rootEllipsis = PathDelim + kEllipsis + PathDelim;
  const String plainEllipsis = kEllipsis + PathDelim;
  String result = FileName;
  while (!dir.empty() && Canvas->TextWidth(result) > MaxLen) {
    // These end forms have no folder left to cut. They are handled apart from CutFirstFolder so
    // that each round makes the text shorter and the loop comes to an end.
    if (dir == rootEllipsis)
      dir = plainEllipsis;
    else if (dir == plainEllipsis || dir == String(1, PathDelim))
      dir.clear();
    else
      dir = CutFirstFolder(dir);
    result = dir + name;
  }
  return result;
}
