// Reading the mark-up: characters, references and tags become items, and
// runs are wrapped at the available width while they grow.
#include <algorithm>
#include <memory>
#include <vector>

#include "klx/controls/KLXHTMLUnit.h"
#include "klx/controls/KLXHTMLUnitInternal.h"
#include "klx/core/KLXGraphUtils.h"
#include "klx/core/KLXList.h"
#include "klx/core/KLXProcs.h"
#include "klx/core/KLXStrings.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Tag codes.
enum : int {
  tcSub, tcSup, tcBold, tcItalic, tcBoldItalic, tcStrikeOut, tcUnderline, tcUL, tcEndUL, tcOL, tcEndOL, tcLI, tcPara,
  tcBreak, tcIndent, tcImage, tcLink, tcEndLink, tcHtml, tcRule, tcEndFont, tcFont, tcInput, tcControl, tcVar
};

// Font heights are kept to a size a screen can show.
constexpr int kMaxFontHeight = 1000;
// Check boxes and radio buttons are this large unless the mark-up says otherwise.
constexpr int kInputSize = 17;
// A code that cannot be shown: numeric references outside Unicode.
constexpr char16_t kReplacementChar = 0xFFFD;

// The font in force while reading.
struct TFontSettings {
  TFontName FontName;
  int Height = 0;
  TColor Color = clNone;
  TColor BgColor = clNone;
};

bool HasContent(const TKLXHTMLItem* item) { return item->FItemType != hitChar || !item->FText.empty(); }

bool IsBlankRun(const TKLXHTMLItem* item) {
  if (item->FItemType != hitChar) return false;
  return std::all_of(item->FText.begin(), item->FText.end(), [](char16_t c) { return c < 33; });
}

// Trimmed of characters below 33.
String TrimLow(const String& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] < 33) ++b;
  while (e > b && s[e - 1] < 33) --e;
  return s.substr(b, e - b);
}

}  // namespace

class TKLXHTMLParser {
 public:
  TKLXHTMLParser(TKLXHTMLRender* Render, TKLXHTMLData* Data, const String& Text, bool AutoWrap, bool Plain)
      : R(Render), D(Data), S(Text), FAutoWrap(AutoWrap), FPlain(Plain) {}
  ~TKLXHTMLParser() { delete FCur; }

  void Run();

 private:
  // ---- the item list ----
  TKLXList& List() { return *D->FArray; }
  TKLXHTMLItem* LastItem() {
    PKLXBiDynNode n = List().LastItem();
    return n != nullptr ? static_cast<TKLXHTMLItem*>(n->item) : nullptr;
  }
  TKLXHTMLBreakItem* LastBreak() {
    for (PKLXBiDynNode n = List().LastItem(); n != nullptr; n = n->prev) {
      auto* item = static_cast<TKLXHTMLItem*>(n->item);
      if (item->IsBreak()) return static_cast<TKLXHTMLBreakItem*>(item);
    }
    return nullptr;
  }
  void Append(TKLXHTMLItem* item) { List().Put(item); }
  // Frees an item that never reached the list or has left it; a link run
  // also leaves the focusable list.
  void Discard(TKLXHTMLItem* item) {
    if (item->IsLink()) D->FControlsArray->Remove(item);
    delete item;
  }
  void RemoveLast() {
    List().Last();
    Discard(static_cast<TKLXHTMLItem*>(List().Get()));
  }
  // Appends the run when it has content, frees it otherwise.
  void Keep(TKLXHTMLItem* run) {
    if (HasContent(run))
      Append(run);
    else
      Discard(run);
  }
  template <typename T = TKLXHTMLItem>
  T* NewItem(TKLXHTMLItemType type, const TKLXHTMLItem* from) {
    T* item = new T(D);
    item->FItemType = type;
    item->Assign(from);
    return item;
  }
  TKLXHTMLBreakItem* NewBreak(TKLXHTMLItemType type, const TKLXHTMLItem* from) {
    return NewItem<TKLXHTMLBreakItem>(type, from);
  }
  // Ends the current run: it goes to the list when it has content, and a
  // copy of it continues.
  void CloseRun() {
    TKLXHTMLItem* old = FCur;
    FCur = NewItem(hitChar, old);
    Keep(old);
  }
  // A copy of the current run continues; the old one is kept unless it is
  // empty or one of the given kinds.
  void CloseRunExcept(std::initializer_list<TKLXHTMLItemType> notKept) {
    TKLXHTMLItem* old = FCur;
    FCur = NewItem(hitChar, old);
    if (HasContent(old) && std::find(notKept.begin(), notKept.end(), old->FItemType) == notKept.end())
      Append(old);
    else
      Discard(old);
  }
  void TakeFontSettings(TKLXHTMLItem* item) const {
    item->FFontRef = FSettings.FontName;
    item->FontColor = FSettings.Color;
    item->FontBgColor = FSettings.BgColor;
    item->FontHeight = FSettings.Height;
  }

