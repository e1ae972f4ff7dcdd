// The hive files: one text file per root key, read whole into a tree, changed
// in memory and written back whole.
//
// File format (UTF-8, one entry per line):
//   ; comment
//   [Software\Maker\Program]        a key, by its full path
//   Name=sz:text                    a value: name, type, data
//   @=sz:text                       the key's unnamed (default) value
// Types: sz, expand_sz (text), dword, qword (decimal), binary (hex digits),
// hex(N) (hex digits of any other type N). In names, paths and texts the
// characters % = [ ] " @ and the control characters are written as %XX.
//
// Keys nest at most kMaxKeyDepth levels: a file with a deeper key is damaged.
//
// Writers take an exclusive lock on "<hive>.lock", reload the file when
// another process changed it, write a temporary file beside it and rename it
// over the old one, so readers never see half a file and no change is lost.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/os/RegistryStore.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/rtl/UnitRegistry.h"

namespace orv::detail {

// Save compares a hive's file name with this one to choose the mode of a newly created file, so
// renaming the hive here also moves that choice.
const char* const kUserHiveName = "user.reg";

namespace {

// One character as names compare: ASCII, Latin-1 and Latin Extended-A letters
// upper-cased.
Char FoldChar(Char c) {
  // The capital lies 32 below the small letter in both this run and the next, so u'a' (0x61)
  // becomes 0x41.
  if (c >= u'a' && c <= u'z') return static_cast<Char>(c - 32);
  // 0xF7 is the division sign, not a letter, and has to stay out of the run.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<Char>(c - 32);
  // The capital of 0xFF lies outside Latin-1; subtracting 32 would give 0xDF, a different letter.
  if (c == 0xFF) return 0x178;
  // 0x101 folds to 0x100. The four code points named here have no capital directly below them, and
  // the two ranges pair the other way round, so the next test handles them.
  if (c >= 0x100 && c <= 0x17F && (c & 1) && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F &&
      !(c >= 0x139 && c <= 0x148) && !(c >= 0x179 && c <= 0x17E))
    return static_cast<Char>(c - 1);  // Latin Extended-A: odd code points are the lower-case letters
  // Here the even code point is the small letter: 0x13A folds to 0x139.
  if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && !(c & 1))
    return static_cast<Char>(c - 1);  // the two runs where the pairs start on an odd code point
  return c;
}

}  // namespace

// The folded form is the key of HiveKey::subKeys. It must agree with SameName, which folds through
// the same FoldChar, or keys and values would follow different rules for equal names.
String FoldName(std::u16string_view name) {
  String out(name);
  for (Char& c : out) c = FoldChar(c);
  return out;
}

// Character by character: every value and key lookup compares names, and
// folded copies of both cost more than the lookup.
bool SameName(std::u16string_view a, std::u16string_view b) {
  // Folding maps one character to one character, so names of different lengths cannot match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && FoldChar(a[i]) != FoldChar(b[i])) return false;
  return true;
}

