// A reader of rich-text (RTF) documents: it walks the groups and control
// words of the document and hands the document's text, already decoded
// (\'hh and 8-bit text in the code page in effect, \uN with its fallback
// characters dropped, escaped and special characters), to a handler.
//
// The code page in effect is the one of the text's font: its \cpgN, else the
// code page of its \fcharsetN (ANSI is Windows-1252); for a font without
// either, or a character set without a code page of its own (default,
// symbol), the document's \ansicpgN, which is Windows-1252 unless the
// document says otherwise. Double-byte code pages (932, 936, 949, 950)
// included. Destinations that carry no
// document text (font and colour tables, pictures, header and footer,
// footnotes (their marks stand in the text), every
// "\*" destination, ...) are skipped whole, and "\binN" data is passed over.
//
// A plain-text conversion and a rich-text control both stand on it: the
// handler sees group starts and ends, every other control word with its
// parameter, and the text runs between them.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/rtl/RtlString.h"

// Control words looked up by hash. Every word of a document is looked up, so
// a table keeps its words in four times as many slots, where a lookup mostly
// compares one word. An entry names its word `Name`.
template <class Entry, std::size_t N>
class TRtfWordTable {
 public:
  constexpr explicit TRtfWordTable(const Entry (&entries)[N]) : FEntries(entries) {
    for (auto& s : FSlots) s = -1;
    for (std::size_t i = 0; i < N; ++i) {
      std::size_t h = Hash(entries[i].Name);
      while (FSlots[h] >= 0) h = (h + 1) & (kSlots - 1);
      FSlots[h] = static_cast<signed char>(i);
    }
  }

  // The entry of `word`, or null.
  const Entry* Find(std::string_view word) const {
    for (std::size_t h = Hash(word); FSlots[h] >= 0; h = (h + 1) & (kSlots - 1)) {
      const Entry& e = FEntries[static_cast<std::size_t>(FSlots[h])];
      if (e.Name == word) return &e;
    }
    return nullptr;
  }

 private:
  static constexpr std::size_t kSlots = 256;
  static_assert(N * 4 <= kSlots);

  static constexpr std::size_t Hash(std::string_view w) {
    std::size_t h = w.size();
    for (char c : w) h = h * 31 + static_cast<unsigned char>(c);
    return h & (kSlots - 1);
  }

  const Entry* FEntries;
  std::array<signed char, kSlots> FSlots{};
};

class TRtfHandler {
 public:
  virtual ~TRtfHandler() = default;
  virtual void GroupStart() {}
  virtual void GroupEnd() {}
  // A control word of the document ("par", "b", "fs" ...), outside skipped destinations.
  virtual void ControlWord(std::string_view /*word*/, bool /*hasParam*/, long /*param*/) {}
  virtual void Text(const String& /*text*/) {}
  // A skipped destination group, whole from its opening to its closing brace,
  // for a handler that keeps or reads it itself. Groups nested in a skipped
  // group come with it; a group cut off by the end of the document never comes.
  virtual void SkippedGroup(std::string_view /*raw*/) {}
};

// The code page documents name when written here. A document read that
// names none is in the ANSI code page of the reader's language, which the
// document reader passes (AnsiCodePage.h).
constexpr int kRtfAnsiCodePage = 1252;

// Reads `rtf` to its end (or to the closing brace of its outermost group);
// a document cut off ends where its bytes end. Never raises for bad input.
// `codePage` is the document's code page until the document names one (a
// group read on its own takes the one of the document it came from).
void ReadRtf(std::string_view rtf, TRtfHandler& handler, int codePage = kRtfAnsiCodePage);

// The code page of a font's character set; 0 for a set that has none of
// its own, whose text is in the document's code page.
int RtfCharsetCodePage(int charset);

// Rich text held as characters (as a database or a window text holds it) as
// the bytes a reader takes: ASCII as it is, every other character as the
// character it is (whatever code page the document names), a \u word in a
// group of its own, so that it skips no fallback and ends a control word
// before it as the character did.
std::string RtfTextToBytes(std::u16string_view rtf);

// "{\rtf" at the start (either case of "rtf").
bool IsRtf(std::string_view bytes);

// The text of a rich-text document: paragraphs and line breaks become CR LF,
// formatting, tables of fonts and colours, pictures and ignorable
// destinations are dropped.
String RtfToPlainText(const std::string& rtf);
