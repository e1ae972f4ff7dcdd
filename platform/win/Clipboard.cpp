// The clipboard (in-process, bridged to the display's own text clipboard when
// the back end has one), movable memory blocks, system parameters and beeps.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/gdi/Gdi.h"
#include "platform/win/DisplayBackend.h"
#include "platform/win/WindowInternal.h"

using namespace orv::detail;

namespace {

// Provides the Win32 clipboard calls, global memory blocks, system parameters and a beep counter.
// Clipboard contents live in State().clipboard: data holds a copy of the bytes per format, and
// handed holds the blocks the clipboard owns and frees. Text and MIME formats are also passed to
// the desktop's clipboard when the back end has one, and reads of them ask it first. Setting,
// getting and emptying work only between OpenClipboard and CloseClipboard, and desktop reads are
// cached for that span. System parameters come from metrics, constants and a few stored flags.
constexpr std::uint32_t kBlockMagic = 0x4D454D47;  // tags our memory blocks

// What an HGLOBAL points to. The lock count only decides what GlobalUnlock returns; it doesn't
// keep GlobalFree from freeing the block.
struct GlobalBlock {
  std::uint32_t magic = kBlockMagic;
  std::vector<std::uint8_t> bytes;
  int locks = 0;
};

// Turns a handle into its block, or null when it is null or lacks the tag. The tag is read through
// the pointer, so a handle that isn't null must point to readable memory.
GlobalBlock* Block(HGLOBAL mem) {
  auto* b = static_cast<GlobalBlock*>(mem);
  return b && b->magic == kBlockMagic ? b : nullptr;
}

HGLOBAL BlockFrom(const std::vector<std::uint8_t>& bytes) {
  auto* b = new GlobalBlock;
  b->bytes = bytes;
  return b;
}

std::vector<std::uint8_t> TextBytes(const String& text) {
  // The extra, zeroed character is the terminator that readers of text formats expect: two UTF-16
  // characters give 6 bytes.
  std::vector<std::uint8_t> out((text.size() + 1) * sizeof(Char), 0);
  std::memcpy(out.data(), text.data(), text.size() * sizeof(Char));
  return out;
}

std::vector<std::uint8_t> AnsiBytes(const String& text) {
  const AnsiString a = StringToAnsi(text);
  std::vector<std::uint8_t> out(a.begin(), a.end());
  out.push_back(0);
  return out;
}

// Stops at the first null, so a block larger than its text and one without a terminator both work.
// An odd last byte is dropped by the division.
String TextFromBytes(const std::vector<std::uint8_t>& bytes) {
  const std::size_t n = bytes.size() / sizeof(Char);
  String s(n, u'\0');
  // An empty block has no bytes to copy (and no storage to copy from).
  if (n > 0) std::memcpy(s.data(), bytes.data(), n * sizeof(Char));
  const auto end = s.find(u'\0');
  if (end != String::npos) s.resize(end);
  return s;
}

String AnsiFromBytes(const std::vector<std::uint8_t>& bytes) {
  std::string a(bytes.begin(), bytes.end());
  const auto end = a.find('\0');
  if (end != std::string::npos) a.resize(end);
  return AnsiToString(a);
}

bool IsTextFormat(UINT f) { return f == CF_TEXT || f == CF_UNICODETEXT || f == CF_OEMTEXT; }

// A registered format named as a MIME type ("image/png") is the system
// clipboard's data of that type; empty for every other format.
std::string MimeType(UINT format) {
  // Registered formats start at 0xC000, and the rest of the number is the index into messageNames.
  if (format < 0xC000) return {};
  WinState& s = State();
  String name;
  {
    // Held only while the name is copied; the checks below work on the copy.
    std::lock_guard<std::mutex> guard(s.messageNameLock);
    if (format - 0xC000 >= s.messageNames.size()) return {};
    name = s.messageNames[format - 0xC000];  // kept in upper case
  }
  std::string type;
  for (const Char c : name) {
    // Blanks, control characters and characters beyond ASCII rule a name out. The rest is put in
    // lower case, so the stored IMAGE/PNG becomes image/png.
    if (c > 0x7E || c <= 0x20) return {};
    type += static_cast<char>(c >= u'A' && c <= u'Z' ? c + 32 : c);
  }
  return type.find('/') != std::string::npos ? type : std::string();
}

// The back end's clipboard for data of MIME types, when it has one.
bool SystemClipboardHoldsData() { return HasBackend() && Backend().HasClipboardData(); }

// The system clipboard's text, read once while the clipboard is open.
bool SystemClipboardText(String& text) {
  if (!HasBackend()) return false;
  ClipboardState& c = State().clipboard;
  // With the clipboard closed nothing marks the end of a cached value's life, so the back end is
  // asked each time.
  if (!c.open) return Backend().GetClipboardText(text);
  if (!c.readText) {
    String read;
    const bool got = Backend().GetClipboardText(read);
    // The result is stored with the text, so a failed read is remembered and not repeated while
    // the clipboard stays open.
    c.readText.emplace(got, std::move(read));
  }
  if (c.readText->first) text = c.readText->second;
  return c.readText->first;
}

// The system clipboard's data of a MIME type, read once while the clipboard is open.
bool SystemClipboardData(const std::string& type, std::vector<std::uint8_t>& bytes) {
  // Uses the back end without checking for one; callers test SystemClipboardHoldsData first.
  ClipboardState& c = State().clipboard;
  if (!c.open) return Backend().GetClipboardData(type, bytes);
  auto it = c.readData.find(type);
  if (it == c.readData.end()) {
    std::vector<std::uint8_t> read;
    const bool got = Backend().GetClipboardData(type, read);
    it = c.readData.emplace(type, std::make_pair(got, std::move(read))).first;
  }
  if (it->second.first) bytes = it->second.second;
  return it->second.first;
}

// Forgets what was read, at the clipboard's opening and closing and when
// the program changes it.
void ForgetRead() {
  ClipboardState& c = State().clipboard;
  c.readText.reset();
  c.readData.clear();
}

// What the program put on the clipboard is dropped once another program took
// the system clipboard: a paste then reads that program's data, or nothing.
void DropTakenData() {
  ClipboardState& c = State().clipboard;
  if (c.data.empty() || !HasBackend() || Backend().HoldsClipboard()) return;
  // The handed blocks stay, so handles the program already got keep working until they are
  // replaced or the clipboard is emptied.
  c.data.clear();
  c.owner = nullptr;
}

// Offers every item of a MIME type the program put on the clipboard.
void OfferData() {
  if (!SystemClipboardHoldsData()) return;
  // Gathers the full set each time, so the offer made after the newest format still includes those
  // set earlier.
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> items;
  for (const auto& [format, bytes] : State().clipboard.data)
    if (std::string type = MimeType(format); !type.empty()) items.emplace_back(std::move(type), bytes);
  if (!items.empty()) Backend().SetClipboardData(items);
}

// The clipboard's text in any of its text formats.
bool ClipboardText(String& text) {
  // The desktop's text wins; the program's own is used only when there is none and no other
  // program has taken over.
  if (SystemClipboardText(text)) return true;
  DropTakenData();
  auto& data = State().clipboard.data;
  // The UTF-16 form is preferred, as the 8-bit ones may have lost characters.
  if (auto it = data.find(CF_UNICODETEXT); it != data.end()) {
    text = TextFromBytes(it->second);
    return true;
  }
  for (UINT f : {CF_TEXT, CF_OEMTEXT})
    if (auto it = data.find(f); it != data.end()) {
      text = AnsiFromBytes(it->second);
      return true;
    }
  return false;
}

// Gives the clipboard ownership of the block, one for each format. The previous block of that
// format is freed, unless the same one is handed in again. A handle from GetClipboardData
// therefore lasts until the next get or set of its format, or until EmptyClipboard.
void Hand(UINT format, HGLOBAL block) {
  auto& handed = State().clipboard.handed;
  if (auto it = handed.find(format); it != handed.end() && it->second != block) GlobalFree(it->second);
  handed[format] = block;
}

}  // namespace

