// The HTML parser: parse flow, text and character references, attribute
// values, pictures and the handlers shared by many elements.
#include "klx/text/KLXHTMLParser.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "klx/core/KLXHTMLEntityNames.h"
#include "klx/text/KLXDTD.h"
#include "klx/text/KLXHTMLLex.h"
#include "klx/text/KLXTextEncoding.h"
#include "klx/text/KLXTokenBand.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Graphics.h"

namespace {

TObject* NewHTMLParser(TObject*) { return new TKLXHTMLParser; }

constexpr const char16_t* kStartSymbol = u"HTML_DOCUMENT";
constexpr Integer kMaxCodePoint = 0x10FFFF;
constexpr Char kHiddenTagOpen = u'<';
constexpr const char16_t* kHiddenTagClose = u" >";

// Tab, line feed, carriage return and space, told with one comparison for
// the characters above them, which most are.
bool IsBlank(Char c) { return c <= 32 && ((0x100002600ull >> c) & 1) != 0; }

bool IsDigit(Char c) { return c >= u'0' && c <= u'9'; }

int HexDigit(Char c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool IsNameChar(Char c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || IsDigit(c); }

void AppendCodePoint(String& out, Integer code) {
  if (code <= 0xFFFF) {
    out += static_cast<Char>(code);
    return;
  }
  code -= 0x10000;
  out += static_cast<Char>(0xD800 + (code >> 10));
  out += static_cast<Char>(0xDC00 + (code & 0x3FF));
}

// A numeric reference at s[at] ("&#"); the end of the reference in `end`.
// Zero, surrogates and values beyond Unicode name no character: they read as
// the replacement character U+FFFD, as browsers read them.
bool DecodeNumeric(const String& s, size_t at, Integer& code, size_t& end) {
  size_t i = at + 2;
  const bool hex = i < s.size() && (s[i] == u'x' || s[i] == u'X');
  if (hex) ++i;
  const size_t digits = i;
  long long value = 0;
  for (; i < s.size(); ++i) {
    const int d = hex ? HexDigit(s[i]) : (IsDigit(s[i]) ? s[i] - u'0' : -1);
    if (d < 0) break;
    value = value * (hex ? 16 : 10) + d;
    if (value > kMaxCodePoint) value = kMaxCodePoint + 1;  // stays out of range
  }
  if (i == digits) return false;
  const bool none = value == 0 || value > kMaxCodePoint || (value >= 0xD800 && value <= 0xDFFF);
  code = none ? 0xFFFD : static_cast<Integer>(value);
  end = i < s.size() && s[i] == u';' ? i + 1 : i;
  return true;
}

// Only a plain file: a document may not make the engine read a device or a
// pipe. A name that is no valid text (a lone surrogate) names no file.
bool IsPlainFile(const String& aFile) {
  try {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(aFile), error);
  } catch (const std::exception&) {
    return false;
  }
}

// The file, its links followed, lies in aFolder (the current folder when
// empty) or below it.
bool LiesInFolder(const String& aFile, const String& aFolder) {
  try {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path folder = fs::weakly_canonical(aFolder.empty() ? fs::current_path() : fs::path(aFolder), error);
    if (error) return false;
    const fs::path file = fs::weakly_canonical(fs::path(aFile), error);
    if (error) return false;
    const fs::path rest = file.lexically_relative(folder);
    return !rest.empty() && *rest.begin() != ".." && rest.is_relative();
  } catch (const std::exception&) {
    return false;
  }
}



}  // namespace

const std::array<const char16_t*, 96> KLXLatin1EntityNames = {
    u"nbsp",   u"iexcl",  u"cent",   u"pound",  u"curren", u"yen",    u"brvbar", u"sect",   u"uml",    u"copy",
    u"ordf",   u"laquo",  u"not",    u"shy",    u"reg",    u"macr",   u"deg",    u"plusmn", u"sup2",   u"sup3",
    u"acute",  u"micro",  u"para",   u"middot", u"cedil",  u"sup1",   u"ordm",   u"raquo",  u"frac14", u"frac12",
    u"frac34", u"iquest", u"Agrave", u"Aacute", u"Acirc",  u"Atilde", u"Auml",   u"Aring",  u"AElig",  u"Ccedil",
    u"Egrave", u"Eacute", u"Ecirc",  u"Euml",   u"Igrave", u"Iacute", u"Icirc",  u"Iuml",   u"ETH",    u"Ntilde",
    u"Ograve", u"Oacute", u"Ocirc",  u"Otilde", u"Ouml",   u"times",  u"Oslash", u"Ugrave", u"Uacute", u"Ucirc",
    u"Uuml",   u"Yacute", u"THORN",  u"szlig",  u"agrave", u"aacute", u"acirc",  u"atilde", u"auml",   u"aring",
    u"aelig",  u"ccedil", u"egrave", u"eacute", u"ecirc",  u"euml",   u"igrave", u"iacute", u"icirc",  u"iuml",
    u"eth",    u"ntilde", u"ograve", u"oacute", u"ocirc",  u"otilde", u"ouml",   u"divide", u"oslash", u"ugrave",
    u"uacute", u"ucirc",  u"uuml",   u"yacute", u"thorn",  u"yuml"};

