// The SYLK export: the grid as a spreadsheet in the Symbolic Link
// interchange format, one record a line. Numbers and dates stay numeric
// (written from the field's value, with "." as the decimal separator) with
// number formats; every text is a quoted constant; fonts, borders,
// alignment, multi-line and grouped titles are carried over.
#pragma once
#include <vector>

#include "keyflow/grid/kfexport.h"

class TFont;

// The n-th (1-based) "~"-separated part of Text; empty when there is none.
String kfTitleSegment(const String& Text, int N);
// The number format of the locale's currency amounts.
String kfSYLKCurrencyFormat();
// A text constant: the text in double quotes with every ";" doubled. Readers
// take everything between the first and the last quote, so inner quotes
// stay single.
String kfSYLKText(const String& Text);

class TkfExportSYLKBuilder : public TkfExportBuilder {
 public:
  explicit TkfExportSYLKBuilder(TkfExportRun& Run) : TkfExportBuilder(Run) {}
  void Header(String& Out) override;
  void Row(String& Out) override;
  // "E", the record count in the "B" record and the font table.
  void Finish(String& Text) override;

  // The index of the font's definition in the font table (added when new).
  int FontIndex(TFont* Font);
  const std::vector<String>& Formats() const { return FFormats; }
  const std::vector<String>& Fonts() const { return FFonts; }

 private:
  void TitleLine(String& Out, int Line);
  int ColumnX(int DataCol) const;
  int TitleLineCount() const;

  std::vector<String> FFormats{u"General"};
  std::vector<String> FFonts;
  std::vector<int> FX;  // per data column: its X coordinate, 0 when not exported
};
