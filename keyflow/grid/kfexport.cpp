// The export driver: which columns and records go out, in which order, how
// the pieces are joined and encoded, and where they go (a file or the
// clipboard). The data set's position is given back afterwards.
#include "keyflow/grid/kfexport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "keyflow/common/KFStrings.h"
#include "keyflow/grid/kfdbgrid.h"
#include "keyflow/grid/kfexporthtml.h"
#include "keyflow/grid/kfexportsylk.h"
#include "keyflow/grid/kfexporttext.h"
#include "keyflow/grid/kfexportxml.h"
#include "keyflow/grid/kfpubgrid.h"
#include "platform/classes/Components.h"
#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/Messages.h"
#include "platform/win/Threads.h"
#include "platform/win/WinUser.h"

// Save opens a temporary file, or none for the clipboard, and calls ExportToStream, which has
// BuildText walk the data set and hand each record to the builder of the chosen format. The
// builders share a TkfExportRun that holds the grid, the hooks, the accepted columns and the
// record numbers, so it is filled before a builder is made. Text, HTML and XML bound for a stream
// are encoded and written piece by piece. SYLK and clipboard exports are first built as one
// string. ExportToStream leaves the data set where the walk ended; Save is what puts the position
// back and renames the finished file over the target.
ORV_ENUM_TYPEINFO(TkfGridExportType, u"kfgetTxt", u"kfgetHTML", u"kfgetSYLK", u"kfgetXML")
ORV_ENUM_TYPEINFO(TkfExportSaveOption, u"esoShowHeader", u"esoShowFooter", u"esoDynamicColors", u"esoShowTitle",
                  u"esoDblQuoteFields", u"esoSaveSelectedOnly", u"esoAddControls", u"esoBestColFit",
                  u"esoShowRecordNo", u"esoEmbedURL", u"esoShowAlternating", u"esoTransparentGrid", u"esoClipboard")
ORV_SET_TYPEINFO(TkfExportSaveOptions, TkfExportSaveOption)
ORV_ENUM_TYPEINFO(TkfGridExportEnocodingType, u"kfetDefault", u"kfetASCII", u"kfetBigEndianUnicode", u"kfetUTF7",
                  u"kfetUTF8", u"kfetUnicode")

ORV_CLASS_IMPL_PUBLISHED(TkfExportOptions, TPersistent) {
  p.Str("FileName", &TkfExportOptions::GetFileNameValue, &TkfExportOptions::SetFileName)
      .Enum("ExportType", &TkfExportOptions::GetExportType, &TkfExportOptions::SetExportType, kfgetTxt)
      .Str("Delimiter", &TkfExportOptions::GetDelimiter, &TkfExportOptions::SetDelimiter)
      .Stored(&TkfExportOptions::IsDelimiterStored)
      .Set("Options", &TkfExportOptions::GetOptions, &TkfExportOptions::SetOptions,
           TkfExportSaveOptions::FromBits(TkfExportOptions::kDefaultOptions))
      .Str("TitleName", &TkfExportOptions::GetTitleName, &TkfExportOptions::SetTitleName)
      .Int("OutputWidthinTwips", &TkfExportOptions::GetOutputWidthinTwips, &TkfExportOptions::SetOutputWidthinTwips,
           0)
      .Int("HTMLBorderWidth", &TkfExportOptions::GetHTMLBorderWidth, &TkfExportOptions::SetHTMLBorderWidth, 1)
      .Enum("Encoding", &TkfExportOptions::GetEncoding, &TkfExportOptions::SetEncoding, kfetUnicode);
}

