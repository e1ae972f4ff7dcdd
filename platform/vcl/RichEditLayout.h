// The lines of a rich-text document at a width, on a device context: line
// breaking with the platform's text routines in each run's font, paragraph
// indents, alignment, tab stops, spacing and numbering, pictures and objects
// as boxes. The same layout paints (screen, any device context, a page of a
// printer) and answers where a position is and which position is at a point.
//
// Lengths inside are device pixels of the context given to Reset; the
// document's twips are turned into them at the context's resolution.
// Coordinates are relative to the top left of the laid-out area.
//
// A paragraph of text is first only measured (its height, its length and
// where its lines end), from its fonts' tables of advances: that is all the
// totals, the scroll range and the paragraphs' tops need. Its lines and the
// advances of its characters are laid out when something asks for them
// (painting, a caret, a click), so a change of every paragraph costs a sum of
// advances for most of them and a full layout only for those that are shown.
#pragma once
#include <array>
#include <climits>
#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "platform/vcl/RichText.h"

struct TSurface;

struct TRichLine {
  int Paragraph = 0;
  int Start = 0;   // offset in the paragraph
  int Length = 0;  // positions on the line, without the paragraph mark
  int Top = 0;     // in the paragraph
  int Height = 0;
  int Ascent = 0;  // of the text's baseline below Top
  int Left = 0;    // of the first character
  int Width = 0;
};

// A range of characters drawn as a link, with the offset in the paragraph.
struct TRichLinkRange {
  int Start = 0;
  int End = 0;
};

struct TRichPaintColors {
  COLORREF Text = 0;
  COLORREF Back = 0xFFFFFF;
  COLORREF SelText = 0xFFFFFF;
  COLORREF SelBack = 0x800000;
  COLORREF Link = 0xFF0000;
};

class TRichLayout {
 public:
  TRichLayout() = default;
  ~TRichLayout();
  TRichLayout(const TRichLayout&) = delete;
  TRichLayout& operator=(const TRichLayout&) = delete;

  // Lays out nothing yet: the document, the context measured with and the width.
  void Reset(const TRichDocument* doc, HDC dc, int width);
  int Width() const { return FWidth; }
  HDC Dc() const { return FDc; }
  // Where automatic link detection found links; none when it is off.
  void SetDetectUrls(bool on) { FDetectUrls = on; }

  // Paragraphs [first, first + removed) were replaced by `added` new ones.
  void ParagraphsChanged(int first, int removed, int added);
  // Paragraph `index` changed inside and grew by `lengthDelta` positions:
  // it is laid out again at once and the paragraphs after it move.
  void ParagraphEdited(int index, int lengthDelta);
  // Texts of runs of paragraph `index` changed: in run `Run`, `Taken` gave
  // way to `Put`, for each change. A paragraph measured on one line is
  // measured again from the advances of what changed; any other from its text.
  struct TTextChange {
    int Run = 0;
    std::u16string_view Taken;
    std::u16string_view Put;
  };
  void RunTextsReplaced(int index, std::span<const TTextChange> changes);
  // Everything again.
  void Invalidate();

  // The paragraph and offset of a position, from the laid-out paragraphs.
  void Locate(int pos, int& paragraph, int& offset);
  // The positions of the document, a paragraph mark counting one.
  int CharCount();

  int Height();
  int LineCount();
  const TRichLine& Line(int index);
  // The top of a line in the whole layout.
  int LineTop(int index);
  // The first position of a line.
  int LinePosition(int index);
  // The line of a position; at a line break the position starts the next line.
  int LineOf(int pos);
  // The line at a height (the first or the last when outside).
  int LineAt(int y);
  // The caret's point for a position: left, top of its line, and the line height.
  POINT PointOf(int pos, int* height = nullptr);
  // The position nearest to a point.
  int PositionAt(POINT p);
  // The right end of the widest line.
  int Widest();

  // Paints lines [firstLine, lastLine) with their tops at `top` less the top
  // of firstLine, left at `left`; selection [selStart, selEnd).
  void Paint(HDC dc, int left, int top, int firstLine, int lastLine, int selStart, int selEnd,
             const TRichPaintColors& colors);

  // The characters of a paragraph that are links (the model's and detected ones).
  std::vector<TRichLinkRange> Links(int paragraph);

  // Paragraphs whose lines are laid out now (the others are measured only).
  int LaidOutParagraphs() const;

  HFONT FontFor(const TRichCharFormat& f);
  int Px(int twips) const;   // across
  int PxY(int twips) const;  // down

