// The system image lists and the icons of files: a file's type from the
// shared MIME database's glob patterns, the type's icon name by the MIME
// database's and the icon theme's naming rules, the picture from the
// first theme folder that has it at the list's size.
#include "platform/win/ShellIcons.h"

#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/ImageCodecs.h"
#include "platform/gdi/Surface.h"
#include "platform/rtl/RtlString.h"
#include "platform/rtl/UnitRegistry.h"

namespace {

constexpr int kSmallIconSize = 16;
constexpr int kLargeIconSize = 32;

// The icon names of the stock entries, in the order of their indexes.
const char* const kStockIcons[kShellIconStockCount] = {
    "text-x-generic",        "x-office-document", "application-x-executable", "folder",
    "folder-open",           "drive-removable-media", "drive-harddisk",       "folder-remote",
    "media-optical",         "computer",          "printer",                  "network-workgroup",
    "network-server"};

// The data folders of the freedesktop base directories: $XDG_DATA_DIRS, by
// default /usr/local/share and /usr/share.
std::vector<std::string> DataFolders() {
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string all = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  std::vector<std::string> out;
  for (std::size_t from = 0; from <= all.size();) {
    const std::size_t colon = std::min(all.find(':', from), all.size());
    if (colon > from) out.push_back(all.substr(from, colon - from));
    from = colon + 1;
  }
  return out;
}

struct TGlob {
  int weight = 50;
  std::string mime;
  std::string pattern;
  bool caseSensitive = false;
};

// The glob patterns of the MIME database (globs2: "weight:type:pattern[:flags]").
std::vector<TGlob> ReadGlobs(const std::vector<std::string>& folders) {
  std::vector<TGlob> globs;
  for (const std::string& folder : folders) {
    std::ifstream in(folder + "/mime/globs2");
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      const std::size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
      if (b == std::string::npos) continue;
      TGlob g;
      g.weight = std::atoi(line.substr(0, a).c_str());
      g.mime = line.substr(a + 1, b - a - 1);
      const std::size_t c = line.find(':', b + 1);
      g.pattern = line.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1);
      g.caseSensitive = c != std::string::npos && line.find("cs", c) != std::string::npos;
      if (!g.pattern.empty() && !g.mime.empty()) globs.push_back(std::move(g));
    }
  }
  return globs;
}

// "type icon" lines of the MIME database's icons and generic-icons files.
std::map<std::string, std::string> ReadIconMap(const std::vector<std::string>& folders, const char* file) {
  std::map<std::string, std::string> map;
  for (const std::string& folder : folders) {
    std::ifstream in(folder + "/mime/" + file);
    for (std::string line; std::getline(in, line);) {
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos) map.emplace(line.substr(0, colon), line.substr(colon + 1));
    }
  }
  return map;
}

// Icons are looked up by name in the themes, then in every context folder of
// the size asked for.
const char* const kThemes[] = {"Adwaita", "hicolor"};
const char* const kContexts[] = {"mimetypes", "places", "devices", "apps", "status",
                                 "actions",   "legacy", "categories", "emblems"};

class TSystemIcons {
 public:
  explicit TSystemIcons(std::string aDataDirs) : DataDirs(std::move(aDataDirs)), FFolders(DataFolders()) {}
  ~TSystemIcons() {
    for (HIMAGELIST list : FLists)
      if (list) ImageList_Destroy(list);
  }

  // $XDG_DATA_DIRS as it was when the lists were made.
  const std::string DataDirs;

  // The list of that size, made with the stock icons at its start.
  HIMAGELIST List(bool large) {
    HIMAGELIST& list = FLists[large ? 1 : 0];
    if (!list) {
      const int size = large ? kLargeIconSize : kSmallIconSize;
      list = ImageList_Create(size, size, ILC_COLOR32, kShellIconStockCount, 8);
      for (int i = 0; i < kShellIconStockCount; ++i) {
        Add(list, large, kStockIcons[i]);
        FIndexes[kStockIcons[i]] = i;
      }
    }
    return list;
  }

  // The index of a named icon, added to both lists at its first use: the
  // small and the large list share their indexes, so an index taken from
  // one draws the same icon from the other.
  int IconIndex(const std::string& name) {
    if (auto it = FIndexes.find(name); it != FIndexes.end()) return it->second;
    const int index = Add(List(false), false, name);
    Add(List(true), true, name);
    FIndexes[name] = index;
    return index;
  }

  // The icon name of a file: a folder's, else its type's by the MIME
  // database, a program's, or a plain document's.
  std::string IconNameOf(const std::string& path, bool folder, bool looked, bool executable) {
    if (folder) return "folder";
    const std::string mime = MimeTypeOf(path);
    if (mime.empty()) return executable && looked ? "application-x-executable" : kStockIcons[kShellIconDocument];
    if (!FIconsRead) {
      FIcons = ReadIconMap(FFolders, "icons");
      FGeneric = ReadIconMap(FFolders, "generic-icons");
      FIconsRead = true;
    }
    std::vector<std::string> names;
    if (auto it = FIcons.find(mime); it != FIcons.end()) names.push_back(it->second);
    std::string dashed = mime;
    std::replace(dashed.begin(), dashed.end(), '/', '-');
    names.push_back(dashed);
    if (auto it = FGeneric.find(mime); it != FGeneric.end()) names.push_back(it->second);
    names.push_back(mime.substr(0, mime.find('/')) + "-x-generic");
    for (const std::string& name : names)
      if (!IconFile(name, kSmallIconSize).empty()) return name;
    return kStockIcons[kShellIconDocument];
  }