namespace {

// The names the parser decodes, sorted for a binary search (the first of
// a name as the list gives it), each marked when browsers also read it
// without its semicolon: the Latin-1 names and amp, lt, gt, quot, with
// capital AMP, LT, GT, QUOT, COPY and REG.
struct TEntityName {
  std::u16string_view Name;
  Char Code;
  bool Legacy;
};

const std::vector<TEntityName>& EntityNames() {
  static const std::vector<TEntityName> table = [] {
    std::vector<TEntityName> t;
    for (const TKLXNamedEntity& e : KLXNamedEntities()) t.push_back({e.Name, e.Code, false});
    std::stable_sort(t.begin(), t.end(), [](const TEntityName& a, const TEntityName& b) { return a.Name < b.Name; });
    const auto mark = [&t](std::u16string_view aName) {
      const auto it = std::lower_bound(t.begin(), t.end(), aName,
                                       [](const TEntityName& e, std::u16string_view n) { return e.Name < n; });
      if (it != t.end() && it->Name == aName) it->Legacy = true;
    };
    for (const char16_t* n : KLXLatin1EntityNames) mark(n);
    for (const char16_t* n : {u"amp", u"lt", u"gt", u"quot", u"AMP", u"LT", u"GT", u"QUOT", u"COPY", u"REG"}) mark(n);
    return t;
  }();
  return table;
}

const TEntityName* FindEntity(std::u16string_view aName) {
  const std::vector<TEntityName>& t = EntityNames();
  const auto it = std::lower_bound(t.begin(), t.end(), aName,
                                   [](const TEntityName& e, std::u16string_view n) { return e.Name < n; });
  return it != t.end() && it->Name == aName ? &*it : nullptr;
}

// The longest name at the start of aText that browsers read without its
// semicolon too ("&gt", "&copy", "&eacute"); its character and length.
bool FindLegacyEntity(std::u16string_view aText, Char& aCode, size_t& aLength) {
  constexpr size_t kLongest = 6;  // "frac12", "middot"
  for (size_t n = std::min(aText.size(), kLongest); n >= 2; --n) {
    if (const TEntityName* e = FindEntity(aText.substr(0, n)); e && e->Legacy) {
      aCode = e->Code;
      aLength = n;
      return true;
    }
  }
  return false;
}

}  // namespace

const std::vector<TKLXHTMLEntity>& KLXHTMLEntities() {
  static const std::vector<TKLXHTMLEntity> table = [] {
    // nbsp stays a non-breaking blank, so it joins the words around it.
    std::vector<TKLXHTMLEntity> t;
    for (const TKLXNamedEntity& e : KLXNamedEntities()) t.push_back({e.Name, e.Code});
    return t;
  }();
  return table;
}

String DecodeEntities(const String& s) {
  size_t amp = s.find(u'&');
  if (amp == String::npos) return s;
  String out;
  out.reserve(s.size());
  size_t done = 0;
  while (amp != String::npos) {
    out.append(s, done, amp - done);
    done = amp;
    size_t end = amp + 1;
    if (end < s.size() && s[end] == u'#') {
      Integer code = 0;
      if (DecodeNumeric(s, amp, code, end)) {
        AppendCodePoint(out, code);
        done = end;
      }
    } else {
      while (end < s.size() && IsNameChar(s[end])) ++end;
      const std::u16string_view name = std::u16string_view(s).substr(amp + 1, end - amp - 1);
      Char code = 0;
      size_t length = 0;
      const TEntityName* named = end < s.size() && s[end] == u';' && !name.empty() ? FindEntity(name) : nullptr;
      if (named) {
        out += named->Code;
        done = end + 1;
      } else if (FindLegacyEntity(name, code, length)) {
        out += code;
        done = amp + 1 + length;
      }
    }
    if (done == amp) {  // not a reference: the ampersand stays
      out += u'&';
      done = amp + 1;
    }
    amp = s.find(u'&', done);
  }
  out.append(s, done, String::npos);
  return out;
}

