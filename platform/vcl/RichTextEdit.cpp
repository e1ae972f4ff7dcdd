// Editing a rich-text document by ranges of positions.
#include "platform/vcl/RichTextEdit.h"

#include <algorithm>
#include <utility>

namespace {

// Makes a run boundary at `offset` of the paragraph and answers the index of
// the first run at or after it (a hidden run there counts as after).
std::size_t SplitAt(TRichParagraph& p, int offset) {
  int at = 0;
  for (std::size_t i = 0; i < p.Runs.size(); ++i) {
    // Testing before the run is passed puts a hidden run at the offset behind the boundary, and
    // avoids cutting off an empty piece where a boundary already exists.
    if (at == offset) return i;
    const int len = p.Runs[i].Length();
    if (offset < at + len) {
      // Only a text run is longer than one position, so only a text run is
      // cut; the paragraph's text stays as it is.
      TRichRun tail = p.Runs[i];
      const int cut = offset - at;
      // A run of 5 characters cut at offset 2 becomes runs of 2 and 3, both sharing the one
      // format, and the answer is the index of the second.
      tail.Size -= cut;
      p.Runs[i].Size = cut;
      p.Runs.insert(p.Runs.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
      return i + 1;
    }
    at += len;
  }
  // Reached when the offset is at or past the end of the runs; the answer is then one past the
  // last run, which callers can use as an end for erasing or a place for inserting.
  return p.Runs.size();
}

// The first run index at `offset` that is not a hidden run: what a range
// starting there begins with, so that kept groups before the range stay.
std::size_t SkipHidden(const TRichParagraph& p, std::size_t i) {
  while (i < p.Runs.size() && p.Runs[i].Kind == TRichRunKind::Hidden) ++i;
  return i;
}

// Drops empty text runs and joins neighbouring ones of equal format, undoing cuts that turned out
// not to matter. The paragraph's text needs no change, as the sizes still add up to the same. A
// picture, object or hidden run between two text runs keeps them apart.
void Tidy(TRichParagraph& p) {
  std::vector<TRichRun> out;
  out.reserve(p.Runs.size());
  for (TRichRun& r : p.Runs) {
    if (r.Kind == TRichRunKind::Text && r.Size == 0) continue;
    if (r.Kind == TRichRunKind::Text && !out.empty() && out.back().Kind == TRichRunKind::Text &&
        out.back().Format == r.Format) {
      out.back().Size += r.Size;
      continue;
    }
    out.push_back(std::move(r));
  }
  p.Runs = std::move(out);
}

}  // namespace

// The result takes the paragraph's format and the characters and runs in the range, but not its
// page break, section or mark format, which keep their defaults.
TRichParagraph RichCopyRuns(const TRichParagraph& p, int from, int to) {
  if (to < from) std::swap(from, to);
  from = std::clamp(from, 0, p.Length());
  to = std::clamp(to, from, p.Length());
  // Runs that end before the range or start at its end or after are not
  // copied: the cuts below would drop them.
  std::size_t first = 0, last = 0;
  int at = 0, shift = 0;
  for (std::size_t i = 0; i < p.Runs.size(); ++i) {
    const int len = p.Runs[i].Length();
    // A hidden run right at `from` isn't passed over here, because `at < from` fails for it;
    // `SkipHidden` drops it below. Whenever `first` moves past a run, `at` is also below `to`, so
    // `last` moves along and never falls behind it.
    if (at < from && at + len <= from) {
      first = i + 1;
      shift = at + len;
    }
    if (at < to) last = i + 1;
    at += len;
  }
  TRichParagraph copy;
  copy.Format = p.Format;
  copy.Text.assign(p.Text, static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  copy.Runs.assign(p.Runs.begin() + static_cast<std::ptrdiff_t>(first), p.Runs.begin() + static_cast<std::ptrdiff_t>(last));
  // The offsets now count from the first copied run. With three runs of 5 and the range 7 to 9,
  // only the second run is copied, `shift` is 5 and the range becomes 2 to 4.
  from -= shift;
  to -= shift;
  // The end is cut before the front, since removing runs at the front would shift the offset that
  // `to` stands for.
  const std::size_t end = SplitAt(copy, to);
  copy.Runs.erase(copy.Runs.begin() + static_cast<std::ptrdiff_t>(end), copy.Runs.end());
  const std::size_t start = SkipHidden(copy, SplitAt(copy, from));
  copy.Runs.erase(copy.Runs.begin(), copy.Runs.begin() + static_cast<std::ptrdiff_t>(start));
  Tidy(copy);
  return copy;
}

// Only the runs and text of `part` are used; the paragraph keeps its own format. An empty range
// makes this an insertion.
void RichReplaceRuns(TRichParagraph& p, int from, int to, const TRichParagraph& part) {
  if (to < from) std::swap(from, to);
  from = std::clamp(from, 0, p.Length());
  to = std::clamp(to, from, p.Length());
  p.Text.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), part.Text);
  SplitAt(p, to);
  const std::size_t start = SkipHidden(p, SplitAt(p, from));
  // The end is looked up after the cut at `from`, which may have moved it one run on. For an empty
  // range with a hidden run at it, `SkipHidden` has gone past the boundary, and the maximum keeps
  // the erased range from running backwards.
  const std::size_t end = std::max(start, SplitAt(p, to));
  p.Runs.erase(p.Runs.begin() + static_cast<std::ptrdiff_t>(start), p.Runs.begin() + static_cast<std::ptrdiff_t>(end));
  p.Runs.insert(p.Runs.begin() + static_cast<std::ptrdiff_t>(start), part.Runs.begin(), part.Runs.end());
  Tidy(p);
}

