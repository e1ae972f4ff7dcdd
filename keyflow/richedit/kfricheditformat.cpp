// Character and paragraph formats of a Keyflow rich edit's selection:
// fonts, styles and highlight, indents, tabs, spacing, bullets and numbered
// lists; the font dialog; the edit commands menus ask about; and lengths in
// twips converted to and from the control's measurement units.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFIntlTexts.h"
#include "keyflow/common/KFStrings.h"
#include "keyflow/richedit/kfrichedit.h"
#include "keyflow/richedit/kfrichstrings.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/WinUser.h"

namespace {

constexpr int kTwipsPerInch = 1440;
constexpr int kTwipsPerPoint = 20;
constexpr double kCentimetersPerInch = 2.54;
// The name fields of the Windows font records hold 32 characters including the terminating null,
// so 31 are left for the name.
constexpr int kFaceNameChars = 31;
constexpr int kDefaultBulletIndent = 720;
constexpr int kDefaultNumberingIndent = 360;
constexpr UINT kParaFormatSize = 156;  // the record without the second version's fields
// Real character sets fit in a byte, 0 to 255, so this value can stand for "no font reported"
// without clashing with one.
constexpr WORD kCharsetUnknown = 0x8000;
// Colour is left out on purpose: SetRichEditFontAttributes adds CFM_COLOR only when it is given a
// colour.
constexpr DWORD kFontAttributesMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_SIZE | CFM_FACE |
                                      CFM_CHARSET;
// Line spacing rule 5 counts twentieths of a line.
constexpr BYTE kSpacingInLines = 5;
constexpr LONG kOneAndHalfLines = 30;
constexpr LONG kDoubleLines = 40;
constexpr char kHighlightWord[] = "\\highlight";
// The terminating null is not counted, so the length can be added to a match position to land just
// behind the word.
constexpr std::size_t kHighlightLength = sizeof(kHighlightWord) - 1;

// The control uses the same bit values for a style in the mask and in the effects, so one result
// serves both fields. Zero means the style has no bit.
DWORD StyleBit(TFontStyle style) {
  switch (style) {
    case fsBold: return CFM_BOLD;
    case fsItalic: return CFM_ITALIC;
    case fsUnderline: return CFM_UNDERLINE;
    case fsStrikeOut: return CFM_STRIKEOUT;
  }
  return 0;
}

// The option's ordinal is the index into kBits, so the table must keep the order of the
// enumeration and end at rpoLineSpacing. An option inserted in one place only would shift the mask
// bits of those after it.
DWORD ParaMask(TkfRichEditParaOptions options) {
  static constexpr DWORD kBits[] = {PFM_ALIGNMENT, PFM_NUMBERING,  PFM_OFFSET,      PFM_RIGHTINDENT, PFM_STARTINDENT,
                                    PFM_TABSTOPS,  PFM_SPACEBEFORE, PFM_SPACEAFTER, PFM_LINESPACING};
  DWORD mask = 0;
  for (int i = 0; i <= rpoLineSpacing; ++i)
    if (options.Contains(static_cast<TkfRichEditParaOption>(i))) mask |= kBits[i];
  return mask;
}

// The first enumerated font's character set stops the enumeration.
int FirstCharset(const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM data) {
  *reinterpret_cast<WORD*>(data) = lf->lfCharSet;
  return 0;
}

// Products of lengths with 1440 or 2.54 carry binary noise (1.15 × 1440 is
// 1655.9999...): the noise must not cost a twip when truncating.
int TruncTwips(double value) { return static_cast<int>(std::trunc(std::round(value * 1e6) / 1e6)); }

// True when the backslash at `at` starts a control word, not the second half of an escaped "\\".
bool IsControlWord(const std::string& rtf, std::size_t at) {
  // Backslashes pair up from the left, so an even number before this one leaves it free to start a
  // word. With one in front (\\highlight, found at the second backslash) the count is 1 and the
  // answer is false; with two in front it is true. The loop's first test stops it at the start of
  // the text.
  std::size_t backslashes = 0;
  while (at > backslashes && rtf[at - backslashes - 1] == '\\') ++backslashes;
  return backslashes % 2 == 0;
}

}  // namespace

// ---- character format

