// The rich edit control over its window.
#include "platform/vcl/RichEdit.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/Gdi.h"
#include "platform/rtl/RtfReader.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/TextBytes.h"
#include "platform/vcl/Printers.h"

namespace {

// Pixels per inch assumed when GetHeight and SetHeight convert between points and pixels; the
// monitor's real density plays no part.
constexpr int kScreenDpi = 96;

// The bytes an EDITSTREAM callback reads from or appends to.
struct TStreamCookie {
  // Borrowed, not owned: the string must outlive the SendMessage call that streams through it.
  std::string* Bytes = nullptr;
  // Read position in bytes, used by ReadCookie and ignored by WriteCookie. It must never pass the
  // size of Bytes, because the rest is computed as an unsigned difference.
  std::size_t Pos = 0;
};

// Feeds the window during EM_STREAMIN. Each call copies the smaller of the requested size and what
// is left, then advances Pos; once nothing is left it reports 0 bytes, which ends the stream. With
// 10 bytes held and requests of 4, the calls give 4, 4, 2 and 0.
DWORD ReadCookie(DWORD_PTR cookie, BYTE* buffer, LONG cb, LONG* pcb) {
  auto* c = reinterpret_cast<TStreamCookie*>(cookie);
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max<LONG>(cb, 0)), c->Bytes->size() - c->Pos);
  if (n) std::memcpy(buffer, c->Bytes->data() + c->Pos, n);
  c->Pos += n;
  *pcb = static_cast<LONG>(n);
  // Zero means success to the window; a nonzero value would stop the stream and land in dwError.
  return 0;
}

// Collects what the window sends during EM_STREAMOUT by appending block after block, so a caller
// finds the whole output in the string once SendMessage returns.
DWORD WriteCookie(DWORD_PTR cookie, BYTE* buffer, LONG cb, LONG* pcb) {
  auto* c = reinterpret_cast<TStreamCookie*>(cookie);
  c->Bytes->append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(std::max<LONG>(cb, 0)));
  *pcb = cb;
  return 0;
}

// Takes the stream from its current position to its end, so content that follows a header already
// read can be loaded. At or past the end the result is empty.
std::string ReadRest(TStream* Stream) {
  std::string bytes;
  const Int64 rest = Stream->GetSize() - Stream->GetPosition();
  if (rest <= 0) return bytes;
  bytes.resize(static_cast<std::size_t>(rest));
  // A read may deliver less than was asked for; the second resize cuts off the zero bytes that
  // were not filled.
  bytes.resize(static_cast<std::size_t>(Stream->Read(bytes.data(), static_cast<Integer>(bytes.size()))));
  return bytes;
}

}  // namespace

// ---- the lines ----------------------------------------------------------------------------

class TRichEditStrings : public TStrings {
 public:
  explicit TRichEditStrings(TCustomRichEdit* Edit) : FEdit(Edit) {}

  // Fetches one line without its line break. EM_LINEINDEX gives the line's first character,
  // EM_LINELENGTH measures the line from there, and one of two messages copies the text, depending
  // on its length. An index that is negative or past the last line gives an empty string.
  String Get(Integer index) const override {
    const LRESULT start = Send(EM_LINEINDEX, static_cast<WPARAM>(index), 0);
    // The window takes line -1 to mean the line with the caret, so a negative index has to be
    // refused here even though the message would answer it.
    if (index < 0 || start < 0) return String();
    // Room for the whole line and its end, however long it is.
    const auto length = static_cast<std::size_t>(std::max<LRESULT>(Send(EM_LINELENGTH, static_cast<WPARAM>(start), 0), 0));
    // The three extra characters leave space for a CR LF pair and a terminator: a line of 3
    // characters gets a buffer of 6.
    String buffer(std::max<std::size_t>(length + 3, 2), u'\0');
    // EM_GETLINE expects the buffer's capacity in characters in the buffer's own first 16-bit
    // word, hence the cap at 0xFFFF. The text then overwrites that word.
    const std::size_t room = std::min<std::size_t>(buffer.size(), 0xFFFF);
    if (length + 3 > 0xFFFF) {
      // Longer than the buffer size word can say: read the range instead.
      TEXTRANGEW tr;
      // The range stops before the line break, so this branch has nothing to trim.
      tr.chrg = CHARRANGE{static_cast<LONG>(start), static_cast<LONG>(start + static_cast<LRESULT>(length))};
      tr.lpstrText = buffer.data();
      const LRESULT n = Send(EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&tr));
      buffer.resize(static_cast<std::size_t>(std::max<LRESULT>(n, 0)));
      return buffer;
    }
    *reinterpret_cast<WORD*>(buffer.data()) = static_cast<WORD>(room);
    // The returned count may include the line's break, which is taken off below as either CR LF or
    // a lone CR: a result of 4 for "abc" plus CR becomes 3.
    LRESULT n = Send(EM_GETLINE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    if (n > 1 && buffer[static_cast<std::size_t>(n - 2)] == u'\r' && buffer[static_cast<std::size_t>(n - 1)] == u'\n') n -= 2;
    else if (n > 0 && buffer[static_cast<std::size_t>(n - 1)] == u'\r') n -= 1;
    buffer.resize(static_cast<std::size_t>(std::max<LRESULT>(n, 0)));
    return buffer;
  }

