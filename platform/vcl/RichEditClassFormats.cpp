// The rich edit window's formats of characters and paragraphs, its streams
// in and out, printing (EM_FORMATRANGE, EM_DISPLAYBAND), its lines and its font.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "platform/gdi/Gdi.h"
#include "platform/rtl/RtfReader.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/RichEditClassInternal.h"
#include "platform/vcl/RichTextEdit.h"

namespace richedit_class {

// ---- formats ----------------------------------------------------------------------

void RichEdit::ToCharFormat(const TRichCharFormat& f, CHARFORMAT2W& cf) {
  // Only the effects, sizes, colours, weight and face are written here. cbSize and dwMask stay
  // with the caller, as GetCharFormat() shows, since only it knows the structure's size and which
  // properties hold all over the range.
  cf.dwEffects = 0;
  if (f.Bold) cf.dwEffects |= CFE_BOLD;
  if (f.Italic) cf.dwEffects |= CFE_ITALIC;
  if (f.Underline) cf.dwEffects |= CFE_UNDERLINE;
  if (f.StrikeOut) cf.dwEffects |= CFE_STRIKEOUT;
  if (f.Protected) cf.dwEffects |= CFE_PROTECTED;
  if (!f.Link.empty()) cf.dwEffects |= CFE_LINK;
  // An automatic colour travels as an effect bit. The colour field is then written as 0, so a
  // reader has to test the bit before it uses the field.
  if (f.Color == kRichColorAuto) cf.dwEffects |= CFE_AUTOCOLOR;
  if (f.Highlight == kRichColorAuto) cf.dwEffects |= CFE_AUTOBACKCOLOR;
  if (f.Hidden) cf.dwEffects |= CFE_HIDDEN;
  if (f.Script == TRichScript::Super) cf.dwEffects |= CFE_SUPERSCRIPT;
  if (f.Script == TRichScript::Sub) cf.dwEffects |= CFE_SUBSCRIPT;
  cf.yOffset = f.Offset;
  cf.yHeight = f.Height;
  cf.crTextColor = f.Color == kRichColorAuto ? 0 : static_cast<COLORREF>(f.Color);
  cf.crBackColor = f.Highlight == kRichColorAuto ? 0 : static_cast<COLORREF>(f.Highlight);
  cf.bCharSet = static_cast<BYTE>(f.Charset);
  cf.wWeight = f.Bold ? FW_BOLD : FW_NORMAL;
  // The whole array is cleared first and at most LF_FACESIZE_RICH - 1 units are copied, so a name
  // that is too long is cut and still ends in a zero.
  std::fill(std::begin(cf.szFaceName), std::end(cf.szFaceName), u'\0');
  const std::size_t n = std::min<std::size_t>(f.Face.size(), LF_FACESIZE_RICH - 1);
  std::copy_n(f.Face.begin(), n, cf.szFaceName);
}

// Only the properties named in dwMask are taken over; the rest of f stands, which lets one call
// change a single property across runs that differ in others. Callers also send the older, shorter
// structure, so fields that exist only in CHARFORMAT2W are read when cbSize says they are there.
void RichEdit::FromCharFormat(const CHARFORMAT2W& cf, TRichCharFormat& f) {
  const DWORD m = cf.dwMask;
  const bool wide = cf.cbSize >= sizeof(CHARFORMAT2W);
  if (m & CFM_BOLD) f.Bold = (cf.dwEffects & CFE_BOLD) != 0;
  // This comes after the bold bit, so the weight wins when the mask names both: CFE_BOLD with a
  // wWeight of 400 ends as not bold. Weights between normal and bold are not kept; 600 becomes not
  // bold.
  if (wide && (m & CFM_WEIGHT)) f.Bold = cf.wWeight >= FW_BOLD;
  if (m & CFM_ITALIC) f.Italic = (cf.dwEffects & CFE_ITALIC) != 0;
  if (m & CFM_UNDERLINE) f.Underline = (cf.dwEffects & CFE_UNDERLINE) != 0;
  if (m & CFM_STRIKEOUT) f.StrikeOut = (cf.dwEffects & CFE_STRIKEOUT) != 0;
  if (m & CFM_PROTECTED) f.Protected = (cf.dwEffects & CFE_PROTECTED) != 0;
  if (wide && (m & CFM_HIDDEN)) f.Hidden = (cf.dwEffects & CFE_HIDDEN) != 0;
  // One mask bit test covers both scripts. Superscript is tested first and wins if both effects
  // are set; with neither set the text goes back to the normal line.
  if (wide && (m & CFM_SUBSCRIPT))
    f.Script = (cf.dwEffects & CFE_SUPERSCRIPT) ? TRichScript::Super
               : (cf.dwEffects & CFE_SUBSCRIPT) ? TRichScript::Sub
                                                : TRichScript::None;
  // Rich text holds half points.
  if (m & CFM_OFFSET) f.Offset = std::clamp<LONG>(cf.yOffset, -32760, 32760) / 10 * 10;
  // A height of zero or less is ignored and the old one stays. The upper limit is 32760 twips,
  // which is 1638 points.
  if ((m & CFM_SIZE) && cf.yHeight > 0) f.Height = std::min<LONG>(cf.yHeight, 1638 * 20);
  // Only the low three bytes, the red, green and blue, are kept from the field. The effect bit
  // decides before the field is looked at.
  if (m & CFM_COLOR)
    f.Color = (cf.dwEffects & CFE_AUTOCOLOR) ? kRichColorAuto : static_cast<std::int32_t>(cf.crTextColor & 0xFFFFFF);
  if (wide && (m & CFM_BACKCOLOR))
    f.Highlight = (cf.dwEffects & CFE_AUTOBACKCOLOR) ? kRichColorAuto : static_cast<std::int32_t>(cf.crBackColor & 0xFFFFFF);
  if (m & CFM_CHARSET) f.Charset = cf.bCharSet;
  if (m & CFM_FACE) {
    // The scan stops at the array's end as well as at a zero, so a name that fills the array
    // without a terminator is still read within bounds. An empty name leaves the face as it was.
    std::size_t n = 0;
    while (n < LF_FACESIZE_RICH && cf.szFaceName[n]) ++n;
    if (n > 0) f.Face.assign(cf.szFaceName, n);
  }
}

// The format of the selection (or the default): the mask tells which
// properties are the same all over it.
void RichEdit::GetCharFormat(WPARAM which, CHARFORMAT2W& cf) {
  // The size is kept in a local because cf is overwritten at the end, and it decides how much of
  // it may be written.
  const UINT size = cf.cbSize;
  TRichCharFormat first;
  // The mask starts with every property and loses a bit at each difference found, so a default or
  // typing format, which has nothing to be compared with, reports them all.
  DWORD same = CFM_ALL | CFM_BACKCOLOR | CFM_WEIGHT | CFM_HIDDEN | CFM_SUBSCRIPT;
  if (which == SCF_DEFAULT) {
    first = doc.DefaultFormat;
  } else if (anchor == caret) {
    first = TypingFormat();
  } else {
    bool any = false;
    // The first format visited is the yardstick for the later ones. With a bold run followed by a
    // plain one of the same height, CFM_BOLD and CFM_WEIGHT are cleared and CFM_SIZE stays, while
    // dwEffects still shows the first run's bold. Callers must therefore read a value only where
    // its mask bit is set.
    RichVisitFormats(doc, SelMin(), SelMax(), [&](const TRichCharFormat& f) {
      if (!any) {
        first = f;
        any = true;
        return;
      }
      if (f.Bold != first.Bold) same &= ~(CFM_BOLD | CFM_WEIGHT);
      if (f.Italic != first.Italic) same &= ~CFM_ITALIC;
      if (f.Underline != first.Underline) same &= ~CFM_UNDERLINE;
      if (f.StrikeOut != first.StrikeOut) same &= ~CFM_STRIKEOUT;
      if (f.Protected != first.Protected) same &= ~CFM_PROTECTED;
      // Links are compared only by whether there is one; two runs with different targets still
      // count as the same.
      if (f.Link.empty() != first.Link.empty()) same &= ~CFM_LINK;
      if (f.Hidden != first.Hidden) same &= ~CFM_HIDDEN;
      if (f.Script != first.Script) same &= ~CFM_SUBSCRIPT;
      if (f.Offset != first.Offset) same &= ~CFM_OFFSET;
      if (f.Height != first.Height) same &= ~CFM_SIZE;
      if (f.Color != first.Color) same &= ~CFM_COLOR;
      if (f.Highlight != first.Highlight) same &= ~CFM_BACKCOLOR;
      if (f.Charset != first.Charset) same &= ~CFM_CHARSET;
      if (f.Face != first.Face) same &= ~CFM_FACE;
    });
    // A selection in which no format was visited is answered like a bare caret.
    if (!any) first = TypingFormat();
  }
  CHARFORMAT2W out;
  ToCharFormat(first, out);
  out.cbSize = size;
  out.dwMask = same;
  // For the shorter structure the mask drops the bits whose fields it lacks, and just its own size
  // is copied, so that nothing is written past the caller's memory.
  if (size < sizeof(CHARFORMAT2W)) {
    out.dwMask &= ~(CFM_BACKCOLOR | CFM_WEIGHT | CFM_HIDDEN | CFM_SUBSCRIPT);
    std::memcpy(&cf, &out, std::min<std::size_t>(size, sizeof(CHARFORMAT2W)));
  } else {
    cf = out;
  }
}

// The flags choose the target in this order: the whole document, the default format alone, then
// the selection or the word at the caret. If that range is empty, the format waits for the next
// typed text.
bool RichEdit::SetCharFormat(WPARAM which, const CHARFORMAT2W& cf) {
  const auto change = [&](TRichCharFormat& f) { FromCharFormat(cf, f); };
  // Protecting or unprotecting text is not an edit of it.
  askProtected = (cf.dwMask & ~CFM_PROTECTED) != 0;
  // The destructor puts the flag back to true on each way out, so the exemption lasts for this
  // call only.
  struct Ask {
    bool& flag;
    ~Ask() { flag = true; }
  } ask{askProtected};
  if (which & SCF_ALL) {
    change(doc.DefaultFormat);
    if (Count() > 0) {
      // ChangeFormat() replaces the text by a changed copy, so both ends of the selection are
      // saved and put back; anchor and caret are kept apart to preserve its direction.
      const int oldA = anchor, oldC = caret;
      ChangeFormat(0, Count(), change);
      anchor = oldA;
      caret = oldC;
    }
    Relayout();
    UpdateScroll();
    Invalidate();
    PlaceCaret();
    return true;
  }
  // With neither flag set, only the default format changes and the runs already there keep theirs.
  // In an empty document a pending typing format is dropped too, so that it does not hide the new
  // default.
  if (!(which & (SCF_SELECTION | SCF_WORD))) {
    change(doc.DefaultFormat);
    if (Count() == 0) {
      insertFormatSet = false;
      Relayout();
    }
    Invalidate();
    return true;
  }
  int a = SelMin(), b = SelMax();
  // Only an empty selection grows to the word around the caret; a real selection is used as it is
  // even with SCF_WORD.
  if ((which & SCF_WORD) && a == b) {
    a = WordStart(a);
    b = WordEnd(b, false);
  }
  // There is no text to change, so the result is held in insertFormat. It starts from
  // TypingFormat(), which means properties outside the mask stay as they would have been typed.
  if (a == b) {
    TRichCharFormat f = TypingFormat();
    change(f);
    insertFormat = f;
    insertFormatSet = true;
    return true;
  }
  const int oldA = anchor, oldC = caret;
  ChangeFormat(a, b, change);
  anchor = oldA;
  caret = oldC;
  PlaceCaret();
  return true;
}

// Changes the format of [a, b) as one undo step.
void RichEdit::ChangeFormat(int a, int b, const std::function<void(TRichCharFormat&)>& change) {
  // The range is copied, the copy's runs are changed and the copy is put in place of the original.
  // The change passes through Replace() like other edits instead of touching the document's runs
  // directly.
  TRichDocument part = RichCopy(doc, a, b);
  // The copy's last paragraph takes the target's format on the way back in;
  // its other paragraphs keep theirs.
  TRichFormatChange changeRun(change);
  // The test is on the kind of the run, not on the Hidden property of its format: text that is
  // merely formatted as hidden is changed like the rest.
  for (TRichParagraph& p : part.Paragraphs())
    for (TRichRun& r : p.Runs)
      if (r.Kind != TRichRunKind::Hidden) changeRun(r.Format);
  Replace(a, b, part, true);
}

// The values come from the first paragraph that the selection touches. Later paragraphs only clear
// mask bits where they differ, so a value without its bit speaks for the first paragraph alone.
void RichEdit::GetParaFormat(PARAFORMAT2& pf) {
  int first = 0, last = 0;
  RichParagraphSpan(doc, SelMin(), SelMax(), first, last);
  const auto& paras = doc.Paragraphs();
  const TRichParaFormat& f = paras[static_cast<std::size_t>(first)].Format;
  DWORD same = PFM_ALL2;
  for (int i = first + 1; i <= last; ++i) {
    const TRichParaFormat& g = paras[static_cast<std::size_t>(i)].Format;
    if (g.Alignment != f.Alignment) same &= ~PFM_ALIGNMENT;
    if (g.StartIndent != f.StartIndent) same &= ~PFM_STARTINDENT;
    if (g.RightIndent != f.RightIndent) same &= ~PFM_RIGHTINDENT;
    if (g.Offset != f.Offset) same &= ~PFM_OFFSET;
    if (g.Tabs != f.Tabs) same &= ~PFM_TABSTOPS;
    if (g.SpaceBefore != f.SpaceBefore) same &= ~PFM_SPACEBEFORE;
    if (g.SpaceAfter != f.SpaceAfter) same &= ~PFM_SPACEAFTER;
    // The rule and the amount share one mask bit, because the amount cannot be read without its
    // rule; a difference in either clears it.
    if (g.LineSpacingRule != f.LineSpacingRule || g.LineSpacing != f.LineSpacing) same &= ~PFM_LINESPACING;
    if (g.Numbering != f.Numbering) same &= ~PFM_NUMBERING;
    if (g.NumberingStyle != f.NumberingStyle) same &= ~PFM_NUMBERINGSTYLE;
    if (g.NumberingStart != f.NumberingStart) same &= ~PFM_NUMBERINGSTART;
    if (g.NumberingTab != f.NumberingTab) same &= ~PFM_NUMBERINGTAB;
  }
  const UINT size = pf.cbSize;
  PARAFORMAT2 out;
  out.cbSize = size;
  out.dwMask = same;
  // The document counts alignments from 0 and the structure from PFA_LEFT, which is 1.
  // SetParaFormat() takes the 1 off again.
  out.wAlignment = static_cast<WORD>(static_cast<int>(f.Alignment) + 1);
  out.dxStartIndent = f.StartIndent;
  out.dxRightIndent = f.RightIndent;
  out.dxOffset = f.Offset;
  // The count is cut to the size of rgxTabs, so the loop below cannot run past the array.
  out.cTabCount = static_cast<SHORT>(std::min<std::size_t>(f.Tabs.size(), MAX_TAB_STOPS));
  for (int i = 0; i < out.cTabCount; ++i) out.rgxTabs[i] = f.Tabs[static_cast<std::size_t>(i)];
  // A paragraph without a label shows none.
  out.wNumbering = static_cast<WORD>(
      f.Numbering == TRichNumbering::None || f.Numbering == TRichNumbering::Unlabelled ? 0 : static_cast<int>(f.Numbering));
  out.dySpaceBefore = f.SpaceBefore;
  out.dySpaceAfter = f.SpaceAfter;
  out.bLineSpacingRule = static_cast<BYTE>(f.LineSpacingRule);
  out.dyLineSpacing = f.LineSpacing;
  out.wNumberingStart = static_cast<WORD>(f.NumberingStart);
  // The style sits in the high byte of the word: style 2 goes out as 0x200, and SetParaFormat()
  // shifts it back down by 8.
  out.wNumberingStyle = static_cast<WORD>(static_cast<int>(f.NumberingStyle) << 8);
  out.wNumberingTab = static_cast<WORD>(f.NumberingTab);
  // As with characters, an older and shorter structure gets only the mask bits and the bytes it
  // has room for.
  if (size < sizeof(PARAFORMAT2)) {
    out.dwMask &= PFM_ALL;
    std::memcpy(&pf, &out, std::min<std::size_t>(size, sizeof(PARAFORMAT2)));
  } else {
    pf = out;
  }
}

bool RichEdit::SetParaFormat(const PARAFORMAT2& pf) {
  const DWORD m = pf.dwMask;
  const bool wide = pf.cbSize >= sizeof(PARAFORMAT2);
  // Both checks come before the first write, so a refused call leaves the paragraphs, the undo
  // list and the layout untouched.
  if ((m & PFM_ALIGNMENT) && (pf.wAlignment < PFA_LEFT || pf.wAlignment > PFA_JUSTIFY)) return false;
  if ((m & PFM_TABSTOPS) && (pf.cTabCount < 0 || pf.cTabCount > MAX_TAB_STOPS)) return false;
  int first = 0, last = 0;
  RichParagraphSpan(doc, SelMin(), SelMax(), first, last);
  // The step holds the old formats of a row of paragraphs, beginning at first, with one entry for
  // each in order.
  UndoStep step;
  step.paraFormats = true;
  step.first = first;
  auto& paras = doc.Paragraphs();
  for (int i = first; i <= last; ++i) {
    TRichParaFormat& f = paras[static_cast<std::size_t>(i)].Format;
    // The old format must be saved before the lines below change f, which is a reference into the
    // document.
    step.formats.push_back(f);
    if (m & PFM_ALIGNMENT) f.Alignment = static_cast<TRichAlignment>(pf.wAlignment - 1);
    // PFM_OFFSETINDENT makes the value relative and wins over PFM_STARTINDENT: an indent of 720
    // with dxStartIndent 360 becomes 1080, where the absolute form would give 360.
    if (m & PFM_OFFSETINDENT) f.StartIndent += pf.dxStartIndent;
    else if (m & PFM_STARTINDENT) f.StartIndent = pf.dxStartIndent;
    if (m & PFM_RIGHTINDENT) f.RightIndent = pf.dxRightIndent;
    if (m & PFM_OFFSET) f.Offset = pf.dxOffset;
    if (m & PFM_TABSTOPS) {
      f.Tabs.assign(pf.rgxTabs, pf.rgxTabs + pf.cTabCount);
      // A tab stop's position is in its low 24 bits. The top byte, which carries alignment and
      // leader, is not kept.
      for (int& t : f.Tabs) t &= 0x00FFFFFF;
    }
    // Numbering kinds past PFN_UCROMAN are taken as Arabic, so the cast cannot produce a value
    // beyond that last one.
    if (m & PFM_NUMBERING) f.Numbering = pf.wNumbering <= PFN_UCROMAN ? static_cast<TRichNumbering>(pf.wNumbering) : TRichNumbering::Arabic;
    if (wide) {
      if (m & PFM_SPACEBEFORE) f.SpaceBefore = std::max<LONG>(0, pf.dySpaceBefore);
      if (m & PFM_SPACEAFTER) f.SpaceAfter = std::max<LONG>(0, pf.dySpaceAfter);
      // A rule above 5 leaves both the rule and the amount as they were, which keeps the pair
      // consistent.
      if ((m & PFM_LINESPACING) && pf.bLineSpacingRule <= 5) {
        f.LineSpacingRule = static_cast<TRichLineSpacing>(pf.bLineSpacingRule);
        f.LineSpacing = pf.dyLineSpacing;
      }
      if (m & PFM_NUMBERINGSTART) f.NumberingStart = pf.wNumberingStart;
      // Styles above 3 are ignored: 0x300 gives 3 and is taken, 0x8000 gives 128 and is not.
      if ((m & PFM_NUMBERINGSTYLE) && (pf.wNumberingStyle >> 8) <= 3)
        f.NumberingStyle = static_cast<TRichNumberingStyle>(pf.wNumberingStyle >> 8);
      if (m & PFM_NUMBERINGTAB) f.NumberingTab = pf.wNumberingTab;
    }
  }
  PushUndo(std::move(step));
  // Steps waiting to be redone belong to the state before this change and could no longer be
  // applied to it.
  redo.clear();
  // Formats change but no paragraph comes or goes, so the old and new counts are equal: paragraphs
  // 2 to 4 are reported as 3 and 3. The layout has to know before the scroll range and the caret
  // are worked out from it.
  layout.ParagraphsChanged(first, last - first + 1, last - first + 1);
  UpdateScroll();
  Invalidate();
  PlaceCaret();
  Changed();
  return true;
}

// ---- streams ----------------------------------------------------------------------

LRESULT RichEdit::StreamIn(WPARAM format, EDITSTREAM* es) {
  if (!es || !es->pfnCallback) return 0;
  std::string bytes;
  es->dwError = 0;
  BYTE buffer[4096];
  // The whole stream is gathered before any of it is parsed, so a character or an RTF token split
  // between two calls does no harm. An error from the callback ends the reading and goes into
  // dwError, but the bytes that came before it are still used.
  for (;;) {
    LONG got = 0;
    const DWORD err = es->pfnCallback(es->dwCookie, buffer, sizeof(buffer), &got);
    if (err != 0) {
      es->dwError = err;
      break;
    }
    if (got <= 0) break;
    // The callback's count is limited to the buffer's size, so a larger claim cannot make append()
    // read beyond it.
    bytes.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(std::min<LONG>(got, sizeof(buffer))));
  }
  const bool rtf = (format & 0x3) == SF_RTF || (format & 0x3) == SF_RTFNOOBJS;
  TRichDocument part;
  part.DefaultFormat = doc.DefaultFormat;
  if (rtf) {
    // The document has not been touched yet, so a refusal leaves it as it was. An error code
    // already set by the callback is kept.
    if (!IsRtf(bytes)) {
      // Not rich text: nothing is read, as the callers expect to retry as text.
      if (es->dwError == 0) es->dwError = static_cast<DWORD>(-16);
      return 0;
    }
    part.LoadRtf(bytes);
  } else {
    String text;
    if (format & SF_UNICODE) {
      // Two bytes make one unit and an odd last byte is dropped: 7 bytes give 3 units.
      text.resize(bytes.size() / 2);
      std::memcpy(text.data(), bytes.data(), text.size() * 2);
    } else if ((format & SF_USECODEPAGE) && (format >> 16) == 65001) {
      text = Utf8ToString(bytes);
    } else {
      text = AnsiToString(bytes);
    }
    // Text that goes into the selection looks as if it had been typed there; text that replaces
    // the document takes the default format.
    part.DefaultFormat = (format & SFF_SELECTION) ? TypingFormat() : doc.DefaultFormat;
    part.SetText(text);
  }
  // The count is taken now because part is moved from when the whole document is loaded.
  const int count = part.CharCount();
  if (format & SFF_SELECTION) {
    if (!rtf) {
      // Plain text brings no paragraph formats, so all its paragraphs take that of the paragraph
      // where the selection starts.
      const TRichParaFormat pf = doc.Paragraphs()[static_cast<std::size_t>(doc.Locate(SelMin()).Paragraph)].Format;
      for (TRichParagraph& p : part.Paragraphs()) p.Format = pf;
    }
    Replace(SelMin(), SelMax(), part, true);
  } else {
    // The window's own default format survives a full load, whatever default the parsed part holds
    // by now.
    part.DefaultFormat = doc.DefaultFormat;
    Load(std::move(part));
    modified = false;
    Changed();
    // Cleared a second time, so that freshly loaded text counts as unmodified whatever Changed()
    // set off.
    modified = false;
    SelectionChanged();
  }
  return count;
}