// The flags are ignored: each block is movable in name only and starts zeroed.
HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) {
  auto* b = new GlobalBlock;
  b->bytes.assign(bytes, 0);
  return b;
}

// The pointer leads into the block's own storage, which nothing here resizes, so it holds until
// GlobalFree. It may be null for a block of size 0.
void* GlobalLock(HGLOBAL mem) {
  GlobalBlock* b = Block(mem);
  if (!b) return nullptr;
  ++b->locks;
  return b->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL mem) {
  GlobalBlock* b = Block(mem);
  if (!b || b->locks == 0) return FALSE;
  // TRUE means still locked: after two locks the first unlock returns TRUE and the second FALSE.
  // FALSE also stands for a bad handle or a block that wasn't locked.
  return --b->locks > 0 ? TRUE : FALSE;
}

std::size_t GlobalSize(HGLOBAL mem) {
  GlobalBlock* b = Block(mem);
  return b ? b->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
  GlobalBlock* b = Block(mem);
  // Success is null, as in Win32; a handle that isn't a block comes back unchanged.
  if (!b) return mem;
  b->magic = 0;
  delete b;
  return nullptr;
}

BOOL OpenClipboard(HWND owner) {
  ClipboardState& c = State().clipboard;
  // Opening doesn't nest: a second open fails, even from the same window.
  if (c.open) return FALSE;
  c.open = true;
  c.openBy = owner;
  ForgetRead();
  return TRUE;
}