  // Leaves out an empty last line, which is what the window shows after a final line break. Text
  // "a", break, "b", break is three lines to the window and two here; an empty control has one
  // window line and counts 0.
  Integer GetCount() const override {
    Integer count = static_cast<Integer>(Send(EM_GETLINECOUNT, 0, 0));
    const LRESULT last = Send(EM_LINEINDEX, static_cast<WPARAM>(count - 1), 0);
    if (count > 0 && Send(EM_LINELENGTH, static_cast<WPARAM>(last), 0) == 0) --count;
    return count;
  }

  // Replaces the line's text and leaves its break in place, so the following lines keep their
  // indexes unless the new text wraps or holds breaks itself. The selection moves to the edited
  // spot and is not restored.
  void Put(Integer index, const String& s) override {
    if (index < 0) return;
    const LRESULT start = Send(EM_LINEINDEX, static_cast<WPARAM>(index), 0);
    if (start < 0) return;
    CHARRANGE range{static_cast<LONG>(start),
                    static_cast<LONG>(start + Send(EM_LINELENGTH, static_cast<WPARAM>(start), 0))};
    Send(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    Send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(s.c_str()));
  }

  // Places the text before an existing line, or after the last one when index is one past the
  // window's lines. As in Put, the edit goes through the selection, which is not restored.
  void Insert(Integer index, const String& s) override {
    if (index < 0) return;
    LRESULT start = Send(EM_LINEINDEX, static_cast<WPARAM>(index), 0);
    String text;
    if (start >= 0) {
      text = s + u"\r\n";
    } else {
      // No such line: the previous one is the anchor, and the break goes in front of the new text.
      // If that line is missing too, or is empty, nothing is inserted.
      start = Send(EM_LINEINDEX, static_cast<WPARAM>(index - 1), 0);
      if (start < 0) return;
      const LRESULT length = Send(EM_LINELENGTH, static_cast<WPARAM>(start), 0);
      if (length == 0) return;
      start += length;
      text = u"\r\n" + s;
    }
    CHARRANGE range{static_cast<LONG>(start), static_cast<LONG>(start)};
    Send(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    Send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }

  // Removes everything from the start of the line to the start of the next, so the break goes with
  // it.
  void Delete(Integer index) override {
    if (index < 0) return;
    const LRESULT start = Send(EM_LINEINDEX, static_cast<WPARAM>(index), 0);
    if (start < 0) return;
    LRESULT end = Send(EM_LINEINDEX, static_cast<WPARAM>(index + 1), 0);
    if (end < 0) end = start + Send(EM_LINELENGTH, static_cast<WPARAM>(start), 0);
    CHARRANGE range{static_cast<LONG>(start), static_cast<LONG>(end)};
    Send(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    Send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(u""));
  }

  void Clear() override { FEdit->Clear(); }
  String GetText() const override { return FEdit->GetText(); }
  void SetText(const String& text) override { FEdit->SetText(text); }

  // Rich text unless the control is set to plain text; text that is no rich
  // text is read as a text file (DecodeTextBytes: UTF-8 with or without
  // its mark, UTF-16 after its mark, else the ANSI code page).
  void LoadFromStream(TStream* stream) override { Load(ReadRest(stream)); }
  // The encoding argument is ignored: Load works out the format from the bytes themselves.
  void LoadFromStream(TStream* stream, TEncoding) override { Load(ReadRest(stream)); }

  // Has the window write the whole document into memory first and then passes it to the stream in
  // one piece. An empty result writes nothing. The encoding matters for plain text alone, since
  // rich text carries its own.
  void SaveToStream(TStream* stream, TEncoding encoding = TEncoding::Default) const override {
    std::string bytes;
    TStreamCookie cookie{&bytes, 0};
    EDITSTREAM es;
    es.dwCookie = reinterpret_cast<DWORD_PTR>(&cookie);
    es.pfnCallback = &WriteCookie;
    // Plain text is written as UTF-8 (without a mark) unless UTF-16 is asked for.
    WPARAM format = FEdit->GetPlainText() ? SF_TEXT : SF_RTF;
    // With SF_USECODEPAGE the high word of the format holds the code page, here 65001 for UTF-8.
    if (FEdit->GetPlainText()) format |= encoding == TEncoding::Unicode ? SF_UNICODE : SF_USECODEPAGE | (65001u << 16);
    Send(EM_STREAMOUT, format, reinterpret_cast<LPARAM>(&es));
    if (!bytes.empty()) stream->WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  }

 private:
  LRESULT Send(UINT msg, WPARAM w, LPARAM l) const { return SendMessage(FEdit->GetHandle(), msg, w, l); }

  // Tries rich text first when the control allows it and the bytes look like it, then falls back
  // to decoded text. The bytes are taken by value because the fallback rewrites them in place.
  void Load(std::string bytes) {
    TStreamCookie cookie{&bytes, 0};
    EDITSTREAM es;
    es.dwCookie = reinterpret_cast<DWORD_PTR>(&cookie);
    es.pfnCallback = &ReadCookie;
    if (!FEdit->GetPlainText() && IsRtf(bytes)) {
      Send(EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&es));
      if (es.dwError == 0) return;
      // Not readable as rich text: it is read again as text.
      cookie.Pos = 0;
    }
    const String text = DecodeTextBytes(bytes);
    // The cookie points at this string, so refilling it with the UTF-16 text is enough to redirect
    // the callback. Sizes are in bytes here: 5 characters become 10. Pos must return to 0 because
    // the source has changed.
    bytes.assign(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(Char));
    cookie.Pos = 0;
    Send(EM_STREAMIN, SF_TEXT | SF_UNICODE, reinterpret_cast<LPARAM>(&es));
  }

