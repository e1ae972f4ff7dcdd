// The SYLK export. The text is collected whole: the driver completes it
// with Finish once the last record is in.
#include "keyflow/grid/kfexportsylk.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "keyflow/common/KFStrings.h"
#include "keyflow/edits/kfdbcombobox.h"
#include "keyflow/grid/kfdbgrid.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/Graphics.h"

namespace {

const String kCRLF = u"\r\n";
// A cell without a value still gets this empty text constant, so that each format record for a
// cell in a record's row is followed by content.
const String kEmptyText = u"C;K\"\"";
// Font heights are written in twentieths of a point.
constexpr int kFontHeightScale = 20;
// The record-number column is ten characters wide.
const String kRecordNoWidth = u"F;W1 1 10";

// The letter ends the ";FG0" part of a format record. Any value other than right or centre counts
// as left.
Char AlignmentLetter(TAlignment Alignment) {
  switch (Alignment) {
    case taRightJustify: return u'R';
    case taCenter: return u'C';
    default: return u'L';
  }
}

// Each Ch becomes two: with ';' the text a;b turns into a;;b. SYLK separates fields by single
// semicolons, so a literal one must be doubled.
String Doubled(const String& Text, Char Ch) {
  return kfReplaceCharWithStr(Text, Ch, String(2, Ch));
}

// A column without a field falls to ftUnknown and so to "General", the format that FFormats holds
// from the start. The backslash before a blank makes the blank literal in the picture.
String FormatFor(TField* Field) {
  switch (Field ? Field->GetDataType() : ftUnknown) {
    case ftCurrency: return kfSYLKCurrencyFormat();
    case ftDate: return u"m/d/yyyy";
    case ftTime: return u"h:mm\\ AM/PM";
    case ftDateTime:
    case ftTimeStamp: return u"m/d/yyyy\\ h:mm\\ AM/PM";
    default: return u"General";
  }
}

// Row puts the column's picture index only into cells of these types. Integers, booleans and texts
// are written without one.
bool HasPictureFormat(TFieldType Type) {
  switch (Type) {
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
    case ftFMTBcd: return true;
    default: return false;
  }
}

// Compares the three properties that FontIndex puts into a definition. Two fonts that are equal
// here therefore share one index, which Row relies on for the record-number column.
bool SameFont(TFont* A, TFont* B) {
  return A->GetName() == B->GetName() && A->GetSize() == B->GetSize() && A->GetStyle() == B->GetStyle();
}

}  // namespace

// Walks past N - 1 tildes and takes the text up to the next one. For "Year~Total", N = 2 starts at
// 5 and gives "Total"; N = 3 finds no second tilde and gives an empty text.
String kfTitleSegment(const String& Text, int N) {
  std::size_t start = 0;
  for (int i = 1; i < N; ++i) {
    const std::size_t next = Text.find(u'~', start);
    if (next == String::npos) return String();
    start = next + 1;
  }
  const std::size_t end = Text.find(u'~', start);
  return Text.substr(start, end == String::npos ? String::npos : end - start);
}

// Builds the positive part first and reuses it for the negative one. With "$", two decimals,
// CurrencyFormat 0 and NegCurrFormat 1 the result is "$"#,##0.00;;[Red]\-"$"#,##0.00, where the
// doubled semicolon is one separator to the reader.
String kfSYLKCurrencyFormat() {
  const TFormatSettings& fs = FormatSettings;
  String number = u"#,##0";
  // Without decimals the point is left out as well.
  if (fs.CurrencyDecimals > 0) number += u"." + String(fs.CurrencyDecimals, u'0');
  // The symbol is quoted so that none of its letters is read as a format code; a quote inside it
  // is doubled.
  const String symbol = u"\"" + Doubled(fs.CurrencyString, u'"') + u"\"";
  String positive;
  switch (fs.CurrencyFormat) {
    case 1: positive = number + symbol; break;
    case 2: positive = symbol + u"\\ " + number; break;
    case 3: positive = number + u"\\ " + symbol; break;
    default: positive = symbol + number; break;
  }
  // The negative part in parentheses where the locale writes them so, else
  // with a minus sign; both red. Sections are parted by ";", doubled in SYLK.
  if (fs.NegCurrFormat == 0 || fs.NegCurrFormat == 4 || fs.NegCurrFormat == 14 || fs.NegCurrFormat == 15)
    return positive + u"_);;[Red]\\(" + positive + u"\\)";
  return positive + u";;[Red]\\-" + positive;
}

String kfSYLKText(const String& Text) { return u"\"" + Doubled(Text, u';') + u"\""; }