// Finds the format that text typed at the offset would continue: that of the character before it,
// or of the first visible run at offset 0. After 3 bold and 2 plain characters, offset 3 gives
// bold and 4 plain. Without a visible run it answers false and leaves `format` as it was.
bool RichParagraphFormatAt(const TRichParagraph& p, int offset, TRichCharFormat& format) {
  int at = 0;
  const TRichRun* before = nullptr;
  for (const TRichRun& r : p.Runs) {
    if (r.Kind == TRichRunKind::Hidden) continue;
    if (offset == 0) {
      format = r.Format;
      return true;
    }
    before = &r;
    at += r.Length();
    if (at >= offset) break;
  }
  if (!before) return false;
  format = before->Format;
  return true;
}

// Both indexes are inclusive. A range that ends at the very start of a paragraph counts that
// paragraph too, because `Locate` puts the position there.
void RichParagraphSpan(const TRichDocument& doc, int start, int end, int& first, int& last) {
  if (end < start) std::swap(start, end);
  first = doc.Locate(start).Paragraph;
  last = doc.Locate(end).Paragraph;
}

TRichDocument RichCopy(const TRichDocument& doc, int start, int end) {
  if (end < start) std::swap(start, end);
  TRichDocument out;
  out.DefaultFormat = doc.DefaultFormat;
  // A new document starts with one empty paragraph, which would otherwise stand before the copied
  // ones. The loop adds at least one, even for an empty range.
  out.Paragraphs().clear();
  const TRichLocation a = doc.Locate(start), b = doc.Locate(end);
  for (int i = a.Paragraph; i <= b.Paragraph; ++i) {
    TRichParagraph p = doc.Paragraphs()[static_cast<std::size_t>(i)];
    // The cut comes first: it may move the runs.
    if (i == b.Paragraph) {
      // When the range lies in one paragraph, the end must be cut before the front, as `b.Offset`
      // counts from the uncut beginning.
      const std::size_t end = SplitAt(p, b.Offset);
      p.Runs.erase(p.Runs.begin() + static_cast<std::ptrdiff_t>(end), p.Runs.end());
      p.Text.resize(static_cast<std::size_t>(b.Offset));
    }
    if (i == a.Paragraph) {
      const std::size_t start = SkipHidden(p, SplitAt(p, a.Offset));
      p.Runs.erase(p.Runs.begin(), p.Runs.begin() + static_cast<std::ptrdiff_t>(start));
      p.Text.erase(0, static_cast<std::size_t>(a.Offset));
    }
    Tidy(p);
    out.Paragraphs().push_back(std::move(p));
  }
  return out;
}