  // Not owned: the control owns this list through FLines.
  TCustomRichEdit* FEdit;
};

// ---- TTextAttributes ----------------------------------------------------------------------

ORV_CLASS_IMPL(TTextAttributes, TPersistent)

TTextAttributes::TTextAttributes(TCustomRichEdit* AOwner, TAttributeType AType) : FRichEdit(AOwner), FType(AType) {}

// Clears the structure before asking, so nothing from the caller survives in it. For a selection,
// the window sets in dwMask the attributes that are the same throughout; GetConsistentAttributes
// and Assign depend on that.
void TTextAttributes::Read(CHARFORMAT2W& Format) {
  Format = CHARFORMAT2W{};
  SendMessage(FRichEdit->GetHandle(), EM_GETCHARFORMAT, FType == atSelected ? SCF_SELECTION : SCF_DEFAULT,
              reinterpret_cast<LPARAM>(&Format));
}

// Changes just the attributes named in dwMask. Setters therefore fill in one field and its mask
// bit, and everything else about the text stays as it was.
void TTextAttributes::Write(CHARFORMAT2W& Format) {
  SendMessage(FRichEdit->GetHandle(), EM_SETCHARFORMAT, FType == atSelected ? SCF_SELECTION : SCF_DEFAULT,
              reinterpret_cast<LPARAM>(&Format));
}

// From a font, all the attributes a TFont can express are set at once. From another
// TTextAttributes, the format is read from its control and written to this one's. Other sources go
// to the base class.
void TTextAttributes::Assign(const TPersistent* Source) {
  if (const auto* font = dynamic_cast<const TFont*>(Source)) {
    CHARFORMAT2W f;
    f.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_CHARSET;
    const TFontStyles style = font->GetStyle();
    if (style.Contains(fsBold)) f.dwEffects |= CFE_BOLD;
    if (style.Contains(fsItalic)) f.dwEffects |= CFE_ITALIC;
    if (style.Contains(fsUnderline)) f.dwEffects |= CFE_UNDERLINE;
    if (style.Contains(fsStrikeOut)) f.dwEffects |= CFE_STRIKEOUT;
    // The window measures character height in twips, twentieths of a point: size 10 becomes 200.
    f.yHeight = font->GetSize() * 20;
    // System text colours are stored as "automatic" and not as a fixed RGB value, so GetColor can
    // give clWindowText back.
    if (font->GetColor() == clWindowText || font->GetColor() == clDefault) f.dwEffects |= CFE_AUTOCOLOR;
    else f.crTextColor = static_cast<COLORREF>(ColorToRGB(font->GetColor()));
    f.bCharSet = font->GetCharset();
    const String& name = font->GetName();
    // One character less than the array holds, which keeps the last place for the terminator;
    // longer names are cut.
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), LF_FACESIZE_RICH - 1), f.szFaceName);
    Write(f);
    return;
  }
  if (const auto* other = dynamic_cast<const TTextAttributes*>(Source)) {
    CHARFORMAT2W f;
    // The mask from Read is passed on unchanged, so attributes that vary within the source
    // selection are not applied. The cast is needed because Read is not const, though it changes
    // nothing in the source object.
    const_cast<TTextAttributes*>(other)->Read(f);
    Write(f);
    return;
  }
  TPersistent::Assign(Source);
}

// Goes through the getters, and each one asks the window afresh. Where the selection is mixed, the
// font gets whatever single value the window reports.
void TTextAttributes::AssignTo(TPersistent* Dest) const {
  if (auto* font = dynamic_cast<TFont*>(Dest)) {
    auto* self = const_cast<TTextAttributes*>(this);
    font->SetName(self->GetName());
    font->SetCharset(self->GetCharset());
    font->SetSize(self->GetSize());
    font->SetStyle(self->GetStyle());
    font->SetColor(self->GetColor());
    return;
  }
  TPersistent::AssignTo(Dest);
}

TFontCharset TTextAttributes::GetCharset() {
  CHARFORMAT2W f;
  Read(f);
  return f.bCharSet;
}

void TTextAttributes::SetCharset(TFontCharset Value) {
  CHARFORMAT2W f;
  f.dwMask = CFM_CHARSET;
  f.bCharSet = Value;
  Write(f);
}

TColor TTextAttributes::GetColor() {
  CHARFORMAT2W f;
  Read(f);
  // An automatic colour has no meaningful RGB value, so the effect bit is tested before
  // crTextColor is used.
  return (f.dwEffects & CFE_AUTOCOLOR) ? clWindowText : static_cast<TColor>(f.crTextColor);
}

