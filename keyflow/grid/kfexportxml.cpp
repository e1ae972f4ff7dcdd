// The XML spreadsheet export. The style sheet and the layout lines are
// fixed texts; readers of exports made before compare them.
#include "keyflow/grid/kfexportxml.h"

#include <cmath>

#include "keyflow/grid/kfdbgrid.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Graphics.h"

namespace {

const String kCRLF = u"\r\n";

// The styles of the sheet, after the workbook's opening lines.
constexpr const char16_t* kStyles[] = {
    u" <Styles>",
    u"  <Style ss:ID=\"sDefault\" ss:Name=\"Normal\">",
    u"   <Alignment ss:Vertical=\"Bottom\"/>",
    u"   <Borders/>",
    u"   <Font ss:FontName=\"Times New Roman\" ss:Size=\"8\"/>",
    u"   <Interior/>",
    u"   <NumberFormat/>",
    u"   <Protection/>",
    u"  </Style>",
    u"  <Style ss:ID=\"sDefaultCenter\" ss:Name=\"NormalCenter\">",
    u"   <Alignment ss:Horizontal=\"Center\" ss:Vertical=\"Bottom\"/>",
    u"   <Borders/>",
    u"   <Font ss:FontName=\"Times New Roman\" ss:Size=\"8\"/>",
    u"   <Interior/>",
    u"   <NumberFormat/>",
    u"   <Protection/>",
    u"  </Style>",
    u"  <Style ss:ID=\"sDefaultRight\" ss:Name=\"NormalRight\">",
    u"   <Alignment ss:Horizontal=\"Right\" ss:Vertical=\"Bottom\"/>",
    u"   <Borders/>",
    u"   <Font ss:FontName=\"Times New Roman\" ss:Size=\"8\"/>",
    u"   <Interior/>",
    u"   <NumberFormat/>",
    u"   <Protection/>",
    u"  </Style>",
    u"  <Style ss:ID=\"DateTimeLeft\">",
    u"      <Alignment ss:Horizontal=\"Left\" ss:Vertical=\"Bottom\"/>",
    u"   <Borders>",
    u" </Borders>",
    u"   <Font ss:FontName=\"MS Sans Serif\" ss:Size=\"8\"/>",
    u"   <NumberFormat ss:Format=\"Short Date\"/>",
    u"  </Style>",
    u"  <Style ss:ID=\"TimeLeft\">",
    u"      <Alignment ss:Horizontal=\"Left\" ss:Vertical=\"Bottom\"/>",
    u"   <Borders>",
    u" </Borders>",
    u"   <Font ss:FontName=\"MS Sans Serif\" ss:Size=\"8\"/>",
    u"   <NumberFormat ss:Format=\"Short Time\"/>",
    u"  </Style>",
    u"  <Style ss:ID=\"CurrencyRight\">",
    u"      <Alignment ss:Horizontal=\"Right\" ss:Vertical=\"Bottom\"/>",
    u"   <Borders>",
    u" </Borders>",
    u"   <Font ss:FontName=\"MS Sans Serif\" ss:Size=\"8\"/>",
    u"   <NumberFormat ss:Format=\"Currency\"/>",
    u"  </Style>",
    u"  <Style ss:ID=\"FloatRight\">",
    u"      <Alignment ss:Horizontal=\"Right\" ss:Vertical=\"Bottom\"/>",
    u"   <Borders>",
    u" </Borders>",
    u"   <Font ss:FontName=\"MS Sans Serif\" ss:Size=\"8\"/>",
    u"   <NumberFormat ss:Format=\"General\"/>",
    u"  </Style>",
    u"  </Styles>",
};

// Appends the number with leading zeros: 7 in three digits is 007. A longer number is not cut.
void Pad(String& Out, int Value, int Digits) {
  const String s = IntToStr(Value);
  if (static_cast<int>(s.size()) < Digits) Out.append(Digits - s.size(), u'0');
  Out += s;
}

}  // namespace