  // ---- text ----
  void AppendBlank(bool always);
  void AppendUnits(const String& units);
  void AppendChars(const String& chars);
  void WordWrap(String units);
  long long LineX();
  void ReadReference();
  void ReadNumericReference();
  // The next ";" from a position on; remembered, so that many ampersands
  // without one do not search the rest of the text again each time.
  std::size_t NextSemicolon(std::size_t from) {
    if (!FSemicolonKnown || (FSemicolon != String::npos && FSemicolon < from)) {
      FSemicolon = S.find(u';', from);
      FSemicolonKnown = true;
    }
    return FSemicolon;
  }

  // ---- tags ----
  void ReadTag();
  std::unique_ptr<TStringList> ReadAttributes();
  String Attr(const TStringList* params, const char16_t* name) const {
    return params != nullptr ? KLXHTMLStripQuotes(params->GetValues(name)) : String();
  }
  void DoTag(int code, const String& name, TStringList* params);
  void ListStart(bool ordered);
  void ListEnd(bool ordered);
  void ListItem();
  void Paragraph(bool closing, TStringList* params);
  void Rule(TStringList* params);
  void Image(TStringList* params);
  void Link(TStringList* params);
  void LinkEnd();
  void FontStart(TStringList* params);
  void FontEnd();
  void Variable(TStringList* params);
  void Input(TStringList* params);
  void Control(TStringList* params);
  int WidestChar(const TKLXHTMLItem* item);
  TColor ReadColor(const String& v, TColor current, TColor badHex) const;

  TKLXHTMLRender* R;
  TKLXHTMLData* D;
  const String& S;
  bool FAutoWrap;
  bool FPlain;
  std::size_t FPos = 0;
  TKLXHTMLItem* FCur = nullptr;
  TFontSettings FSettings;
  std::vector<TFontSettings> FFontStack;
  int FListLevel = 0;
  // The counters of the lists around the current one, outermost first: the
  // end of a nested list gives its outer list its numbering back.
  std::vector<int> FOuterCounters;
  std::size_t FSemicolon = String::npos;
  bool FSemicolonKnown = false;
};

void TKLXHTMLParser::Run() {
  auto owned = std::make_unique<TKLXHTMLItem>(D);
  TKLXHTMLItem* templ = owned.get();
  templ->FontStyle = D->FDefaultStyle;
  FSettings = TFontSettings{D->FDefaultFont, D->FDefaultHeight, D->FDefaultColor, D->FDefaultBgColor};
  TakeFontSettings(templ);
  FCur = NewItem(hitChar, templ);
  R->FCurListItem = -1;

  const std::size_t len = S.size();
  while (FPos < len) {
    const char16_t c = S[FPos];
    if (c == u'<' && !FPlain) {
      ReadTag();
    } else if (c == u'\r') {
      ++FPos;
      if (FPos < len && S[FPos] == u'\n') ++FPos;
    } else if (c == u'&' && !FPlain && !(FPos + 1 < len && S[FPos + 1] == u' ')) {
      ReadReference();
    } else if (c == u' ') {
      ++FPos;
      AppendBlank(false);
    } else {
      // Characters up to the next one that means more than itself go
      // together: one measurement for the lot.
      std::size_t end = FPos + 1;
      while (end < len && S[end] != u'<' && S[end] != u'\r' && S[end] != u'&' && S[end] != u' ') ++end;
      AppendChars(S.substr(FPos, end - FPos));
      FPos = end;
    }
  }

  TKLXHTMLItem* last = FCur;
  FCur = nullptr;
  Keep(last);
  TKLXHTMLItem* first = List().FirstItem() != nullptr ? static_cast<TKLXHTMLItem*>(List().FirstItem()->item) : nullptr;
  if (first != nullptr && first->FItemType != hitPara) List().Prepend(NewBreak(hitPara, templ));
}