void TTextAttributes::SetColor(TColor Value) {
  CHARFORMAT2W f;
  f.dwMask = CFM_COLOR;
  if (Value == clWindowText || Value == clDefault) f.dwEffects = CFE_AUTOCOLOR;
  else f.crTextColor = static_cast<COLORREF>(ColorToRGB(Value));
  Write(f);
}

// As with the text colour, the automatic bit decides first; here it stands for no background and
// is reported as clNone.
TColor TTextAttributes::GetBackColor() {
  CHARFORMAT2W f;
  Read(f);
  return (f.dwEffects & CFE_AUTOBACKCOLOR) ? clNone : static_cast<TColor>(f.crBackColor);
}

void TTextAttributes::SetBackColor(TColor Value) {
  CHARFORMAT2W f;
  f.dwMask = CFM_BACKCOLOR;
  if (Value == clNone || Value == clDefault) f.dwEffects = CFE_AUTOBACKCOLOR;
  else f.crBackColor = static_cast<COLORREF>(ColorToRGB(Value));
  Write(f);
}

// Translates the mask left by Read, not the effects: caBold means the selection agrees about bold,
// whether it is on or off.
TConsistentAttributes TTextAttributes::GetConsistentAttributes() {
  CHARFORMAT2W f;
  Read(f);
  TConsistentAttributes out;
  if (f.dwMask & CFM_BOLD) out.Include(caBold);
  if (f.dwMask & CFM_COLOR) out.Include(caColor);
  if (f.dwMask & CFM_FACE) out.Include(caFace);
  if (f.dwMask & CFM_ITALIC) out.Include(caItalic);
  if (f.dwMask & CFM_SIZE) out.Include(caSize);
  if (f.dwMask & CFM_STRIKEOUT) out.Include(caStrikeOut);
  if (f.dwMask & CFM_UNDERLINE) out.Include(caUnderline);
  if (f.dwMask & CFM_PROTECTED) out.Include(caProtected);
  return out;
}

String TTextAttributes::GetName() {
  CHARFORMAT2W f;
  Read(f);
  std::size_t n = 0;
  while (n < LF_FACESIZE_RICH && f.szFaceName[n]) ++n;
  return String(f.szFaceName, n);
}

void TTextAttributes::SetName(const String& Value) {
  CHARFORMAT2W f;
  f.dwMask = CFM_FACE;
  std::copy_n(Value.begin(), std::min<std::size_t>(Value.size(), LF_FACESIZE_RICH - 1), f.szFaceName);
  Write(f);
}

int TTextAttributes::GetSize() {
  CHARFORMAT2W f;
  Read(f);
  // Twips back to whole points; half points are dropped, so 210 gives 10.
  return f.yHeight / 20;
}

void TTextAttributes::SetSize(int Value) {
  CHARFORMAT2W f;
  f.dwMask = CFM_SIZE;
  f.yHeight = Value * 20;
  Write(f);
}

// There are 72 points to an inch, so 12 points are 16 pixels. MulDiv rounds to the nearest: 10
// points give 13 pixels, and SetHeight turns 13 back into 10.
int TTextAttributes::GetHeight() { return MulDiv(GetSize(), kScreenDpi, 72); }

void TTextAttributes::SetHeight(int Value) { SetSize(MulDiv(Value, 72, kScreenDpi)); }

TFontStyles TTextAttributes::GetStyle() {
  CHARFORMAT2W f;
  Read(f);
  TFontStyles out;
  if (f.dwEffects & CFE_BOLD) out.Include(fsBold);
  if (f.dwEffects & CFE_ITALIC) out.Include(fsItalic);
  if (f.dwEffects & CFE_UNDERLINE) out.Include(fsUnderline);
  if (f.dwEffects & CFE_STRIKEOUT) out.Include(fsStrikeOut);
  return out;
}

void TTextAttributes::SetStyle(TFontStyles Value) {
  CHARFORMAT2W f;
  // All four bits are in the mask even when a style is absent from Value, because that is how an
  // absent style gets switched off.
  f.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT;
  if (Value.Contains(fsBold)) f.dwEffects |= CFE_BOLD;
  if (Value.Contains(fsItalic)) f.dwEffects |= CFE_ITALIC;
  if (Value.Contains(fsUnderline)) f.dwEffects |= CFE_UNDERLINE;
  if (Value.Contains(fsStrikeOut)) f.dwEffects |= CFE_STRIKEOUT;
  Write(f);
}

// ---- TParaAttributes ----------------------------------------------------------------------

ORV_CLASS_IMPL(TParaAttributes, TPersistent)

TParaAttributes::TParaAttributes(TCustomRichEdit* AOwner) : FRichEdit(AOwner) {}

// Same pattern as the character format, but the message has no scope argument: it concerns the
// paragraphs the selection touches.
void TParaAttributes::Read(PARAFORMAT2& Format) {
  Format = PARAFORMAT2{};
  SendMessage(FRichEdit->GetHandle(), EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&Format));
}

void TParaAttributes::Write(PARAFORMAT2& Format) {
  SendMessage(FRichEdit->GetHandle(), EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&Format));
}

void TParaAttributes::Assign(const TPersistent* Source) {
  if (const auto* other = dynamic_cast<const TParaAttributes*>(Source)) {
    PARAFORMAT2 f;
    const_cast<TParaAttributes*>(other)->Read(f);
    // Every paragraph property is copied, whatever mask Read returned. This differs from the
    // character format, where mixed attributes are left out.
    f.dwMask = PFM_ALL2;
    Write(f);
    return;
  }
  TPersistent::Assign(Source);
}

