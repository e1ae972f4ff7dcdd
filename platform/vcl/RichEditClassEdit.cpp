// The rich edit window's changes: Replace, through which every change of
// the text goes, undo and redo, the clipboard, find and Replace All.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/UnicodeCase.h"
#include "platform/vcl/RichEditClassInternal.h"
#include "platform/vcl/RichTextEdit.h"

namespace richedit_class {
namespace {

UINT ClipFormat(const Char* name) { return RegisterClipboardFormat(name); }
UINT RtfFormat() { return ClipFormat(u"Rich Text Format"); }
UINT RtfUtf8Format() { return ClipFormat(u"RTF in UTF8"); }
UINT RtfNcrFormat() { return ClipFormat(u"RTF with NCRs for nonASCII"); }

// Rich text whose characters beyond ASCII came as they are (UTF-8) or as
// "&#N;" references: turned into the \uN escapes the reader knows.
void AppendUnicodeEscape(std::string& out, Char c) {
  char digits[8];
  const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<short>(c)).ptr;
  out += "\\u";
  out.append(digits, end);
  out += '?';
}

std::string EscapeUtf8Rtf(std::string_view bytes) {
  const String text = Utf8ToString(bytes);
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Char c = text[i];
    if (c < 0x80) out += static_cast<char>(c);
    else AppendUnicodeEscape(out, c);
  }
  return out;
}

std::string EscapeNcrRtf(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '&' && i + 2 < bytes.size() && bytes[i + 1] == '#') {
      std::size_t k = i + 2;
      long v = 0;
      while (k < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[k])) && v < 0x110000) v = v * 10 + (bytes[k++] - '0');
      if (k < bytes.size() && bytes[k] == ';' && k > i + 2 && v > 0 && v < 0x110000) {
        std::u16string units;
        if (v >= 0x10000) {
          units += static_cast<Char>(0xD800 + ((v - 0x10000) >> 10));
          units += static_cast<Char>(0xDC00 + ((v - 0x10000) & 0x3FF));
        } else {
          units += static_cast<Char>(v);
        }
        for (Char u : units) AppendUnicodeEscape(out, u);
        i = k;
        continue;
      }
    }
    out += bytes[i];
  }
  return out;
}

Char Fold(Char c) { return FoldChar(c); }

// Whether `needle` stands in `hay` at `i`: the one place where searching
// compares characters, so every search (find, replace all) folds case alike.
bool TextMatchesAt(std::u16string_view hay, std::size_t i, std::u16string_view needle, bool matchCase) {
  if (i > hay.size() || needle.size() > hay.size() - i) return false;
  for (std::size_t k = 0; k < needle.size(); ++k) {
    const Char a = hay[i + k], b = needle[k];
    if (matchCase ? a != b : Fold(a) != Fold(b)) return false;
  }
  return true;
}

}  // namespace

// ---- changes ----------------------------------------------------------------------

void RichEdit::PushUndo(UndoStep step) {
  if (undoLimit <= 0) return;
  undo.push_back(std::move(step));
  if (static_cast<int>(undo.size()) > undoLimit) undo.erase(undo.begin());
}

// Puts `part` in place of [a, b) and answers the positions it takes. A
// change inside one paragraph touches only it (typing in a long document
// costs what it costs in a short one).
int RichEdit::Apply(int a, int b, const TRichDocument& part) {
  int pa = 0, oa = 0, pb = 0, ob = 0;
  layout.Locate(a, pa, oa);
  layout.Locate(b, pb, ob);
  if (pa == pb && part.Paragraphs().size() == 1) {
    const TRichParagraph& runs = part.Paragraphs().front();
    const int n = runs.Length();
    RichReplaceRuns(doc.Paragraphs()[static_cast<std::size_t>(pa)], oa, ob, runs);
    layout.ParagraphEdited(pa, n - (ob - oa));
    return n;
  }
  RichDelete(doc, a, b);
  const int n = RichInsert(doc, a, part);
  layout.ParagraphsChanged(pa, pb - pa + 1, static_cast<int>(part.Paragraphs().size()));
  return n;
}

// [a, b) as a document of its own.
TRichDocument RichEdit::Copy(int a, int b) {
  int pa = 0, oa = 0, pb = 0, ob = 0;
  layout.Locate(a, pa, oa);
  layout.Locate(b, pb, ob);
  if (pa != pb) return RichCopy(doc, a, b);
  TRichDocument out;
  out.DefaultFormat = doc.DefaultFormat;
  out.Paragraphs().front() = RichCopyRuns(doc.Paragraphs()[static_cast<std::size_t>(pa)], oa, ob);
  return out;
}

// The text of [a, b), a paragraph mark as CR, without building the whole text for a short range.
String RichEdit::TextRange(int a, int b) const {
  if (b < a) std::swap(a, b);
  a = std::max(a, 0);
  b = std::min(b, Count());
  if (a >= b) return String();
  int pa = 0, oa = 0, pb = 0, ob = 0;
  layout.Locate(a, pa, oa);
  layout.Locate(b, pb, ob);
  if (pa != pb) return doc.GetTextRange(a, b);
  return doc.Paragraphs()[static_cast<std::size_t>(pa)].Text.substr(static_cast<std::size_t>(oa),
                                                                     static_cast<std::size_t>(ob - oa));
}