namespace {
// A record of SYLK ends at a line break: each break in a value (CR LF, or a
// lone CR or LF) becomes one blank.
String OnOneLine(const String& Text) {
  String out;
  out.reserve(Text.size());
  for (std::size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] == u'\r' || Text[i] == u'\n') {
      // Steps over the LF of a CR LF pair, so that the pair gives one blank and not two.
      if (Text[i] == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n') ++i;
      out += u' ';
    } else {
      out += Text[i];
    }
  }
  return out;
}
}  // namespace

// Spells the font out as a SYLK definition and looks it up by that text: Arial, 10 points, bold
// and italic is "P;FArial;M200;SBI". Colour is not part of it, so fonts that differ in colour
// alone share an entry. New entries go only to the end, because indexes already written into cells
// must stay valid.
int TkfExportSYLKBuilder::FontIndex(TFont* Font) {
  String def = u"P;F" + Font->GetName() + u";M" + IntToStr(Font->GetSize() * kFontHeightScale);
  const TFontStyles style = Font->GetStyle();
  bool letter = false;
  // Puts ";S" in front of the first style letter only; a plain font gets no ";S" at all.
  auto add = [&](bool on, Char ch) {
    if (!on) return;
    if (!letter) def += u";S";
    def += ch;
    letter = true;
  };
  add(style.Contains(fsBold), u'B');
  add(style.Contains(fsItalic), u'I');
  add(style.Contains(fsUnderline), u'U');
  add(style.Contains(fsStrikeOut), u'S');
  const auto found = std::find(FFonts.begin(), FFonts.end(), def);
  if (found != FFonts.end()) return static_cast<int>(found - FFonts.begin());
  FFonts.push_back(def);
  return static_cast<int>(FFonts.size()) - 1;
}

int TkfExportSYLKBuilder::ColumnX(int DataCol) const { return FX[DataCol]; }

// The rows above the first record. Row adds this to the record number and Finish to the row count,
// so both must use the same figure.
int TkfExportSYLKBuilder::TitleLineCount() const {
  return FRun.Has(esoShowHeader) ? FRun.Grid->GetTitleLines() : 0;
}

void TkfExportSYLKBuilder::Header(String& Out) {
  TkfCustomDBGrid* grid = FRun.Grid;
  // The order matters: the title font takes index 0, which the group names and the "#" title use
  // as a literal M0. The grid font takes 1, or shares 0 when both have the same definition.
  FontIndex(grid->GetTitleFont());
  FontIndex(grid->GetFont());
  Out += u"ID;PW2W 3000;N;E" + kCRLF;
  const int count = FRun.DataColCount();
  FRun.PictureIndex.assign(count, 0);
  for (int i = 0; i < count; ++i) {
    TField* field = grid->GetFields(i);
    String format = FormatFor(field);
    // The hook may replace the format before it is looked up, so changed formats are shared
    // between columns too.
    if (FRun.Hooks.SYLKFormat && field) FRun.Hooks.SYLKFormat(field, format);
    auto found = std::find(FFormats.begin(), FFormats.end(), format);
    if (found == FFormats.end()) {
      FFormats.push_back(format);
      found = FFormats.end() - 1;
    }
    FRun.PictureIndex[i] = static_cast<int>(found - FFormats.begin());
  }
  // A cell names its format by position among these records, so they are written in the order of
  // FFormats, with "General" as number 0.
  for (const String& format : FFormats) Out += u"P;P" + format + kCRLF;
  const bool recordNo = FRun.Has(esoShowRecordNo);
  // The row count after Y is left open because the records are still to come. Finish searches for
  // exactly "B;Y;" to fill it in, so the two texts must change together.
  Out += u"B;Y;X" + IntToStr(count + (recordNo ? 1 : 0)) + kCRLF;
  if (FRun.Options->GetUseA1SYLKReference()) Out += u"O;L" + kCRLF;
  Out += u"F;G;M255" + kCRLF;
  // Exported columns are numbered without gaps, after the record number if there is one. With it,
  // and with the second of three columns left out, FX becomes 2, 0, 3.
  FX.assign(count, 0);
  int x = recordNo ? 1 : 0;
  for (int i = 0; i < count; ++i)
    if (FRun.Exported[i]) FX[i] = ++x;
  if (recordNo) Out += kRecordNoWidth + kCRLF;
  for (int i = 0; i < count; ++i) {
    if (!FRun.Exported[i]) continue;
    TField* field = grid->GetFields(i);
    const int width = FRun.Has(esoBestColFit) && field ? field->GetDisplayWidth()
                                                      : grid->ColumnForDataCol(i)->GetDisplayWidth();
    const String x = IntToStr(ColumnX(i));
    Out += u"F;W" + x + u" " + x + u" " + IntToStr(width) + kCRLF;
  }
  if (FRun.Has(esoShowHeader))
    for (int line = 0; line < grid->GetTitleLines(); ++line) TitleLine(Out, line);
  Out += kCRLF;
}