void RichDelete(TRichDocument& doc, int start, int end) {
  if (end < start) std::swap(start, end);
  const TRichLocation a = doc.Locate(start), b = doc.Locate(end);
  auto& paras = doc.Paragraphs();
  TRichParagraph& last = paras[static_cast<std::size_t>(b.Paragraph)];
  // What follows the range is taken out first, because the last paragraph may be erased below, and
  // may also be the same one as the first, whose text is about to be shortened.
  const std::size_t ib = SplitAt(last, b.Offset);
  std::vector<TRichRun> tail(std::make_move_iterator(last.Runs.begin() + static_cast<std::ptrdiff_t>(ib)),
                             std::make_move_iterator(last.Runs.end()));
  const String tailText = last.Text.substr(static_cast<std::size_t>(b.Offset));
  const TRichParaFormat lastFormat = last.Format;
  TRichParagraph& first = paras[static_cast<std::size_t>(a.Paragraph)];
  const std::size_t ia = SkipHidden(first, SplitAt(first, a.Offset));
  first.Text.resize(static_cast<std::size_t>(a.Offset));
  if (a.Paragraph == b.Paragraph) {
    first.Runs.erase(first.Runs.begin() + static_cast<std::ptrdiff_t>(ia), first.Runs.end());
  } else {
    first.Runs.resize(ia);
    // The mark that survives is the last paragraph's, so its format goes to the joined one.
    // Deleting 1 to 6 from "abcd" and "ef" leaves "af" in the format of "ef".
    first.Format = lastFormat;
    // From here `last` no longer refers to the paragraph it was taken from; only the tail, text
    // and format saved above may be used.
    paras.erase(paras.begin() + a.Paragraph + 1, paras.begin() + b.Paragraph + 1);
  }
  TRichParagraph& joined = paras[static_cast<std::size_t>(a.Paragraph)];
  for (TRichRun& r : tail) joined.Runs.push_back(std::move(r));
  joined.Text += tailText;
  Tidy(joined);
}