KeyPath SplitKeyPath(std::u16string_view path) {
  KeyPath parts;
  std::size_t start = 0;
  // The bound includes path.size(), but the last pass sets start to size + 1, which ends the loop.
  while (start <= path.size()) {
    std::size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

String JoinKeyPath(const KeyPath& path) {
  String out;
  for (const String& part : path) {
    if (!out.empty()) out += u'\\';
    out += part;
  }
  return out;
}

// Builds the registry form of a string: UTF-16 with the low byte first, then a two-byte zero
// terminator. The text A becomes 41 00 00 00, and an empty text becomes 00 00.
std::vector<BYTE> StringToRegData(std::u16string_view text) {
  std::vector<BYTE> data;
  data.reserve((text.size() + 1) * 2);
  for (Char c : text) {
    data.push_back(static_cast<BYTE>(c & 0xFF));
    data.push_back(static_cast<BYTE>(c >> 8));
  }
  data.push_back(0);
  data.push_back(0);
  return data;
}

// Takes data with or without a terminator. An odd last byte is ignored and all trailing zero
// characters are removed, while zeros in the middle stay in the text.
String RegDataToString(const std::vector<BYTE>& data) {
  String text;
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    text += static_cast<Char>(data[i] | (data[i + 1] << 8));
  }
  while (!text.empty() && text.back() == 0) text.pop_back();
  return text;
}

namespace {

// A node of the tree, which owns its subkeys. The name keeps the spelling used when the key was
// created, while lookups go through the folded map key. Values stay in the order they were added
// and are searched one by one.
struct HiveKey {
  String name;
  std::vector<RegValue> values;
  std::map<String, std::unique_ptr<HiveKey>> subKeys;  // by folded name: enumerated in name order

  HiveKey* Find(std::u16string_view child) const {
    auto it = subKeys.find(FoldName(child));
    return it == subKeys.end() ? nullptr : it->second.get();
  }
  std::vector<RegValue>::iterator FindValue(std::u16string_view valueName) {
    return std::find_if(values.begin(), values.end(),
                        [&](const RegValue& v) { return SameName(v.name, valueName); });
  }
};

// ---- text form -------------------------------------------------------------

bool NeedsEscape(unsigned char c) {
  // Tested on UTF-8 bytes, so bytes from 0x80 up pass unescaped. Escaping line breaks keeps an
  // entry on one line, and escaping @ writes a value really named @ as %40, distinct from the
  // unnamed value.
  return c < 0x20 || c == 0x7F || c == '%' || c == '=' || c == '[' || c == ']' || c == '"' || c == '@';
}

std::string Escape(std::u16string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : StringToUtf8(text)) {
    if (NeedsEscape(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes Escape, accepting hex digits of either case. The bytes are all collected before decoding
// because one character may span several of them. On false, out is left untouched.
bool Unescape(std::string_view in, String& out) {
  std::string bytes;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      bytes += in[i];
      continue;
    }
    // Both digits must lie inside the text: in "%4" i is 0 and the size is 2, so the entry is
    // refused.
    if (i + 2 >= in.size()) return false;
    const int hi = HexDigit(in[i + 1]);
    const int lo = HexDigit(in[i + 2]);
    if (hi < 0 || lo < 0) return false;
    bytes += static_cast<char>(hi * 16 + lo);
    // Skips the two digits; the loop's own increment steps past the percent sign.
    i += 2;
  }
  out = Utf8ToString(bytes);
  return true;
}

std::string HexBytes(const std::vector<BYTE>& data) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (BYTE b : data) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// Appends to data, so callers pass an empty vector. Empty text is accepted and gives empty data;
// an odd digit count is refused. On false, data may hold the bytes read so far.
bool ParseHexBytes(std::string_view text, std::vector<BYTE>& data) {
  if (text.size() % 2) return false;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = HexDigit(text[i]);
    const int lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    data.push_back(static_cast<BYTE>(hi * 16 + lo));
  }
  return true;
}

// Text of a string value when the data is exactly one zero-terminated string.
bool IsPlainString(const std::vector<BYTE>& data) {
  if (data.size() < 2 || data.size() % 2) return false;
  // Stops before the last two bytes, which are the terminator. A zero character earlier means
  // several strings or trailing padding, which the sz form would not bring back unchanged.
  for (std::size_t i = 0; i + 2 < data.size(); i += 2) {
    if (data[i] == 0 && data[i + 1] == 0) return false;
  }
  return data[data.size() - 2] == 0 && data[data.size() - 1] == 0;
}

// The data must hold at least sizeof(T) bytes; FormatValue checks the size before calling. Each
// byte is widened to T before the shift, since shifting an int by 32 or more bits is undefined.
template <typename T>
T LittleEndian(const std::vector<BYTE>& data) {
  T v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(data[i]) << (8 * i);
  return v;
}

template <typename T>
std::vector<BYTE> ToLittleEndian(T v) {
  std::vector<BYTE> data(sizeof(T));
  for (std::size_t i = 0; i < sizeof(T); ++i) data[i] = static_cast<BYTE>(v >> (8 * i));
  return data;
}

// Chooses the readable form when the data fits its type exactly, otherwise hex digits with the
// type number. A REG_DWORD (type 4) holding two bytes 01 02 is written as hex(4):0102, so its odd
// length survives.
std::string FormatValue(const RegValue& v) {
  std::string line = v.name.empty() ? std::string("@") : Escape(v.name);
  line += '=';
  if ((v.type == REG_SZ || v.type == REG_EXPAND_SZ) && IsPlainString(v.data)) {
    line += v.type == REG_SZ ? "sz:" : "expand_sz:";
    line += Escape(RegDataToString(v.data));
  } else if (v.type == REG_DWORD && v.data.size() == 4) {
    line += "dword:" + std::to_string(LittleEndian<std::uint32_t>(v.data));
  } else if (v.type == REG_QWORD && v.data.size() == 8) {
    line += "qword:" + std::to_string(LittleEndian<std::uint64_t>(v.data));
  } else if (v.type == REG_BINARY) {
    line += "binary:" + HexBytes(v.data);
  } else {
    line += "hex(" + std::to_string(v.type) + "):" + HexBytes(v.data);
  }
  return line;
}

// Decimal digits alone are accepted, without sign or spaces. The limit of 20 is the digit count of
// the largest 64-bit number, and leading zeros count towards it.
bool ParseUnsigned(std::string_view text, std::uint64_t max, std::uint64_t& out) {
  if (text.empty() || text.size() > 20) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so v cannot overflow. With max 4294967295 and v 429496729, the
    // digit 5 gives a limit of 429496729 and passes; the digit 6 gives 429496728 and is refused.
    if (v > (max - digit) / 10) return false;
    v = v * 10 + digit;
  }
  out = v;
  return true;
}

// Splits a line at the first = and the first colon after it. On false, v may be partly filled, so
// the caller must discard it.
bool ParseValue(std::string_view line, RegValue& v) {
  const std::size_t eq = line.find('=');
  // The search starts at the equals sign because Escape leaves colons alone: in a:b=sz:c the name
  // is a:b. Later colons belong to the data.
  const std::size_t colon = line.find(':', eq == std::string_view::npos ? 0 : eq);
  if (eq == std::string_view::npos || colon == std::string_view::npos) return false;
  const std::string_view name = line.substr(0, eq);
  const std::string_view type = line.substr(eq + 1, colon - eq - 1);
  const std::string_view data = line.substr(colon + 1);
  // Compared before unescaping, so a bare @ means the unnamed value and %40 a value called @.
  if (name == "@") {
    v.name.clear();
  } else if (name.empty() || !Unescape(name, v.name)) {
    return false;
  }
  if (type == "sz" || type == "expand_sz") {
    String text;
    if (!Unescape(data, text)) return false;
    v.type = type == "sz" ? REG_SZ : REG_EXPAND_SZ;
    v.data = StringToRegData(text);
  } else if (type == "dword" || type == "qword") {
    std::uint64_t n = 0;
    if (type == "dword") {
      if (!ParseUnsigned(data, 0xFFFFFFFFu, n)) return false;
      v.type = REG_DWORD;
      v.data = ToLittleEndian(static_cast<std::uint32_t>(n));
    } else {
      if (!ParseUnsigned(data, UINT64_MAX, n)) return false;
      v.type = REG_QWORD;
      v.data = ToLittleEndian(n);
    }
  } else if (type == "binary") {
    v.type = REG_BINARY;
    if (!ParseHexBytes(data, v.data)) return false;
  } else if (type.size() > 5 && type.substr(0, 4) == "hex(" && type.back() == ')') {
    std::uint64_t n = 0;
    if (!ParseUnsigned(type.substr(4, type.size() - 5), 0xFFFFFFFFu, n)) return false;
    v.type = static_cast<DWORD>(n);
    if (!ParseHexBytes(data, v.data)) return false;
  } else {
    return false;
  }
  return true;
}

// Returns the key at path, making the missing levels on the way. Existing keys keep their
// spelling, and an empty path returns the root itself.
HiveKey* CreatePath(HiveKey& root, const KeyPath& path) {
  HiveKey* key = &root;
  for (const String& part : path) {
    auto& slot = key->subKeys[FoldName(part)];
    if (!slot) {
      slot = std::make_unique<HiveKey>();
      slot->name = part;
    }
    key = slot.get();
  }
  return key;
}

// Reads entries into root, each value going to the key of the last header. Values before any
// header go to the root. A repeated header continues the same key. On false, the tree holds what
// was read so far and the caller has to drop it.
bool ParseHive(std::istream& in, HiveKey& root) {
  std::string line;
  HiveKey* current = &root;
  while (std::getline(in, line)) {
    // Accepts files with CR LF line ends. A carriage return inside a name or text is written as
    // %0D, so this removes no data.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      // A lone [ fails here too, so the length computed below cannot go under zero.
      if (line.back() != ']') return false;
      String path;
      if (!Unescape(std::string_view(line).substr(1, line.size() - 2), path)) return false;
      // A NUL ends a key name in every call that takes one, so no call could
      // reach such a key: the file is damaged.
      if (path.find(u'\0') != String::npos) return false;
      const KeyPath parts = SplitKeyPath(path);
      // No key of ours is deeper; a file with one is damaged, and its tree would
      // be too deep to write or free.
      if (parts.size() > kMaxKeyDepth) return false;
      current = CreatePath(root, parts);
      continue;
    }
    RegValue v;
    if (!ParseValue(line, v)) return false;
    // A repeated name replaces the earlier value in its place, so the last entry in the file wins.
    auto it = current->FindValue(v.name);
    if (it != current->values.end()) {
      *it = std::move(v);
    } else {
      current->values.push_back(std::move(v));
    }
  }
  return true;
}