TColor ColorFromText(const String& s) {
  if (s.empty()) return clDefault;
  if (s.front() == u'#') {
    if (s.size() != 7) return clDefault;
    Integer v = 0;
    for (size_t i = 1; i < s.size(); ++i) {
      const int d = HexDigit(s[i]);
      if (d < 0) return clDefault;
      v = v * 16 + d;
    }
    const Integer r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
    return static_cast<TColor>(r | (g << 8) | (b << 16));
  }
  Integer color = 0;
  return IdentToColor(u"cl" + s, color) ? static_cast<TColor>(color) : clDefault;
}

Integer ParseLength(const String& s) {
  constexpr Integer kDefault = -100;
  if (s.empty()) return kDefault;
  size_t i = 0;
  long long n = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    n = n * 10 + (s[i] - u'0');
    if (n > 0x7FFFFFFF) return kDefault;
  }
  if (i == s.size()) return static_cast<Integer>(n);
  if (i == 0 || i + 1 != s.size()) return kDefault;
  if (s[i] == u'%') return n == 0 ? -1 : static_cast<Integer>(std::max<long long>(-n, -100));
  if (s[i] == u'*') return static_cast<Integer>(std::max<long long>(-n - 100, -0x7FFFFFFF));
  return kDefault;
}

bool TryParseLength(const String& s, Integer& aLength) {
  // Digits, then at most one "%" or "*".
  size_t digits = 0;
  while (digits < s.size() && IsDigit(s[digits])) ++digits;
  if (digits == 0 || digits + 1 < s.size()) return false;
  if (digits < s.size() && s[digits] != u'%' && s[digits] != u'*') return false;
  long long n = 0;
  for (size_t i = 0; i < digits; ++i)
    if ((n = n * 10 + (s[i] - u'0')) > 0x7FFFFFFF) return false;  // too large to be a length
  aLength = ParseLength(s);
  return true;
}

// ---- TKLXHTMLCell ----

ORV_CLASS_IMPL(TKLXHTMLCell, TKLXCell)

const TKLXCell::TLook& TKLXHTMLCell::DefaultLook() const {
  static const TLook defaults = [] {
    const TKLXTableRow row(nullptr);
    TLook look;
    look.Height = row.Height;
    look.VAlign = row.VAlign;
    return look;
  }();
  return defaults;
}

// ---- TKLXHTMLImage ----

ORV_CLASS_IMPL(TKLXHTMLImage, TKLXImage)

TKLXHTMLImage::TKLXHTMLImage(TKLXParsedTextList* aParent, const String& aSrc, const String& aWidth,
                             const String& aHeight, const String& aImageIndex, const String& aFolder,
                             TKLXGraphicErrorEvent aOnGraphicError)
    : TKLXImage(aParent), Folder(aFolder) {
  Src = aSrc;
  FWidth = aWidth;
  FHeight = aHeight;
  FImageIndex = aImageIndex;
  FOnGraphicError = std::move(aOnGraphicError);
}

String TKLXHTMLImage::FileName() const {
  if (Src.empty() || IsVariableRef(Src) || Src.find(u"://") != String::npos) return {};
  String path = Src;
  std::replace(path.begin(), path.end(), u'\\', u'/');
  // Only the document's folder and the folders below it: no absolute path
  // (nor a share on another machine), and no way up out of the folder.
  if (path.front() == u'/') return {};
  try {
    const std::filesystem::path relative = std::filesystem::path(path).lexically_normal();
    if (relative.empty() || *relative.begin() == "..") return {};
    path = relative.u16string();
  } catch (const std::exception&) {
    return {};
  }
  if (Folder.empty()) return path;
  return Folder + u"/" + path;
}

void TKLXHTMLImage::Load() {
  if (FLoaded) return;
  FLoaded = true;
  const String file = FileName();
  if (!file.empty() && IsPlainFile(file) && LiesInFolder(file, Folder)) {
    try {
      FPicture->LoadFromFile(file);
    } catch (const Exception&) {
      // A picture that cannot be read stays empty; drawing shows a placeholder.
    }
  }
  if (FWidth.empty()) FWidth = IntToStr(FPicture->GetWidth());
  if (FHeight.empty()) FHeight = IntToStr(FPicture->GetHeight());
}