void TkfCustomRichEdit::SetRichEditFontAttributes(const String& FontName, int FontSize, TFontStyles FontStyle,
                                                  TColor FontColor) {
  CHARFORMAT2W cf;
  // The mask covers the four styles whether or not FontStyle holds them, so a style missing there
  // is switched off instead of being left as it was. With clNone the colour stays out of the mask
  // and the text keeps its own.
  cf.dwMask = kFontAttributesMask | (FontColor != clNone ? CFM_COLOR : 0);
  const String face = FontName.substr(0, kFaceNameChars);
  std::copy(face.begin(), face.end(), cf.szFaceName);
  cf.bCharSet = static_cast<BYTE>(GetCharSetOfFontName(FontName));
  if (FontColor != clNone) cf.crTextColor = static_cast<COLORREF>(ColorToRGB(FontColor));
  for (TFontStyle s : {fsBold, fsItalic, fsUnderline, fsStrikeOut})
    if (FontStyle.Contains(s)) cf.dwEffects |= StyleBit(s);
  // The control measures character height in twips: 12 points become 240.
  cf.yHeight = FontSize * kTwipsPerPoint;
  SendMessage(GetHandle(), EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
}

// Changes a single style and leaves size, face and the other styles of the selection alone. It
// does not call BeginFieldEdit; SetBold, SetItalic and SetUnderline do that first, and a new
// caller has to as well.
void TkfCustomRichEdit::SetStyleAttribute(TFontStyle Attr, bool AttrOn) {
  const DWORD bit = StyleBit(Attr);
  if (bit == 0) return;
  CHARFORMAT2W cf;
  SendMessage(GetHandle(), EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  // The read filled in the whole record. Narrowing the mask to one bit keeps the other attributes
  // from being written back, which would flatten a selection of mixed formats to one.
  cf.dwMask = bit;
  if (AttrOn) cf.dwEffects |= bit;
  else cf.dwEffects &= ~bit;
  SendMessage(GetHandle(), EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
}

void TkfCustomRichEdit::SetBold(bool val) {
  BeginFieldEdit();
  SetStyleAttribute(fsBold, val);
}

void TkfCustomRichEdit::SetItalic(bool val) {
  BeginFieldEdit();
  SetStyleAttribute(fsItalic, val);
}

void TkfCustomRichEdit::SetUnderline(bool val) {
  BeginFieldEdit();
  SetStyleAttribute(fsUnderline, val);
}

// The value -1 asks for the highlight to be removed: the highlight words are taken out of the
// selection's RTF, and the control's own colour is then used as the background. The version test
// comes after that, so the RTF step runs with a version 1 control too. From version 2 on the
// selection is collapsed at the end.
void TkfCustomRichEdit::SetTextBackgroundColor(TColor BackColor) {
  if (BackColor == static_cast<TColor>(-1)) {
    UpdateHighlight();
    BackColor = static_cast<TColor>(ColorToRGB(GetColor()));
  }
  if (GetRichEditVersion() < 2) return;
  CHARFORMAT2W cf;
  cf.dwMask = CFM_BACKCOLOR;
  cf.crBackColor = static_cast<COLORREF>(BackColor);
  SendMessage(GetHandle(), EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  SetSelLength(0);
}

// A version 1 control has no character background to report, so the control's own colour stands in
// for it.
TColor TkfCustomRichEdit::GetTextBackgroundColor() {
  if (GetRichEditVersion() < 2) return static_cast<TColor>(ColorToRGB(GetColor()));
  CHARFORMAT2W cf;
  cf.dwMask = CFM_BACKCOLOR;
  SendMessage(GetHandle(), EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  return static_cast<TColor>(cf.crBackColor);
}

// Works on the selection as RTF text: reads it into a stream, cuts out the highlight control words
// with their numbers, and puts the result back in place of the selection.
void TkfCustomRichEdit::UpdateHighlight() {
  TkfRichMemoryStream stream;
  GetRTFSelection(&stream);
  std::string rtf(static_cast<const char*>(stream.GetMemory()), static_cast<std::size_t>(stream.GetSize()));
  std::size_t at = 0;
  while ((at = rtf.find(kHighlightWord, at)) != std::string::npos) {
    // "\\highlight" is the text "\highlight" itself.
    if (!IsControlWord(rtf, at)) {
      // The search must move past the escaped text, or it would find the same place again without
      // end.
      at += kHighlightLength;
      continue;
    }
    std::size_t end = at + kHighlightLength;
    while (end < rtf.size() && rtf[end] >= '0' && rtf[end] <= '9') ++end;
    if (end < rtf.size() && rtf[end] == ' ') ++end;
    // The position stays where it is: the text behind the cut has moved up to it, so a highlight
    // word following directly is still found.
    rtf.erase(at, end - at);
  }
  // The old bytes have to go before the edited text is written, since that text may be shorter and
  // would leave a remainder of the old one behind.
  stream.Clear();
  if (!rtf.empty()) stream.WriteBuffer(rtf.data(), static_cast<Integer>(rtf.size()));
  PutRTFSelection(&stream);
}

// Asks Windows for the fonts of this name and takes the character set of the first one reported.
// The control's own font supplies the answer when no font is reported or when the patch switch
// skips the lookup.
int TkfCustomRichEdit::GetCharSetOfFontName(const String& FaceName) {
  int result = GetFont()->GetCharset();
  if (Patch[kfrpCharsetByName].AsBoolean()) return result;
  LOGFONTW lf;
  // DEFAULT_CHARSET makes the enumeration report the font in whatever character sets it has; a
  // specific one would limit the result to itself.
  lf.lfCharSet = DEFAULT_CHARSET;
  const String face = FaceName.substr(0, LF_FACESIZE - 1);
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  WORD charset = kCharsetUnknown;
  HDC dc = GetDC(nullptr);
  EnumFontFamiliesEx(dc, &lf, &FirstCharset, reinterpret_cast<LPARAM>(&charset), 0);
  ReleaseDC(nullptr, dc);
  if (charset != kCharsetUnknown) result = charset;
  return result;
}

// Loads the dialog with the selection's font, and writes back only when the user confirms.
// Cancelling leaves the text untouched, and BeginFieldEdit is not called.
void TkfCustomRichEdit::ExecuteFontDialog() {
  if (!FontDialog1) return;
  TTextAttributes* sel = GetSelAttributes();
  TFont* font = FontDialog1->GetFont();
  const TColor selectionColor = sel->GetColor();
  font->SetName(sel->GetName());
  font->SetStyle(sel->GetStyle());
  font->SetColor(selectionColor);
  font->SetSize(sel->GetSize());
  CHARFORMAT2W cf;
  SendMessage(GetHandle(), EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  // The two low bits hold the pitch and the rest the font family, so the family has to be masked
  // off before comparing.
  const BYTE pitch = cf.bPitchAndFamily & 3;
  font->SetPitch(pitch == FIXED_PITCH ? fpFixed : pitch == VARIABLE_PITCH ? fpVariable : fpDefault);
  TFontDialogOptions options = FontDialog1->GetOptions();
  // This option limits the list to fonts that both screen and printer have, which matters when the
  // text is laid out to the printer's width.
  if (EffectiveEditWidth() == rewPrinterSize) options.Include(fdWysiwyg);
  else options.Exclude(fdWysiwyg);
  FontDialog1->SetOptions(options);
  if (!FontDialog1->Execute()) return;
  BeginFieldEdit();
  // An unchanged colour is not applied: a selection of several colours keeps them.
  const TColor chosen = font->GetColor() == selectionColor ? clNone : font->GetColor();
  SetRichEditFontAttributes(font->GetName(), font->GetSize(), font->GetStyle(), chosen);
}

// ---- paragraph format

void TkfCustomRichEdit::GetParaFormat(TkfParaFormat2& Format) {
  // Resetting the record first means that without a window the caller gets an empty mask and
  // zeros. GetNumbering then reads renNone.
  Format = TkfParaFormat2{};
  // The control tells the two versions of the record apart by this size, so a version 1 control
  // must be given the short one.
  Format.cbSize = GetRichEditVersion() >= 2 ? sizeof(TkfParaFormat2) : kParaFormatSize;
  if (HandleAllocated()) SendMessage(GetHandle(), EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&Format));
}

void TkfCustomRichEdit::GetParaIndent(int& LeftIndent, int& RightIndent, int& FirstIndent) {
  LeftIndent = RightIndent = FirstIndent = 0;
  if (!HandleAllocated()) return;
  TkfParaFormat2 pf;
  pf.cbSize = kParaFormatSize;
  SendMessage(GetHandle(), EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
  // The control's dxOffset is the distance of the second and later lines from the first line, not
  // from the margin. SetParaFormat writes leftindent to the same field, so values read here can be
  // passed back unchanged.
  LeftIndent = pf.dxOffset;
  RightIndent = pf.dxRightIndent;
  FirstIndent = pf.dxStartIndent;
}

// Options decides which arguments count. The record is filled in regardless, but the control
// ignores fields whose mask bit is missing, so callers may pass zeros or an empty alignment for
// what they leave out. Lengths are in twips.
void TkfCustomRichEdit::SetParaFormat(TkfRichEditParaOptions Options, const String& alignment, bool bulletStyle,
                                      int leftindent, int rightindent, int firstlineindent, int tabCount,
                                      const int* tabArray, int SpaceBefore, int SpaceAfter, int LineSpacing,
                                      int LineSpacingRule) {
  BeginFieldEdit();
  TkfParaFormat2 pf;
  pf.cbSize = GetRichEditVersion() >= 2 ? sizeof(TkfParaFormat2) : kParaFormatSize;
  pf.dwMask = ParaMask(Options);
  pf.wNumbering = bulletStyle ? PFN_BULLET : 0;
  pf.dxOffset = leftindent;
  pf.dxRightIndent = rightindent;
  pf.dxStartIndent = firstlineindent;
  pf.dySpaceBefore = SpaceBefore;
  pf.dySpaceAfter = SpaceAfter;
  // Rules 1 and 2 are sent as multiples of a line: 30/20 is one and a half lines, 40/20 is two.
  // LineSpacing is ignored for them; for other rules it goes to the control together with the rule
  // as given.
  if (LineSpacingRule == 1 || LineSpacingRule == 2) {
    pf.bLineSpacingRule = kSpacingInLines;
    pf.dyLineSpacing = LineSpacingRule == 1 ? kOneAndHalfLines : kDoubleLines;
  } else {
    pf.bLineSpacingRule = static_cast<BYTE>(LineSpacingRule);
    pf.dyLineSpacing = LineSpacing;
  }
  // Must live as long as the reference below, which is bound to it when there is no global text
  // object.
  const TkfRichEditParagraphDlg defaults;
  const TkfRichEditParagraphDlg& texts =
      kfGlobalIntl() ? *kfGlobalIntl()->GetRichEdit()->GetParagraphDialog() : defaults;
  // Alignment arrives as the caption shown in the paragraph dialog, so it is compared with the
  // texts in use now. Text matching none of the three, an empty one included, means centred.
  if (alignment == texts.AlignLeft) pf.wAlignment = PFA_LEFT;
  else if (alignment == texts.AlignRight) pf.wAlignment = PFA_RIGHT;
  else if (alignment == texts.AlignJustify) pf.wAlignment = PFA_JUSTIFY;
  else pf.wAlignment = PFA_CENTER;
  if (Options.Contains(rpoTabs)) {
    // The count is held between 0 and the size of the control's tab array, so the copy cannot run
    // past its end. A null array gives an empty list whatever the count says.
    pf.cTabCount = static_cast<SHORT>(std::max(0, kfMin(tabCount, MAX_TAB_STOPS)));
    if (tabArray) std::copy_n(tabArray, pf.cTabCount, pf.rgxTabs);
    else pf.cTabCount = 0;
  }
  SendMessage(GetHandle(), EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
}

void TkfCustomRichEdit::SetBullet(bool val) {
  BeginFieldEdit();
  if (!val) {
    SetNumbering(renNone);
    return;
  }
  // SetNumbering does nothing when the selection already has bullets or the control is version 1.
  // The SetParaFormat call below still sends bullet and indent in those cases, and SetBulletIndent
  // relies on that to apply a new indent.
  SetNumbering(renBullet);
  const int indent = GetBulletIndent() == 0 ? kDefaultBulletIndent : GetBulletIndent();
  SetParaFormat(TkfRichEditParaOptions{rpoBullet, rpoLeftIndent}, String(), true, indent, 0, 0, 0, nullptr, 0, 0, 0, 0);
}

TkfRichEditNumberingLetter TkfCustomRichEdit::GetNumbering() {
  if (GetRichEditVersion() <= 1) return renNone;
  TkfParaFormat2 pf;
  GetParaFormat(pf);
  // The control clears this bit when the selected paragraphs differ in numbering, so a mixed
  // selection reads as renNone.
  if (!(pf.dwMask & PFM_NUMBERING)) return renNone;
  return static_cast<TkfRichEditNumberingLetter>(pf.wNumbering & 0xFF);
}

void TkfCustomRichEdit::SetNumbering(TkfRichEditNumberingLetter Value) {
  const TkfRichEditNumberingLetter current = GetNumbering();
  if (Value == current || GetRichEditVersion() < 2) return;
  TkfParaFormat2 pf;
  GetParaFormat(pf);
  // Only numbering and offset are written back; the other fields just read stay out of the mask
  // and keep their values in the control.
  pf.dwMask = PFM_NUMBERING | PFM_OFFSET;
  if (Value > renBullet) pf.dwMask |= PFM_NUMBERINGSTYLE;
  if (Value == renNone) {
    pf.wNumbering = 0;
    pf.dxOffset = 0;
    pf.wNumberingStyle = 0;
  } else if (current == renNone || current == renBullet) {
    if (Value > renBullet) {
      // A list that begins from plain or bulleted text starts at 1. The start value is left out of
      // the mask when one numbered kind replaces another, so the count is not reset there.
      pf.dwMask |= PFM_NUMBERINGSTART;
      pf.wNumberingStart = 1;
      // The default of 360 twips, a quarter inch, is stored in the field and so also holds for
      // bullets and lists made later.
      if (FBulletIndent == 0) FBulletIndent = kDefaultNumberingIndent;
    }
    pf.wNumbering = static_cast<WORD>(Value);
    if (FBulletIndent > 0) pf.dxOffset = FBulletIndent;
    pf.wNumberingStyle = FNumberingStyle;
  } else {
    // From one numbered kind to another: the kind and style change, the list goes on.
    pf.wNumbering = static_cast<WORD>(Value);
    // The offset is in the mask here too, but it still holds the value read from the control, so
    // the indent does not change.
    pf.wNumberingStyle = FNumberingStyle;
  }
  SendMessage(GetHandle(), EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
}

// Negative values are ignored. The new indent is kept for later lists and applied at once only if
// the selection is bulleted now; numbered paragraphs keep theirs.
void TkfCustomRichEdit::SetBulletIndent(int Value) {
  if (Value < 0) return;
  FBulletIndent = Value;
  if (HandleAllocated() && GetNumbering() == renBullet) SetBullet(true);
}

// ---- edit commands

bool TkfCustomRichEdit::CanPaste() {
  const bool readOnly = TCustomRichEdit::GetReadOnly();
  // A read-only control answers that it cannot paste, so the flag is lifted for the question and
  // restored right after. The result therefore tells about the clipboard, not about whether the
  // text may be edited.
  if (readOnly) TCustomRichEdit::SetReadOnly(false);
  bool answer = SendMessage(GetHandle(), EM_CANPASTE, 0, 0) != 0;
  if (readOnly) TCustomRichEdit::SetReadOnly(true);
  // If the clipboard cannot be opened, the control's own answer stands.
  if (!OpenClipboard(GetHandle())) return answer;
  // Zero starts the enumeration and also ends it. A metafile settles the answer and stops the
  // loop, while a bitmap only sets it to false, so a metafile listed later still wins.
  for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
    if (format == CF_METAFILEPICT || format == CF_ENHMETAFILE) {
      answer = true;
      break;
    }
    // A bitmap alone is nothing the control takes.
    if (format == CF_BITMAP) answer = false;
  }
  CloseClipboard();
  return answer;
}

bool TkfCustomRichEdit::CanUndo() { return SendMessage(GetHandle(), EM_CANUNDO, 0, 0) != 0; }

bool TkfCustomRichEdit::CanRedo() { return SendMessage(GetHandle(), EM_CANREDO, 0, 0) != 0; }

void TkfCustomRichEdit::Undo() { SendMessage(GetHandle(), EM_UNDO, 0, 0); }

void TkfCustomRichEdit::Redo() { SendMessage(GetHandle(), EM_REDO, 0, 0); }

// ---- units

String TkfCustomRichEdit::FormatUnitStr(double val) const {
  // Both suffixes are among the units kfRichSplitLength knows, so text made here can be read back
  // by UnitStrToTwips.
  return FloatToStr(val) + (GetMeasurementUnits() == muCentimeters ? u" cm" : u"''");
}

// Rounds to a fraction of a unit: twentieths of a centimetre or eighths of an inch unless the
// caller gives another number. Adding two thirds of an interval before cutting down sends a
// remainder of a third or more to the next step. With 20 intervals 1.98 becomes 2.0133, then 2013
// thousandths, and cutting to a multiple of 50 gives 2. Negative values mirror this, as both the
// truncation and the remainder work towards zero.
String TkfCustomRichEdit::RoundedFormatUnitStr(double units, int intervals) const {
  if (intervals == 0) intervals = GetMeasurementUnits() == muCentimeters ? 20 : 8;
  const double away = 1.0 / (intervals * 1.5);
  units += units >= 0 ? away : -away;
  Int64 n = static_cast<Int64>(std::trunc(units * 1000));
  // More than a thousand intervals are finer than the thousandths kept.
  const Int64 step = std::max<Int64>(1, 1000 / intervals);
  n -= n % step;
  return FormatUnitStr(static_cast<double>(n) / 1000);
}

// Splits "2.5 CM" into the number text "2.5" and the twips of one centimetre, about 566.93.
// TwipsPerUnit stays 0 when no known unit ends the text. The number itself is not checked here.
String kfRichSplitLength(const String& Text, double& TwipsPerUnit) {
  // The units a length may be typed in, with the twips of one.
  struct Unit {
    const char16_t* Name;
    double Twips;
  };
  // The first match wins, so the double apostrophe must stand before the single one; otherwise 2''
  // would lose just one mark and leave 2' as the number.
  static const Unit kUnits[] = {
      {u"cm", kTwipsPerInch / kCentimetersPerInch},
      {u"mm", kTwipsPerInch / kCentimetersPerInch / 10},
      {u"in", kTwipsPerInch},
      {u"pt", kTwipsPerInch / 72.0},
      {u"''", kTwipsPerInch},
      {u"\"", kTwipsPerInch},
      {u"'", kTwipsPerInch},
  };
  String number = Text;
  kfTrimRightSet(number, u" ");
  TwipsPerUnit = 0;
  for (const Unit& u : kUnits) {
    const std::size_t n = std::char_traits<char16_t>::length(u.Name);
    if (number.size() < n) continue;
    bool same = true;
    for (std::size_t i = 0; i < n; ++i) {
      Char c = number[number.size() - n + i];
      if (c >= u'A' && c <= u'Z') c = static_cast<Char>(c - u'A' + u'a');
      same = same && c == u.Name[i];
    }
    if (!same) continue;
    number.resize(number.size() - n);
    TwipsPerUnit = u.Twips;
    break;
  }
  // Removes the blanks between number and unit, which the first trim could not reach.
  kfTrimRightSet(number, u" ");
  while (!number.empty() && number.front() == u' ') number.erase(0, 1);
  return number;
}

int TkfCustomRichEdit::UnitStrToTwips(const String& str) const {
  double twipsPerUnit = 0;
  const double value = StrToFloat(kfRichSplitLength(str, twipsPerUnit));
  // A length without a unit is in the editor's unit.
  return twipsPerUnit > 0 ? TruncTwips(value * twipsPerUnit) : UnitsToTwips(value);
}

// Fractions of a twip are cut off: 2 cm is 1133.86 twips and gives 1133.
int TkfCustomRichEdit::UnitsToTwips(double val) const {
  double twips = val * kTwipsPerInch;
  if (GetMeasurementUnits() == muCentimeters) twips /= kCentimetersPerInch;
  return TruncTwips(twips);
}

double TkfCustomRichEdit::TwipsToUnits(int val) const {
  double units = static_cast<double>(val) / kTwipsPerInch;
  if (GetMeasurementUnits() == muCentimeters) units *= kCentimetersPerInch;
  // Two decimals are coarser than a twip, which hides what UnitsToTwips cut off: 1133 twips are
  // 1.9985 cm and show as 2 again.
  return static_cast<double>(Round(units * 100)) / 100;
}