TAlignment TParaAttributes::GetAlignment() {
  PARAFORMAT2 f;
  Read(f);
  switch (f.wAlignment) {
    case PFA_RIGHT: return taRightJustify;
    case PFA_CENTER: return taCenter;
    default: return taLeftJustify;
  }
}

void TParaAttributes::SetAlignment(TAlignment Value) {
  PARAFORMAT2 f;
  f.dwMask = PFM_ALIGNMENT;
  f.wAlignment = Value == taRightJustify ? PFA_RIGHT : Value == taCenter ? PFA_CENTER : PFA_LEFT;
  Write(f);
}

int TParaAttributes::GetFirstIndent() {
  PARAFORMAT2 f;
  Read(f);
  // Paragraph lengths are in twips as well: an indent of 36 points is held as 720.
  return f.dxStartIndent / 20;
}

void TParaAttributes::SetFirstIndent(int Value) {
  PARAFORMAT2 f;
  f.dwMask = PFM_STARTINDENT;
  f.dxStartIndent = Value * 20;
  Write(f);
}

int TParaAttributes::GetLeftIndent() {
  PARAFORMAT2 f;
  Read(f);
  // dxOffset is the indent of the second and later lines relative to the first one, so this value
  // adds to the first indent and is not measured from the margin.
  return f.dxOffset / 20;
}

void TParaAttributes::SetLeftIndent(int Value) {
  PARAFORMAT2 f;
  f.dwMask = PFM_OFFSET;
  f.dxOffset = Value * 20;
  Write(f);
}

int TParaAttributes::GetRightIndent() {
  PARAFORMAT2 f;
  Read(f);
  return f.dxRightIndent / 20;
}

void TParaAttributes::SetRightIndent(int Value) {
  PARAFORMAT2 f;
  f.dwMask = PFM_RIGHTINDENT;
  f.dxRightIndent = Value * 20;
  Write(f);
}

TNumberingStyle TParaAttributes::GetNumbering() {
  PARAFORMAT2 f;
  Read(f);
  // Numbering kinds other than bullets are reported as nsNone.
  return f.wNumbering == PFN_BULLET ? nsBullet : nsNone;
}

void TParaAttributes::SetNumbering(TNumberingStyle Value) {
  PARAFORMAT2 f;
  f.dwMask = PFM_NUMBERING;
  f.wNumbering = Value == nsBullet ? PFN_BULLET : 0;
  Write(f);
}

int TParaAttributes::GetTab(int Index) {
  PARAFORMAT2 f;
  Read(f);
  // Asking for a tab stop that is not set gives 0 and does not fail.
  if (Index < 0 || Index >= f.cTabCount) return 0;
  return f.rgxTabs[Index] / 20;
}

// The window takes the tab stops as a complete set, so the present ones are read first and one
// entry is changed; writing without the read would lose the others. Indexes outside the array are
// ignored.
void TParaAttributes::SetTab(int Index, int Value) {
  if (Index < 0 || Index >= MAX_TAB_STOPS) return;
  PARAFORMAT2 f;
  Read(f);
  f.rgxTabs[Index] = Value * 20;
  // Setting a stop past the end extends the list: index 3 with one stop present makes the count 4,
  // and the entries between keep what Read returned. A lower index leaves the count alone.
  f.cTabCount = static_cast<SHORT>(std::max<int>(f.cTabCount, Index + 1));
  f.dwMask = PFM_TABSTOPS;
  Write(f);
}

int TParaAttributes::GetTabCount() {
  PARAFORMAT2 f;
  Read(f);
  return f.cTabCount;
}

// Shrinking the count drops the stops at the end. The value is clamped to the array's capacity,
// and the remaining positions are kept by reading them first.
void TParaAttributes::SetTabCount(int Value) {
  PARAFORMAT2 f;
  Read(f);
  f.cTabCount = static_cast<SHORT>(std::clamp(Value, 0, MAX_TAB_STOPS));
  f.dwMask = PFM_TABSTOPS;
  Write(f);
}

// ---- TCustomRichEdit ----------------------------------------------------------------------

ORV_COMPONENT_IMPL(TCustomRichEdit, TWinControl)
ORV_COMPONENT_IMPL(TRichEdit, TCustomRichEdit)

TCustomRichEdit::TCustomRichEdit(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(GetLeft(), GetTop(), 185, 89);
  SetTabStop(true);
  // The window colour of its own: not the parent's (the colour already is
  // clWindow, so setting it would leave the parent's in force).
  FParentColor = false;
  FColor = clWindow;
  FBrush->SetColor(FColor);
  // The four helpers hold a plain pointer back to this control, which owns them, so pointers
  // handed out by the getters end with the control.
  FLines = std::make_unique<TRichEditStrings>(this);
  FSelAttributes = std::make_unique<TTextAttributes>(this, atSelected);
  FDefAttributes = std::make_unique<TTextAttributes>(this, atDefaultText);
  FParagraph = std::make_unique<TParaAttributes>(this);
}