void TKLXHTMLImage::CalcClientSize(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                                   bool aWordWrap) {
  Load();
  TKLXImage::CalcClientSize(aCanvas, aDisplayRect, aDefFont, aAutoSize, aWordWrap);
}

void TKLXHTMLImage::Render(TCanvas* aCanvas, const TRect& aRect, const TPoint& aOffset, TFont* aDefFont,
                           TColor aBkColor, bool aAutoSize, bool aWordWrap, bool aMask) {
  Load();
  TKLXImage::Render(aCanvas, aRect, aOffset, aDefFont, aBkColor, aAutoSize, aWordWrap, aMask);
}

void TKLXHTMLImage::Store(TKLXWriter* AWriter) {
  Load();
  TKLXImage::Store(AWriter);
}

void TKLXHTMLImage::CopyTo(TKLXBaseText* aCopy) const {
  TKLXImage::CopyTo(aCopy);
  auto* copy = static_cast<TKLXHTMLImage*>(aCopy);
  copy->Folder = Folder;
  copy->FLoaded = FLoaded;
}

// ---- TKLXHTMLParser ----

ORV_CLASS_IMPL_FACTORY(TKLXHTMLParser, TKLXExtParser, NewHTMLParser)

TKLXHTMLParser::TKLXHTMLParser() : TKLXExtParser(new TKLXHTMLLex), FDTD(new TKLXDTD(this)) {
  // The blanks around the document's frame and the head's elements are line
  // ends: kept, they would end the head early or start a second body.
  FBlankFreeTags = {u"!DOCTYPE", u"HTML",  u"/HTML",   u"HEAD",  u"/HEAD", u"BODY",   u"/BODY",  u"TITLE",
                    u"/TITLE",   u"META",  u"LINK",    u"BASE",  u"STYLE", u"/STYLE", u"SCRIPT", u"/SCRIPT"};
  BuildHtmlDtd();
}

TKLXHTMLParser::~TKLXHTMLParser() { delete FDTD; }

TClass TKLXHTMLParser::GetLexClass() const { return TKLXHTMLLex::StaticClass(); }

std::unique_ptr<TKLXParsedTextList> TKLXHTMLParser::Parse(TStream* aStream, TKLXGraphicErrorEvent aGraphicErrorEvent,
                                                         TKLXGetVariableEvent aGetVariable,
                                                         TKLXEmbdControlEvent aEmbdControlCreated,
                                                         TKLXRepeatEvent aRepeatEvent) {
  FGraphicErrorEvent = std::move(aGraphicErrorEvent);
  FGetVariable = std::move(aGetVariable);
  FEmbdControlCreated = std::move(aEmbdControlCreated);
  FRepeatEvent = std::move(aRepeatEvent);
  FImageFolder = DocumentFolder;
  if (FImageFolder.empty()) {
    if (auto* file = dynamic_cast<TFileStream*>(aStream)) {
      const std::filesystem::path folder = std::filesystem::path(file->GetFileName()).parent_path();
      FImageFolder = folder.u16string();
    }
  }
  ClearTokens();
  ReadTokens(KLXDecodedStream(aStream, TKLXDeclaredCharset::Html).get());
  FStyle.Clear();
  FHiddenModeRef = 0;
  FParagraphInsertedAtEnd = false;
  auto root = std::make_unique<TKLXParsedTextList>(nullptr);
  TKLXParsedTextList* text = root.get();
  // A document that stops matching keeps what was built up to there.
  FDTD->Check(kStartSymbol, text);
  // Nothing of the document stays with the parser: the styles an unclosed
  // tag left open are dropped now, not when the next document starts.
  ClearTokens();
  FStyle.Clear();
  FParagraphInsertedAtEnd = false;
  root->ApplyVariables(FGetVariable);
  return root;
}