// ---- text ----

void TKLXHTMLParser::AppendBlank(bool always) {
  if (!always && !FCur->FText.empty() && FCur->FText.back() == u' ') return;
  AppendUnits(u" ");
}

void TKLXHTMLParser::AppendUnits(const String& units) {
  FCur->AppendText(units);
  if (FAutoWrap) WordWrap(units);
}

// Widths only grow as characters are added: when the run fits its line with
// all of them, it fitted after each one. Otherwise they are added one by one,
// so that the line breaks where the first of them no longer fits.
void TKLXHTMLParser::AppendChars(const String& chars) {
  if (!FAutoWrap || chars.size() == 1) {
    AppendUnits(chars);
    return;
  }
  const bool simple = std::none_of(chars.begin(), chars.end(), [](char16_t c) {
    return c == u'\t' || c == u'\r' || c == u'\n' || (c >= 0xD800 && c < 0xE000);
  });
  if (!simple) {
    const std::size_t size = FCur->FText.size();
    const int width = FCur->FTWidth;
    FCur->AppendText(chars);
    if (FCur->GetWidth() + LineX() <= static_cast<long long>(D->FMaxWidth)) return;
    FCur->FText.resize(size);
    FCur->FTWidth = width;
    for (const char16_t c : chars) AppendUnits(String(1, c));
    return;
  }
  // Without tabs, line ends and surrogates a run is as wide as the sum of
  // its characters' advances, measured once. The characters that still fit
  // go at once; the first that does not wraps the line as on its own. The
  // runs that continue on the new lines keep the font, so the advances hold.
  std::vector<int> ends(chars.size());
  R->SelectItemFont(FCur);
  GetTextExtentExPointW(R->GetMeasureCanvas()->GetHandle(), chars.c_str(), static_cast<int>(chars.size()), 0,
                        nullptr, ends.data(), nullptr);
  const long long limit = D->FMaxWidth;
  std::size_t i = 0;
  while (i < chars.size()) {
    const long long start = FCur->GetWidth() + LineX() - (i > 0 ? ends[i - 1] : 0);
    std::size_t j = i;
    while (j < chars.size() && start + ends[j] <= limit) ++j;
    if (j > i) FCur->AppendText(chars.substr(i, j - i));
    if (j == chars.size()) return;
    AppendUnits(String(1, chars[j]));
    i = j + 1;
  }
}

// The width taken on the current line by the items before the run.
long long TKLXHTMLParser::LineX() {
  long long x = 0;
  for (PKLXBiDynNode n = List().LastItem(); n != nullptr; n = n->prev) {
    auto* item = static_cast<TKLXHTMLItem*>(n->item);
    if (item->IsBreak()) return x + item->FIndent;
    x += item->GetWidth();
  }
  return x;
}

// After `units` were appended to the run: when the run no longer fits, the
// line is broken after the last blank that fits, or between characters.
void TKLXHTMLParser::WordWrap(String units) {
  while (!units.empty()) {
    if (FCur->GetWidth() + LineX() <= static_cast<long long>(D->FMaxWidth)) return;
    const int n = static_cast<int>(units.size());
    String& text = FCur->FText;
    const int c = KLXWideLastPos(u" ", text);
    TKLXHTMLItem* last = LastItem();
    String carried, reread;
    if (c == 0 && last != nullptr && last->IsBreak()) {
      // Alone on its line: the character moves on.
      carried = text.substr(text.size() - n);
      text.resize(text.size() - n);
    } else {
      if (static_cast<int>(text.size()) > n) {
        reread = text.substr(text.size() - n);
        text.resize(text.size() - n);
      }
      if (static_cast<std::size_t>(c) <= text.size()) {
        carried = text.substr(static_cast<std::size_t>(c));
        text.resize(static_cast<std::size_t>(c));
      }
    }
    FCur->TextChanged();
    TKLXHTMLBreakItem* lastBreak = LastBreak();
    TKLXHTMLItem* run = FCur;
    TKLXHTMLBreakItem* soft = NewBreak(hitSoftBreak, run);
    soft->AssignBreakProps(lastBreak);
    FCur = nullptr;  // the list has it now
    // An empty run does not go to the list at all.
    if (run->FText.empty())
      Discard(run);
    else
      Append(run);
    Append(soft);
    FCur = NewItem(hitChar, soft);
    FCur->FText = carried;
    units = reread;
    if (!units.empty()) FCur->AppendText(units);
  }
}