TCustomRichEdit::~TCustomRichEdit() = default;

// Turns the control's properties into window styles. Those read only here have setters that call
// RecreateWnd, while read-only and word wrap can also be changed on a live window by message.
void TCustomRichEdit::CreateParams(TCreateParams& Params) {
  // The class must exist before CreateSubClass refers to it by name.
  RegisterRichEditClass();
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, RICHEDIT_CLASS);
  Params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
  Params.Style |= ES_MULTILINE | ES_AUTOVSCROLL;
  if (!FWordWrap) Params.Style |= ES_AUTOHSCROLL;
  if (FWantReturns) Params.Style |= ES_WANTRETURN;
  if (FReadOnly) Params.Style |= ES_READONLY;
  if (!FHideSelection) Params.Style |= ES_NOHIDESEL;
  if (FScrollBars == ssVertical || FScrollBars == ssBoth) Params.Style |= WS_VSCROLL;
  if (FScrollBars == ssHorizontal || FScrollBars == ssBoth) Params.Style |= WS_HSCROLL;
  if (FBorderStyle == bsSingle) Params.Style |= WS_BORDER;
  // Without a parent the window is a hidden one of its own, so that the text
  // has a home.
  if (!Params.WndParent) {
    Params.Style &= ~(WS_CHILD | WS_VISIBLE);
    Params.Style |= WS_POPUP;
  }
}

// The window's own limit for MaxLength: 0 (or less) is no limit, while the
// window takes 0 as its small default.
static LPARAM WindowLimit(int MaxLength) { return MaxLength > 0 ? MaxLength : 0x7FFFFFFE; }

// Brings a new window into line with the control's fields, then restores any content DestroyWnd
// put aside. The default format comes from the font before the content is streamed in, so the
// saved rich text keeps its own formats.
void TCustomRichEdit::CreateWnd() {
  TWinControl::CreateWnd();
  HWND h = GetHandle();
  SendMessage(h, EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_SELCHANGE | ENM_REQUESTRESIZE | ENM_PROTECTED);
  SendMessage(h, EM_EXLIMITTEXT, 0, WindowLimit(FMaxLength));
  // The last argument is a line width: 0 wraps at the window's edge and 1 turns wrapping off.
  SendMessage(h, EM_SETTARGETDEVICE, 0, FWordWrap ? 0 : 1);
  FDefAttributes->Assign(GetFont());
  if (FSaved) {
    // Moving the saved text out empties FSaved, so the same content cannot be restored a second
    // time.
    std::unique_ptr<std::string> saved = std::move(FSaved);
    TStreamCookie cookie{saved.get(), 0};
    EDITSTREAM es;
    es.dwCookie = reinterpret_cast<DWORD_PTR>(&cookie);
    es.pfnCallback = &ReadCookie;
    SendMessage(h, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&es));
    // Comes after the stream, because loading content affects the window's own modified flag.
    SendMessage(h, EM_SETMODIFY, FModified ? 1 : 0, 0);
  }
}

// Saves the document and its modified flag before the base class destroys the window that holds
// them. Rich text is used even for a plain text control, since the formats would be lost
// otherwise. A control that is itself being destroyed skips this.
void TCustomRichEdit::DestroyWnd() {
  if (HandleAllocated() && !ComponentState().Contains(csDestroying)) {
    auto saved = std::make_unique<std::string>();
    TStreamCookie cookie{saved.get(), 0};
    EDITSTREAM es;
    es.dwCookie = reinterpret_cast<DWORD_PTR>(&cookie);
    es.pfnCallback = &WriteCookie;
    HWND h = GetHandle();
    SendMessage(h, EM_STREAMOUT, SF_RTF, reinterpret_cast<LPARAM>(&es));
    FModified = SendMessage(h, EM_GETMODIFY, 0, 0) != 0;
    FSaved = std::move(saved);
  }
  TWinControl::DestroyWnd();
}

void TCustomRichEdit::DefaultHandler(TMessage& M) {
  switch (M.Msg) {
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
    case WM_SETTEXT: {
      // The text lives in the window, never in the control.
      HWND h = GetHandle();
      // Calls the window class's own procedure directly, so text messages are answered from the
      // document.
      M.Result = CallWindowProc(GetDefWndProc(), h, M.Msg, M.WParam, M.LParam);
      return;
    }
    default: TWinControl::DefaultHandler(M);
  }
}

void TCustomRichEdit::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case CN_COMMAND:
      // The high word of WParam carries the notification code. Other commands go on to the base
      // class.
      if (HIWORD(M.WParam) == EN_CHANGE) {
        Change();
        M.Result = 0;
        return;
      }
      break;
    case CN_NOTIFY: CNNotify(M); return;
    case EM_SETOLECALLBACK:
      // Keeps a copy for GetOleCallback and then lets the message continue to the window, which
      // needs it as well.
      FOleCallback = reinterpret_cast<void*>(M.LParam);
      break;
    case WM_GETDLGCODE:
      // The base class answers first, and its result is then adjusted: Tab is claimed or given up
      // according to FWantTabs, and without FWantReturns the claim to all keys is dropped so that
      // a dialog can have Enter.
      TWinControl::Dispatch(M);
      if (FWantTabs) M.Result |= DLGC_WANTTAB;
      else M.Result &= ~DLGC_WANTTAB;
      if (!FWantReturns) M.Result &= ~DLGC_WANTALLKEYS;
      M.Result = TabDlgCode(M.WParam, M.Result);
      return;
    default: break;
  }
  TWinControl::Dispatch(M);
}