// Writes a key, its values, then its subkeys by recursion, in folded name order. The depth limit
// in CreateKey and ParseHive bounds the recursion. The root has an empty path and is written as
// [], which ParseHive reads back as the root.
void WriteKey(std::ostream& out, const HiveKey& key, const String& path) {
  // Keys without values are written too, so that empty keys survive.
  out << '[' << Escape(path) << "]\n";
  for (const RegValue& v : key.values) out << FormatValue(v) << '\n';
  for (const auto& [folded, child] : key.subKeys) {
    out << '\n';
    // Children of the root get no leading backslash: Software, then Software\Maker.
    WriteKey(out, *child, path.empty() ? child->name : path + u'\\' + child->name);
  }
}

// ---- shared state of the hives ----------------------------------------------

struct FileStamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  std::int64_t mtimeNs = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp StampOf(const std::filesystem::path& file) {
  FileStamp s;
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0) {
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
  return s;
}

// The cached tree of one file. If loaded is false, the next Refresh reads the file whatever its
// stamp. The corrupt flag remembers a failed parse, so an unchanged damaged file is refused
// without parsing it again.
struct Hive {
  HiveKey root;
  FileStamp stamp;
  bool loaded = false;
  bool corrupt = false;
};

// One mutex guards all trees in this process; FileLock covers other processes. Hives are found by
// file path, so stores opened with the same path text share one tree.
struct HiveState {
  std::mutex lock;
  std::map<std::string, Hive> hives;
};