bool TKLXHTMLParser::TagSeparatesWords(const TKLXTagToken& aTag) const {
  // Blocks, list items, table parts, line breaks and what stands in a line
  // as a thing of its own (a picture, a control); the tags of text styles,
  // comments and tags of no element leave a word whole.
  static const TKLXTagNameSet kSeparating = [] {
    TKLXTagNameSet names;
    for (const char16_t* name :
         {u"ADDRESS", u"BLOCKQUOTE", u"BODY",    u"BR",     u"BUTTON", u"CAPTION", u"CENTER",   u"CONTROL",
          u"DD",      u"DIV",        u"DL",      u"DT",     u"FIELDSET", u"FORM",  u"H1",       u"H2",
          u"H3",      u"H4",         u"H5",      u"H6",     u"HEAD",   u"HR",      u"HTML",     u"IMG",
          u"INPUT",   u"ITEM",       u"LEGEND",  u"LI",     u"NOSCRIPT", u"OBJECT", u"OL",      u"OPTION",
          u"P",       u"PRE",        u"REPEAT",  u"SELECT", u"TABLE",  u"TBODY",   u"TD",       u"TEXTAREA",
          u"TFOOT",   u"TH",         u"THEAD",   u"TITLE",  u"TR",     u"TREE",    u"UL"}) {
      names.insert(name);
      names.insert(String(u"/") + name);
    }
    return names;
  }();
  return kSeparating.count(aTag.TokenText) > 0;
}

bool TKLXHTMLParser::GetAttrValue(const String& aName, String& aValue) {
  aValue.clear();
  // Most tags have no attribute: no look-up then.
  if (!TokenIsTag() || !TokenAsTag()->Attributes.HasLines()) return false;
  const bool present = TokenAsTag()->GetAttr(aName, aValue);
  if (present && IsVariableRef(aValue)) aValue = ResolveVariable(Token(), aValue, FGetVariable);
  return present;
}

String TKLXHTMLParser::RawAttr(const String& aName) const {
  String value;
  if (TokenIsTag() && TokenAsTag()->Attributes.HasLines()) TokenAsTag()->GetAttr(aName, value);
  return value;
}

Integer TKLXHTMLParser::IntAttr(const String& aName, Integer aDefault) {
  String value;
  if (!GetAttrValue(aName, value)) return aDefault;
  return StrToIntDef(value, aDefault);
}

void TKLXHTMLParser::AddHiddenToken(TKLXParsedTextList* aParent) {
  const TKLXToken* token = Token();
  if (!aParent || !token || token->TokenType == ttEOF) return;
  String text;
  if (token->TokenType == ttTAG) {
    const auto* tag = static_cast<const TKLXTagToken*>(token);
    text.reserve(tag->TokenText.size() + 3);
    text += kHiddenTagOpen;
    text += tag->TokenText;
    if (tag->Attributes.HasLines()) {
      const TStringList* attributes = tag->Attributes;
      const Integer count = attributes->GetCount();
      for (Integer i = 0; i < count; ++i) {
        text += u' ';
        text += attributes->Get(i);
      }
    }
    text += kHiddenTagClose;
  } else if (token->TokenType == ttTEXT) {
    text = static_cast<const TKLXTextToken*>(token)->TokenText;
  }
  aParent->AddSubitem(new TKLXHiddenText(aParent, std::move(text)));
}

void TKLXHTMLParser::DiscardNode(TKLXParsedTextList*& aParsedText) {
  if (!aParsedText) return;
  aParsedText->Chop();
  aParsedText = nullptr;
}

String TKLXHTMLParser::FontSizeToPoints(const String& aText) {
  String s = aText;
  if (IsVariableRef(s)) s = ResolveVariable(this, s, FGetVariable);
  int sign = 0;
  if (!s.empty() && (s.front() == u'+' || s.front() == u'-')) {
    sign = s.front() == u'+' ? 1 : -1;
    s.erase(0, 1);
    if (IsVariableRef(s)) s = ResolveVariable(this, s, FGetVariable);
  }
  const String base = FStyle.GetBaseFontSize();
  Integer b = 1;
  for (size_t i = 0; i < HtmlFontSizes.size(); ++i)
    if (IntToStr(HtmlFontSizes[i]) == base) {
      b = static_cast<Integer>(i) + 1;
      break;
    }
  const long long v = StrToIntDef(s, 0);
  long long index = sign == 0 ? v : b + sign * v;
  index = std::clamp<long long>(index, 1, 7);
  return IntToStr(HtmlFontSizes[index - 1]);
}

