// A reader of rich-text (RTF) documents: it walks the groups and control
// words of the document and hands the document's text, already decoded
// (\'hh in the ANSI code page, \uN with its fallback characters dropped,
// escaped and special characters), to a handler. Destinations that carry no
// document text (font and colour tables, pictures, header and footer, every
// "\*" destination, ...) are skipped whole, and "\binN" data is passed over.
//
// A plain-text conversion and a rich-text control both stand on it: the
// handler sees group starts and ends, every other control word with its
// parameter, and the text runs between them.
#pragma once
#include <string>
#include <string_view>

#include "platform/rtl/RtlString.h"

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

// Reads `rtf` to its end (or to the closing brace of its outermost group);
// a document cut off ends where its bytes end. Never raises for bad input.
void ReadRtf(std::string_view rtf, TRtfHandler& handler);

// "{\rtf" at the start (either case of "rtf").
bool IsRtf(std::string_view bytes);

// The text of a rich-text document: paragraphs and line breaks become CR LF,
// formatting, tables of fonts and colours, pictures and ignorable
// destinations are dropped.
String RtfToPlainText(const std::string& rtf);
