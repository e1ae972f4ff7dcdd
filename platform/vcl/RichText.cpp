// The rich-text document: positions, text ranges and plain text.
#include "platform/vcl/RichText.h"

#include <algorithm>


// Raised and lowered text is set two thirds as high, a third of the full
// height above the baseline or a fifth below it.
int RichRaise(const TRichCharFormat& f) {
  // At the default height of 200 twips, raised text gives 66 and lowered text -40, as integer
  // division drops the fraction; the format's own offset is added on top.
  const int script = f.Script == TRichScript::Super ? f.Height / 3 : f.Script == TRichScript::Sub ? -f.Height / 5 : 0;
  return f.Offset + script;
}

int RichFontHeight(const TRichCharFormat& f) {
  // Multiplying before dividing keeps the precision: 200 gives 133. The floor of 1 matters for a
  // height of 1, which would otherwise round down to 0.
  return f.Script == TRichScript::None ? f.Height : std::max(1, f.Height * 2 / 3);
}

void TRichFormatChange::operator()(TRichRunFormat& format) {
  // The lookup goes by identity, not by equal value, so it costs a pointer comparison for each
  // entry. An entry's `Was` holds a count on its node, so the node can't be freed and its address
  // reused while the entry stands.
  for (const Done& d : FDone)
    if (d.Was.SameAs(format)) {
      format = d.Is;
      return;
    }
  TRichCharFormat value = *format;
  FChange(value);
  // `Is` starts out as the old format, so a change that alters nothing leaves the run on the node
  // it already shares.
  Done done{format, format};
  if (!(value == *format)) {
    done.Is = TRichRunFormat(std::move(value));
    // Two different formats can become equal through the change, as when a red and a blue one are
    // both made green. Taking the result of the earlier entry lets their runs share one node.
    for (const Done& d : FDone)
      if (d.Is == *done.Is) done.Is = d.Is;
  }
  format = done.Is;
  constexpr std::size_t kKept = 16;
  // Once 16 entries are kept, `FNext` goes round the slots and replaces the oldest one. Losing an
  // entry costs only a second computation of the same change.
  if (FDone.size() < kKept) FDone.push_back(std::move(done));
  else FDone[FNext++ % kKept] = std::move(done);
}

bool TRichParagraph::RunsMatchText() const {
  std::size_t at = 0;
  for (const TRichRun& r : Runs) {
    const auto n = static_cast<std::size_t>(r.Length());
    // The sign is tested first because a negative size has already turned into a huge unsigned
    // `n`, which must not reach the sum.
    if (r.Size < 0 || at + n > Text.size()) return false;
    if (r.Kind != TRichRunKind::Text && n > 0 && Text[at] != kRichObjectChar) return false;
    at += n;
  }
  return at == Text.size();
}

// The size of a text run is taken from `text`, whatever `run.Size` held. For the other kinds
// `text` is ignored, so that runs and characters stay in step.
void TRichParagraph::AddRun(TRichRun run, std::u16string_view text) {
  if (run.Kind == TRichRunKind::Text) {
    run.Size = static_cast<int>(text.size());
    Text.append(text);
  } else if (run.Length() > 0) {
    Text += kRichObjectChar;
  }
  Runs.push_back(std::move(run));
}

// ---- the page setup

namespace {

// A layout value and its words: of the document, and of a section.
struct TPageWord {
  std::optional<int> TRichPageSetup::* Value;
  std::string_view Document, Section;
  int Least;  // smaller values are no value
};
constexpr TPageWord kPageWords[] = {
    {&TRichPageSetup::PaperWidth, "paperw", "pgwsxn", 1}, {&TRichPageSetup::PaperHeight, "paperh", "pghsxn", 1},
    {&TRichPageSetup::Left, "margl", "marglsxn", 0},      {&TRichPageSetup::Top, "margt", "margtsxn", 0},
    {&TRichPageSetup::Right, "margr", "margrsxn", 0},     {&TRichPageSetup::Bottom, "margb", "margbsxn", 0},
};
constexpr std::string_view kLandscape = "landscape", kSectionLandscape = "lndscpsxn";
// Twips beyond any paper (over 22 metres).
constexpr long kMostTwips = 1'250'000;

// Reads the page words among `words` into `setup`, the last of each counting.
void ReadPageWords(const std::vector<TRichWord>& words, bool section, TRichPageSetup& setup) {
  for (const TRichWord& w : words) {
    if (w.Word == (section ? kSectionLandscape : kLandscape)) setup.Landscape = true;
    for (const TPageWord& p : kPageWords) {
      if (w.Word != (section ? p.Section : p.Document) || !w.HasParam) continue;
      // A value out of range is passed over, so an earlier good one for the same word stands. The
      // upper bound also makes the narrowing from long to int exact.
      if (w.Param >= p.Least && w.Param <= kMostTwips) setup.*p.Value = static_cast<int>(w.Param);
    }
  }
}

void SetWord(std::vector<TRichWord>& words, std::string_view name, std::optional<long> param) {
  const auto same = std::find_if(words.begin(), words.end(), [&](const TRichWord& w) { return w.Word == name; });
  const TRichWord word{std::string(name), param.has_value(), false, param.value_or(0)};
  if (same == words.end()) words.push_back(word);
  else *same = word;
}

void EraseWord(std::vector<TRichWord>& words, std::string_view name) {
  std::erase_if(words, [&](const TRichWord& w) { return w.Word == name; });
}

}  // namespace