void TKLXHTMLParser::ReadReference() {
  const std::size_t len = S.size();
  const std::size_t start = FPos;  // the "&"
  ++FPos;
  if (FPos < len && S[FPos] == u'#') {
    ReadNumericReference();
    return;
  }
  const std::size_t semi = NextSemicolon(FPos);
  if (semi == String::npos) {
    // No end: the ampersand is shown and reading goes on behind it.
    FPos = start + 1;
    AppendUnits(u"&");
    return;
  }
  // No name HTML defines is longer; a longer stretch is text, and is not
  // copied for each of its ampersands.
  constexpr std::size_t kLongestName = 32;
  const String name = semi - FPos <= kLongestName ? S.substr(FPos, semi - FPos) : String();
  char16_t ch = 0;
  if (name.empty() || !KLXHTMLEntityChar(name, ch)) {
    // A name that is none ("&Amp;", "AT&T and so on;") is text: the
    // ampersand is shown and reading goes on behind it.
    FPos = start + 1;
    AppendUnits(u"&");
    return;
  }
  FPos = semi + 1;
  if (name == u"nbsp")
    AppendBlank(true);
  else
    AppendUnits(String(1, ch));
}

void TKLXHTMLParser::ReadNumericReference() {
  ++FPos;  // the "#"
  const std::size_t semi = NextSemicolon(FPos);
  const std::size_t end = semi == String::npos ? S.size() : semi;
  const String digits = S.substr(FPos, end - FPos);
  FPos = semi == String::npos ? S.size() : semi + 1;
  Int64 value = 32;
  if (!TryStrToInt64(digits, value)) value = 32;
  if (value == 32) {
    AppendBlank(false);
  } else if (value == 0) {
    return;
  } else if (value >= 0x10000 && value <= 0x10FFFF) {
    // Outside the basic plane: a surrogate pair.
    const auto v = static_cast<std::uint32_t>(value - 0x10000);
    String pair{static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
    AppendUnits(pair);
  } else if (value < 0 || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000)) {
    AppendUnits(String(1, kReplacementChar));
  } else {
    AppendUnits(String(1, static_cast<char16_t>(value)));
  }
}

// ---- tags ----

void TKLXHTMLParser::ReadTag() {
  const std::size_t len = S.size();
  ++FPos;  // the "<"
  String name;
  bool endedAtBlank = false, ended = false;
  while (FPos < len) {
    const char16_t c = S[FPos];
    if (c == u'>' || c == u' ') {
      endedAtBlank = c == u' ';
      ended = true;
      ++FPos;
      break;
    }
    name += c;
    ++FPos;
    if (name == u"!--") {
      const std::size_t close = S.find(u"-->", FPos);
      FPos = close == String::npos ? len : close + 3;
      return;
    }
  }
  if (!ended) {
    FPos = len;
    return;
  }
  std::unique_ptr<TStringList> params;
  if (endedAtBlank) {
    params = ReadAttributes();
  } else if (name.size() >= 2 && name.compare(0, 2, u"~~") == 0) {
    params = std::make_unique<TStringList>();
    params->Add(u"p1=" + name.substr(2));
    name = u"~~";
  }
  name = LowerCase(name);
  int code = KLXHTMLTagCode(name);

  String tag = name;
  TStringList* handed = params.get();
  TKLXHTMLItem* item = FCur;
  R->DoTagFound(tag, item, handed, name.find(u'/') != String::npos, code >= 0);
  if (item != nullptr && item != FCur) {
    // The handler gave a run of its own to continue with.
    Discard(FCur);
    FCur = item;
  }
  // A list the handler put in place is the parse's to free as well.
  std::unique_ptr<TStringList> replaced(handed != params.get() ? handed : nullptr);
  if (tag != name) code = KLXHTMLTagCode(LowerCase(tag));
  if (code >= 0) DoTag(code, LowerCase(tag), handed);
}