// Gives the date and time in the form of a DateTime cell: 2.75 becomes 1900-01-01T18:00:00.000, as
// day 0 is 30 December 1899. With TimeOnly the same value becomes 1899-12-31T18:00:00.000.
String kfXMLDateTime(double Value, bool TimeOnly) {
  WORD year, month, day, hour, minute, second, msec;
  DecodeDateTime(Value, year, month, day, hour, minute, second, msec);
  String s;
  if (TimeOnly) {
    // A DateTime cell needs a date even for a mere time. The fixed one replaces the value's own
    // day, so equal times give equal texts.
    s = u"1899-12-31";
  } else {
    Pad(s, year, 4);
    s += u'-';
    Pad(s, month, 2);
    s += u'-';
    Pad(s, day, 2);
  }
  s += u'T';
  Pad(s, hour, 2);
  s += u':';
  Pad(s, minute, 2);
  s += u':';
  Pad(s, second, 2);
  s += u'.';
  Pad(s, msec, 3);
  return s;
}

// For text between tags: a<b becomes a&lt;b. Quotes are left alone, so the result does not fit
// inside an attribute.
String kfXMLText(const String& Text) {
  String s;
  s.reserve(Text.size());
  for (Char c : Text) {
    switch (c) {
      case u'&': s += u"&amp;"; break;
      case u'<': s += u"&lt;"; break;
      case u'>': s += u"&gt;"; break;
      // A bare CR would reach the reader as LF, because XML parsers normalise line ends; the
      // reference keeps it.
      case u'\r': s += u"&#13;"; break;
      case u'\t':
      case u'\n': s += c; break;
      default:
        // XML 1.0 holds no other control characters, not even as references.
        if (c >= 0x20 && c != 0xFFFE && c != 0xFFFF) s += c;
        break;
    }
  }
  return s;
}

// Opens the workbook, the worksheet and the table, which stay open for the rows until Trailer
// closes them. The title row is written here and closed again.
void TkfExportXMLBuilder::Header(String& Out) {
  TkfCustomDBGrid* grid = FRun.Grid;
  Out += u"<?xml version=\"1.0\"";
  // Without a known encoding name the declaration leaves the encoding out.
  if (!FRun.EncodingName.empty()) Out += u" encoding=\"" + FRun.EncodingName + u"\"";
  Out += u"?>" + kCRLF;
  Out += u"<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"" + kCRLF;
  Out += u" xmlns:o=\"urn:schemas-microsoft-com:office:office\"" + kCRLF;
  Out += u" xmlns:x=\"urn:schemas-microsoft-com:office:excel\"" + kCRLF;
  Out += u" xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"" + kCRLF;
  Out += u" xmlns:html=\"http://www.w3.org/TR/REC-html40\">" + kCRLF;
  for (const char16_t* line : kStyles) Out += String(line) + kCRLF;
  int exported = 0;
  for (bool e : FRun.Exported) exported += e ? 1 : 0;
  Out += u" <Worksheet ss:Name=\"kfexport\">" + kCRLF;
  // The row count stands ahead of the rows and must not be smaller than their number. Ten records
  // give 12, which covers the title row and leaves one over.
  Out += u"  <Table ss:ExpandedColumnCount=\"" + IntToStr(exported) + u"\" ss:ExpandedRowCount=\"" +
         IntToStr(FRun.RecordCount + 2) + u"\" x:FullColumns=\"1\"" + kCRLF;
  Out += u"   x:FullRows=\"1\" ss:DefaultColumnWidth=\"42\">" + kCRLF;
  const int digit = grid->DigitWidth();
  // One Column element per exported column, in the order of the cells. The width is the display
  // width in characters times the width of a digit: 10 characters at 7 give 70.
  for (int i = 0; i < FRun.DataColCount(); ++i)
    if (FRun.Exported[i])
      Out += u"   <Column ss:AutoFitWidth=\"0\" ss:Width=\"" +
             IntToStr(grid->ColumnForDataCol(i)->GetDisplayWidth() * digit) + u"\"/>" + kCRLF;
  Out += u"   <Row ss:AutoFitHeight=\"0\">" + kCRLF;
  for (int i = 0; i < FRun.DataColCount(); ++i) {
    if (!FRun.Exported[i]) continue;
    TField* field = grid->GetFields(i);
    int alignment = grid->GetTitleAlignment();
    // The event takes a font and a brush as well, so it gets copies with the title's settings. Of
    // its results only the alignment reaches the output, through the choice of style.
    if (FRun.Has(esoDynamicColors) && field) {
      TFont font;
      font.Assign(grid->GetTitleFont());
      TBrush brush;
      brush.SetColor(grid->GetTitleColor());
      FRun.CalcTitleAttributes(field->GetFieldName(), &font, &brush, alignment);
    }
    const char16_t* style = alignment == taCenter         ? u"sDefaultCenter"
                            : alignment == taRightJustify ? u"sDefaultRight"
                                                          : u"sDefault";
    // The title is the field's name and not the column's display label; a column without a field
    // gets an empty title.
    Out += u"    <Cell ss:StyleID=\"" + String(style) + u"\"><Data ss:Type=\"String\">" +
           kfXMLText(field ? field->GetFieldName() : String()) + u"</Data></Cell>" + kCRLF;
  }
  Out += u"   </Row>" + kCRLF;
}