void TkfExportSYLKBuilder::TitleLine(String& Out, int Line) {
  TkfCustomDBGrid* grid = FRun.Grid;
  const int lines = grid->GetTitleLines();
  const int half = lines / 2;
  const String y = IntToStr(Line + 1);
  if (FRun.Has(esoShowRecordNo)) {
    if (Line == 0)
      Out += u"F;SLRTM0;FG0C;Y1;X1" + kCRLF + u"C;K\"#\"" + kCRLF;
    else
      Out += u"F;SLRBM0;FG0C;Y" + y + u";X1" + kCRLF;
  }
  const int offset = grid->GetIndicatorOffset();
  // The exported columns of the group around data column I, and where the walk goes on.
  auto span = [&](int I, std::vector<int>& Columns) {
    int first = 0, last = 0;
    grid->GroupNameCellRect(I + offset, 0, first, last, false);
    for (int c = first; c <= last; ++c) {
      const int dc = c - offset;
      if (dc >= 0 && dc < FRun.DataColCount() && FRun.Exported[dc]) Columns.push_back(dc);
    }
    // Never less than I, so the caller's loop moves forward even when the group ends before it.
    return kfMax(I, last - offset);
  };
  for (int i = 0; i < FRun.DataColCount(); ++i) {
    if (!FRun.Exported[i]) continue;
    TkfColumn* column = grid->ColumnForDataCol(i);
    const String group = column->GetGroupName();
    if (Line == 0 && !group.empty()) {
      std::vector<int> columns;
      const int next = span(i, columns);
      if (!columns.empty()) {
        Out += u"F;SLTM0;FG0C;Y1;X" + IntToStr(ColumnX(columns[0])) + kCRLF + u"C;K" +
               kfSYLKText(kfTitleSegment(group, 1)) + kCRLF;
        // The other columns of the group get an empty text and no left border, so the group looks
        // like one wide cell. They carry no Y, since the row set by the first cell still holds.
        for (std::size_t k = 1; k < columns.size(); ++k)
          Out += u"F;STM0;FG0C;X" + IntToStr(ColumnX(columns[k])) + kCRLF + kEmptyText + kCRLF;
      }
      // Goes to the group's last column; the loop's own step then leaves the group, so its name is
      // written once.
      i = next;
      continue;
    }
    TField* field = grid->GetFields(i);
    auto font = std::make_unique<TFont>();
    // A copy for this column, because the title event may change the font and the grid's own must
    // stay as it is.
    font->Assign(grid->GetTitleFont());
    TBrush brush;
    brush.SetColor(grid->GetTitleColor());
    int alignment = grid->GetTitleAlignment();
    if (FRun.Has(esoDynamicColors))
      FRun.CalcTitleAttributes(field ? field->GetFieldName() : String(), font.get(), &brush, alignment);
    const int f = FontIndex(font.get());
    const String title = column->GetDisplayLabel();
    const String bottom = Line + 1 >= half ? u"B" : u"";
    String segment;
    if (!group.empty() && Line < half) {
      std::vector<int> columns;
      const int next = span(i, columns);
      if (!columns.empty()) {
        Out += u"F;SL" + bottom + u"M0;FG0C;Y" + y + u";X" + IntToStr(ColumnX(columns[0])) + kCRLF + u"C;K" +
               kfSYLKText(kfTitleSegment(group, Line + 1)) + kCRLF;
        for (std::size_t k = 1; k < columns.size(); ++k)
          Out += u"F;S" + bottom + u"M0;FG0C;X" + IntToStr(ColumnX(columns[k])) + kCRLF + kEmptyText + kCRLF;
      }
      i = next;
      continue;
    }
    String borders = u"F;SLR";
    if (!group.empty()) {
      segment = kfTitleSegment(title, Line + 1 - half);
      // Lines above half have already been handled, so this holds only for Line == half, the first
      // title line under the group name.
      if (Line - 1 < half) borders += u"T";
    } else {
      segment = kfTitleSegment(title, Line + 1);
      if (Line == 0) borders += u"T";
    }
    if (Line + 1 == lines) borders += u"B";
    Out += borders + u"M" + IntToStr(f) + u";FG0" + AlignmentLetter(static_cast<TAlignment>(alignment)) + u";Y" + y +
           u";X" + IntToStr(ColumnX(i)) + kCRLF;
    if (!segment.empty()) Out += u"C;K" + kfSYLKText(segment) + kCRLF;
  }
}