// Whether [a, b) holds protected text, or a caret at `a` stands inside a protected run.
bool RichEdit::TouchesProtected(int a, int b) const {
  if (a == b) {
    if (a <= 0 || a >= Count()) return false;
    int pa = 0, oa = 0;
    layout.Locate(a, pa, oa);
    if (oa == 0) return false;
    const TRichParagraph& p = doc.Paragraphs()[static_cast<std::size_t>(pa)];
    bool before = false, after = false;
    int at = 0;
    for (const TRichRun& r : p.Runs) {
      const int n = r.Length();
      if (n == 0) continue;
      if (at < oa && oa <= at + n) before = r.Format->Protected;
      if (at <= oa && oa < at + n) after = r.Format->Protected;
      at += n;
    }
    return before && after;
  }
  bool any = false;
  RichVisitFormats(doc, a, b, [&](const TRichCharFormat& f) { any = any || f.Protected; });
  return any;
}

// An edit of protected text goes ahead only when the parent lets it.
bool RichEdit::ProtectedRefused(int a, int b) {
  if (!(eventMask & ENM_PROTECTED) || !askProtected || !TouchesProtected(a, b)) return false;
  ENPROTECTED ep;
  ep.msg = curMsg;
  ep.wParam = curWParam;
  ep.lParam = curLParam;
  ep.chrg.cpMin = a;
  ep.chrg.cpMax = b;
  return Notify(EN_PROTECTED, ep.nmhdr) != 0;
}

// The one way text changes: [a, b) becomes `part`. The selection ends as a
// caret after the new text. False when the parent refused a change of protected text.
bool RichEdit::Replace(int a, int b, const TRichDocument& part, bool canUndo, bool typing) {
  if (b < a) std::swap(a, b);
  if (ProtectedRefused(a, b)) return false;
  UndoStep step;
  step.pos = a;
  step.typing = typing;
  if (canUndo && b > a) step.old = Copy(a, b);
  const int n = Apply(a, b, part);
  if (canUndo) {
    step.newLength = n;
    UndoStep* prev = undo.empty() ? nullptr : &undo.back();
    if (typing && prev && prev->typing && !prev->paraFormats && prev->pos + prev->newLength == a && b == a) {
      prev->newLength += n;
    } else {
      PushUndo(std::move(step));
    }
    redo.clear();
  } else {
    // Steps recorded before a change that cannot be undone would land on the wrong text.
    undo.clear();
    redo.clear();
  }
  Changed(a + n, a + n);
  return true;
}

TRichDocument RichEdit::TextPart(std::u16string_view text, const TRichCharFormat& f, int at) const {
  TRichDocument part;
  part.DefaultFormat = f;
  part.SetText(text);
  int para = 0, offset = 0;
  layout.Locate(at, para, offset);
  const TRichParaFormat pf = doc.Paragraphs()[static_cast<std::size_t>(para)].Format;
  for (TRichParagraph& p : part.Paragraphs()) p.Format = pf;
  return part;
}

TRichCharFormat RichEdit::TypingFormat() const {
  if (insertFormatSet) return insertFormat;
  int para = 0, offset = 0;
  layout.Locate(SelMin(), para, offset);
  TRichCharFormat f;
  if (RichParagraphFormatAt(doc.Paragraphs()[static_cast<std::size_t>(para)], offset, f)) return f;
  return RichFormatAt(doc, SelMin());
}

bool RichEdit::RoomFor(int adding) const { return Count() - (SelMax() - SelMin()) + adding <= limit; }

void RichEdit::ReplaceSelText(std::u16string_view text, bool canUndo, bool user) {
  TRichDocument part = TextPart(text, TypingFormat(), SelMin());
  if (user && !RoomFor(part.CharCount())) {
    MessageBeep(0);
    return;
  }
  Replace(SelMin(), SelMax(), part, canUndo, user && text.size() <= 2 && anchor == caret);
}

void RichEdit::Load(TRichDocument d) {
  doc = std::move(d);
  anchor = caret = 0;
  top = left = 0;
  undo.clear();
  redo.clear();
  insertFormatSet = false;
  Relayout();
  UpdateScroll();
  Invalidate();
  PlaceCaret();
}

bool RichEdit::Undo() {
  if (undo.empty()) return false;
  UndoStep step = std::move(undo.back());
  undo.pop_back();
  redo.push_back(Reverse(std::move(step)));
  return true;
}

bool RichEdit::Redo() {
  if (redo.empty()) return false;
  UndoStep step = std::move(redo.back());
  redo.pop_back();
  undo.push_back(Reverse(std::move(step)));
  return true;
}

