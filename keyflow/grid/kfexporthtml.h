// The HTML export: one document holding one table, with a caption row, one
// or two title rows (two when columns are grouped), an optional footer and a
// row per record; the grid's fonts, colours, alignments and widths go into
// attributes. Every text from the data or the settings is escaped, and links
// are made only to http, https and mail addresses.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "keyflow/grid/kfexport.h"

class TFont;

// STYLE="font-family: ...;font-size: ... pt;color:#...;"
String kfHTMLStyleAttr(TFont* Font);
// The text inside the tags of the font's italic, bold, underline and
// strike-out styles, innermost in that order.
String kfHTMLWrapFontStyle(const String& Text, TFont* Font);
// The address a cell's link may point to: the address with "MailTo:" in
// front of a plain mail address; empty when its scheme is not http, https
// or mailto.
String kfHTMLLinkAddress(const String& Display, const String& Address);

class TkfExportHTMLBuilder : public TkfExportBuilder {
 public:
  explicit TkfExportHTMLBuilder(TkfExportRun& Run);
  ~TkfExportHTMLBuilder() override;
  void Header(String& Out) override;
  void Row(String& Out) override;
  void NoRecordsRow(String& Out) override;
  void Trailer(String& Out) override;

 private:
  // The title rows; true when a second row of column titles under group
  // names was needed.
  bool TitleRow(String& Out, int Pass);
  void Footer(String& Out);
  // The cell's content: a control, a link or the escaped value.
  String CellContent(int DataCol, const String& ControlType, const String& Parameters);
  int ColumnWidthFactorApplied(int Width) const;
  // The control type and parameters of each data column, asked of the grid
  // once per export, on the first row.
  struct TControlInfo {
    String Type, Parameters;
  };
  std::vector<TControlInfo> FControlInfo;
  bool FControlInfoKnown = false;
  // The font a cell's colour event may change: one for the whole export,
  // set to the grid's font before each cell.
  std::unique_ptr<TFont> FCellFont;
  String FContent;  // the content of the cell being written
  // The style attribute of the rows and the grid font it was made of.
  String FRowStyle, FRowStyleName;
  int FRowStyleSize = 0;
  std::int32_t FRowStyleColor = 0;
};