int RichInsert(TRichDocument& doc, int pos, const TRichDocument& part) {
  const auto& parts = part.Paragraphs();
  if (parts.empty()) return 0;
  const TRichLocation at = doc.Locate(pos);
  auto& paras = doc.Paragraphs();
  TRichParagraph& target = paras[static_cast<std::size_t>(at.Paragraph)];
  // A hidden run at the position falls into the tail, and so ends up behind the inserted content.
  const std::size_t i = SplitAt(target, at.Offset);
  std::vector<TRichRun> tail(std::make_move_iterator(target.Runs.begin() + static_cast<std::ptrdiff_t>(i)),
                             std::make_move_iterator(target.Runs.end()));
  target.Runs.resize(i);
  const String tailText = target.Text.substr(static_cast<std::size_t>(at.Offset));
  target.Text.resize(static_cast<std::size_t>(at.Offset));
  const TRichParaFormat targetFormat = target.Format;
  for (const TRichRun& r : parts.front().Runs) target.Runs.push_back(r);
  target.Text += parts.front().Text;
  // With several paragraphs, the target now ends at the first inserted mark and takes that
  // paragraph's format. The target's old format moves to the last inserted paragraph, which
  // receives the old tail. Inserting "X" and "Y" at 2 in "abcd" gives "abX" and "Ycd", and the
  // answer is 3.
  if (parts.size() > 1) target.Format = parts.front().Format;
  Tidy(target);
  std::vector<TRichParagraph> more(parts.begin() + 1, parts.end());
  const int lastIndex = at.Paragraph + static_cast<int>(more.size());
  if (!more.empty()) {
    more.back().Format = targetFormat;
    paras.insert(paras.begin() + at.Paragraph + 1, std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }
  // The insertion may have moved the paragraphs in memory, so `target` can't be used any more. For
  // a single inserted paragraph this is the target again, and the tail goes back behind the new
  // runs.
  TRichParagraph& last = paras[static_cast<std::size_t>(lastIndex)];
  for (TRichRun& r : tail) last.Runs.push_back(std::move(r));
  last.Text += tailText;
  Tidy(last);
  return part.CharCount();
}

int RichInsertText(TRichDocument& doc, int pos, std::u16string_view text, const TRichCharFormat& format) {
  TRichDocument part;
  part.DefaultFormat = format;
  part.SetText(text);
  const TRichParaFormat paraFormat = doc.Paragraphs()[static_cast<std::size_t>(doc.Locate(pos).Paragraph)].Format;
  // `RichInsert` gives the target the first inserted paragraph's format when the text has a line
  // break; without this, the default format would replace its alignment and indents.
  for (TRichParagraph& p : part.Paragraphs()) p.Format = paraFormat;
  return RichInsert(doc, pos, part);
}

// Follows the same rule as `RichParagraphFormatAt` for a paragraph with visible runs, but always
// has an answer: the nearest visible run in the paragraphs before, then the document's default.
TRichCharFormat RichFormatAt(const TRichDocument& doc, int pos) {
  const TRichLocation at = doc.Locate(pos);
  const auto& paras = doc.Paragraphs();
  const TRichParagraph& p = paras[static_cast<std::size_t>(at.Paragraph)];
  int offset = 0;
  const TRichRun* before = nullptr;
  for (const TRichRun& r : p.Runs) {
    if (r.Kind == TRichRunKind::Hidden) continue;
    if (at.Offset == 0) return r.Format;
    before = &r;
    offset += r.Length();
    if (offset >= at.Offset) break;
  }
  if (before) return before->Format;
  // An empty paragraph: the text before it gives the format.
  for (int i = at.Paragraph - 1; i >= 0; --i) {
    const auto& runs = paras[static_cast<std::size_t>(i)].Runs;
    for (auto r = runs.rbegin(); r != runs.rend(); ++r)
      if (r->Kind != TRichRunKind::Hidden) return r->Format;
  }
  return doc.DefaultFormat;
}

void RichVisitFormats(const TRichDocument& doc, int start, int end,
                      const std::function<void(const TRichCharFormat&)>& visit) {
  if (end < start) std::swap(start, end);
  const TRichLocation a = doc.Locate(start), b = doc.Locate(end);
  for (int i = a.Paragraph; i <= b.Paragraph; ++i) {
    const TRichParagraph& p = doc.Paragraphs()[static_cast<std::size_t>(i)];
    const int from = i == a.Paragraph ? a.Offset : 0;
    const int to = i == b.Paragraph ? b.Offset : p.Length();
    int at = 0;
    for (const TRichRun& r : p.Runs) {
      const int len = r.Length();
      // A run that only touches the range is left out: one covering 0 to 5 isn't visited for the
      // range 5 to 8. Hidden runs have no length and are passed over. Runs with equal formats each
      // cause a visit of their own.
      if (len > 0 && at < to && at + len > from) visit(r.Format);
      at += len;
      if (at >= to) break;
    }
  }
}

void RichChangeFormat(TRichDocument& doc, int start, int end, const std::function<void(TRichCharFormat&)>& change) {
  if (end < start) std::swap(start, end);
  if (start == end) return;
  const TRichLocation a = doc.Locate(start), b = doc.Locate(end);
  // One changer serves the whole range, so runs that shared a format in different paragraphs can
  // still share the changed one.
  TRichFormatChange changeRun(change);
  for (int i = a.Paragraph; i <= b.Paragraph; ++i) {
    TRichParagraph& p = doc.Paragraphs()[static_cast<std::size_t>(i)];
    // The end is cut first, then the start. A run of 10 with the range 2 to 6 becomes 6 and 4,
    // then 2, 4 and 4, and only the middle one is changed.
    if (i == b.Paragraph) SplitAt(p, b.Offset);
    const std::size_t from = i == a.Paragraph ? SplitAt(p, a.Offset) : 0;
    // Asked again: a cut at `from` moved the end boundary one run on.
    const std::size_t stop = i == b.Paragraph ? SplitAt(p, b.Offset) : p.Runs.size();
    for (std::size_t r = from; r < stop; ++r)
      if (p.Runs[r].Kind != TRichRunKind::Hidden) changeRun(p.Runs[r].Format);
    // The change can make neighbouring runs equal, and these are joined again, along with cuts
    // that made no difference.
    Tidy(p);
  }
}
