// The document of the rich edit control: paragraphs of character runs, with
// the character and paragraph formatting the control reads and writes, inline
// pictures and embedded objects, and link ranges.
//
// Character positions count every character of the text once, a picture or an
// object once and the mark between two paragraphs once; the text length of
// the window (`GetTextLen`) counts that mark as CR LF, two characters.
//
// Rich text is read with the run-time library's reader and written as 7-bit
// rich text (RichTextRtf.cpp). Pictures, embedded objects and ignorable
// destinations the model does not know are kept as the rich text they came in
// and written back unchanged.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/RtlString.h"

// A colour as red, green and blue in the low three bytes; `kRichColorAuto`
// is the window's text colour (text) or no highlight (background).
constexpr std::int32_t kRichColorAuto = -1;

// A value shared by the runs (or paragraphs) that hold it and never changed while shared:
// a document's runs hold a few formats many times over, and a copy of a run
// costs a count, not a copy of the value. Edit gives the holder a value of
// its own first. An empty one holds T's default value.
template <class T>
class TRichShared {
 public:
  TRichShared() = default;
  TRichShared(const T& value) : FNode(new Node{{1}, value}) {}
  TRichShared(T&& value) : FNode(new Node{{1}, std::move(value)}) {}
  TRichShared(const TRichShared& other) noexcept : FNode(other.FNode) {
    if (FNode) FNode->Refs.fetch_add(1, std::memory_order_relaxed);
  }
  TRichShared(TRichShared&& other) noexcept : FNode(other.FNode) { other.FNode = nullptr; }
  ~TRichShared() { Release(); }
  TRichShared& operator=(const TRichShared& other) noexcept {
    TRichShared copy(other);
    std::swap(FNode, copy.FNode);
    return *this;
  }
  TRichShared& operator=(TRichShared&& other) noexcept {
    std::swap(FNode, other.FNode);
    return *this;
  }
  TRichShared& operator=(const T& value) { return *this = TRichShared(value); }
  TRichShared& operator=(T&& value) { return *this = TRichShared(std::move(value)); }

  const T& operator*() const { return FNode ? FNode->Value : Default(); }
  const T* operator->() const { return &**this; }
  operator const T&() const { return **this; }
  // The value to change, this holder's own.
  T& Edit() {
    if (!FNode || FNode->Refs.load(std::memory_order_acquire) != 1) *this = TRichShared(T(**this));
    return FNode->Value;
  }
  // Whether both hold the very same value, not only an equal one.
  bool SameAs(const TRichShared& other) const { return FNode == other.FNode; }

  friend bool operator==(const TRichShared& a, const TRichShared& b) { return a.FNode == b.FNode || *a == *b; }
  friend bool operator==(const TRichShared& a, const T& b) { return *a == b; }

 private:
  struct Node {
    std::atomic<long> Refs;
    T Value;
  };
  static const T& Default() {
    static const T value{};
    return value;
  }
  void Release() {
    if (FNode && FNode->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete FNode;
  }
  Node* FNode = nullptr;
};

// Text set above or below the line, in a smaller size.
enum class TRichScript : std::uint8_t { None, Super, Sub };

// The character set of a font that names none: its text is in the code
// page of the document.
constexpr int kRichDefaultCharset = 1;

struct TRichCharFormat {
  String Face = u"Arial";
  int Height = 200;  // twips
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  std::int32_t Color = kRichColorAuto;
  std::int32_t Highlight = kRichColorAuto;
  int Charset = 0;
  String Link;  // the address of a link; empty for plain text
  // The result of a field other than a link: the rich text of its flags and
  // its instruction's group ("\fldlock{\*\fldinst PAGE}"); empty for none.
  std::string Field;
  bool Protected = false;  // edits touching it ask the parent first
  bool Hidden = false;  // kept, not shown
  TRichScript Script = TRichScript::None;
  int Offset = 0;  // twips the baseline is raised (lowered when negative)
  // Tells a field from the one before it when both have the same `Field`
  // and nothing stands between them (0 or 1): each is a field of its own.
  int FieldPart = 0;