// From the blank after the name up to the first ">" outside quotes.
std::unique_ptr<TStringList> TKLXHTMLParser::ReadAttributes() {
  auto params = std::make_unique<TStringList>();
  const std::size_t len = S.size();
  String token;
  char16_t quote = 0;
  int unnamed = 0;
  auto flush = [&] {
    if (token.empty()) return;
    const std::size_t eq = token.find(u'=');
    if (eq == String::npos) {
      params->Add(u"p" + IntToStr(++unnamed) + u"=" + token);
    } else {
      params->Add(LowerCase(TrimLow(token.substr(0, eq))) + u"=" + TrimLow(token.substr(eq + 1)));
    }
    token.clear();
  };
  while (FPos < len) {
    const char16_t c = S[FPos++];
    if (quote != 0) {
      if (c == quote)
        quote = 0;
      else if (c == u' ' && !token.empty() && token.back() == u' ')
        continue;
      token += c;
      continue;
    }
    if (c == u'>') break;
    if (c == u' ') {
      flush();
      continue;
    }
    if (c == u'"' || c == u'\'') quote = c;
    token += c;
  }
  flush();
  return params;
}

void TKLXHTMLParser::DoTag(int code, const String& name, TStringList* params) {
  const bool closing = !name.empty() && name.front() == u'/';
  switch (code) {
    case tcSub:
    case tcSup: {
      CloseRun();
      const std::uint32_t bit = code == tcSub ? KLXHTMLSubBit : KLXHTMLSuperBit;
      if (closing)
        FCur->FBoolState &= ~bit;
      else
        FCur->FBoolState |= bit;
      break;
    }
    case tcBold:
    case tcItalic:
    case tcBoldItalic:
    case tcStrikeOut:
    case tcUnderline: {
      CloseRun();
      TFontStyles bits;
      switch (code) {
        case tcBold: bits = TFontStyles{fsBold}; break;
        case tcItalic: bits = TFontStyles{fsItalic}; break;
        case tcBoldItalic: bits = TFontStyles{fsBold, fsItalic}; break;
        case tcStrikeOut: bits = TFontStyles{fsStrikeOut}; break;
        default: bits = TFontStyles{fsUnderline}; break;
      }
      if (!closing)
        FCur->FontStyle = FCur->FontStyle + bits;
      else if ((bits * D->FDefaultStyle) != bits)
        FCur->FontStyle = FCur->FontStyle - bits;
      break;
    }
    case tcUL: ListStart(false); break;
    case tcOL: ListStart(true); break;
    case tcEndUL: ListEnd(false); break;
    case tcEndOL: ListEnd(true); break;
    case tcLI: ListItem(); break;
    case tcPara: Paragraph(closing, params); break;
    case tcBreak: {
      CloseRun();
      TKLXHTMLBreakItem* lastBreak = LastBreak();
      TKLXHTMLBreakItem* br = NewBreak(hitBreak, FCur);
      br->FParams = lastBreak != nullptr ? lastBreak->FParams : 0;
      Append(br);
      break;
    }
    case tcIndent: {
      const String width = Attr(params, u"width");
      if (width.empty()) break;
      CloseRun();
      TKLXHTMLItem* ind = NewItem(hitIndent, FCur);
      ind->FWidth = KLXHTMLClampSize(StrToIntDef(width, 0));
      if (LowerCase(Attr(params, u"pos")) == u"abs")
        ind->FBoolState |= KLXHTMLAbsIndentBit;
      else
        ind->FBoolState &= ~KLXHTMLAbsIndentBit;
      Append(ind);
      break;
    }
    case tcImage: Image(params); break;
    case tcLink: Link(params); break;
    case tcEndLink: LinkEnd(); break;
    case tcHtml: break;
    case tcRule: Rule(params); break;
    case tcEndFont: FontEnd(); break;
    case tcFont: FontStart(params); break;
    case tcInput: Input(params); break;
    case tcControl: Control(params); break;
    case tcVar: Variable(params); break;
    default: break;
  }
}

int TKLXHTMLParser::WidestChar(const TKLXHTMLItem* item) {
  R->SelectItemFont(item);
  TEXTMETRICW tm{};
  KLXGetTextMetrics(R->GetMeasureCanvas()->GetHandle(), tm);
  return tm.tmMaxCharWidth;
}