LRESULT RichEdit::StreamOut(WPARAM format, EDITSTREAM* es) {
  if (!es || !es->pfnCallback) return 0;
  const bool selection = (format & SFF_SELECTION) != 0;
  TRichDocument selected;
  // Only a selection is copied; otherwise the reference below reads the document in place.
  if (selection) selected = RichCopy(doc, SelMin(), SelMax());
  const TRichDocument& part = selection ? selected : doc;
  std::string bytes;
  const bool rtf = (format & 0x3) == SF_RTF || (format & 0x3) == SF_RTFNOOBJS;
  if (rtf) {
    bytes = part.SaveRtf();
  } else {
    const String text = part.GetText();
    if (format & SF_UNICODE) bytes.assign(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    else if ((format & SF_USECODEPAGE) && (format >> 16) == 65001) bytes = StringToUtf8(text);
    else bytes = StringToAnsi(text);
  }
  es->dwError = 0;
  std::size_t done = 0;
  // The callback gets at most 4096 bytes at a time: 10000 bytes go out as 4096, 4096 and 1808. If
  // it takes fewer than offered, the next call starts at the first byte not taken, and taking none
  // ends the loop without an error.
  while (done < bytes.size()) {
    const LONG chunk = static_cast<LONG>(std::min<std::size_t>(bytes.size() - done, 4096));
    LONG wrote = 0;
    const DWORD err = es->pfnCallback(es->dwCookie, reinterpret_cast<BYTE*>(bytes.data() + done), chunk, &wrote);
    if (err != 0) {
      es->dwError = err;
      break;
    }
    if (wrote <= 0) break;
    done += static_cast<std::size_t>(std::min(wrote, chunk));
  }
  // The result counts bytes delivered, while StreamIn() returns characters.
  return static_cast<LRESULT>(done);
}

// ---- printing ---------------------------------------------------------------------

LRESULT RichEdit::FormatRange(WPARAM render, FORMATRANGE* fr) {
  // A call without a range ends the print job and frees the layout kept between pages.
  if (!fr) {
    print.reset();
    printTarget = nullptr;
    return 0;
  }
  // Lines are measured for the target device and drawn on hdc, so a preview can break its lines as
  // the printer does.
  HDC target = fr->hdcTarget ? fr->hdcTarget : fr->hdc;
  if (!target) return 0;
  const int dpiX = std::max(1, GetDeviceCaps(target, LOGPIXELSX));
  const int dpiY = std::max(1, GetDeviceCaps(target, LOGPIXELSY));
  // The rectangle is in twips, 1440 to the inch: a width of 9360 at 600 dpi is 3900 pixels.
  const int width = std::max(1, MulDiv(fr->rc.right - fr->rc.left, dpiX, 1440));
  const int height = MulDiv(fr->rc.bottom - fr->rc.top, dpiY, 1440);
  // The layout is kept from one page to the next and built anew when the device or the width
  // differs, since either one moves the line breaks.
  if (!print || printTarget != target || printWidth != width) {
    print = std::make_unique<TRichLayout>();
    print->Reset(&doc, target, width);
    print->SetDetectUrls(autoUrl);
    printTarget = target;
    printWidth = width;
  }
  const int count = Count();
  const int start = std::clamp<int>(fr->chrg.cpMin, 0, count);
  // A negative cpMax, or one past the text, means up to the end.
  const int end = fr->chrg.cpMax < 0 || fr->chrg.cpMax > count ? count : fr->chrg.cpMax;
  // An empty range returns where it began. An empty document goes on, so that its layout is still
  // measured and drawn.
  if (start >= end && count > 0) return start;
  const int first = print->LineOf(start);
  const int firstTop = print->LineTop(first);
  int last = first;
  const int lines = print->LineCount();
  // Whole lines are added while they fit: with a height of 1000 and lines of 400, the bottoms are
  // 400, 800 and 1200, so two lines are taken. The first line is taken even if it is too tall,
  // because a caller that prints page after page would otherwise never get past it; only a height
  // of zero or less takes none.
  while (last < lines && print->LinePosition(last) < end) {
    const int bottom = print->LineTop(last) + print->Line(last).Height - firstTop;
    if (bottom > height && last > first) break;
    if (bottom > height && last == first && height <= 0) break;
    ++last;
  }
  const int next = last >= lines ? count : print->LinePosition(last);
  // DisplayBand() draws from this copy, so it is kept even when this call only measures.
  lastRange = *fr;
  hasLastRange = true;
  if (render && fr->hdc) {
    const int hdcDpiX = std::max(1, GetDeviceCaps(fr->hdc, LOGPIXELSX));
    const int hdcDpiY = std::max(1, GetDeviceCaps(fr->hdc, LOGPIXELSY));
    const int x = MulDiv(fr->rc.left, hdcDpiX, 1440), y = MulDiv(fr->rc.top, hdcDpiY, 1440);
    // The clip to the rectangle must not outlast the call, so the device context's state is saved
    // here and restored after painting.
    const int saved = SaveDC(fr->hdc);
    IntersectClipRect(fr->hdc, x, y, MulDiv(fr->rc.right, hdcDpiX, 1440), MulDiv(fr->rc.bottom, hdcDpiY, 1440));
    TRichPaintColors colors;
    colors.Text = 0;
    print->Paint(fr->hdc, x, y, first, last, 0, 0, colors);
    RestoreDC(fr->hdc, saved);
  }
  // This is where the next page starts: the first line that did not fit, but no further than the
  // end that was asked for.
  return std::min(next, end);
}

BOOL RichEdit::DisplayBand(const RECT* band) {
  if (!band || !hasLastRange || !lastRange.hdc) return FALSE;
  FORMATRANGE fr = lastRange;
  const int dpiX = std::max(1, GetDeviceCaps(fr.hdc, LOGPIXELSX));
  const int dpiY = std::max(1, GetDeviceCaps(fr.hdc, LOGPIXELSY));
  // The band comes in pixels of hdc and FormatRange() expects twips, so this is the reverse of its
  // conversion: 600 pixels at 600 dpi become 1440. The characters stay those of the last range.
  fr.rc = RECT{MulDiv(band->left, 1440, dpiX), MulDiv(band->top, 1440, dpiY), MulDiv(band->right, 1440, dpiX),
               MulDiv(band->bottom, 1440, dpiY)};
  FormatRange(1, &fr);
  return TRUE;
}

// ---- lines ------------------------------------------------------------------------

int RichEdit::LineIndex(int line) {
  // A negative number stands for the caret's line; a number past the last line gives -1.
  if (line < 0) line = layout.LineOf(caret);
  if (line >= layout.LineCount()) return -1;
  return layout.LinePosition(line);
}

int RichEdit::LineLength(int pos) {
  if (pos < 0) return 0;
  const TRichLine& l = layout.Line(layout.LineOf(pos));
  // The break a line ends with (a soft line break) is no part of its length.
  const int start = layout.LinePosition(layout.LineOf(pos));
  // A line holding "abc" and a soft break has a Length of 4 and is reported as 3.
  if (l.Length > 0 && TextRange(start + l.Length - 1, start + l.Length) == u"\v") return l.Length - 1;
  return l.Length;
}

// The text of a line with its end: CR for a paragraph's last line.
String RichEdit::LineText(int line) {
  const int start = layout.LinePosition(line);
  const TRichLine& l = layout.Line(line);
  String text = TextRange(start, start + l.Length);
  // A soft break is turned into CR in place, so the length stays the same and both kinds of line
  // end look alike to the caller.
  if (!text.empty() && text.back() == u'\v') text.back() = u'\r';
  const bool lastOfPara = line + 1 >= layout.LineCount() || layout.Line(line + 1).Paragraph != l.Paragraph;
  // The paragraph end is not part of the line's Length, so its CR is added here. The document's
  // last paragraph has none: paragraphs "ab" and "cd" give "ab" with a CR and then plain "cd".
  if (lastOfPara && l.Paragraph + 1 < static_cast<int>(doc.Paragraphs().size())) text += u'\r';
  return text;
}

void RichEdit::SetFont(HFONT font) {
  LOGFONTW lf{};
  if (!font || !GetObjectW(font, sizeof(lf), &lf)) return;
  const int dpi = std::max(1, GetDeviceCaps(measure, LOGPIXELSY));
  TRichCharFormat& f = doc.DefaultFormat;
  std::size_t n = 0;
  while (n < LF_FACESIZE && lf.lfFaceName[n]) ++n;
  if (n > 0) f.Face.assign(lf.lfFaceName, n);
  // The font's height is in pixels and may be negative, so its size is turned into twips: -16 at
  // 96 dpi becomes 240, or 12 points. A height of 0 keeps the old one.
  if (lf.lfHeight != 0) f.Height = MulDiv(std::abs(static_cast<int>(lf.lfHeight)), 1440, dpi);
  f.Bold = lf.lfWeight >= FW_BOLD;
  f.Italic = lf.lfItalic != 0;
  f.Underline = lf.lfUnderline != 0;
  f.StrikeOut = lf.lfStrikeOut != 0;
  f.Charset = lf.lfCharSet;
  // The window's font goes to all of its text, as a change of nothing else.
  const TRichCharFormat d = f;
  // Underline and strikeout reach the default format only; the runs keep their own, along with
  // colours, links and protection. The runs are changed directly and not through Replace(), so no
  // undo step is made here.
  TRichFormatChange change([&d](TRichCharFormat& g) {
    g.Face = d.Face;
    g.Height = d.Height;
    g.Bold = d.Bold;
    g.Italic = d.Italic;
    g.Charset = d.Charset;
  });
  for (TRichParagraph& p : doc.Paragraphs())
    for (TRichRun& r : p.Runs) change(r.Format);
  // A format waiting for the next typed text would still carry the old font, so it is dropped.
  insertFormatSet = false;
  // The lines must be laid out again first, because the scroll range and the caret's place both
  // depend on them.
  Relayout();
  UpdateScroll();
  Invalidate();
  PlaceCaret();
}

}  // namespace richedit_class