  bool operator==(const TRichCharFormat&) const = default;
};

// How far text of a format is drawn above the baseline (below when
// negative), in twips, and the height its font is made in.
int RichRaise(const TRichCharFormat& f);
int RichFontHeight(const TRichCharFormat& f);

enum class TRichAlignment { Left, Right, Center, Justify };

// The line spacing rules of PARAFORMAT2: single, one and a half, double,
// at least / exactly `LineSpacing` twips, `LineSpacing` twentieths of a line.
enum class TRichLineSpacing { Single, OneAndHalf, Double, AtLeast, Exactly, Multiple };

// Unlabelled: a paragraph of a list at a level that shows no label (an
// outline's heading without a number); it stays in its list at its level.
enum class TRichNumbering { None, Bullet, Arabic, LowerLetter, UpperLetter, LowerRoman, UpperRoman, Unlabelled };

// How a number is set off: "1)", "(1)", "1." or "1".
enum class TRichNumberingStyle { Paren, Parens, Period, Plain };

constexpr std::size_t kRichMaxTabs = 32;

// A control word kept as it came (of a table row's definition, of a
// section, of the whole document); a colour's number in the document's
// table of colours is kept as the colour.
struct TRichWord {
  std::string Word;
  bool HasParam = false;
  bool IsColor = false;  // Param is a colour (kRichColorAuto for none)
  long Param = 0;
  bool operator==(const TRichWord&) const = default;
};

// A cell of a table row: where it ends across, and the sides with a border
// (1 left, 2 top, 4 right, 8 bottom).
struct TRichTableCell {
  int Right = 0;  // twips from the row's origin
  unsigned Borders = 0;
  bool operator==(const TRichTableCell&) const = default;
};

// The definition of a table row: its words, written back as they came, and
// what they say of its cells.
struct TRichTableRow {
  std::vector<TRichWord> Words;
  int Left = 0;  // twips where the row begins
  int Gap = 0;   // twips of room on either side of a cell's text
  std::vector<TRichTableCell> Cells;
  bool operator==(const TRichTableRow&) const = default;
};

// How a paragraph ends: as a paragraph, as a cell of a table (the last
// paragraph of the cell), or as the last cell of a row.
enum class TRichParaEnd : std::uint8_t { Paragraph, Cell, Row };

struct TRichParaFormat {
  TRichAlignment Alignment = TRichAlignment::Left;
  int StartIndent = 0;   // twips, of the first line
  int RightIndent = 0;   // twips
  int Offset = 0;        // twips, of the other lines relative to the first
  std::vector<int> Tabs;  // twips, at most kRichMaxTabs
  int SpaceBefore = 0;   // twips
  int SpaceAfter = 0;    // twips
  TRichLineSpacing LineSpacingRule = TRichLineSpacing::Single;
  int LineSpacing = 0;
  TRichNumbering Numbering = TRichNumbering::None;
  TRichNumberingStyle NumberingStyle = TRichNumberingStyle::Paren;
  int NumberingStart = 1;
  int NumberingTab = 0;  // twips between the number and the text
  int NumberingLevel = 0;  // the level of a numbered paragraph in its list, 0 to 8
  String Bullet;  // the label of a bullet; empty for the round one
  // The list a numbered paragraph came in (0: none, or made here): the
  // paragraphs of one list go on numbering across text and tables between.
  int NumberingList = 0;
  // The label of a numbered paragraph's level as it came: its text with the
  // number of level n as the character n, 0 to 8 ("\0.\1." labels "2.3."); empty
  // for the label of its style.
  String NumberingText;
  // Tables: the depth of the paragraph's table (1 in a table, 2 in a table
  // in a cell of it, ..., 0 outside tables), how it ends, and the definition
  // of the row it ends.
  int TableLevel = 0;
  TRichParaEnd End = TRichParaEnd::Paragraph;
  TRichShared<TRichTableRow> Row;
  // The paragraph style it came in, by its number in the style sheet the
  // document came with (0: the normal style).
  int Style = 0;
  // The words of its formatting that none of the values above hold, kept as
  // they came and written back: its outline level, keeping with the next
  // paragraph or its lines together, widow control, borders, shading, the
  // frame it stands in. A colour's number is kept as the colour.
  TRichShared<std::vector<TRichWord>> Words;