 private:
  struct Para {
    bool Measured = false;  // Height, LineCount, Length and Right hold
    bool Valid = false;     // Advance and Lines hold as well
    std::vector<int> Advance;  // per position
    std::vector<TRichLine> Lines;
    int Height = 0;
    int LineCount = 0;
    int Length = 0;  // positions, without the paragraph mark
    int Right = 0;   // of the widest line
    int Sum = -1;    // of the advances on a line measured only; -1 when not known
    // With Sum: every run's font has the line's ascent and descent (a second
    // line takes them too, whichever runs it holds).
    bool Even = false;
    int Ascent = 0, Descent = 0;
  };
  // Where a paragraph's lines start and end across.
  struct Bounds {
    int FirstLeft = 0;
    int OtherLeft = 0;
    int Right = 0;
  };
  void Ensure();
  // Where a paragraph's lines start and end across: within its cell in a table.
  Bounds BoundsOf(int index, const TRichParaFormat& pf) const;
  // The left and right edges of the cell of a paragraph in a table: of the
  // innermost table around it whose row has an end and a definition of the
  // cell (a nested table's paragraphs are otherwise in the cell of the table
  // around it); false outside tables and where no such row is found.
  bool CellOf(int index, int& left, int& right) const;
  // The same for the table of depth `level` around the paragraph: a nested
  // table's cells are placed from the left edge of the cell it is in.
  bool CellAt(int index, int level, int& left, int& right) const;
  // The end of the row of depth `level` that paragraph `from` is in: the
  // paragraph after the one that ends it, or 0 where it has none near.
  std::size_t RowEndAt(std::size_t from, int level) const;
  static constexpr int kMaxRowParagraphs = 512;
  // The paragraph at a point; at any x (-1), in a row the first cell's.
  int ParagraphAt(int x, int y);
  void LayOut(int index, Para& p);
  void BreakLines(int index, std::vector<int>& advance, std::vector<TRichLine>& lines, Para& p);
  // Measures a paragraph of text whose characters' advances are in the
  // fonts' tables, on any lines; false (p unchanged) for any other.
  bool MeasureLines(int index, Para& p);
  bool MeasureTwoLines(int index, Para& p, std::int64_t sum, const Bounds& bounds);
  // A measure's outcome: `lines` lines from `top`, the widest ending at
  // `right`, of `n` characters whose advances come to `sum`.
  void SetMeasure(Para& p, const TRichParaFormat& pf, int top, int lines, int n, int right, std::int64_t sum);
  // Where a line from `start` ends when character `k` is the first that
  // does not fit on it.
  static int LineEnd(std::u16string_view chars, int start, int k);
  // A line [start, end) of a measured paragraph, `width` wide without the
  // blanks at its end (`shown` leaves them out): its height added to `top`,
  // its right end to `right`; `run` the first run that may lie on it.
  void MeasuredLine(const TRichParagraph& para, const Bounds& bounds, int left, int start, int end, int shown, int width,
                    std::size_t& run, int& top, int& right);
  // The same for a line whose text's ascent and descent are known.
  void PlaceLine(const TRichParagraph& para, const Bounds& bounds, int left, int start, int end, int shown, int width,
                 int ascent, int descent, int& top, int& right);
  // Paragraph `index` changed: measured again now, or laid out again when asked.
  void Remeasure(int index, Para& p);
  // Measures a paragraph that fits on one line; false (p unchanged) for any other.
  bool MeasureOneLine(int index, Para& p);
  // The advances of the blanks that end a paragraph, each in its run's font
  // (its characters measured already).
  std::int64_t EndBlanks(const TRichParagraph& para);
  // The paragraph with its lines laid out.
  Para& Full(int index);
  int ParagraphOfLine(int line, int& inPara);