void TKLXHTMLParser::HandleText(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage) {
  if (aStage != esData) return;
  if (InHiddenMode()) {
    AddHiddenToken(aParsedText);
    return;
  }
  if (!aParsedText) return;
  // The token's text is read in place; a copy is made only to decode
  // character references.
  static const String kNoText;
  const TKLXToken* token = Token();
  const String& raw = token && (token->TokenType == ttTEXT || token->TokenType == ttTAG)
                          ? static_cast<const TKLXTextToken*>(token)->TokenText
                          : kNoText;
  String decoded;
  if (raw.find(u'&') != String::npos) decoded = DecodeEntities(raw);
  const String& t = decoded.empty() ? raw : decoded;
  auto addWord = [&](const Char* aWord, size_t aCount) {
    auto* node = new TKLXText(aWord, aCount, aParsedText);
    aParsedText->AddSubitem(node);
    FStyle.SetStyle(node);
  };
  static constexpr Char kBlank = u' ';
  size_t i = 0;
  while (true) {
    bool blank = false;
    while (i < t.size() && IsBlank(t[i])) {
      ++i;
      blank = true;
    }
    if (blank) addWord(&kBlank, 1);
    if (i >= t.size()) break;
    const size_t start = i;
    while (i < t.size() && !IsBlank(t[i])) ++i;
    addWord(t.data() + start, i - start);
  }
}

void TKLXHTMLParser::HandleHidden(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage) {
  switch (aStage) {
    case esOpenTag:
      AddHiddenToken(aParsedText);
      EnterHiddenMode();
      break;
    case esCloseTag:
      AddHiddenToken(aParsedText);
      break;
    case esElementSuccess:
    case esElementFail:
      LeaveHiddenMode();
      break;
    default:
      break;
  }
}

void TKLXHTMLParser::KeepAsHidden(TKLXParsedTextList*& aParsedText, TKLXEntryStage) {
  AddHiddenToken(aParsedText);
  NextToken();
}

void TKLXHTMLParser::InsertParagraphTag(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage) {
  // One paragraph at most in front of a token: a token that the paragraph
  // could not take would otherwise ask for the next one without end (the
  // band keeps inserted tags when an attempt is undone). The second time it
  // is kept as hidden text instead.
  const TKLXToken* before = Token();
  bool& inserted = before ? before->Marked : FParagraphInsertedAtEnd;
  if (inserted) {
    KeepAsHidden(aParsedText, aStage);
    return;
  }
  inserted = true;
  // The blanks between blocks (the line ends of a document laid out in
  // lines) are no paragraph.
  if (TokenIsText() && TokenText() == u" ") {
    KeepAsHidden(aParsedText, aStage);
    return;
  }
  AddTag(u"P");
}

void TKLXHTMLParser::HeadException(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage) {
  // A start tag of the document or of the head read inside the head opens
  // nothing new.
  static const TKLXTagNameSet kOpened = {u"HTML", u"HEAD"};
  // What may follow comments in a document's prologue and head.
  static const TKLXTagNameSet kAfterComments = {u"TITLE", u"BASE",  u"SCRIPT", u"STYLE", u"META", u"LINK",
                                                u"OBJECT", u"HTML", u"HEAD",   u"/HEAD", u"BODY"};
  auto tagText = [](const TKLXToken* t) -> const String* {
    return t && t->TokenType == ttTAG ? &static_cast<const TKLXTagToken*>(t)->TokenText : nullptr;
  };
  auto skipped = [&tagText](const TKLXToken* t) {
    const String* tag = tagText(t);
    return (tag && *tag == kKLXHTMLCommentTag) ||
           (t && t->TokenType == ttTEXT && static_cast<const TKLXTextToken*>(t)->TokenText == u" ");
  };
  const TKLXTokenBand* band = GetBand();
  Integer i = GetPosition();
  const String* tag = tagText(band->TokenAt(i));
  bool keep = tag && kOpened.count(*tag) > 0;
  if (!keep && tag && *tag == kKLXHTMLCommentTag) {
    while (skipped(band->TokenAt(i))) ++i;
    const String* next = tagText(band->TokenAt(i));
    keep = next && kAfterComments.count(*next) > 0;
  }
  if (keep)
    KeepAsHidden(aParsedText, aStage);
  else
    InsertParagraphTag(aParsedText, aStage);
}

void TKLXHTMLParser::SkipToken(TKLXParsedTextList*&, TKLXEntryStage) { NextToken(); }

ORV_UNIT(KLXHTMLParser, UnitLevel::KlxText, 60,
         [] { RegisterTextParser(TKLXHTMLParser::StaticClass(), {"HTML", "HTM"}, false); }, [] {});