void TKLXHTMLParser::ListStart(bool ordered) {
  TKLXHTMLBreakItem* lastBreak = LastBreak();
  if (lastBreak != nullptr && (lastBreak->FItemType == hitSoftBreak || lastBreak->FItemType == hitBreak) &&
      IsBlankRun(FCur)) {
    bool blank = true;
    PKLXBiDynNode n = List().LastItem();
    for (; n != nullptr && n->item != lastBreak; n = n->prev) blank = blank && IsBlankRun(static_cast<TKLXHTMLItem*>(n->item));
    if (blank)
      while (LastItem() != lastBreak) RemoveLast();
    if (blank) RemoveLast();
  }
  CloseRunExcept({hitSoftBreak, hitBreak});
  ++FListLevel;
  FOuterCounters.push_back(R->FCurListItem);
  R->FCurListItem = ordered ? 1 : -1;
  TKLXHTMLBreakItem* start = NewBreak(ordered ? hitOL : hitUL, FCur);
  Append(start);
  start->FIndent += start->GetWidth();
  FCur->FIndent = start->FIndent;
}

void TKLXHTMLParser::ListEnd(bool ordered) {
  CloseRunExcept({hitBreak});
  --FListLevel;
  // A stray end of a list does not push the text out of the left edge.
  FCur->FIndent = std::max(0, FCur->FIndent - WidestChar(FCur));
  TKLXHTMLItem* last = LastItem();
  if (last != nullptr && last->FItemType == hitBreak) RemoveLast();
  Append(NewBreak(hitBreak, FCur));
  if (!FOuterCounters.empty()) {
    R->FCurListItem = FOuterCounters.back();
    FOuterCounters.pop_back();
  } else if (ordered) {
    R->FCurListItem = -1;
  }
}

void TKLXHTMLParser::ListItem() {
  CloseRunExcept({hitBreak});
  TKLXHTMLItem* last = LastItem();
  if (last != nullptr && last->FItemType == hitBreak) RemoveLast();
  TKLXHTMLBreakItem* li = NewBreak(hitLI, FCur);
  li->FListItemN = R->FCurListItem;
  li->FListLevel = FListLevel;
  Append(li);
  if (R->FCurListItem > 0) ++R->FCurListItem;
}

void TKLXHTMLParser::Paragraph(bool closing, TStringList* params) {
  TKLXHTMLItem* last = LastItem();
  if (last != nullptr && last->FItemType == hitBreak && (last->FBoolState & KLXHTMLClosingParaBit) != 0 &&
      !HasContent(FCur)) {
    if (!closing) last->FBoolState &= ~KLXHTMLClosingParaBit;
    return;
  }
  CloseRun();
  TKLXHTMLBreakItem* para = NewBreak(hitPara, FCur);
  if (closing) para->FBoolState |= KLXHTMLClosingParaBit;
  const String align = LowerCase(Attr(params, u"align"));
  int a = KLXHTMLAlignLeft;
  if (align == u"center")
    a = KLXHTMLAlignCenter;
  else if (align == u"right")
    a = KLXHTMLAlignRight;
  para->FParams = (para->FParams & ~std::uint32_t{3}) | static_cast<std::uint32_t>(a);
  para->FIndent = std::clamp(StrToIntDef(Attr(params, u"indent"), 0), -KLXHTMLMaxMarkupSize, KLXHTMLMaxMarkupSize);
  Append(para);
  FCur->FIndent = para->FIndent;
  FCur->FBoolState = para->FBoolState;
}

void TKLXHTMLParser::Rule(TStringList* params) {
  TKLXHTMLItem* run = FCur;
  FCur = NewItem(hitChar, run);
  Keep(run);
  Append(NewBreak(hitBreak, FCur));
  TKLXHTMLItem* hr = NewItem(hitHR, FCur);
  hr->FWidth = KLXHTMLClampSize(StrToIntDef(Attr(params, u"width"), 0));
  Append(hr);
  Append(NewBreak(hitBreak, FCur));
}

