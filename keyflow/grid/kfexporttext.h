// The text export: one line per record, the values joined by the delimiter,
// or, without a delimiter, padded into columns of fixed width.
#pragma once
#include <vector>

#include "keyflow/grid/kfexport.h"

class TkfExportTextBuilder : public TkfExportBuilder {
 public:
  // Delimiter empty: fixed-width columns.
  TkfExportTextBuilder(TkfExportRun& Run, const String& Delimiter, bool WithHeader);
  void Header(String& Out) override;
  void Row(String& Out) override;

 private:
  // A value as it goes between delimiters: quoted as the options say, and
  // always when it holds the delimiter, a quote or a line break.
  void AppendDelimited(String& Out, const String& Value) const;
  void AppendFixed(String& Out, const String& Value, int Width, bool RightAligned) const;

  String FDelimiter;
  bool FWithHeader;
  bool FQuote;
  // The field of each data column whose value is its field's display text,
  // nil for the others; found at the first row.
  std::vector<TField*> FPlainFields;
  bool FFieldsKnown = false;
};