HiveState* gHives = nullptr;

// The test keeps a state that Hives() made before start-up. Deleting it at shutdown loses no
// changes, as Write saves each one before it reports success.
ORV_UNIT(OsRegistryHives, UnitLevel::Os, 10, [] { if (!gHives) gHives = new HiveState; },
         [] {
           delete gHives;
           gHives = nullptr;
         });

HiveState& Hives() {
  // Tools that run without the unit start-up still get a working registry.
  if (!gHives) gHives = new HiveState;
  return *gHives;
}

// Brings `hive` up to date with its file.
LONG Refresh(Hive& hive, const std::filesystem::path& file) {
  // Taken before reading: if the file is replaced in between, the recorded stamp is the older one
  // and the next call reads again. A stamp taken afterwards could hide the newer content.
  const FileStamp stamp = StampOf(file);
  if (hive.loaded && stamp == hive.stamp) return hive.corrupt ? ERROR_BADDB : ERROR_SUCCESS;
  hive.root = HiveKey{};
  hive.stamp = stamp;
  hive.loaded = true;
  hive.corrupt = false;
  // A missing file counts as an empty registry; the first saved change creates it.
  if (!stamp.exists) return ERROR_SUCCESS;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    // The stamp was already recorded, so without this the next call would take the empty tree for
    // the file's content.
    hive.loaded = false;
    return ERROR_ACCESS_DENIED;
  }
  if (!ParseHive(in, hive.root)) {
    // Drops the half-read tree. Write stops on ERROR_BADDB before it saves, so the damaged file
    // stays as it is for repair.
    hive.root = HiveKey{};
    hive.corrupt = true;
    return ERROR_BADDB;
  }
  return ERROR_SUCCESS;
}

// Permission errors and a read-only file system become ERROR_ACCESS_DENIED; every other failure
// becomes ERROR_CANTWRITE.
LONG ErrnoToError(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT:
    case EIO:
      return ERROR_CANTWRITE;
    default:
      return ERROR_CANTWRITE;
  }
}