void TKLXHTMLParser::Image(TStringList* params) {
  const String src = Attr(params, u"src");
  if (src.empty()) return;
  CloseRun();
  TKLXHTMLItem* img = NewItem(hitBitmap, FCur);
  img->FText = src;
  TPicture picture;
  R->DoImageNeeded(src, &picture);
  img->FTransparent = LowerCase(Attr(params, u"transparent")) != u"solid";
  img->FWidth = KLXHTMLClampSize(StrToIntDef(Attr(params, u"width"), picture.GetWidth()));
  img->FHeight = KLXHTMLClampSize(StrToIntDef(Attr(params, u"height"), picture.GetHeight()));
  Append(img);
}

void TKLXHTMLParser::Link(TStringList* params) {
  if (params == nullptr) return;
  CloseRun();
  FCur->FBoolState |= KLXHTMLLinkBit;
  FCur->FLinkRef = Attr(params, u"href");
  const String color = Attr(params, u"color");
  if (color.empty()) {
    FCur->FontColor = D->FLinkColor;
  } else {
    try {
      FCur->FontColor = StringToColor(color);
    } catch (const EConvertError&) {
      FCur->FontColor = clNone;
    }
  }
  FCur->FontStyle = D->FLinkStyle;
  D->FControlsArray->Put(FCur);
}

void TKLXHTMLParser::LinkEnd() {
  CloseRun();
  FCur->FBoolState &= ~KLXHTMLLinkBit;
  FCur->FLinkRef.clear();
  for (PKLXBiDynNode n = List().LastItem(); n != nullptr; n = n->prev) {
    auto* item = static_cast<TKLXHTMLItem*>(n->item);
    if (!item->IsLink()) {
      FCur->FontStyle = item->FontStyle;
      FCur->FontColor = item->FontColor;
      return;
    }
  }
  FCur->FontStyle = D->FDefaultStyle;
  FCur->FontColor = D->FDefaultColor;
}

TColor TKLXHTMLParser::ReadColor(const String& v, TColor current, TColor badHex) const {
  if (v.front() == u'#') {
    Integer rgb = 0;
    try {
      rgb = KLXHexToInt(v.substr(1));
    } catch (const EConvertError&) {
      return badHex;
    }
    return static_cast<TColor>(KLXByteSwap32(static_cast<Cardinal>(rgb) << 8));
  }
  const String ident = v.size() >= 2 && SameText(v.substr(0, 2), u"cl") ? v : u"cl" + v;
  Integer c = current;
  return IdentToColor(ident, c) ? c : current;
}

void TKLXHTMLParser::FontStart(TStringList* params) {
  CloseRun();
  FFontStack.push_back(FSettings);
  FSettings = TFontSettings{FCur->FFontRef, FCur->FontHeight, FCur->FontColor, FCur->FontBgColor};
  String v = Attr(params, u"face");
  if (!v.empty()) FSettings.FontName = v;
  v = Attr(params, u"name");
  if (!v.empty()) FSettings.FontName = v;
  v = Attr(params, u"size");
  if (!v.empty()) {
    const int sign = KLXSign(FSettings.Height);
    int height = FSettings.Height;
    if (v.front() == u'+' || v.front() == u'-') {
      const int n = StrToIntDef(v, 0);
      height = (MulDiv(n, KLXHTMLScreenPixelsPerInch(), 72) + std::abs(D->FDefaultHeight)) * sign;
    } else {
      bool px = false;
      if (v.size() >= 2 && SameText(v.substr(v.size() - 2), u"px")) {
        v.resize(v.size() - 2);
        px = true;
      }
      const int n = StrToIntDef(v, D->FDefaultHeight);
      height = !px && n >= 1 && n <= 9 ? (std::abs(D->FDefaultHeight) + 5 * n) * sign : n;
    }
    FSettings.Height = std::clamp(height, -kMaxFontHeight, kMaxFontHeight);
  }
  bool colours = false;
  v = Attr(params, u"color");
  if (!v.empty()) {
    FSettings.Color = ReadColor(v, FSettings.Color, D->FDefaultColor);
    colours = true;
  }
  v = Attr(params, u"bgcolor");
  if (v.empty()) v = Attr(params, u"background");
  if (!v.empty()) {
    FSettings.BgColor = ReadColor(v, FSettings.BgColor, D->FDefaultBgColor);
    colours = true;
  }
  TakeFontSettings(FCur);
  if (colours) ++FCur->FFntCnt;
}