// Writes one row, with the cells in column order. The field's type chooses the style and the data
// type, and the value is then written in the form that this type requires.
void TkfExportXMLBuilder::Row(String& Out) {
  TkfCustomDBGrid* grid = FRun.Grid;
  Out += u"<Row ss:AutoFitHeight=\"0\">\r\n";
  for (int i = 0; i < FRun.DataColCount(); ++i) {
    if (!FRun.Exported[i]) continue;
    TField* field = grid->GetFields(i);
    const TFieldType type = field ? field->GetDataType() : ftUnknown;
    const char16_t* style = u"sDefault";
    const char16_t* kind = u"\"String\"";
    String value;
    // A column without a field is treated like a null value.
    const bool null = !field || field->IsNull();
    if (IsDateTimeFieldType(type)) {
      // Only pure times get the time style; dates and combined values share the date style.
      style = type == ftTime ? u"TimeLeft" : u"DateTimeLeft";
      kind = u"\"DateTime\"";
      if (!null) value = kfXMLDateTime(field->GetAsDateTime(), type == ftTime);
    } else if (IsNumericFieldType(type)) {
      auto* currency = dynamic_cast<TCurrencyField*>(field);
      // The currency style needs both a TCurrencyField and its currency flag; other numbers take
      // the general one.
      style = currency && currency->GetCurrency() ? u"CurrencyRight" : u"FloatRight";
      kind = u"\"Number\"";
      if (!null) {
        // Integers do not go through a double, which holds whole numbers exactly only up to 2 to
        // the 53rd power, so large 64-bit keys keep all their digits.
        if (type == ftSmallint || type == ftInteger || type == ftWord || type == ftLargeint || type == ftAutoInc)
          value = IntToStr(field->GetAsLargeInt());
        else
          value = kfInvariantFloat(field->GetAsFloat());
      }
    } else if (!null) {
      // Only this branch needs escaping, since the dates and numbers above are made of digits and
      // signs that XML allows.
      value = kfXMLText(field->GetAsString());
    }
    Out += u"   <Cell ss:StyleID=\"";
    Out += style;
    // A null value still gets a cell, with its style but no data. Cells carry no column index, so
    // leaving one out would move the rest of the row to the left.
    if (null) {
      Out += u"\"/>\r\n";
      continue;
    }
    Out += u"\"><Data ss:Type=";
    Out += kind;
    Out += u'>';
    Out += value;
    Out += u"</Data></Cell>\r\n";
  }
  Out += u"   </Row>\r\n";
}

// Closes what Header opened, innermost first; it is needed even when there were no rows.
void TkfExportXMLBuilder::Trailer(String& Out) {
  Out += u"  </Table>" + kCRLF + u" </Worksheet>" + kCRLF + u"</Workbook>" + kCRLF;
}
