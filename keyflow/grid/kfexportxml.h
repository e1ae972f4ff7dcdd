// The XML spreadsheet export: a workbook with a fixed style sheet, one
// worksheet "kfexport", a title row of field names and a row of typed cells
// per record. Numbers are written invariantly, date-times in full as
// yyyy-mm-ddThh:nn:ss.zzz, NULL as an empty cell, and all text escaped.
#pragma once
#include "keyflow/grid/kfexport.h"

// The cell text of a date-time value (a time alone on 1899-12-31, the
// format's day of times).
String kfXMLDateTime(double Value, bool TimeOnly);
// Text as element content: "&", "<" and ">" escaped, a CR kept as a
// character reference, characters XML cannot hold left out.
String kfXMLText(const String& Text);

class TkfExportXMLBuilder : public TkfExportBuilder {
 public:
  explicit TkfExportXMLBuilder(TkfExportRun& Run) : TkfExportBuilder(Run) {}
  void Header(String& Out) override;
  void Row(String& Out) override;
  void Trailer(String& Out) override;
};