BOOL CloseClipboard() {
  ClipboardState& c = State().clipboard;
  if (!c.open) return FALSE;
  c.open = false;
  c.openBy = nullptr;
  ForgetRead();
  return TRUE;
}

BOOL EmptyClipboard() {
  ClipboardState& c = State().clipboard;
  if (!c.open) return FALSE;
  c.data.clear();
  // Handles got from or given to the clipboard are invalid after this.
  for (auto& [f, h] : c.handed) GlobalFree(h);
  c.handed.clear();
  // Ownership passes to the window that opened the clipboard, so opening it with null leaves it
  // without an owner.
  c.owner = c.openBy;
  ForgetRead();
  if (HasBackend()) Backend().SetClipboardText(String());
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  ClipboardState& c = State().clipboard;
  GlobalBlock* b = Block(data);
  // On failure the block still belongs to the caller; on success the clipboard owns it and the
  // caller must not free it.
  if (!c.open || !b || format == 0) return nullptr;
  c.data[format] = b->bytes;
  // The block remains readable below, because Hand frees only a different, earlier one.
  Hand(format, data);
  // A cached desktop read would otherwise hide what was just set.
  ForgetRead();
  // The desktop's clipboard takes the text once; an 8-bit form set beside the
  // UTF-16 one must not replace it with its '?' for characters it lacks.
  const bool widerTextSet = format != CF_UNICODETEXT && c.data.count(CF_UNICODETEXT) > 0;
  if (IsTextFormat(format) && HasBackend() && !widerTextSet) {
    const String text = format == CF_UNICODETEXT ? TextFromBytes(b->bytes) : AnsiFromBytes(b->bytes);
    Backend().SetClipboardText(text);
  }
  if (!MimeType(format).empty()) OfferData();
  return data;
}

// The result is a fresh block that the clipboard owns, so the caller must not free it, and writing
// into it doesn't change the clipboard.
HANDLE GetClipboardData(UINT format) {
  ClipboardState& c = State().clipboard;
  if (!c.open) return nullptr;
  DropTakenData();
  std::vector<std::uint8_t> bytes;
  if (IsTextFormat(format)) {
    String text;
    if (!ClipboardText(text)) return nullptr;
    // A text request is met from whichever text format exists, converted as needed; CF_TEXT and
    // CF_OEMTEXT get the same bytes.
    bytes = format == CF_UNICODETEXT ? TextBytes(text) : AnsiBytes(text);
  } else if (const std::string type = MimeType(format); !type.empty() && SystemClipboardHoldsData()) {
    // Whoever holds the desktop's clipboard now, this program too.
    if (!SystemClipboardData(type, bytes)) return nullptr;
  } else {
    auto it = c.data.find(format);
    if (it == c.data.end()) return nullptr;
    bytes = it->second;
  }
  HGLOBAL h = BlockFrom(bytes);
  Hand(format, h);
  return h;
}