// Paragraphs [first, first + count) give way to `with` (moved, not
// copied); answers the ones taken out. Only the new ones are laid out again.
std::vector<TRichParagraph> RichEdit::SwapParagraphs(int first, int count, std::vector<TRichParagraph> with) {
  auto& paras = doc.Paragraphs();
  const auto at = paras.begin() + first;
  const int added = static_cast<int>(with.size());
  const int common = std::min(count, added);
  std::swap_ranges(at, at + common, with.begin());
  if (count > added) {
    with.insert(with.end(), std::make_move_iterator(at + common), std::make_move_iterator(at + count));
    paras.erase(at + common, at + count);
  } else if (added > count) {
    paras.insert(at + common, std::make_move_iterator(with.begin() + common), std::make_move_iterator(with.end()));
    with.erase(with.begin() + common, with.end());
  }
  layout.ParagraphsChanged(first, count, added);
  return with;
}

// The positions of whole paragraphs, the marks between them counted.
int RichEdit::PositionsOf(const std::vector<TRichParagraph>& paras) {
  int n = paras.empty() ? 0 : static_cast<int>(paras.size()) - 1;
  for (const TRichParagraph& p : paras) n += p.Length();
  return n;
}

int RichEdit::PositionsOf(int first, int count) const {
  int n = count > 0 ? count - 1 : 0;
  for (int i = first; i < first + count; ++i) n += doc.Paragraphs()[static_cast<std::size_t>(i)].Length();
  return n;
}

// The texts of paragraphs and sizes of runs a step keeps change places
// with the ones the document has.
void RichEdit::SwapRunTexts(UndoStep& step) {
  auto& paras = doc.Paragraphs();
  String now;
  now.reserve(step.chars.size());
  for (std::size_t i = 0; i < step.paraTexts.size(); ++i) {
    UndoStep::ParaText& t = step.paraTexts[i];
    TRichParagraph& para = paras[static_cast<std::size_t>(t.para)];
    if (t.whole) {
      std::swap(para.Text, step.strings[t.at]);
    } else {
      const std::size_t at = now.size();
      now += para.Text;
      para.Text.assign(step.chars, t.at, t.length);
      t.at = at;
      t.length = now.size() - at;
    }
    const std::size_t end = i + 1 < step.paraTexts.size() ? step.paraTexts[i + 1].sizes : step.runSizes.size();
    for (std::size_t k = t.sizes; k < end; ++k)
      std::swap(para.Runs[static_cast<std::size_t>(step.runSizes[k].run)].Size, step.runSizes[k].size);
    layout.ParagraphsChanged(t.para, 1, 1);
  }
  step.chars = std::move(now);
}

// After a change of [pos, ...) that left `newLength` positions there: the
// caret (or the selection) moves, the view follows and the parent hears of it once.
void RichEdit::Changed(int newAnchor, int newCaret) {
  anchor = newAnchor;
  caret = newCaret;
  insertFormatSet = false;
  UpdateScroll();
  Invalidate();
  ScrollToCaret();
  Changed();
  SelectionChanged();
}

// Undoes a step and answers the step that does it again.
UndoStep RichEdit::Reverse(UndoStep step) {
  if (step.texts) {
    SwapRunTexts(step);
    Changed(step.pos, step.pos + PositionsOf(step.first, step.count));
    return step;
  }
  UndoStep back;
  back.paraFormats = step.paraFormats;
  if (step.paragraphs) {
    back.paragraphs = true;
    back.pos = step.pos;
    back.first = step.first;
    back.count = static_cast<int>(step.paras.size());
    const int length = PositionsOf(step.paras);
    back.paras = SwapParagraphs(step.first, step.count, std::move(step.paras));
    Changed(step.pos, step.pos + length);
    return back;
  }
  if (step.paraFormats) {
    back.first = step.first;
    auto& paras = doc.Paragraphs();
    for (std::size_t i = 0; i < step.formats.size(); ++i) {
      const std::size_t k = static_cast<std::size_t>(step.first) + i;
      if (k >= paras.size()) break;
      back.formats.push_back(paras[k].Format);
      paras[k].Format = step.formats[i];
    }
    layout.ParagraphsChanged(step.first, static_cast<int>(step.formats.size()), static_cast<int>(step.formats.size()));
    Invalidate();
    UpdateScroll();
    Changed();
    return back;
  }
  back.pos = step.pos;
  back.old = Copy(step.pos, step.pos + step.newLength);
  back.newLength = Apply(step.pos, step.pos + step.newLength, step.old);
  anchor = step.pos;
  caret = step.pos + back.newLength;
  UpdateScroll();
  Invalidate();
  ScrollToCaret();
  Changed();
  SelectionChanged();
  return back;
}

// ---- clipboard --------------------------------------------------------------------

void RichEdit::Put(UINT format, const void* bytes, std::size_t size) {
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (!mem) return;
  if (void* p = GlobalLock(mem)) {
    if (size) std::memcpy(p, bytes, size);
    GlobalUnlock(mem);
  }
  SetClipboardData(format, mem);
}

void RichEdit::Copy() {
  if (anchor == caret || !OpenClipboard(wnd)) return;
  EmptyClipboard();
  const TRichDocument part = RichCopy(doc, SelMin(), SelMax());
  const String text = part.GetText();
  Put(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(Char));
  // The rich text written is 7-bit: the same bytes serve all three forms.
  const std::string rtf = part.SaveRtf();
  for (UINT f : {RtfFormat(), RtfUtf8Format(), RtfNcrFormat()}) Put(f, rtf.c_str(), rtf.size() + 1);
  CloseClipboard();
}