// Expects the caller to hold both the mutex and the FileLock. The whole text is built in memory
// before the file is touched.
LONG Save(Hive& hive, const std::filesystem::path& file) {
  std::ostringstream text;
  text << "; registry hive, written by the program; keys and values as [path] and name=type:data\n";
  WriteKey(text, hive.root, String());
  const std::string bytes = text.str();

  // An existing hive keeps its mode; a new user hive is private, a machine hive readable by all.
  const int newMode = file.filename() == kUserHiveName ? 0600 : 0644;
  if (const int err = ReplaceFileContents(file.string(), bytes, newMode); err != 0) return ErrnoToError(err);
  // Records the stamp of the file just written, so our own save does not cause a reload. The file
  // lock keeps other writers from replacing it in between.
  hive.stamp = StampOf(file);
  return ERROR_SUCCESS;
}

// Holds the lock between processes for its lifetime; check Error() before relying on it. The lock
// sits on a separate file because saving replaces the hive by a rename, and a lock on the old file
// would not stop a process that opens the new one.
class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& file) {
    const std::string lockName = file.string() + ".lock";
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile, which would otherwise hold
    // the lock after we close it.
    FFd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (FFd < 0) {
      FError = ErrnoToError(errno);
      return;
    }
    // Waits without a time limit. A signal may interrupt the wait, so EINTR tries again.
    while (::flock(FFd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        FError = ERROR_CANTWRITE;
        break;
      }
    }
  }
  ~FileLock() {
    if (FFd >= 0) ::close(FFd);  // closing releases the lock
  }
  LONG Error() const { return FError; }

 private:
  int FFd = -1;
  LONG FError = ERROR_SUCCESS;
};

// Returns null as soon as a level is missing, and the root for an empty path. The pointer is valid
// while the mutex is held and the key stays in the tree.
HiveKey* FindKey(HiveKey& root, const KeyPath& path) {
  HiveKey* key = &root;
  for (const String& part : path) {
    key = key->Find(part);
    if (!key) return nullptr;
  }
  return key;
}

// Each operation passes a lambda to Read or Write, which do the locking, reloading and saving. A
// missing key gives ERROR_KEY_DELETED in the value calls and SubKeys, and ERROR_FILE_NOT_FOUND in
// KeyExists and DeleteKey.
class THiveStore final : public TRegStore {
 public:
  explicit THiveStore(std::filesystem::path file) : FFile(std::move(file)) {}

  LONG KeyExists(const KeyPath& path) override {
    return Read([&](HiveKey& root) { return FindKey(root, path) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND; });
  }

  LONG CreateKey(const KeyPath& path, bool& created) override {
    created = false;
    // A deeper key would be saved, and ParseHive would then refuse the whole file as damaged.
    if (path.size() > kMaxKeyDepth) return ERROR_BADKEY;
    return Write([&](HiveKey& root, bool& changed) {
      // An existing key leaves changed false, so the file is not rewritten.
      if (FindKey(root, path)) return ERROR_SUCCESS;
      CreatePath(root, path);
      created = changed = true;
      return ERROR_SUCCESS;
    });
  }

  LONG DeleteKey(const KeyPath& path) override {
    if (path.empty()) return ERROR_ACCESS_DENIED;
    return Write([&](HiveKey& root, bool& changed) {
      KeyPath parentPath(path.begin(), path.end() - 1);
      HiveKey* parent = FindKey(root, parentPath);
      HiveKey* key = parent ? parent->Find(path.back()) : nullptr;
      if (!key) return ERROR_FILE_NOT_FOUND;
      // Only a key without subkeys can go, so callers delete a branch from the leaves up. Its
      // values go with it.
      if (!key->subKeys.empty()) return ERROR_ACCESS_DENIED;
      parent->subKeys.erase(FoldName(path.back()));
      changed = true;
      return ERROR_SUCCESS;
    });
  }

  LONG SubKeys(const KeyPath& path, std::vector<String>& names) override {
    return Read([&](HiveKey& root) {
      HiveKey* key = FindKey(root, path);
      if (!key) return ERROR_KEY_DELETED;
      // Appends to names without clearing it, giving the stored spelling in folded order.
      for (const auto& [folded, child] : key->subKeys) names.push_back(child->name);
      return ERROR_SUCCESS;
    });
  }

  LONG Values(const KeyPath& path, std::vector<RegValue>& values) override {
    return Read([&](HiveKey& root) {
      HiveKey* key = FindKey(root, path);
      if (!key) return ERROR_KEY_DELETED;
      values = key->values;
      return ERROR_SUCCESS;
    });
  }