// Every notification starts with an NMHDR, so its code is checked before the pointer is read as a
// larger structure. The result stays 0 except for a refused change to protected text.
void TCustomRichEdit::CNNotify(TMessage& M) {
  const auto* hdr = reinterpret_cast<const NMHDR*>(M.LParam);
  M.Result = 0;
  if (!hdr) return;
  switch (hdr->code) {
    case EN_SELCHANGE: SelectionChange(); return;
    case EN_REQUESTRESIZE: {
      const auto* rr = reinterpret_cast<const REQRESIZE*>(M.LParam);
      RequestSize(rr->rc);
      return;
    }
    case EN_PROTECTED: {
      const auto* p = reinterpret_cast<const ENPROTECTED*>(M.LParam);
      // The window reads the answer the other way round: nonzero refuses the change, 0 lets it
      // happen.
      M.Result = ProtectChange(p->chrg.cpMin, p->chrg.cpMax) ? 0 : 1;
      return;
    }
    default: return;
  }
}

void TCustomRichEdit::CMFontChanged(TMessage& M) {
  TWinControl::CMFontChanged(M);
  // Without a window there is nothing to update yet; CreateWnd applies the font when one is made.
  if (HandleAllocated()) FDefAttributes->Assign(GetFont());
}

void TCustomRichEdit::Change() {
  if (OnChange) OnChange(this);
}

void TCustomRichEdit::SelectionChange() {
  if (OnSelectionChange) OnSelectionChange(this);
}

void TCustomRichEdit::RequestSize(const TRect& Rect) {
  if (!OnResizeRequest) return;
  // The event takes a changeable rectangle, so it gets a copy; what a handler writes there goes no
  // further.
  TRect r = Rect;
  OnResizeRequest(this, r);
}

bool TCustomRichEdit::ProtectChange(int StartPos, int EndPos) {
  // With no handler attached, changes to protected text are allowed.
  bool allow = true;
  if (OnProtectChange) OnProtectChange(this, StartPos, EndPos, allow);
  return allow;
}

void TCustomRichEdit::SetLines(TStrings* Value) { FLines->Assign(Value); }

void TCustomRichEdit::SetReadOnly(bool Value) {
  FReadOnly = Value;
  if (HandleAllocated()) SendMessage(GetHandle(), EM_SETREADONLY, Value ? 1 : 0, 0);
}

void TCustomRichEdit::SetWordWrap(bool Value) {
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  if (HandleAllocated()) SendMessage(GetHandle(), EM_SETTARGETDEVICE, 0, Value ? 0 : 1);
}

void TCustomRichEdit::SetScrollBars(TScrollStyle Value) {
  if (FScrollBars == Value) return;
  FScrollBars = Value;
  // This property exists as a creation style here, so the window is made again; DestroyWnd and
  // CreateWnd carry the content across.
  RecreateWnd();
}

void TCustomRichEdit::SetHideSelection(bool Value) {
  if (FHideSelection == Value) return;
  FHideSelection = Value;
  RecreateWnd();
}

void TCustomRichEdit::SetWantReturns(bool Value) {
  if (FWantReturns == Value) return;
  FWantReturns = Value;
  RecreateWnd();
}

void TCustomRichEdit::SetBorderStyle(TBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  RecreateWnd();
}

void TCustomRichEdit::SetMaxLength(int Value) {
  FMaxLength = Value;
  if (HandleAllocated()) SendMessage(GetHandle(), EM_EXLIMITTEXT, 0, WindowLimit(Value));
}

// The window's flag counts while there is one, since typing changes it there. FModified stands in
// when there is no window.
bool TCustomRichEdit::GetModified() {
  if (!HandleAllocated()) return FModified;
  return SendMessage(GetHandle(), EM_GETMODIFY, 0, 0) != 0;
}

void TCustomRichEdit::SetModified(bool Value) {
  FModified = Value;
  if (HandleAllocated()) SendMessage(GetHandle(), EM_SETMODIFY, Value ? 1 : 0, 0);
}