  bool operator==(const TRichParaFormat&) const = default;
};

enum class TRichRunKind : std::uint8_t {
  Text,     // `Size` characters of its paragraph's text in the run's format
  Picture,  // a picture; `Raw` is its rich text
  Object,   // an embedded object; `Raw` is its rich text
  Hidden,   // an ignorable destination kept as `Raw`; it takes no position
};

using TRichRunFormat = TRichShared<TRichCharFormat>;

// A run holds no characters of its own: its paragraph's `Text` holds them
// all, run after run, so a walk over the text reads one block.
struct TRichRun {
  TRichRunKind Kind = TRichRunKind::Text;
  int Size = 0;  // a text run's characters in its paragraph's text
  TRichRunFormat Format;  // read as *Format or Format->Bold; changed through Format.Edit()
  TRichShared<std::string> Raw;
  // A footnote's hidden group: the number shown for it before it (0: none).
  int Note = 0;

  // Characters the run takes: its text, one for a picture or an object
  // (asked for every run of a document in every walk over it: inline).
  int Length() const { return Kind == TRichRunKind::Text ? Size : Kind == TRichRunKind::Hidden ? 0 : 1; }
  bool operator==(const TRichRun&) const = default;
};

// Changes the formats of runs one by one with one change: runs that shared
// a format share the changed one (a change of many runs makes few formats).
class TRichFormatChange {
 public:
  explicit TRichFormatChange(std::function<void(TRichCharFormat&)> change) : FChange(std::move(change)) {}
  void operator()(TRichRunFormat& format);

 private:
  std::function<void(TRichCharFormat&)> FChange;
  // Formats changed last, as they were and as they are.
  struct Done {
    TRichRunFormat Was, Is;
  };
  std::vector<Done> FDone;
  std::size_t FNext = 0;
};

// The layout of the pages of a section of the document, kept as it came
// and written back: its words (paper, margins, orientation, columns, page
// numbers, ...) and its headers and footers as rich text.
struct TRichSection {
  bool Reset = false;  // it begins with the defaults, not the layout of the section before
  std::vector<TRichWord> Words;
  std::vector<std::string> Parts;  // headers and footers, each a group as it came
  bool operator==(const TRichSection&) const = default;
};

// The paper, margins and orientation of a document's first pages, in
// twips; empty where the document gives none.
struct TRichPageSetup {
  std::optional<int> PaperWidth, PaperHeight;
  std::optional<int> Left, Top, Right, Bottom;
  std::optional<bool> Landscape;
  bool operator==(const TRichPageSetup&) const = default;
};

// The tables of the rich text a document was read from, kept so that the
// groups kept as they came (headers, footers, notes, fields, ...) name the
// same fonts, colours, styles and code page when written again: the font
// table and the style sheet as they came, the colours in their order, the
// default font's number and the code page the document's bytes were read in.
struct TRichTables {
  struct Font {
    long Number = 0;
    String Face;
    int Charset = kRichDefaultCharset;  // as the font names it
    bool operator==(const Font&) const = default;
  };
  std::string Fonts;  // the "\fonttbl" group; empty for none
  std::vector<Font> FontNames;  // the fonts it names
  long DefaultFont = 0;
  std::vector<std::int32_t> Colors;  // kRichColorAuto for an entry without a colour
  std::string Styles;  // the "\stylesheet" group; empty for none
  int CodePage = 0;  // 0: none read
  bool operator==(const TRichTables&) const = default;
};

// What a document holds besides its text, kept as it came and written back:
// its information (title, author, ...), the words that format the whole
// document (paper size, margins, default tab stops, ...) and the layout of
// its first section.
struct TRichPages {
  std::string Info;  // the "\info" group; empty for none
  std::vector<TRichWord> Words;
  TRichSection Section;
  bool operator==(const TRichPages&) const = default;