  LONG QueryValue(const KeyPath& path, std::u16string_view name, RegValue& value) override {
    return Read([&](HiveKey& root) {
      HiveKey* key = FindKey(root, path);
      if (!key) return ERROR_KEY_DELETED;
      auto it = key->FindValue(name);
      if (it == key->values.end()) return ERROR_FILE_NOT_FOUND;
      value = *it;
      return ERROR_SUCCESS;
    });
  }

  LONG SetValue(const KeyPath& path, const RegValue& value) override {
    return Write([&](HiveKey& root, bool& changed) {
      HiveKey* key = FindKey(root, path);
      if (!key) return ERROR_KEY_DELETED;
      auto it = key->FindValue(value.name);
      if (it != key->values.end()) {
        // Setting the same type and data again costs no file write. When they differ, the value
        // keeps its stored name spelling and its place.
        if (it->type == value.type && it->data == value.data) return ERROR_SUCCESS;
        it->type = value.type;
        it->data = value.data;
      } else {
        key->values.push_back(value);
      }
      changed = true;
      return ERROR_SUCCESS;
    });
  }

  LONG DeleteValue(const KeyPath& path, std::u16string_view name) override {
    return Write([&](HiveKey& root, bool& changed) {
      HiveKey* key = FindKey(root, path);
      if (!key) return ERROR_KEY_DELETED;
      auto it = key->FindValue(name);
      if (it == key->values.end()) return ERROR_FILE_NOT_FOUND;
      key->values.erase(it);
      changed = true;
      return ERROR_SUCCESS;
    });
  }

  // Creates the hive's directory if needed. An error from that is not reported directly; the
  // access test that follows decides.
  LONG CheckWritable() override {
    std::error_code ec;
    const std::filesystem::path dir = FFile.parent_path();
    std::filesystem::create_directories(dir, ec);
    // The directory itself must be writable, because the lock file and the temporary file are
    // created in it.
    if (::access(dir.c_str(), W_OK) != 0) return ERROR_ACCESS_DENIED;
    // A rename would replace even a read-only hive, so the file's own permission has to be tested
    // here.
    if (::access(FFile.c_str(), F_OK) == 0 && ::access(FFile.c_str(), W_OK) != 0) return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
  }

 private:
  // Runs f on the current tree under the mutex and returns its result. f must copy out what it
  // needs, as a later Refresh may destroy the tree, and must not call Read or Write, since the
  // mutex is not recursive. No file lock is taken.
  template <typename F>
  LONG Read(F&& f) {
    HiveState& state = Hives();
    std::lock_guard guard(state.lock);
    Hive& hive = state.hives[FFile.native()];
    const LONG rc = Refresh(hive, FFile);
    if (rc != ERROR_SUCCESS) return rc;
    return f(hive.root);
  }

  // Runs f as one read-change-save step. f sets changed when it alters the tree; it must not alter
  // it and then return an error or leave changed false, because the cached tree would differ from
  // the file without being reloaded.
  template <typename F>
  LONG Write(F&& f) {
    HiveState& state = Hives();
    std::lock_guard guard(state.lock);
    // Comes before FileLock, which needs the directory to exist to create its lock file.
    if (const LONG rc = CheckWritable(); rc != ERROR_SUCCESS) return rc;
    FileLock fileLock(FFile);
    if (fileLock.Error() != ERROR_SUCCESS) return fileLock.Error();
    Hive& hive = state.hives[FFile.native()];
    // Must follow the file lock: a reload done earlier could miss another process's save, and ours
    // would then overwrite it.
    if (const LONG rc = Refresh(hive, FFile); rc != ERROR_SUCCESS) return rc;
    bool changed = false;
    const LONG rc = f(hive.root, changed);
    if (rc != ERROR_SUCCESS || !changed) return rc;
    if (const LONG saved = Save(hive, FFile); saved != ERROR_SUCCESS) {
      hive.loaded = false;  // the tree holds a change the file does not: read it again
      return saved;
    }
    return ERROR_SUCCESS;
  }

  std::filesystem::path FFile;
};

}  // namespace

// Touches no file yet; the hive is read on the first call that needs it.
std::unique_ptr<TRegStore> OpenHiveStore(const std::filesystem::path& file) {
  return std::make_unique<THiveStore>(file);
}

}  // namespace orv::detail