TRichPageSetup TRichPages::PageSetup() const {
  TRichPageSetup setup;
  // The document's words are read first and the section's over them, so a section value wins and a
  // missing one falls back to the document's.
  ReadPageWords(Words, false, setup);
  ReadPageWords(Section.Words, true, setup);
  // The shape of the paper decides only when neither list held an orientation word and both sizes
  // are known; square paper counts as portrait. With a size missing, the orientation stays empty.
  if (!setup.Landscape && setup.PaperWidth && setup.PaperHeight)
    setup.Landscape = *setup.PaperWidth > *setup.PaperHeight;
  return setup;
}

void TRichPages::SetPageSetup(const TRichPageSetup& setup) {
  for (const TPageWord& p : kPageWords) {
    const std::optional<int>& value = setup.*p.Value;
    if (!value) continue;
    SetWord(Words, p.Document, *value);
    // The section's own word has to go, since `PageSetup` reads the section last and would still
    // return the old value.
    EraseWord(Section.Words, p.Section);
  }
  if (!setup.Landscape) return;
  // Landscape is a bare word without a parameter, so portrait is written by taking the word away.
  if (*setup.Landscape) SetWord(Words, kLandscape, std::nullopt);
  else EraseWord(Words, kLandscape);
  EraseWord(Section.Words, kSectionLandscape);
}

TRichDocument::TRichDocument() { Clear(); }

void TRichDocument::Clear() {
  // A document keeps at least one paragraph: `Locate`, `PositionOf` and `CharCount` index or count
  // on a last paragraph without testing for none.
  FParagraphs.assign(1, TRichParagraph{});
  Pages = {};
  Tables = {};
  FLoadedBreaks = 0;
}

int TRichDocument::LostBreaks() const {
  int kept = 0;
  // A paragraph that begins both a page and a section counts twice.
  for (const TRichParagraph& p : FParagraphs) kept += (p.PageBreak ? 1 : 0) + (p.NewSection ? 1 : 0);
  return std::max(0, FLoadedBreaks - kept);
}

int TRichDocument::CharCount() const {
  int n = 0;
  for (const TRichParagraph& p : FParagraphs) n += p.Length();
  // There is one mark fewer than there are paragraphs: "ab" and "c" make 3 + 1 = 4 positions, and
  // `GetTextLen` adds the mark once more for 5.
  return n + static_cast<int>(FParagraphs.size()) - 1;
}

int TRichDocument::GetTextLen() const { return CharCount() + static_cast<int>(FParagraphs.size()) - 1; }

TRichLocation TRichDocument::Locate(int position) const {
  position = std::max(position, 0);
  const int last = static_cast<int>(FParagraphs.size()) - 1;
  for (int i = 0; i < last; ++i) {
    const int len = FParagraphs[i].Length();
    // A position equal to the length is still in this paragraph, just before its mark. With "ab"
    // and "c", position 2 is offset 2 of the first paragraph and 3 is offset 0 of the second.
    if (position <= len) return {i, position};
    position -= len + 1;
  }
  return {last, std::min(position, FParagraphs[last].Length())};
}

int TRichDocument::PositionOf(int paragraph, int offset) const {
  const int last = static_cast<int>(FParagraphs.size()) - 1;
  paragraph = std::clamp(paragraph, 0, last);
  int pos = 0;
  for (int i = 0; i < paragraph; ++i) pos += FParagraphs[i].Length() + 1;
  return pos + std::clamp(offset, 0, FParagraphs[paragraph].Length());
}

String TRichDocument::GetTextRange(int start, int end) const {
  const int count = CharCount();
  start = std::clamp(start, 0, count);
  // The end is clamped to no less than the start, so a reversed range gives empty text rather than
  // being swapped.
  end = std::clamp(end, start, count);
  // Only the paragraphs the range touches, each its part of it.
  String out;
  out.reserve(static_cast<std::size_t>(end - start));
  int at = 0;
  for (std::size_t i = 0; i < FParagraphs.size() && at < end; ++i) {
    const String& text = FParagraphs[i].Text;
    const int len = static_cast<int>(text.size());
    if (at + len > start && at < end) {
      const int a = std::max(start - at, 0), b = std::min(end - at, len);
      out.append(text, static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
    }
    at += len;
    // The mark stands at position `at` and belongs to the range only if that lies inside it. From
    // "ab" and "c", the range 1 to 3 gives "b" and a CR. The last paragraph has no mark to add.
    if (i + 1 < FParagraphs.size() && at >= start && at < end) out += u'\r';
    ++at;  // the paragraph mark
  }
  return out;
}

String TRichDocument::GetText() const {
  String out;
  out.reserve(static_cast<std::size_t>(GetTextLen()));
  for (std::size_t i = 0; i < FParagraphs.size(); ++i) {
    if (i > 0) out += u"\r\n";
    out += FParagraphs[i].Text;
  }
  return out;
}

void TRichDocument::SetText(std::u16string_view text) {
  FParagraphs.clear();
  // One shared format serves the runs of all the lines.
  const TRichRunFormat format(DefaultFormat);
  std::size_t i = 0;
  while (true) {
    const std::size_t eol = text.find_first_of(u"\r\n", i);
    TRichParagraph p;
    const std::u16string_view line = text.substr(i, eol == std::u16string_view::npos ? text.npos : eol - i);
    if (!line.empty()) p.AddRun(TRichRun{TRichRunKind::Text, 0, format, {}}, line);
    FParagraphs.push_back(std::move(p));
    // The test comes after the paragraph is added, so empty text still yields one paragraph, and
    // text ending in a line break yields an empty one at its end.
    if (eol == std::u16string_view::npos) break;
    i = eol + 1;
    if (text[eol] == u'\r' && i < text.size() && text[i] == u'\n') ++i;
  }
}