void TkfExportSYLKBuilder::Row(String& Out) {
  TkfCustomDBGrid* grid = FRun.Grid;
  // Record 1 under two title lines stands in row 3.
  const String y = IntToStr(FRun.RecordNo + TitleLineCount());
  if (FRun.Has(esoShowRecordNo)) {
    // Header gave the grid font index 1 only if its definition differs from the title font's;
    // otherwise both are 0.
    const Char font = SameFont(grid->GetTitleFont(), grid->GetFont()) ? u'0' : u'1';
    Out += u"F;SLRTBM" + String(1, font) + u";FG0L;Y" + y + u";X1" + kCRLF + u"C;K" + IntToStr(FRun.RecordNo) + kCRLF;
  }
  for (int i = 0; i < FRun.DataColCount(); ++i) {
    if (!FRun.Exported[i]) continue;
    TField* field = grid->GetFields(i);
    auto font = std::make_unique<TFont>();
    font->Assign(grid->GetFont());
    TBrush brush;
    brush.SetColor(grid->GetColor());
    if (FRun.Has(esoDynamicColors)) FRun.CalcCellColors(field, font.get(), &brush);
    // A colour event can bring in new fonts up to the last record, which is why the font table is
    // written in Finish and not in Header.
    const int f = FontIndex(font.get());
    const TFieldType type = field ? field->GetDataType() : ftUnknown;
    const Char align = AlignmentLetter(field ? field->GetAlignment() : taLeftJustify);
    const String place = u";FG0" + String(1, align) + u";Y" + y + u";X" + IntToStr(ColumnX(i)) + kCRLF;
    if (HasPictureFormat(type))
      Out += u"F;P" + IntToStr(FRun.PictureIndex[i]) + u";SLTRBM" + IntToStr(f) + place;
    else
      Out += u"F;SLTRBM" + IntToStr(f) + place;
    if (!field || field->IsNull()) {
      Out += kEmptyText + kCRLF;
      continue;
    }
    switch (type) {
      case ftSmallint:
      case ftInteger:
      case ftWord:
      case ftLargeint:
      case ftAutoInc: {
        String controlType, parameters;
        grid->GetControlInfo(field->GetFieldName(), controlType, parameters);
        TkfDBComboBox* combo = nullptr;
        // The control's name is the part of the parameters before the first semicolon; one is
        // appended so that a name standing alone is found too. With a mapped list the cell shows
        // the grid's text in place of the stored number.
        if (controlType == u"CustomEdit")
          combo = dynamic_cast<TkfDBComboBox*>(grid->GetComponent(kfTextBeforeChar(parameters + u";", u';')));
        if (combo && combo->GetMapList() && FRun.Has(esoAddControls))
          Out += u"C;K" + kfSYLKText(grid->GetFieldValue(i)) + kCRLF;
        else
          Out += u"C;K" + IntToStr(field->GetAsLargeInt()) + kCRLF;
        break;
      }
      case ftBoolean: Out += u"C;K" + kfSYLKText(field->GetAsBoolean() ? u"TRUE" : u"FALSE") + kCRLF; break;
      case ftFloat:
      case ftCurrency:
      case ftBCD:
      case ftFMTBcd:
      case ftDateTime:
      case ftTimeStamp: Out += u"C;K" + kfInvariantFloat(field->GetAsFloat()) + kCRLF; break;
      // The day number alone: 45000.75 is written as 45000.
      case ftDate: Out += u"C;K" + IntToStr(static_cast<long long>(std::trunc(field->GetAsDateTime()))) + kCRLF; break;
      case ftTime: {
        const double value = field->GetAsDateTime();
        // The fraction of the day alone: 45000.75 is written as 0.75, which is 18:00.
        Out += u"C;K" + kfInvariantFloat(value - std::trunc(value)) + kCRLF;
        break;
      }
      default: {
        Out += u"C;K" + kfSYLKText(OnOneLine(grid->GetFieldValue(i))) + kCRLF;
        break;
      }
    }
  }
}

// To be called once, after the last row, since every call adds the end record and the fonts again.
// With ten records and one title line, "B;Y;X5" becomes "B;Y11;X5".
void TkfExportSYLKBuilder::Finish(String& Text) {
  Text += u"E";
  // The first match is taken; Header writes this record ahead of all cells.
  const std::size_t b = Text.find(u"B;Y;");
  if (b != String::npos) {
    const int rows = FRun.RecordsWritten + TitleLineCount();
    Text = Text.substr(0, b) + u"B;Y" + IntToStr(rows) + u";" + Text.substr(b + 4);
  }
  const std::size_t at = Text.find(u"B;Y");
  if (at == String::npos) return;
  String fonts;
  for (const String& def : FFonts) fonts += def + kCRLF;
  // The fonts go in just before the "B" record, behind the number formats, in the order of their
  // indexes.
  Text.insert(at, fonts);
}