std::string RichEdit::Bytes(HANDLE h) {
  std::string out;
  if (!h) return out;
  const std::size_t size = GlobalSize(h);
  if (const char* p = static_cast<const char*>(GlobalLock(h))) {
    out.assign(p, size);
    GlobalUnlock(h);
  }
  const std::size_t zero = out.find('\0');
  if (zero != std::string::npos) out.resize(zero);
  return out;
}

// What the clipboard offers as a document (rich text first); false when nothing.
bool RichEdit::ClipboardPart(TRichDocument& part, UINT only) {
  if (!OpenClipboard(wnd)) return false;
  bool found = false;
  const struct {
    UINT format;
    int kind;
  } order[] = {{RtfFormat(), 0}, {RtfUtf8Format(), 1}, {RtfNcrFormat(), 2}, {CF_UNICODETEXT, 3}};
  for (const auto& o : order) {
    if (only && o.format != only) continue;
    if (!IsClipboardFormatAvailable(o.format)) continue;
    HANDLE h = GetClipboardData(o.format);
    if (!h) continue;
    if (o.kind == 3) {
      const std::size_t size = GlobalSize(h) / sizeof(Char);
      String text;
      if (const Char* p = static_cast<const Char*>(GlobalLock(h))) {
        text.assign(p, size);
        GlobalUnlock(h);
      }
      const std::size_t zero = text.find(u'\0');
      if (zero != String::npos) text.resize(zero);
      part = TextPart(text, TypingFormat(), SelMin());
    } else {
      std::string rtf = Bytes(h);
      if (o.kind == 1) rtf = EscapeUtf8Rtf(rtf);
      if (o.kind == 2) rtf = EscapeNcrRtf(rtf);
      part.LoadRtf(rtf);
    }
    found = true;
    break;
  }
  CloseClipboard();
  return found;
}

void RichEdit::Paste(UINT only) {
  if (ReadOnly()) {
    MessageBeep(0);
    return;
  }
  TRichDocument part;
  if (!ClipboardPart(part, only)) return;
  if (!RoomFor(part.CharCount())) {
    MessageBeep(0);
    return;
  }
  Replace(SelMin(), SelMax(), part, true);
}

void RichEdit::OfferSelection() {
  if (anchor != caret) SetPrimarySelectionText(RichCopy(doc, SelMin(), SelMax()).GetText());
}

void RichEdit::PastePrimary(int pos) {
  SetSel(pos, pos, false);
  const String text = GetPrimarySelectionText();
  if (text.empty()) return;
  if (ReadOnly()) {
    MessageBeep(0);
    return;
  }
  const TRichDocument part = TextPart(text, TypingFormat(), SelMin());
  if (!RoomFor(part.CharCount())) {
    MessageBeep(0);
    return;
  }
  Replace(SelMin(), SelMax(), part, true);
}

bool RichEdit::CanPaste(UINT format) const {
  if (format) return IsClipboardFormatAvailable(format) != 0;
  for (UINT f : {RtfFormat(), RtfUtf8Format(), RtfNcrFormat(), CF_UNICODETEXT, CF_TEXT})
    if (IsClipboardFormatAvailable(f)) return true;
  return false;
}

// ---- find -------------------------------------------------------------------------

// The first match of `what` in [min, max) (backward: the last), or -1.
LONG RichEdit::Find(WPARAM flags, CHARRANGE range, const Char* what, CHARRANGE* found) {
  if (!what || !*what) return -1;
  const String needle(what);
  const bool down = (flags & FR_DOWN) != 0;
  const int count = Count();
  int from = range.cpMin, to = range.cpMax;
  if (from < 0) from = 0;
  if (down) {
    if (to < 0 || to > count) to = count;
  } else {
    // Backwards from cpMin towards cpMax.
    if (to < 0) to = 0;
    std::swap(from, to);
    if (to > count) to = count;
  }
  if (from >= to && !(from == to && needle.empty())) return -1;
  const String hay = doc.GetTextRange(from, to);
  const bool matchCase = (flags & FR_MATCHCASE) != 0;
  const bool whole = (flags & FR_WHOLEWORD) != 0;
  auto matchesAt = [&](std::size_t i) {
    if (!TextMatchesAt(hay, i, needle, matchCase)) return false;
    if (whole) {
      const String around = TextRange(from + static_cast<int>(i) - 1, from + static_cast<int>(i));
      if (from + static_cast<int>(i) > 0 && !around.empty() && IsWordChar(around[0]) && IsWordChar(needle.front())) return false;
      const int after = from + static_cast<int>(i + needle.size());
      const String next = TextRange(after, after + 1);
      if (!next.empty() && IsWordChar(next[0]) && IsWordChar(needle.back())) return false;
    }
    return true;
  };
  if (hay.size() < needle.size()) return -1;
  const std::size_t lastStart = hay.size() - needle.size();
  if (down) {
    for (std::size_t i = 0; i <= lastStart; ++i)
      if (matchesAt(i)) {
        if (found) *found = CHARRANGE{from + static_cast<LONG>(i), from + static_cast<LONG>(i + needle.size())};
        return from + static_cast<LONG>(i);
      }
  } else {
    for (std::size_t i = lastStart + 1; i-- > 0;)
      if (matchesAt(i)) {
        if (found) *found = CHARRANGE{from + static_cast<LONG>(i), from + static_cast<LONG>(i + needle.size())};
        return from + static_cast<LONG>(i);
      }
  }
  return -1;
}