  // The paper, margins and orientation of the first section: its own words
  // where it has them, else the document's. Without a word for the
  // orientation, paper wider than high is landscape.
  TRichPageSetup PageSetup() const;
  // Makes the values `setup` gives the document's, in place of the first
  // section's own (later sections with their own keep them); the others
  // stay as they are.
  void SetPageSetup(const TRichPageSetup& setup);
};

struct TRichParagraph {
  TRichParaFormat Format;
  std::vector<TRichRun> Runs;
  // The characters of the runs in their order: a text run's own,
  // kRichObjectChar for a picture or an object, none for a hidden group.
  // Whoever changes the runs changes the text with them.
  String Text;

  int Length() const { return static_cast<int>(Text.size()); }
  // Whether the runs take exactly the text (for checks).
  bool RunsMatchText() const;
  // Whether the paragraph begins a new page, and whether it begins a new
  // section with the layout `Section` gives. Neither is part of the format:
  // a paragraph split off this one or made like it begins neither.
  bool PageBreak = false;
  bool NewSection = false;
  TRichShared<TRichSection> Section;
  // The character format of the paragraph's mark as rich text gave it: an
  // empty paragraph's line takes its size from it. None for a paragraph
  // made here.
  std::optional<TRichRunFormat> Mark;

  // Appends a run and its characters (`text` for a text run).
  void AddRun(TRichRun run, std::u16string_view text = {});
  bool operator==(const TRichParagraph&) const = default;
};

// Where a character position lies: the paragraph and the offset in it.
struct TRichLocation {
  int Paragraph = 0;
  int Offset = 0;
};

// Stands for a picture or an object in the text of the document.
constexpr Char kRichObjectChar = u'\xFFFC';

class TRichDocument {
 public:
  TRichDocument();

  std::vector<TRichParagraph>& Paragraphs() { return FParagraphs; }
  const std::vector<TRichParagraph>& Paragraphs() const { return FParagraphs; }

  // The format of the text of an empty document, and of text without a font.
  TRichCharFormat DefaultFormat;

  // The layout of the document's pages and its information, as rich text
  // gave them; the control shows neither.
  TRichPages Pages;
  // The tables of the rich text it was read from (two documents that read
  // alike are equal whatever tables they came with).
  TRichTables Tables;

  // Sections and page breaks that began a paragraph when rich text was
  // loaded last and that edits took away since (deleting the paragraph or
  // the mark before it): saving writes the document without them.
  int LostBreaks() const;

  // One empty paragraph, with no layout.
  void Clear();

  // Positions in the document, the paragraph mark counting 1.
  int CharCount() const;
  // The window's text length: each paragraph mark counts as CR LF.
  int GetTextLen() const;
  // A position out of range is taken as the nearest end.
  TRichLocation Locate(int position) const;
  int PositionOf(int paragraph, int offset) const;

  // Text between two positions, a paragraph mark as CR and a picture or
  // object as kRichObjectChar.
  String GetTextRange(int start, int end) const;

  // Plain text: paragraphs joined by CR LF.
  String GetText() const;
  // CR, LF and CR LF each start a new paragraph; the text takes DefaultFormat.
  void SetText(std::u16string_view text);

  // Rich text in and out. LoadRtf never raises: what it cannot read it drops.
  void LoadRtf(std::string_view rtf);
  std::string SaveRtf() const;

  bool operator==(const TRichDocument& other) const {
    return DefaultFormat == other.DefaultFormat && Pages == other.Pages && FParagraphs == other.FParagraphs;
  }

 private:
  std::vector<TRichParagraph> FParagraphs;
  int FLoadedBreaks = 0;  // sections and page breaks LoadRtf found
};