// Doesn't need the clipboard open. For text and MIME formats it really reads the data, which
// GetClipboardData can reuse if the clipboard is open.
BOOL IsClipboardFormatAvailable(UINT format) {
  DropTakenData();
  if (IsTextFormat(format)) {
    String text;
    return ClipboardText(text) ? TRUE : FALSE;
  }
  if (const std::string type = MimeType(format); !type.empty() && SystemClipboardHoldsData()) {
    std::vector<std::uint8_t> bytes;
    return SystemClipboardData(type, bytes) ? TRUE : FALSE;
  }
  return State().clipboard.data.count(format) ? TRUE : FALSE;
}

UINT RegisterClipboardFormat(const Char* name) { return RegisterWindowMessage(name); }

UINT EnumClipboardFormats(UINT format) {
  DropTakenData();
  auto& data = State().clipboard.data;
  // Starts at 0 and goes up by format number, not in the order set: with formats 1 and 13 the
  // calls return 1, 13 and then 0. Only the program's own data is listed.
  auto it = format == 0 ? data.begin() : data.upper_bound(format);
  return it == data.end() ? 0 : it->first;
}

int CountClipboardFormats() {
  DropTakenData();
  return static_cast<int>(State().clipboard.data.size());
}

HWND GetClipboardOwner() {
  DropTakenData();
  return State().clipboard.owner;
}

String GetClipboardText() {
  String text;
  // Opens the clipboard itself, so the result is empty while the program already has it open.
  if (!OpenClipboard(nullptr)) return text;
  // The block isn't freed here, since Hand has already given it to the clipboard.
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) text = TextFromBytes(Block(h)->bytes);
  CloseClipboard();
  return text;
}

String GetPrimarySelectionText() {
  String text;
  // Clears whatever a failed read may have left in the text.
  if (!HasBackend() || !Backend().GetPrimaryText(text)) text.clear();
  return text;
}

void SetPrimarySelectionText(const String& text) {
  if (HasBackend()) Backend().SetPrimaryText(text);
}

void SetClipboardText(const String& text) {
  if (!OpenClipboard(nullptr)) return;
  EmptyClipboard();
  // Ownership of the new block passes to the clipboard, which is open at this point, so the call
  // accepts it.
  SetClipboardData(CF_UNICODETEXT, BlockFrom(TextBytes(text)));
  CloseClipboard();
}

namespace {
// Atomic, so beeps from several threads are all counted. No sound is made.
std::atomic<unsigned> beepCount{0};
}  // namespace

BOOL MessageBeep(UINT) {
  ++beepCount;
  return TRUE;
}

unsigned MessageBeepCount() { return beepCount.load(); }

namespace {
void SystemFont(LOGFONTW& lf, bool bold = false) {
  // Zeroing first also terminates the face name, because the copy below adds no null. The negative
  // height asks for a character height of 12, not a cell height.
  lf = LOGFONTW{};
  lf.lfHeight = -12;
  lf.lfWeight = bold ? 700 : 400;
  lf.lfCharSet = 1;  // DEFAULT_CHARSET
  const String face = u"Segoe UI";
  std::copy(face.begin(), face.end(), lf.lfFaceName);
}

// A null target makes the whole SystemParametersInfo call return FALSE.
BOOL PutBool(void* p, BOOL v) {
  if (!p) return FALSE;
  *static_cast<BOOL*>(p) = v;
  return TRUE;
}

BOOL PutUint(void* p, UINT v) {
  if (!p) return FALSE;
  *static_cast<UINT*>(p) = v;
  return TRUE;
}
}  // namespace