namespace {

const String kCRLF = u"\r\n";
const String kHTMLFormatName = u"HTML Format";
const String kStartFragment = u"<!--StartFragment-->";
const String kEndFragment = u"<!--EndFragment-->";
// A predefined clipboard format, so unlike "HTML Format" it needs no registration.
constexpr UINT kCF_SYLK = 4;
// Exports are written in pieces of about this many characters.
constexpr std::size_t kWriteChunk = 1 << 16;
const String kSYLKCharactersLost =
    u"Some characters are not in the code page of the SYLK format and were written as \"?\".";
// The offsets of the HTML clipboard header are ten digits wide.
constexpr int kOffsetDigits = 10;

// ---- encodings

void PutUtf16(std::string& Out, Char C, bool BigEndian) {
  // The byte-order mark 0xFEFF comes out as FF FE in little-endian order and as FE FF in
  // big-endian order.
  const auto hi = static_cast<char>(C >> 8), lo = static_cast<char>(C & 0xFF);
  Out += BigEndian ? hi : lo;
  Out += BigEndian ? lo : hi;
}

// The code point at I (a pair of surrogates makes one); I moves past it.
char32_t NextCodePoint(const String& Text, std::size_t& I) {
  const Char c = Text[I++];
  // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its partner
  // falls through and is returned as it is.
  if (c >= 0xD800 && c <= 0xDBFF && I < Text.size() && Text[I] >= 0xDC00 && Text[I] <= 0xDFFF)
    return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (Text[I++] - 0xDC00);
  return c;
}

// UTF-8 written straight into a buffer reserved once; a lone surrogate
// becomes U+FFFD.
void AppendUtf8(std::string& Out, const String& Text) {
  const std::size_t start = Out.size();
  // Three bytes for each UTF-16 unit is the worst case: a single unit needs at most three, and a
  // surrogate pair needs four for its two units. The writes through p therefore need no bounds
  // check.
  Out.resize(start + Text.size() * 3);
  char* p = Out.data() + start;
  const Char* text = Text.data();
  const std::size_t n = Text.size();
  for (std::size_t i = 0; i < n;) {
    // Runs of ASCII, most of an export, four characters at a time.
    while (i + 4 <= n) {
      std::uint64_t four;
      // A memcpy reads the four characters as one number without breaking alignment or aliasing
      // rules.
      std::memcpy(&four, text + i, sizeof four);
      // The mask covers bits 7 to 15 of each 16-bit unit, so the result is zero only when all four
      // are below 0x80. Otherwise the code below takes one character and the fast loop is tried
      // again.
      if (four & 0xFF80FF80FF80FF80ull) break;
      p[0] = static_cast<char>(text[i]);
      p[1] = static_cast<char>(text[i + 1]);
      p[2] = static_cast<char>(text[i + 2]);
      p[3] = static_cast<char>(text[i + 3]);
      p += 4;
      i += 4;
    }
    if (i == n) break;
    char32_t c = Text[i++];
    if (c >= 0xD800 && c <= 0xDFFF) {
      if (c <= 0xDBFF && i < Text.size() && Text[i] >= 0xDC00 && Text[i] <= 0xDFFF)
        c = 0x10000 + ((c - 0xD800) << 10) + (Text[i++] - 0xDC00);
      else
        c = 0xFFFD;
    }
    // U+00E9 takes the two-byte branch and gives C3 A9; U+20AC takes the three-byte branch and
    // gives E2 82 AC.
    if (c < 0x80) {
      *p++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *p++ = static_cast<char>(0xC0 | (c >> 6));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *p++ = static_cast<char>(0xE0 | (c >> 12));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *p++ = static_cast<char>(0xF0 | (c >> 18));
      *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  // Cuts off the part of the worst-case reserve that was not used.
  Out.resize(static_cast<std::size_t>(p - Out.data()));
}

// The text in an encoding other than UTF-8, or in UTF-8 through AppendUtf8.
std::string EncodeExportText(const String& Text, TkfGridExportEnocodingType Encoding, bool WithBOM, bool CharRefs,
                             bool* Lost);

// A decimal reference: U+20AC becomes "&#8364;".
std::string CharRef(char32_t C) { return "&#" + std::to_string(static_cast<unsigned long>(C)) + ";"; }

// Printable ASCII and white space go as they are, but for "+" (which opens
// a run) and "\" and "~" (which some readers never take directly); markup
// stays readable, so an XML declaration in UTF-7 is still found.
bool IsUtf7Direct(Char C) {
  return (C >= 0x20 && C < 0x7F && C != u'+' && C != u'\\' && C != u'~') || C == u'\t' || C == u'\r' || C == u'\n';
}

// UTF-7: the characters above as they are, everything else in modified base 64 runs.
std::string EncodeUtf7(const String& Text) {
  static const char* kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  while (i < Text.size()) {
    const Char c = Text[i];
    if (IsUtf7Direct(c)) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // A literal plus sign is written as "+-", an empty run, because a bare "+" would open one.
    if (c == u'+') {
      out += "+-";
      ++i;
      continue;
    }
    out += '+';
    // At most four bits are left over when the next 16 are shifted in, so 20 bits are in use at a
    // time. Older bits that move out of the top have already been written.
    std::uint32_t bits = 0;
    int nbits = 0;
    // Works on UTF-16 units, so a surrogate pair simply goes in as two units. U+00E9 is 000000
    // 001110 1001, which gives "A", "O" and four bits left over.
    while (i < Text.size() && !IsUtf7Direct(Text[i]) && Text[i] != u'+') {
      bits = (bits << 16) | Text[i++];
      nbits += 16;
      while (nbits >= 6) {
        nbits -= 6;
        out += kBase64[(bits >> nbits) & 0x3F];
      }
    }
    // The leftover bits are filled up with zeros on the right: 1001 becomes 100100, which is "k",
    // so U+00E9 is written as "+AOk".
    if (nbits > 0) out += kBase64[(bits << (6 - nbits)) & 0x3F];
    // A run ends with "-" where the next character could be read as base 64.
    if (i >= Text.size() || std::strchr(kBase64, static_cast<char>(Text[i])) || Text[i] == u'-') out += '-';
  }
  return out;
}

// ---- the clipboard

bool PutClipboardBlock(UINT Format, const std::string& Bytes, std::size_t Size) {
  // The clipboard wants a moveable block. Zeroed memory matters because callers ask for more than
  // Bytes holds, and the extra bytes serve as the terminator.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, Size);
  if (!block) {
    MessageDlg(u"Global Alloc failed!", mtError, TMsgDlgButtons{mbOK});
    return false;
  }
  void* p = GlobalLock(block);
  std::memcpy(p, Bytes.data(), std::min(Bytes.size(), Size));
  GlobalUnlock(block);
  // Once the clipboard has accepted the block it belongs to the system, so it is not freed here.
  SetClipboardData(Format, block);
  return true;
}

// Text for the clipboard's text entry, inside an open clipboard.
void PutClipboardText(const String& Text) {
  // One character more than the text; zeroed allocation makes it the terminating null.
  const std::size_t size = (Text.size() + 1) * sizeof(Char);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  // Gives up without a message, unlike PutClipboardBlock.
  if (!block) return;
  std::memcpy(GlobalLock(block), Text.data(), Text.size() * sizeof(Char));
  GlobalUnlock(block);
  SetClipboardData(CF_UNICODETEXT, block);
}

// Closes the clipboard on each way out of a scope, early returns and exceptions included. Create
// it right after the clipboard is opened.
struct ClipboardCloser {
  ~ClipboardCloser() { CloseClipboard(); }
};

// The "HTML Format" text: a header of byte offsets, then the document in UTF-8.
std::string HTMLClipboardBytes(const String& Html, bool OldStyle) {
  // The header counts bytes, not characters, so the text is converted before anything is measured.
  const std::string body = StringToUtf8(Html);
  if (OldStyle) {
    // The header's own length depends on the number it holds: settle it.
    std::string header;
    // For a body of 950 bytes the first header has 105 bytes and the total becomes 1055. That
    // number has a fourth digit, so the next header has 106 bytes and the total is 1056, which the
    // third pass writes and confirms.
    std::size_t total = body.size();
    for (int pass = 0; pass < 3; ++pass) {
      header = "Version:0.9\r\nStartHTML:0\r\nEndHTML:" + std::to_string(total) +
               "\r\nStartFragment:0\r\nEndFragment:0\r\nStartSelection:0\r\nEndSelection:0\r\n";
      total = header.size() + body.size();
    }
    return header + body;
  }
  const std::string start = StringToUtf8(kStartFragment), end = StringToUtf8(kEndFragment);
  const std::string doc = start + "\r\n" + body + end;
  auto pad = [](std::size_t v) { return StringToUtf8(kfPadNumber(static_cast<long long>(v), kOffsetDigits)); };
  // The placeholders are as wide as the final numbers, so offsets measured with this first header
  // still hold when the real one replaces it.
  const std::string zero(kOffsetDigits, '0');
  std::string header = "Version:0.9\r\nStartHTML:" + zero + "\r\nEndHTML:" + zero + "\r\nStartFragment:" + zero +
                       "\r\nEndFragment:" + zero + "\r\nStartSelection:" + zero + "\r\nEndSelection:" + zero + "\r\n";
  const std::size_t startHtml = header.size();
  const std::size_t endHtml = header.size() + doc.size();
  const std::size_t fragment = header.size() + doc.find(start);
  // Searches from the back, because the body could contain the same marker text itself.
  const std::size_t fragmentEnd = header.size() + doc.rfind(end);
  header = "Version:0.9\r\nStartHTML:" + pad(startHtml) + "\r\nEndHTML:" + pad(endHtml) + "\r\nStartFragment:" +
           pad(fragment) + "\r\nEndFragment:" + pad(fragmentEnd) + "\r\nStartSelection:" + pad(fragment) +
           "\r\nEndSelection:" + pad(fragmentEnd) + "\r\n";
  return header + doc;
}

// The non-client range is included so that clicks on a window's caption and borders count as input
// too.
bool IsUserInput(UINT Message) {
  return (Message >= WM_KEYFIRST && Message <= WM_KEYLAST) || (Message >= WM_MOUSEFIRST && Message <= WM_MOUSELAST) ||
         (Message >= WM_NCMOUSEMOVE && Message <= WM_NCMOUSEMOVE + 0x0D);
}

// Serves pending messages between records: paints, timers and other
// windows go on, but the grid's form takes no keys and no clicks (they are
// dropped) and a request to quit waits until the export is done. A look at
// the queue costs as much as writing a short record, so it is looked at
// after every kRecordsPerServe records, and once more when the export ends.
constexpr int kRecordsPerServe = 32;

class TExportMessagePump {
 public:
  explicit TExportMessagePump(TkfCustomDBGrid* Grid) {
    TCustomForm* form = GetParentForm(Grid);
    TWinControl* top = form ? static_cast<TWinControl*>(form) : Grid;
    // Asking for the handle only when it exists avoids creating a window here. With a null FWindow
    // no input is dropped.
    FWindow = top->HandleAllocated() ? top->GetHandle() : nullptr;
  }
  ~TExportMessagePump() {
    // Runs as well when an exception leaves BuildText, so a quit request taken from the queue is
    // not lost.
    if (FQuit) PostQuitMessage(static_cast<int>(FQuitCode));
  }
  // After a record.
  void RecordDone() {
    if (++FRecords % kRecordsPerServe == 0) Serve();
  }
  void Serve() {
    MSG msg;
    // The null window means messages for every window of this thread, not just the grid's form.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // PM_REMOVE has already taken the quit message off the queue, so its exit code is kept for
      // the destructor to post again.
      if (msg.message == WM_QUIT) {
        FQuit = true;
        FQuitCode = msg.wParam;
        continue;
      }
      // IsChild extends the test to the controls inside the form; input for other windows is still
      // dispatched.
      if (IsUserInput(msg.message) && FWindow && (msg.hwnd == FWindow || IsChild(FWindow, msg.hwnd))) continue;
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    // Runs calls that worker threads have queued for the main thread; without it such a thread
    // would wait until the export ends.
    CheckSynchronize();
  }

 private:
  HWND FWindow = nullptr;
  int FRecords = 0;
  bool FQuit = false;
  WPARAM FQuitCode = 0;
};

// The builder of a format.
std::unique_ptr<TkfExportBuilder> MakeBuilder(TkfExportRun& Run, TkfGridExportType Type, const String& Delimiter) {
  switch (Type) {
    case kfgetHTML: return std::make_unique<TkfExportHTMLBuilder>(Run);
    case kfgetSYLK: return std::make_unique<TkfExportSYLKBuilder>(Run);
    case kfgetXML: return std::make_unique<TkfExportXMLBuilder>(Run);
    default: return std::make_unique<TkfExportTextBuilder>(Run, Delimiter, Run.Has(esoShowHeader));
  }
}

// The hooks of a published grid, where the settings' own are not set.
TkfExportGridHooks HooksOf(TComponent* Owner, TkfExportGridHooks Hooks) {
  // An owner that is not a TkfDBGrid gets the settings' hooks back unchanged. The lambdas below
  // hold a plain pointer to the grid, so they must not outlive it.
  auto* grid = dynamic_cast<TkfDBGrid*>(Owner);
  if (!grid) return Hooks;
  if (!Hooks.ExportField)
    Hooks.ExportField = [grid](TField* Field, bool& Accept) { grid->DoExportField(grid, Field, Accept); };
  if (!Hooks.SYLKFormat)
    Hooks.SYLKFormat = [grid](TField* Field, String& Format) { grid->DoExportSYLKFormat(grid, Field, Format); };
  if (!Hooks.SelectedBookmarks)
    Hooks.SelectedBookmarks = [grid] {
      std::vector<TBytes> marks;
      // Sorted before it is read, because BuildText exports the marked records in the order of
      // this list.
      grid->SortSelectedList();
      for (int i = 0; i < grid->Bookmarks->GetCount(); ++i) marks.push_back(grid->Bookmarks->GetItem(i));
      return marks;
    };
  if (!Hooks.SetActiveRow) Hooks.SetActiveRow = [grid](int Row) { grid->SetActiveRow(Row); };
  // Either source can switch this on; the settings cannot switch off what the grid asks for.
  Hooks.MemoGridShow = Hooks.MemoGridShow || grid->GetMemoAttributes().Contains(mGridShow);
  return Hooks;
}

// Null when the owner is missing or is not a grid; GridHasData accepts that null.
TkfCustomDBGrid* OwnerGrid(TComponent* Owner) { return dynamic_cast<TkfCustomDBGrid*>(Owner); }

// True means an open data set, not that it has records: an empty one passes and is exported
// without data rows.
bool GridHasData(TkfCustomDBGrid* Grid) {
  if (!Grid || !Grid->GetDataLink()->GetActive()) return false;
  TDataSet* dataSet = Grid->GetDataLink()->GetDataSet();
  return dataSet && dataSet->GetActive();
}

}  // namespace

// ---- helpers

String kfMarkupEscape(const String& Text) {
  // Most of the work is saved for text without special characters, which is returned as it came.
  if (Text.find_first_of(u"&<>\"") == String::npos) return Text;
  String s;
  s.reserve(Text.size() + 16);
  for (Char c : Text) {
    // Replacing in a single pass keeps the "&" of an inserted entity from being escaped again.
    // Single quotes are left alone, so attribute values built from this must stand in double
    // quotes.
    switch (c) {
      case u'&': s += u"&amp;"; break;
      case u'<': s += u"&lt;"; break;
      case u'>': s += u"&gt;"; break;
      case u'"': s += u"&quot;"; break;
      default: s += c; break;
    }
  }
  return s;
}

// A TColor keeps red in its lowest byte, so taking the bytes from low to high gives the RRGGBB
// order of markup. 0x00FF8000 becomes "0080FF". System colors are resolved first, and no "#" is
// added.
String kfColorToHex(int Color) {
  const auto rgb = static_cast<unsigned>(ColorToRGB(static_cast<TColor>(Color)));
  static const char16_t* kDigits = u"0123456789ABCDEF";
  String s;
  for (unsigned shift : {0u, 8u, 16u}) {
    const unsigned byte = (rgb >> shift) & 0xFF;
    s += kDigits[byte >> 4];
    s += kDigits[byte & 0xF];
  }
  return s;
}

// 97 at width 10 becomes "0000000097"; a number already as wide or wider is not cut.
String kfPadNumber(long long Value, int Width) {
  String s = IntToStr(Value);
  if (static_cast<int>(s.size()) < Width) s.insert(0, Width - s.size(), u'0');
  return s;
}

// The settings are built once, on the first call, and fix the separators, so exported numbers do
// not change with the user's regional settings.
String kfInvariantFloat(double Value) {
  static const TFormatSettings invariant = [] {
    TFormatSettings fs = TFormatSettings::EnglishUS();
    fs.DecimalSeparator = u'.';
    fs.ThousandSeparator = u',';
    return fs;
  }();
  return FloatToStr(Value, invariant);
}

std::string kfEncodeExportText(const String& Text, TkfGridExportEnocodingType Encoding, bool WithBOM,
                               bool CharRefs, bool* Lost) {
  std::string out;
  kfAppendExportText(out, Text, Encoding, WithBOM, CharRefs, Lost);
  return out;
}

// Appends rather than returns, so a caller can reuse one buffer. UTF-8 goes straight into it,
// while the other encodings pass through a temporary string. Lost may be null and is not touched
// for UTF-8.
void kfAppendExportText(std::string& Out, const String& Text, TkfGridExportEnocodingType Encoding, bool WithBOM,
                        bool CharRefs, bool* Lost) {
  if (Encoding == kfetUTF8) {
    if (WithBOM) Out += "\xEF\xBB\xBF";
    AppendUtf8(Out, Text);
    return;
  }
  Out += EncodeExportText(Text, Encoding, WithBOM, CharRefs, Lost);
}

namespace {

// Lost is only ever set to true here, so the caller must clear it first. WithBOM matters for the
// UTF-16 and UTF-8 cases alone; UTF-7 and the code page encodings ignore it.
std::string EncodeExportText(const String& Text, TkfGridExportEnocodingType Encoding, bool WithBOM, bool CharRefs,
                             bool* Lost) {
  std::string out;
  switch (Encoding) {
    case kfetUnicode:
    case kfetBigEndianUnicode: {
      const bool big = Encoding == kfetBigEndianUnicode;
      out.reserve(Text.size() * 2 + 2);
      if (WithBOM) PutUtf16(out, 0xFEFF, big);
      for (Char c : Text) PutUtf16(out, c, big);
      return out;
    }
    case kfetUTF8:
      if (WithBOM) out = "\xEF\xBB\xBF";
      AppendUtf8(out, Text);
      return out;
    case kfetUTF7: return EncodeUtf7(Text);
    case kfetASCII:
    case kfetDefault: {
      const int codePage = AnsiCodePage();
      // The Japanese, Chinese and Korean code pages, where one character may take two bytes.
      const bool doubleByte = codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
      out.reserve(Text.size());
      for (std::size_t i = 0; i < Text.size();) {
        const std::size_t at = i;
        const char32_t cp = NextCodePoint(Text, i);
        // Minus one stands for "no single byte found" and leads to the two-byte attempt or the
        // replacement below.
        int byte = -1;
        if (cp < 0x80)
          byte = static_cast<int>(cp);
        else if (Encoding == kfetDefault && i - at == 1)
          byte = CharToAnsi(static_cast<Char>(cp));
        if (byte < 0 && Encoding == kfetDefault && doubleByte) {
          // A character of two bytes in the code page.
          const AnsiString bytes = StringToAnsi(std::u16string_view(Text).substr(at, i - at));
          // A "?" in the result means the conversion failed. A real question mark is below 0x80
          // and was settled earlier, so it cannot be mistaken for one.
          if (bytes.find('?') == std::string::npos) {
            out += bytes;
            continue;
          }
        }
        if (byte >= 0) {
          out += static_cast<char>(byte);
        } else {
          // U+00E9 in ASCII becomes "&#233;" where references are allowed, else "?". Only the
          // second loses the character, so only it is reported.
          out += CharRefs ? CharRef(cp) : std::string("?");
          if (Lost && !CharRefs) *Lost = true;
        }
      }
      return out;
    }
  }
  return out;
}

}  // namespace

// Every choice but UTF-8 ends up in the ANSI code page, and no byte-order mark is written. The
// whole text is encoded in one call, so the user sees at most one warning.
std::string kfEncodeSYLKText(const String& Text, TkfGridExportEnocodingType Encoding) {
  if (Encoding == kfetUTF8) return StringToUtf8(Text);
  bool lost = false;
  std::string bytes = kfEncodeExportText(Text, kfetDefault, false, false, &lost);
  if (lost) MessageDlg(kSYLKCharactersLost, mtWarning, TMsgDlgButtons{mbOK});
  return bytes;
}

// The name for kfetDefault depends on the ANSI code page in use. Both UTF-16 byte orders share one
// name, since the byte-order mark tells them apart.
String kfExportEncodingName(TkfGridExportEnocodingType Encoding) {
  switch (Encoding) {
    case kfetDefault: return Utf8ToString(AnsiCodePageCharset(AnsiCodePage()));
    case kfetASCII: return u"US-ASCII";
    case kfetUTF7: return u"UTF-7";
    case kfetUTF8: return u"UTF-8";
    default: return u"UTF-16";
  }
}

// ---- the run

bool TkfExportRun::Has(TkfExportSaveOption Option) const { return Options->GetOptions().Contains(Option); }

// Alignment goes both ways: the handler sees the current value and may replace it.
void TkfExportRun::CalcTitleAttributes(const String& FieldName, TFont* Font, TBrush* Brush, int& Alignment) const {
  auto a = static_cast<TAlignment>(Alignment);
  Grid->DoCalcTitleAttributes(FieldName, Font, Brush, a);
  Alignment = a;
}

// An empty draw state is passed, so the handler sees a cell that is neither selected nor focused.
void TkfExportRun::CalcCellColors(TField* Field, TFont* Font, TBrush* Brush) const {
  Grid->DoCalcCellColors(Field, TGridDrawState{}, false, Font, Brush);
}

// ---- the settings

TkfExportOptions::TkfExportOptions(TComponent* AOwner)
    : Owner(AOwner), FOptions(TkfExportSaveOptions::FromBits(kDefaultOptions)) {}

TPersistent* TkfExportOptions::GetOwner() const { return Owner; }

void TkfExportOptions::Assign(const TPersistent* Source) {
  const auto* other = dynamic_cast<const TkfExportOptions*>(Source);
  if (!other) {
    TPersistent::Assign(Source);
    return;
  }
  // Owner and Hooks are left out on purpose of the copy: the target stays tied to its own grid.
  FFileName = other->FFileName;
  FExportType = other->FExportType;
  FDelimiter = other->FDelimiter;
  FOptions = other->FOptions;
  FTitleName = other->FTitleName;
  FOutputWidthinTwips = other->FOutputWidthinTwips;
  FHTMLBorderWidth = other->FHTMLBorderWidth;
  FUseOldClipboardSaving = other->FUseOldClipboardSaving;
  FUseA1SYLKReference = other->FUseA1SYLKReference;
  FEncoding = other->FEncoding;
}

String TkfExportOptions::GetFileName() const {
  if (!FFileName.empty()) return FFileName;
  // In the designer an unset name stays empty; only a running program falls back to a name made
  // from its executable.
  if (Owner && Owner->ComponentState().Contains(csDesigning)) return FFileName;
  return kfGetFileBaseName(Application->GetExeName()) + u".txt";
}

String TkfExportOptions::QuoteValue(const String& Value) const {
  if (!FOptions.Contains(esoDblQuoteFields)) return Value;
  // An empty value stays unquoted, except in text without a delimiter, where the pair of quotes is
  // still written.
  if (Value.empty() && !(FDelimiter.empty() && FExportType == kfgetTxt)) return Value;
  // Inner quotes are doubled: say "hi" becomes "say ""hi""".
  return u"\"" + kfReplaceCharWithStr(Value, u'"', u"\"\"") + u"\"";
}

// With a Stream the encoded text goes there and the result is empty; without one the whole text is
// returned. PlainText, if given, collects a second, delimited version and is never written in
// pieces. The owner must be a grid with an open data set, as nothing is checked here, and the data
// set's cursor is moved.
String TkfExportOptions::BuildText(String* PlainText, TStream* Stream) {
  TkfCustomDBGrid* grid = OwnerGrid(Owner);
  TDataSet* dataSet = grid->GetDataLink()->GetDataSet();
  TkfExportRun run;
  run.Grid = grid;
  run.Options = this;
  run.Hooks = HooksOf(Owner, Hooks);
  // An XML file names its encoding, and spreadsheets read UTF-8 where some
  // take a UTF-16 file for another kind: the XML export writes UTF-8 for
  // either UTF-16, losing no character.
  const TkfGridExportEnocodingType encoding =
      FExportType == kfgetXML && (FEncoding == kfetUnicode || FEncoding == kfetBigEndianUnicode) ? kfetUTF8 : FEncoding;
  if (!FOptions.Contains(esoClipboard)) run.EncodingName = kfExportEncodingName(encoding);
  if (FExportType == kfgetXML) {
    // The data set's own count where it keeps one; else the records are counted.
    run.RecordCount = dataSet->GetRecordCount();
    // A negative count means the data set does not know it. Counting runs the cursor to the end,
    // which does no harm because the export positions it anew.
    if (run.RecordCount < 0) {
      run.RecordCount = 0;
      for (dataSet->First(); !dataSet->GetEOF(); dataSet->Next()) ++run.RecordCount;
    }
  }
  const int count = grid->GetFieldCount();
  for (int i = 0; i < count; ++i) {
    bool accept = true;
    if (run.Hooks.ExportField) run.Hooks.ExportField(grid->GetFields(i), accept);
    // Rejected columns get an entry too, so both lists can be indexed by the grid's field number.
    run.Exported.push_back(accept);
    run.PictureIndex.push_back(0);
    // The indicator offset turns a field number into a grid column number. Each accepted column
    // adds 5 to its width.
    if (accept) run.WidthSum += grid->GetColWidths(i + grid->GetIndicatorOffset()) + 5;
  }
  std::unique_ptr<TkfExportBuilder> builder = MakeBuilder(run, FExportType, FDelimiter);
  // The delimited text that goes beside an HTML export on the clipboard.
  TkfExportRun plainRun = run;
  // This builder works on plainRun, copied once the columns are known, so changes either builder
  // makes to its run do not reach the other.
  std::unique_ptr<TkfExportBuilder> plain;
  if (PlainText)
    plain = std::make_unique<TkfExportTextBuilder>(plainRun, FDelimiter.empty() ? String(u"\t") : FDelimiter,
                                                   FOptions.Contains(esoShowHeader));
  String text;
  builder->Header(text);
  if (plain) plain->Header(*PlainText);
  // Written in pieces of whole rows, so that a large export never lies in
  // memory whole; the byte-order mark goes before the first piece.
  bool first = true;
  // Plain text has no notation for character references, so there a character the encoding lacks
  // becomes "?".
  const bool charRefs = FExportType != kfgetTxt;
  // The bytes of a piece; kept from piece to piece, so that its memory is
  // taken once and not again for each piece.
  std::string bytes;
  auto flush = [&](bool Last) {
    // Without a stream the text just keeps growing. Since this is called between rows, a piece
    // never ends inside a surrogate pair, which the encoder could not join again.
    if (!Stream || (!Last && text.size() < kWriteChunk)) return;
    // The closing line break is added for streams only; text returned to the caller ends where the
    // builder left it.
    if (Last) text += kCRLF;
    bytes.clear();
    kfAppendExportText(bytes, text, encoding, first, charRefs);
    if (!bytes.empty()) Stream->WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
    first = false;
    text.clear();
  };
  TExportMessagePump pump(grid);
  auto emitRow = [&](int RecordNo) {
    // Both runs get the number before either builder writes its row, so the two versions stay in
    // step.
    run.RecordNo = plainRun.RecordNo = RecordNo;
    builder->Row(text);
    if (plain) plain->Row(*PlainText);
    ++run.RecordsWritten;
    flush(false);
    pump.RecordDone();
  };
  if (FOptions.Contains(esoSaveSelectedOnly)) {
    const std::vector<TBytes> marks = run.Hooks.SelectedBookmarks ? run.Hooks.SelectedBookmarks() : std::vector<TBytes>{};
    // With nothing selected, the builder still gets the chance to write a row that says so.
    if (marks.empty()) builder->NoRecordsRow(text);
    for (std::size_t i = 0; i < marks.size(); ++i) {
      dataSet->GotoBookmark(marks[i]);
      // Records are numbered from 1 in the order of the selection, not by their place in the data
      // set.
      emitRow(static_cast<int>(i) + 1);
    }
  } else {
    dataSet->First();
    int no = 0;
    while (!dataSet->GetEOF()) {
      emitRow(++no);
      dataSet->Next();
    }
  }
  pump.Serve();
  builder->Trailer(text);
  builder->Finish(text);
  if (!Stream) return text;
  flush(true);
  return String();
}

void TkfExportOptions::ExportToStream(TStream* Stream) {
  // Returns silently, leaving stream and clipboard untouched; Save makes the same test beforehand
  // and raises an exception instead.
  if (!GridHasData(OwnerGrid(Owner))) return;
  const bool clipboard = FOptions.Contains(esoClipboard);
  String plain;
  const bool htmlClip = clipboard && FExportType == kfgetHTML;
  if (!clipboard && FExportType != kfgetSYLK) {
    TMemoryStream discard;
    // Without a stream the export still runs in full, hooks included, and its output is thrown
    // away.
    BuildText(nullptr, Stream ? Stream : &discard);
    return;
  }
  const String text = BuildText(htmlClip ? &plain : nullptr, nullptr);
  if (clipboard) {
    OpenClipboard(nullptr);
    // Declared after the clipboard is opened, so the returns below on a failed allocation still
    // close it.
    ClipboardCloser closer;
    EmptyClipboard();
    switch (FExportType) {
      case kfgetTxt: PutClipboardText(text); break;
      case kfgetHTML: {
        const std::string bytes = HTMLClipboardBytes(text, FUseOldClipboardSaving);
        if (!PutClipboardBlock(RegisterClipboardFormat(kHTMLFormatName.c_str()), bytes, bytes.size() + 1)) return;
        // A program that cannot paste HTML finds the delimited text instead.
        PutClipboardText(plain);
        break;
      }
      case kfgetSYLK: {
        // The clipboard version always uses the ANSI code page, whatever Encoding says.
        const std::string bytes = kfEncodeSYLKText(text, kfetDefault);
        if (!PutClipboardBlock(kCF_SYLK, bytes, bytes.size() + 2)) return;
        PutClipboardText(text);
        break;
      }
      case kfgetXML: break;
    }
    return;
  }
  // SYLK is encoded whole and not in pieces, so that lost characters are reported once.
  const std::string bytes = kfEncodeSYLKText(text, FEncoding);
  if (Stream && !bytes.empty()) Stream->WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
}

void TkfExportOptions::Save() {
  TkfCustomDBGrid* grid = OwnerGrid(Owner);
  if (!GridHasData(grid)) throw Exception(u"There is nothing to export: the grid shows no data.");
  const bool clipboard = FOptions.Contains(esoClipboard);
  namespace fs = std::filesystem;
  fs::path target, temp;
  int fd = -1;
  if (!clipboard) {
    target = fs::path(StringToUtf8(GetFileName()));
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // The temporary file lies in the target's own directory because a rename can replace a file in
    // one step only within a file system. For "out/a.txt" the pattern is "out/.a.txt.XXXXXX".
    std::string pattern = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkstemp overwrites the X's in pattern itself, which is why the path is read from it
    // afterwards.
    fd = mkstemp(pattern.data());
    if (fd < 0) throw EFCreateError(u"Cannot create file \"" + GetFileName() + u"\": " + Utf8ToString(std::strerror(errno)));
    temp = pattern;
    // The mask can only be read by setting it, so it is put back at once. mkstemp creates a file
    // for its owner alone; with a mask of 022 the file gets 0644, like an ordinary new file.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  // Closes and deletes the temporary file on each exit until keep is set. For the clipboard fd is
  // -1 and the path is empty, so it does nothing.
  struct TempFile {
    int fd;
    fs::path path;
    bool keep = false;
    ~TempFile() {
      if (fd >= 0) close(fd);
      if (!keep && !path.empty()) {
        std::error_code ec;
        fs::remove(path, ec);
      }
    }
  } file{fd, temp};
  TDataSet* dataSet = grid->GetDataLink()->GetDataSet();
  const TkfExportGridHooks hooks = HooksOf(Owner, Hooks);
  dataSet->DisableControls();
  TBookmark mark = dataSet->GetBookmark();
  // Taken before the export moves the cursor, since restore needs the row the user was on.
  const int row = grid->RawToDataRow(grid->GetRow());
  auto restore = [&] {
    // The bookmark is tested first, because its record may be gone by now.
    if (!mark.empty() && dataSet->BookmarkValid(mark)) dataSet->GotoBookmark(mark);
    dataSet->FreeBookmark(mark);
    const int now = grid->RawToDataRow(grid->GetRow());
    // The bookmark brings back the record but not its row on the screen, which the moves below and
    // the hook deal with. Without a hook that part is skipped.
    if (hooks.SetActiveRow) {
      if (now < row) {
        dataSet->MoveBy(-row);
      } else {
        // With 10 visible rows and a saved row of 4, the distance is 5.
        const int distance = grid->GetVisibleRowCount() - 1 - row;
        if (distance != 0) dataSet->MoveBy(distance);
      }
      hooks.SetActiveRow(row);
    }
    // Must run once for each DisableControls, and comes last so that the moves above are not
    // drawn.
    dataSet->EnableControls();
  };
  try {
    // The stream does not own the descriptor, so the file remains open for the fsync below. For
    // the clipboard the stream exists but is not passed on.
    THandleStream stream(fd);
    ExportToStream(clipboard ? nullptr : &stream);
  } catch (...) {
    // The position is restored before the exception goes on; the temporary file is then removed by
    // its guard.
    restore();
    throw;
  }
  restore();
  if (clipboard) return;
  // The data must reach the disk before the rename, or a crash could leave the target's name on an
  // incomplete file. Closing is checked too, since it can report a late write error.
  if (fsync(file.fd) != 0 || close(file.fd) != 0) {
    file.fd = -1;
    throw EWriteError(u"Cannot write file \"" + GetFileName() + u"\"");
  }
  // The descriptor is closed, and its number may be given to another file, so the guard must not
  // close it again.
  file.fd = -1;
  std::error_code ec;
  // An existing target is replaced in one step. If that fails, the old file is still there and the
  // guard deletes the new one.
  fs::rename(temp, target, ec);
  if (ec) throw EFCreateError(u"Cannot create file \"" + GetFileName() + u"\": " + Utf8ToString(ec.message()));
  file.keep = true;
}