namespace {

// Asks for a paragraph's text and runs ahead of their search: a walk over a
// large document otherwise waits on memory at every paragraph.
void Prefetch(const TRichParagraph& p) {
  const auto lines = [](const void* from, std::size_t bytes) {
    const char* c = static_cast<const char*>(from);
    for (std::size_t k = 0; k < bytes; k += 64) __builtin_prefetch(c + k);
  };
  lines(p.Text.data(), p.Text.size() * sizeof(Char));
  lines(p.Runs.data(), p.Runs.size() * sizeof(TRichRun));
}

}  // namespace

// Every match of `what` in `range` becomes `with`, left to right and each
// once: text a replacement brings is not searched again. The text is read
// and the new text built in one pass, and the whole change is one undo
// step. The caret ends behind the last replacement. Answers the number of
// replacements (0 also when protected text refused the change).
LONG RichEdit::ReplaceAll(WPARAM flags, CHARRANGE range, const Char* what, const Char* with) {
  if (!what || !*what) return 0;
  const std::u16string_view needle(what);
  const std::u16string_view replacement = with ? std::u16string_view(with) : std::u16string_view();
  const int count = Count();
  const int from = std::clamp<int>(range.cpMin, 0, count);
  const int to = range.cpMax < 0 ? count : std::clamp<int>(range.cpMax, from, count);
  const bool matchCase = (flags & FR_MATCHCASE) != 0, whole = (flags & FR_WHOLEWORD) != 0;
  // Characters compared folded (as TextMatchesAt does): ASCII on the spot,
  // others through a small cache, since a text repeats few of them.
  String target(needle);
  if (!matchCase)
    for (Char& c : target) c = Fold(c);
  struct Folded {
    Char key = 0, value = 0;
  };
  std::vector<Folded> cache(256);
  const auto fold = [&](Char c) {
    if (matchCase) return c;
    if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<Char>(c + 32) : c;
    Folded& f = cache[c & 0xFF];
    if (f.key != c) f = Folded{c, Fold(c)};
    return f.value;
  };
  const auto matchesAt = [&](std::u16string_view hay, std::size_t i) {
    for (std::size_t k = 0; k < target.size(); ++k)
      if (fold(hay[i + k]) != target[k]) return false;
    return true;
  };
  // Bit 0 for an ASCII character that is the search text's first one, bit 1
  // for one that is its second; both for any other character, which the
  // comparison of the whole text then tells. Two characters at a time let
  // few places through to it.
  unsigned char classes[0x81] = {};
  for (Char c = 0; c < 0x80; ++c)
    classes[c] = static_cast<unsigned char>((fold(c) == target[0] ? 1 : 0) |
                                            (target.size() > 1 && fold(c) == target[1] ? 2 : 0));
  classes[0x80] = 3;
  std::vector<int> matches;
  // The paragraphs searched one by one that hold matches.
  std::vector<Hit> hits;
  const int length = static_cast<int>(needle.size());
  // While only texts of runs change: the run each match lies in, and the
  // old texts and run sizes (the undo step).
  bool inRuns = false;
  std::vector<int> where;
  UndoStep step;

  // The matches in hay[lo, hi), hay starting at position `base`; the
  // characters of hay outside those bounds tell whole words at the ends.
  const auto scan = [&](std::u16string_view hay, int base, std::size_t lo, std::size_t hi) {
    const auto wordAt = [&](std::size_t i) {
      if (!whole) return true;
      if (i > 0 && IsWordChar(hay[i - 1]) && IsWordChar(needle.front())) return false;
      const std::size_t after = i + needle.size();
      return !(after < hay.size() && IsWordChar(hay[after]) && IsWordChar(needle.back()));
    };
    const std::size_t size = needle.size();
    if (hi < size) return;
    const Char* chars = hay.data();
    const unsigned char* cls = classes;
    const auto classOf = [cls](Char c) -> unsigned { return cls[std::min<unsigned>(c, 0x80)]; };
    const std::size_t second = size > 1 ? 1 : 0;
    const std::size_t last = hi - size;
    std::size_t i = lo;
#if defined(__SSE2__)
    // Eight places at a time, by the same rule as the classes: the place's
    // character is the first (or folds to it) and the next one the second.
    if (size > 1) {
      const auto lane = [](int v) { return _mm_set1_epi16(static_cast<short>(v)); };
      const auto lowerLetter = [&](Char c) { return !matchCase && c >= u'a' && c <= u'z'; };
      const __m128i first = lane(target[0]), secondChar = lane(target[1]);
      const __m128i firstBit = lane(lowerLetter(target[0]) ? 0x20 : 0), secondBit = lane(lowerLetter(target[1]) ? 0x20 : 0);
      // Characters beyond ASCII, unless the case counts.
      const __m128i beyond = lane(matchCase ? 0 : 0xFF80), zero = _mm_setzero_si128();
      const auto may = [&](__m128i c, __m128i bit, __m128i want) {
        const __m128i other = _mm_andnot_si128(_mm_cmpeq_epi16(_mm_and_si128(c, beyond), zero),
                                               _mm_cmpeq_epi16(beyond, beyond));
        return _mm_or_si128(_mm_cmpeq_epi16(_mm_or_si128(c, bit), want), other);
      };
      std::size_t next = i;  // places before it lie in the last match
      for (; i + 7 <= last && i + 9 <= hay.size(); i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + i + 1));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(may(a, firstBit, first), may(b, secondBit, secondChar))));
        while (mask) {
          const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask)) / 2;
          mask &= mask - 1;
          mask &= mask - 1;  // a place has two bits
          if (at >= next && matchesAt(hay, at) && wordAt(at)) {
            matches.push_back(base + static_cast<int>(at));
            next = at + size;
          }
        }
      }
      i = std::max(i, next);
    }