BOOL SystemParametersInfo(UINT action, UINT uiParam, void* pv, UINT) {
  WinState& s = State();
  const BOOL flag = pv ? TRUE : FALSE;  // the setters take the value in the pointer argument
  switch (action) {
    case SPI_GETWORKAREA: {
      if (!pv) return FALSE;
      const SIZE size = Backend().ScreenSize();
      *static_cast<RECT*>(pv) = RECT{0, 0, size.cx, size.cy};
      return TRUE;
    }
    case SPI_GETNONCLIENTMETRICS: {
      if (!pv) return FALSE;
      auto* m = static_cast<NONCLIENTMETRICS*>(pv);
      m->iBorderWidth = GetSystemMetrics(SM_CXBORDER);
      m->iScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
      m->iScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
      m->iCaptionWidth = GetSystemMetrics(SM_CXSIZE);
      m->iCaptionHeight = GetSystemMetrics(SM_CYCAPTION) - 1;
      m->iSmCaptionWidth = GetSystemMetrics(SM_CXSMSIZE);
      m->iSmCaptionHeight = GetSystemMetrics(SM_CYSMCAPTION) - 1;
      m->iMenuWidth = GetSystemMetrics(SM_CXMENUSIZE);
      m->iMenuHeight = GetSystemMetrics(SM_CYMENUSIZE);
      SystemFont(m->lfCaptionFont, true);
      SystemFont(m->lfSmCaptionFont, true);
      SystemFont(m->lfMenuFont);
      SystemFont(m->lfStatusFont);
      SystemFont(m->lfMessageFont);
      return TRUE;
    }
    case SPI_GETICONTITLELOGFONT:
      if (!pv) return FALSE;
      SystemFont(*static_cast<LOGFONTW*>(pv));
      return TRUE;
    case SPI_GETMENUANIMATION: return PutBool(pv, s.menuAnimation);
    case SPI_SETMENUANIMATION: s.menuAnimation = flag; return TRUE;
    case SPI_GETMENUFADE: return PutBool(pv, s.menuFade);
    case SPI_SETMENUFADE: s.menuFade = flag; return TRUE;
    case SPI_GETFLATMENU: return PutBool(pv, s.flatMenu);
    case SPI_SETFLATMENU: s.flatMenu = flag; return TRUE;
    case SPI_GETDROPSHADOW: return PutBool(pv, s.dropShadow);
    case SPI_SETDROPSHADOW: s.dropShadow = flag; return TRUE;
    case SPI_GETBEEP: return PutBool(pv, TRUE);
    case SPI_GETFONTSMOOTHING: return PutBool(pv, TRUE);
    case SPI_GETDRAGFULLWINDOWS: return PutBool(pv, TRUE);
    // These effects are reported as off, whatever the program set before.
    case SPI_GETKEYBOARDCUES:
    case SPI_GETCOMBOBOXANIMATION:
    case SPI_GETLISTBOXSMOOTHSCROLLING:
    case SPI_GETGRADIENTCAPTIONS:
    case SPI_GETTOOLTIPANIMATION:
    case SPI_GETTOOLTIPFADE:
    case SPI_GETSHOWSOUNDS:
      return PutBool(pv, FALSE);
    case SPI_GETWHEELSCROLLLINES: return PutUint(pv, 3);
    case SPI_GETMOUSEHOVERTIME: return PutUint(pv, 400);
    case SPI_GETMOUSEHOVERWIDTH:
    case SPI_GETMOUSEHOVERHEIGHT: return PutUint(pv, 4);
    case SPI_GETKEYBOARDSPEED: return PutUint(pv, 31);
    case SPI_GETKEYBOARDDELAY: return PutUint(pv, 1);
    case SPI_GETBORDER: return PutUint(pv, 1);
  }
  (void)uiParam;
  // Actions not handled above fail, and the pointer is left untouched.
  return FALSE;
}