int TCustomRichEdit::GetSelStart() {
  CHARRANGE r;
  SendMessage(GetHandle(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
  return r.cpMin;
}

// Collapses the selection to a caret, so set the start before the length: start 5, then length 3,
// selects positions 5 up to 8.
void TCustomRichEdit::SetSelStart(int Value) {
  CHARRANGE r{Value, Value};
  SendMessage(GetHandle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
}

int TCustomRichEdit::GetSelLength() {
  CHARRANGE r;
  SendMessage(GetHandle(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
  return r.cpMax - r.cpMin;
}

void TCustomRichEdit::SetSelLength(int Value) {
  CHARRANGE r;
  SendMessage(GetHandle(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
  r.cpMax = r.cpMin + Value;
  SendMessage(GetHandle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
}

String TCustomRichEdit::GetSelText() {
  // One place more than the selection, for the terminator the window writes; the result is then
  // cut to the count returned.
  String text(static_cast<std::size_t>(GetSelLength()) + 1, u'\0');
  const LRESULT n = SendMessage(GetHandle(), EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(std::max<LRESULT>(n, 0)));
  return text;
}

void TCustomRichEdit::SetSelText(const String& Value) {
  // The zero argument tells the window not to make this replacement undoable. With nothing
  // selected the text is inserted at the caret.
  SendMessage(GetHandle(), EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(Value.c_str()));
}

void TCustomRichEdit::SelectAll() {
  // An end of -1 means the end of the text, so its length need not be known.
  CHARRANGE r{0, -1};
  SendMessage(GetHandle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
}

void TCustomRichEdit::ClearSelection() { SendMessage(GetHandle(), WM_CLEAR, 0, 0); }
void TCustomRichEdit::CopyToClipboard() { SendMessage(GetHandle(), WM_COPY, 0, 0); }
void TCustomRichEdit::CutToClipboard() { SendMessage(GetHandle(), WM_CUT, 0, 0); }
void TCustomRichEdit::PasteFromClipboard() { SendMessage(GetHandle(), WM_PASTE, 0, 0); }
void TCustomRichEdit::Undo() { SendMessage(GetHandle(), EM_UNDO, 0, 0); }
void TCustomRichEdit::Clear() { SetText(String()); }

// Length counts from StartPos: 10 and 20 search positions 10 up to 30. The selection is neither
// used nor moved.
int TCustomRichEdit::FindText(const String& SearchStr, int StartPos, int Length, TSearchTypes Options) {
  FINDTEXTEXW ft;
  ft.chrg = CHARRANGE{StartPos, StartPos + Length};
  ft.lpstrText = SearchStr.c_str();
  // Without FR_DOWN the window would search backwards.
  WPARAM flags = FR_DOWN;
  if (Options.Contains(stWholeWord)) flags |= FR_WHOLEWORD;
  if (Options.Contains(stMatchCase)) flags |= FR_MATCHCASE;
  return static_cast<int>(SendMessage(GetHandle(), EM_FINDTEXTEXW, flags, reinterpret_cast<LPARAM>(&ft)));
}

// Lets the window lay out its text on the printer's device context one page at a time, each call
// returning the position where the next page starts. BeginDoc is outside the try block, so a job
// that fails to start is not aborted.
void TCustomRichEdit::Print(const String& Caption) {
  TPrinter* printer = Printer();
  HWND h = GetHandle();
  printer->SetTitle(Caption);
  printer->BeginDoc();
  try {
    HDC dc = printer->GetHandle();
    // EM_FORMATRANGE wants twips, 1440 to the inch: 4800 pixels at 600 per inch are 11520. The
    // lower bound of 1 keeps a device reporting 0 from becoming a zero divisor.
    const int width = MulDiv(GetDeviceCaps(dc, HORZRES), 1440, std::max(1, GetDeviceCaps(dc, LOGPIXELSX)));
    const int height = MulDiv(GetDeviceCaps(dc, VERTRES), 1440, std::max(1, GetDeviceCaps(dc, LOGPIXELSY)));
    FORMATRANGE range;
    range.hdc = dc;
    range.hdcTarget = dc;
    range.rcPage = RECT{0, 0, width, height};
    // A page rectangle with no area leaves the full printable page in force.
    if (FPageRect.right > FPageRect.left && FPageRect.bottom > FPageRect.top) {
      const int dpiX = std::max(1, GetDeviceCaps(dc, LOGPIXELSX));
      const int dpiY = std::max(1, GetDeviceCaps(dc, LOGPIXELSY));
      range.rcPage = RECT{MulDiv(FPageRect.left, 1440, dpiX), MulDiv(FPageRect.top, 1440, dpiY),
                          MulDiv(FPageRect.right, 1440, dpiX), MulDiv(FPageRect.bottom, 1440, dpiY)};
    }
    range.chrg = CHARRANGE{0, -1};
    GETTEXTLENGTHEX gtl;
    gtl.flags = GTL_NUMCHARS;
    const auto length = static_cast<LONG>(SendMessage(h, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&gtl), 0));
    // A null range makes the window drop layout data cached for an earlier device; the same call
    // follows the printing, on success and on failure.
    SendMessage(h, EM_FORMATRANGE, 0, 0);
    for (;;) {
      // The window may alter rc to show the area it used, so it is set again for each page.
      range.rc = range.rcPage;
      const auto next = static_cast<LONG>(SendMessage(h, EM_FORMATRANGE, 1, reinterpret_cast<LPARAM>(&range)));
      // A new sheet only for text still to come.
      if (next <= range.chrg.cpMin || next >= length) break;
      // With 5000 characters and a first page ending at 3200, a second sheet starts at 3200,
      // returns 5000 and ends the loop. If a call makes no progress the loop ends too, so empty
      // text still yields one sheet.
      range.chrg.cpMin = next;
      printer->NewPage();
    }
    SendMessage(h, EM_FORMATRANGE, 0, 0);
  } catch (...) {
    SendMessage(h, EM_FORMATRANGE, 0, 0);
    // The job is cancelled before the exception goes on to the caller, so EndDoc is reached only
    // after a complete run.
    printer->Abort();
    throw;
  }
  printer->EndDoc();
}