 private:
  std::string MimeTypeOf(const std::string& path) {
    if (!FGlobsRead) {
      FGlobs = ReadGlobs(FFolders);
      FGlobsRead = true;
    }
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const TGlob* best = nullptr;
    for (const TGlob& g : FGlobs) {
      if (fnmatch(g.pattern.c_str(), name.c_str(), g.caseSensitive ? 0 : FNM_CASEFOLD) != 0) continue;
      if (!best || g.weight > best->weight || (g.weight == best->weight && g.pattern.size() > best->pattern.size()))
        best = &g;
    }
    return best ? best->mime : std::string();
  }

  // The theme file of a named icon at a size; a file of another size when the
  // themes have none of this one (scaled as it is added).
  std::string IconFile(const std::string& name, int size) {
    for (int pass = 0; pass < 2; ++pass) {
      for (const std::string& folder : FFolders)
        for (const char* theme : kThemes) {
          for (int other : {size, 16, 24, 32, 48, 64, 22, 256}) {
            if ((pass == 0) != (other == size)) continue;
            const std::string dir = folder + "/icons/" + theme + "/" + std::to_string(other) + "x" +
                                    std::to_string(other) + "/";
            for (const char* context : kContexts) {
              const std::string file = dir + context + "/" + name + ".png";
              if (access(file.c_str(), R_OK) == 0) return file;
            }
          }
        }
    }
    return std::string();
  }

  // Adds the named icon to a list (a blank one when no theme has it) and answers its index there.
  int Add(HIMAGELIST list, bool large, const std::string& name) {
    const int size = large ? kLargeIconSize : kSmallIconSize;
    TSurface icon(size, size, 0);
    const std::string file = IconFile(name, size);
    if (!file.empty()) {
      try {
        const TDecodedImage picture = DecodeImageFile(file);
        Scale(picture.surface, icon);
      } catch (...) {
        // A damaged theme file leaves the icon blank.
      }
    }
    BITMAPINFO bi{};
    bi.bmiHeader.biWidth = size;
    bi.bmiHeader.biHeight = -size;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bits) std::copy(icon.pixels.begin(), icon.pixels.end(), static_cast<std::uint32_t*>(bits));
    const int index = ImageList_Add(list, bitmap, nullptr);
    DeleteObject(bitmap);
    return index;
  }

  // Samples `from` into `to` (nearest pixel) with its colours premultiplied
  // by their alpha, as the image list blends them.
  static void Scale(const TSurface& from, TSurface& to) {
    if (from.width <= 0 || from.height <= 0) return;
    for (int y = 0; y < to.height; ++y)
      for (int x = 0; x < to.width; ++x) {
        const std::uint32_t p = from.Row(y * from.height / to.height)[x * from.width / to.width];
        const std::uint32_t a = p >> 24;
        auto channel = [&](int shift) { return (((p >> shift) & 0xFF) * a + 127) / 255 << shift; };
        to.Row(y)[x] = (a << 24) | channel(16) | channel(8) | channel(0);
      }
  }

  std::vector<std::string> FFolders;
  HIMAGELIST FLists[2]{};
  std::map<std::string, int> FIndexes;
  std::vector<TGlob> FGlobs;
  bool FGlobsRead = false;
  std::map<std::string, std::string> FIcons, FGeneric;
  bool FIconsRead = false;
};

std::mutex gIconsLock;
TSystemIcons* gIcons = nullptr;

// The lists of the data folders $XDG_DATA_DIRS names now: made anew when it
// changed (the old lists' handles stay valid no longer).
TSystemIcons& Icons() {
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  const std::string now = dirs ? dirs : "";
  if (gIcons && gIcons->DataDirs != now) {
    delete gIcons;
    gIcons = nullptr;
  }
  if (!gIcons) gIcons = new TSystemIcons(now);
  return *gIcons;
}

}  // namespace

DWORD_PTR SHGetFileInfoW(const Char* path, DWORD attributes, SHFILEINFOW* info, UINT size, UINT flags) {
  if (!info || size < sizeof(SHFILEINFOW) || !(flags & SHGFI_SYSICONINDEX)) return 0;
  const bool large = (flags & SHGFI_SMALLICON) == 0;
  std::lock_guard<std::mutex> lock(gIconsLock);
  TSystemIcons& icons = Icons();
  HIMAGELIST list = icons.List(large);
  info->iIcon = 0;
  const String name = path ? String(path) : String();
  if (name.empty()) return reinterpret_cast<DWORD_PTR>(list);
  const std::string file = StringToUtf8(name);
  struct stat st {};
  const bool looked = !(flags & SHGFI_USEFILEATTRIBUTES) && stat(file.c_str(), &st) == 0;
  const bool folder = looked ? S_ISDIR(st.st_mode) : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const bool executable = looked && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0;
  info->iIcon = icons.IconIndex(icons.IconNameOf(file, folder, looked, executable));
  return reinterpret_cast<DWORD_PTR>(list);
}

ORV_UNIT(ShellIcons, UnitLevel::Win, 60, [] {}, [] {
  std::lock_guard<std::mutex> lock(gIconsLock);
  delete gIcons;
  gIcons = nullptr;
});