  const TRichDocument* FDoc = nullptr;
  HDC FDc = nullptr;
  int FWidth = 0;
  int FDpiX = 96, FDpiY = 96;
  bool FDetectUrls = false;
  std::vector<Para> FParas;
  // Prefix sums over the paragraphs, rebuilt after a change.
  bool FSumsValid = false;
  std::vector<int> FParaTop, FParaLine, FParaPos;
  int FTotalHeight = 0, FTotalLines = 0;
  // The right end of the widest line, with the sums; false once the widest
  // paragraph got narrower (found again when asked for).
  int FWidest = 0;
  bool FWidestKnown = false;
  // The rows of tables, nested ones after the row they are in: their
  // paragraphs [First, End), whose cells stand side by side from the row's
  // top, and each paragraph's outermost row (-1: none).
  struct Row {
    std::size_t First = 0, End = 0;
    int Top = 0;
    int Height = 0;
    int Origin = 0;  // across: 0, or for a nested row the left edge of its cell's text
  };
  std::vector<Row> FRows;
  std::vector<int> FRowOf;
  // Fonts made for formats, with their ascent and descent on FDc once asked.
  struct Font {
    HFONT Handle = nullptr;
    bool Measured = false;
    int Ascent = 0;
    int Descent = 0;
    // Advances of the characters below kQuickChars, filled as they are met,
    // and kNotQuick for all others at [kQuickChars].
    std::vector<int> Quick;
  };
  // What makes a font of a format; the numbers first, so that most
  // comparisons settle before the face.
  struct FontKey {
    int Height = 0;
    int Charset = 0;
    int Style = 0;  // bold, italic, underline, strike-out
    std::u16string Face;
    auto operator<=>(const FontKey&) const = default;
  };
  std::map<FontKey, Font> FFonts;
  // The fonts of the document laid out before the last Reset: taken over
  // when the document has their formats still, deleted once it is laid out.
  std::map<FontKey, Font> FOldFonts;
  FontKey FKey;  // the key looked up last, kept for its face's buffer
  // Entries of FFonts found last, by their keys.
  struct Recent {
    const FontKey* Key = nullptr;
    Font* Entry = nullptr;
  };
  std::array<Recent, 8> FRecent{};
  unsigned FRecentNext = 0;
  Font& FontEntry(const TRichCharFormat& f);
  // Entries found lately for the shared formats of runs (held, so that a
  // format cannot go and another take its place), measured and with their
  // tables of advances.
  struct SharedRecent {
    TRichRunFormat Format;
    Font* Entry = nullptr;
  };
  std::array<SharedRecent, 8> FShared{};
  unsigned FSharedNext = 0;
  void ForgetRecent();
  // The measured font of a run's format, with its table of advances (asked
  // for every run in every measure: inline).
  Font& RunFont(const TRichRunFormat& f) {
    for (const SharedRecent& r : FShared) {
      if (!r.Entry) break;
      if (r.Format.SameAs(f)) return *r.Entry;
    }
    return NewRunFont(f);
  }
  Font& NewRunFont(const TRichRunFormat& f);
  // The entry with its ascent and descent.
  Font& MeasuredFont(const TRichCharFormat& f);
  Font& MeasuredFont(const TRichRunFormat& f);
  static Font& Measured(HDC dc, Font& font);
  void DeleteFonts(std::map<FontKey, Font>& fonts);
  // A font's table of advances: kUnmeasured for a character not met yet,
  // kNotQuick for a tab, a line break and a negative advance (a line with
  // them is laid out).
  static constexpr int kQuickChars = 0x800;
  static constexpr int kUnmeasured = INT_MIN;
  static constexpr int kNotQuick = INT_MIN + 1;
  const int* QuickTable(Font& font);
  // Enters a character's advance in its font's table.
  int MeasureQuick(Font& font, Char c);
  // While a paragraph is laid out: the extents of a run's characters, and
  // each position's character and its ascent and descent.
  std::vector<int> FExtents;
  std::vector<Char> FChars;
  std::vector<std::pair<int, int>> FHeights;
  // A paragraph's sums of advances while it is only measured, and where its
  // runs end with their fonts' ascent and descent.
  std::vector<std::int64_t> FBefore;
  struct RunEnd {
    int End = 0;
    int Ascent = 0;
    int Descent = 0;
  };
  std::vector<RunEnd> FRunEnds;
  std::vector<Font*> FRunFonts;  // the fonts of those runs (MeasureTwoLines)
  // Pictures decoded once, by their rich text (nothing for one that does not decode).
  std::map<std::string, std::shared_ptr<const TSurface>> FPictures;
  std::shared_ptr<const TSurface> Picture(const TRichRun& run);
};

// The picture data of a \pict group: the kind ("pngblip", "jpegblip",
// "dibitmap", ...) and the bytes its hexadecimal digits stand for.
bool RichPictureData(const std::string& raw, std::string& kind, std::string& bytes);

// Link addresses in plain text: "http://", "https://", "ftp://", "mailto:",
// "file:" and "www." up to the next space, without closing punctuation.
std::vector<TRichLinkRange> FindUrls(std::u16string_view text);

// The label shown before a numbered paragraph: its bullet, or its number
// counted over the paragraphs of its level since the list or a level above
// it began; empty for a paragraph without numbering.
String RichNumberLabel(const TRichDocument& doc, int paragraph);

// The size of a picture or object in twips, from its rich text.
SIZE RichObjectSize(const TRichRun& run);