void TKLXHTMLParser::FontEnd() {
  CloseRun();
  if (!FFontStack.empty()) {
    const TFontSettings& top = FFontStack.back();
    if (top.Color != FSettings.Color || top.BgColor != FSettings.BgColor) --FCur->FFntCnt;
    FSettings = top;
    FFontStack.pop_back();
  }
  TakeFontSettings(FCur);
}

void TKLXHTMLParser::Variable(TStringList* params) {
  CloseRun();
  String name;
  if (params != nullptr) {
    name = params->GetValues(u"name");
    if (name.empty()) name = params->GetValues(u"p1");
  }
  TKLXHTMLItem* var = NewItem(hitVar, FCur);
  String value = u"~~";
  Append(var);
  R->DoVariableNeeded(name, value);
  var->FText = value;
  FCur->FText = u" ";
  FCur->TextChanged();
}

void TKLXHTMLParser::Input(TStringList* params) {
  if (params == nullptr) return;
  const String type = LowerCase(Attr(params, u"type"));
  if (type != u"checkbox" && type != u"radio") return;
  CloseRun();
  auto* input = NewItem<TKLXHTMLInputItem>(hitInput, FCur);
  // In the list before anything can fail, so that the data frees it.
  Append(input);
  D->FControlsArray->Put(input);
  const String name = LowerCase(Attr(params, u"name"));
  if (!name.empty()) input->FName = name;
  input->FWidth = kInputSize;
  input->FHeight = kInputSize;
  input->SetInputType(type == u"checkbox" ? itCheckBox : itRadioButton);
  String v = Attr(params, u"checked");
  if (!v.empty()) input->FChecked = StrToBool(v);
  // One radio button of a group is checked: a later one marked checked
  // takes the mark from an earlier one, as a click would.
  if (input->FChecked && input->GetInputType() == itRadioButton && input->FTag > 0)
    for (PKLXBiDynNode n = D->FControlsArray->FirstItem(); n != nullptr; n = n->next) {
      auto* other = dynamic_cast<TKLXHTMLInputItem*>(static_cast<TKLXHTMLItem*>(n->item));
      if (other != nullptr && other != input && other->GetInputType() == itRadioButton &&
          other->FTag == input->FTag)
        other->FChecked = false;
    }
  v = Attr(params, u"value");
  if (!v.empty()) input->FValue = v;
  try {
    v = Attr(params, u"width");
    if (!v.empty()) input->FWidth = KLXHTMLClampSize(StrToInt(v));
    v = Attr(params, u"height");
    if (!v.empty()) input->FHeight = KLXHTMLClampSize(StrToInt(v));
  } catch (const EConvertError&) {
  }
}

void TKLXHTMLParser::Control(TStringList* params) {
  if (params == nullptr) return;
  if (GetClass(LowerCase(Attr(params, u"vclclass"))) == nullptr) return;
  CloseRun();
  auto* item = NewItem<TKLXHTMLControlItem>(hitControl, FCur);
  Append(item);
  D->FControlsArray->Put(item);
  item->ApplyAttributes(params);
}

// ---- the renderer's entry points ----

void TKLXHTMLRender::PrepareText(const String& Text, int MaxWidth, bool AutoWrap) {
  TKLXHTMLData* data = FData;
  if (data != nullptr) PrepareToData(Text, MaxWidth, AutoWrap, data);
}

void TKLXHTMLRender::PrepareToData(const String& Text, int MaxWidth, bool AutoWrap, TKLXHTMLData*& CurData) {
  struct TRestore {
    TKLXHTMLRender* render;
    TKLXHTMLData* previous;
    ~TRestore() { render->FData = previous; }
  } restore{this, FData};
  FData = CurData;
  CurData->SetRender(this);
  CurData->FMaxWidth = MaxWidth;
  CurData->ClearArray();
  try {
    TKLXHTMLParser(this, CurData, Text, AutoWrap, false).Run();
    CalcTokenSizes(CurData);
  } catch (const Exception&) {
    // The mark-up could not be read: the text is shown as it stands.
    CurData->ClearArray();
    try {
      TKLXHTMLParser(this, CurData, Text, AutoWrap, true).Run();
      CalcTokenSizes(CurData);
    } catch (const Exception&) {
      CurData->ClearArray();
      CalcTokenSizes(CurData);
    }
  }
}