#endif
    while (i <= last) {
      const unsigned may = classOf(chars[i]) & (classOf(chars[i + second]) >> second);
      if ((may & 1) && matchesAt(hay, i) && wordAt(i)) {
        matches.push_back(base + static_cast<int>(i));
        i += size;
      } else {
        ++i;
      }
    }
  };
  if (needle.find(u'\r') != std::u16string_view::npos) {
    // A match may take paragraph marks: the range's text at once, one
    // character either side of it for whole words at its ends.
    const int lead = from > 0 ? 1 : 0, tail = to < count ? 1 : 0;
    const String text = doc.GetTextRange(from - lead, to + tail);
    scan(text, from - lead, static_cast<std::size_t>(lead), text.size() - static_cast<std::size_t>(tail));
  } else {
    // Paragraph by paragraph, each where it is; a mark is no word character.
    // Where every match lies within a run of text and the replacement has
    // no line break, each paragraph's runs get their new texts as soon as
    // it is searched, while its runs are at hand (`now`). Once protected
    // text is met and the parent is to be asked about it, which takes every
    // match first, what was changed goes back and the texts change at the end.
    inRuns = replacement.find_first_of(u"\r\n") == std::u16string_view::npos;
    const bool asks = (eventMask & ENM_PROTECTED) && askProtected;
    bool now = inRuns;
    // The old texts of the range at most, in pages touched only as filled.
    if (inRuns) step.chars.reserve(static_cast<std::size_t>(to - from) + 1);
    int pi = 0, offset = 0;
    layout.Locate(from, pi, offset);
    // A paragraph of the range is met at most once: the lists of them grow
    // without moving what they hold (up to a bound, past which they double).
    {
      int last = 0, lastOffset = 0;
      layout.Locate(to, last, lastOffset);
      const auto n = static_cast<std::size_t>(std::min(last - pi + 1, 1 << 16));
      hits.reserve(n);
      if (inRuns) {
        step.paraTexts.reserve(n);
        step.runSizes.reserve(n);
      }
    }
    const auto& paras = doc.Paragraphs();
    for (int at = from - offset; at <= to && pi < static_cast<int>(paras.size()); ++pi) {
      const TRichParagraph& para = paras[static_cast<std::size_t>(pi)];
      if (static_cast<std::size_t>(pi) + 2 < paras.size()) Prefetch(paras[static_cast<std::size_t>(pi) + 2]);
      // Searched where it is: the paragraph holds the text of its runs.
      const std::u16string_view text = para.Text;
      const std::size_t before = matches.size();
      bool guarded = false;
      if (asks)
        for (const TRichRun& r : para.Runs) guarded = guarded || r.Format->Protected;
      if (guarded && now) {
        now = false;
        SwapRunTexts(step);
        step.ClearRunTexts();
        where.clear();
        for (const Hit& hit : hits) MatchRuns(hit, matches, length, where);
      }
      const int len = static_cast<int>(text.size());
      scan(text, at, static_cast<std::size_t>(std::max(from - at, 0)), static_cast<std::size_t>(std::min(to - at, len)));
      if (matches.size() == before) {
        at += len + 1;
        continue;
      }
      Hit& hit = hits.emplace_back();
      hit.para = pi;
      hit.at = at;
      hit.length = len;
      hit.begin = before;
      hit.end = matches.size();
      at += len + 1;
      if (!inRuns) continue;
      const std::size_t mapped = where.size();
      if (!MatchRuns(hit, matches, length, where)) {
        // A match spans runs: the paragraphs are made anew, from the texts as they were.
        inRuns = false;
        if (now) SwapRunTexts(step);
        now = false;
        step.ClearRunTexts();
        continue;
      }
      if (now) {
        ReplaceRunTexts(hit, matches, std::span<const int>(where).subspan(mapped), length, replacement, step);
        where.resize(mapped);
      }
    }
    if (inRuns && !matches.empty()) {
      if (!now) {
        const int a = hits.front().at, b = hits.back().at + hits.back().length;
        if (ProtectedRefused(a, b)) return 0;
        std::size_t mapped = 0;
        for (const Hit& hit : hits) {
          const std::size_t n = hit.end - hit.begin;
          ReplaceRunTexts(hit, matches, std::span<const int>(where).subspan(mapped, n), length, replacement, step);
          mapped += n;
        }
      }
      if (step.chars.capacity() > 2 * step.chars.size() + 4096) step.chars.shrink_to_fit();
      step.texts = true;
      step.pos = hits.front().at;
      step.first = hits.front().para;
      step.count = hits.back().para - hits.front().para + 1;
      PushUndo(std::move(step));
      redo.clear();
      const int grows = static_cast<int>(replacement.size()) - length;
      const int caret = matches.back() + static_cast<int>(matches.size() - 1) * grows + static_cast<int>(replacement.size());
      Changed(caret, caret);
      return static_cast<LONG>(matches.size());
    }
  }
  if (matches.empty()) return 0;
  int pa = 0, oa = 0, pb = 0, ob = 0;
  layout.Locate(matches.front(), pa, oa);
  layout.Locate(matches.back() + length, pb, ob);
  const auto& paras = doc.Paragraphs();
  const int a = matches.front() - oa;
  // Whole paragraphs from the first match's to the last one's, made anew
  // and put in place of the old ones, which the undo step keeps.
  std::vector<TRichParagraph> fresh;
  fresh.reserve(static_cast<std::size_t>(pb - pa + 1));
  TRichParagraph out;
  // Whether out's last run is a text run the next piece of text may join.
  bool pending = false;
  int outPos = 0, lastEnd = 0;
  std::size_t k = 0;
  bool emitted = false;
  // The format the growing run was started with or last found equal to:
  // pieces of one source run then join it without comparing formats.
  const TRichRunFormat* growingFormat = nullptr;
  const auto appendText = [&](const TRichRunFormat& format, std::u16string_view piece) {
    outPos += static_cast<int>(piece.size());
    if (piece.empty()) return;
    out.Text.append(piece);
    if (pending && (&format == growingFormat || out.Runs.back().Format == format)) {
      growingFormat = &format;
      out.Runs.back().Size += static_cast<int>(piece.size());
      return;
    }
    TRichRun run;
    run.Format = format;
    run.Size = static_cast<int>(piece.size());
    out.Runs.push_back(std::move(run));
    growingFormat = &format;
    pending = true;
  };
  // n positions of a run from `offset` on; the run starts at `runAt` of `text`.
  const auto append = [&](const TRichRun& r, std::u16string_view text, int runAt, int offset, int n) {
    if (r.Kind == TRichRunKind::Text) {
      if (n > 0) appendText(r.Format, text.substr(static_cast<std::size_t>(runAt + offset), static_cast<std::size_t>(n)));
      return;
    }
    outPos += r.Length();
    pending = false;
    out.AddRun(r);
  };
  // The paragraph being built ends: it takes the format of the source
  // paragraph it ends in (paragraphs joined by a match take the later one's).
  const auto close = [&](const TRichParaFormat& format) {
    pending = false;
    out.Format = format;
    fresh.push_back(std::move(out));
    out = TRichParagraph();
  };
  // The replacement, in the format of the match's first character; a line
  // break in it starts a paragraph in the format of the one it lands in.
  const auto emit = [&](const TRichRunFormat& format, const TRichParaFormat& paraFormat) {
    std::size_t i = 0;
    while (i <= replacement.size()) {
      std::size_t j = replacement.find_first_of(u"\r\n", i);
      if (j == std::u16string_view::npos) j = replacement.size();
      appendText(format, replacement.substr(i, j - i));
      if (j == replacement.size()) break;
      close(paraFormat);
      ++outPos;
      i = j + (replacement[j] == u'\r' && j + 1 < replacement.size() && replacement[j + 1] == u'\n' ? 2 : 1);
    }
    lastEnd = outPos;
    emitted = true;
  };
  int pos = a;
  for (int pi = pa; pi <= pb; ++pi) {
    const TRichParagraph& src = paras[static_cast<std::size_t>(pi)];
    const int srcAt = pos;
    for (const TRichRun& r : src.Runs) {
      const int len = r.Length();
      if (len == 0) {
        // A hidden group stays unless a match covers its place.
        if (!(k < matches.size() && matches[k] < pos && pos < matches[k] + length)) {
          pending = false;
          out.AddRun(r);
        }
        continue;
      }
      int at = pos;
      while (at < pos + len) {
        if (k < matches.size() && matches[k] <= at) {
          if (!emitted) emit(r.Format, src.Format);
          const int stop = std::min(pos + len, matches[k] + length);
          at = stop;
          if (stop == matches[k] + length) {
            ++k;
            emitted = false;
          }
        } else {
          const int stop = k < matches.size() ? std::min(pos + len, matches[k]) : pos + len;
          append(r, src.Text, pos - srcAt, at - pos, stop - at);
          at = stop;
        }
      }
      pos += len;
    }
    if (pi == pb) break;
    // The paragraph mark: kept, or taken by a match (the paragraphs join).
    if (k < matches.size() && matches[k] <= pos) {
      if (!emitted) {
        TRichCharFormat format = doc.DefaultFormat;
        RichParagraphFormatAt(src, src.Length(), format);
        emit(TRichRunFormat(format), src.Format);
        growingFormat = nullptr;  // `format` ends here
      }
      if (pos + 1 == matches[k] + length) {
        ++k;
        emitted = false;
      }
    } else {
      close(src.Format);
      ++outPos;
    }
    ++pos;
  }
  close(paras[static_cast<std::size_t>(pb)].Format);
  const int b = pos;
  if (ProtectedRefused(a, b)) return 0;
  step = UndoStep();
  step.paragraphs = true;
  step.pos = a;
  step.first = pa;
  step.count = static_cast<int>(fresh.size());
  step.paras = SwapParagraphs(pa, pb - pa + 1, std::move(fresh));
  PushUndo(std::move(step));
  redo.clear();
  Changed(a + lastEnd, a + lastEnd);
  return static_cast<LONG>(matches.size());
}

// The runs the matches of a paragraph Replace All found lie in, appended to
// `where`; false when one spans runs or is not text.
bool RichEdit::MatchRuns(const Hit& hit, const std::vector<int>& matches, int length, std::vector<int>& where) const {
  const auto& runs = doc.Paragraphs()[static_cast<std::size_t>(hit.para)].Runs;
  const std::size_t n = runs.size();
  // `end`: where run r ends.
  int end = hit.at;
  std::size_t r = 0;
  if (n > 0) end += runs[0].Length();
  for (std::size_t k = hit.begin; k < hit.end; ++k) {
    const int m = matches[k];
    while (end <= m && ++r < n) end += runs[r].Length();
    if (r >= n || runs[r].Kind != TRichRunKind::Text || m + length > end) return false;
    where.push_back(static_cast<int>(r));
  }
  return true;
}

// Replace All where it changes only texts: every match of a paragraph lies
// within one run of text (the replacement takes its format) and the
// replacement has no line break (no paragraph splits). The paragraph gets
// its new text, made at its size, and the runs holding matches their new
// sizes; the old text and sizes go to the undo step, and the layout
// measures the paragraph again from what changed.
void RichEdit::ReplaceRunTexts(const Hit& hit, const std::vector<int>& matches, std::span<const int> where,
                               int length, std::u16string_view replacement, UndoStep& step) {
  TRichParagraph& para = doc.Paragraphs()[static_cast<std::size_t>(hit.para)];
  const int grows = static_cast<int>(replacement.size()) - length;
  const std::size_t count = hit.end - hit.begin;
  const std::span<const int> found(matches.data() + hit.begin, count);
  const auto copy = [](const Char* from, const Char* to, Char* out) {
    std::memcpy(out, from, static_cast<std::size_t>(to - from) * sizeof(Char));
    return out + (to - from);
  };
  // The step keeps the old text and the sizes of the runs that change. A
  // text read in piece by piece has room for a little more mostly: it is
  // copied to the step and made anew in its own storage. Else the new text
  // is made at its size and the old one goes to the step as it is.
  String& text = para.Text;
  const auto size = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(text.size()) + static_cast<std::ptrdiff_t>(count) * grows);
  UndoStep::ParaText& kept = step.paraTexts.emplace_back();
  kept.para = hit.para;
  kept.sizes = step.runSizes.size();
  kept.length = text.size();
  std::u16string_view was;
  if (size <= text.capacity()) {
    kept.at = step.chars.size();
    step.chars += text;
    was = std::u16string_view(step.chars).substr(kept.at, kept.length);
    text.resize(size);
  } else {
    kept.whole = true;
    kept.at = step.strings.size();
    String made;
    made.resize(size);
    step.strings.push_back(std::move(text));
    text = std::move(made);
    was = step.strings.back();
  }
  Char* out = text.data();
  std::size_t from = 0;
  for (const int m : found) {
    const auto offset = static_cast<std::size_t>(m - hit.at);
    out = copy(was.data() + from, was.data() + offset, out);
    out = copy(replacement.data(), replacement.data() + replacement.size(), out);
    from = offset + static_cast<std::size_t>(length);
  }
  copy(was.data() + from, was.data() + was.size(), out);
  for (std::size_t k = 0; k < count; ++k) {
    TRichRun& run = para.Runs[static_cast<std::size_t>(where[k])];
    if (k == 0 || where[k] != where[k - 1]) {
      // Filled field by field: an entry made whole and copied would be read
      // back before its parts are written.
      UndoStep::RunSize& size = step.runSizes.emplace_back();
      size.run = where[k];
      size.size = run.Size;
    }
    run.Size += grows;
  }
  // What each match took from the old text, and the replacement.
  changes.clear();
  for (std::size_t m = 0; m < count; ++m) {
    TRichLayout::TTextChange& change = changes.emplace_back();
    change.Run = where[m];
    change.Taken = was.substr(static_cast<std::size_t>(found[m] - hit.at), static_cast<std::size_t>(length));
    change.Put = replacement;
  }
  layout.RunTextsReplaced(hit.para, changes);
}

}  // namespace richedit_class
