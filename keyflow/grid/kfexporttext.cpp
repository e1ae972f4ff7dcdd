// The text export. Fixed-width columns take the column's width in
// characters (two more with quoted values) and never cut a longer value.
#include "keyflow/grid/kfexporttext.h"

#include "keyflow/common/KFStrings.h"
#include "keyflow/grid/kfdbgrid.h"
#include "platform/rtl/SysUtilsConvert.h"

namespace {

// The record number stands right-aligned in this many characters.
constexpr int kRecordNoWidth = 8;
// Quotes around a fixed-width value widen its column by two.
constexpr int kQuoteWidth = 2;

}  // namespace

// An empty Delimiter selects fixed-width columns for the whole export. The quote option is read
// once here, so titles and rows use the same widths.
TkfExportTextBuilder::TkfExportTextBuilder(TkfExportRun& Run, const String& Delimiter, bool WithHeader)
    : TkfExportBuilder(Run),
      FDelimiter(Delimiter),
      FWithHeader(WithHeader),
      FQuote(Run.Has(esoDblQuoteFields)) {}

void TkfExportTextBuilder::AppendDelimited(String& Out, const String& Value) const {
  if (FQuote) {
    const String quoted = FRun.Options->QuoteValue(Value);
    // A changed length means that the options added quotes, and the result is final. At equal
    // length the value still goes through the check below.
    if (quoted.size() != Value.size()) {
      Out += quoted;
      return;
    }
  }
  bool needsQuotes = false;
  if (FDelimiter.size() == 1) {
    // The usual one-character delimiter: one look at each character.
    const Char delimiter = FDelimiter[0];
    for (Char c : Value) {
      // LF, CR and the quote all lie at or below the quote's code, so letters and digits are done
      // after two comparisons.
      if (c == delimiter || (c <= u'"' && (c == u'"' || c == u'\r' || c == u'\n'))) {
        needsQuotes = true;
        break;
      }
    }
  } else {
    // An empty delimiter would be found in every value here; Header and Row call this method only
    // when there is one.
    needsQuotes = Value.find_first_of(u"\"\r\n") != String::npos || Value.find(FDelimiter) != String::npos;
  }
  if (!needsQuotes) {
    Out += Value;
    return;
  }
  // Inner quotes are doubled: a"b is written as "a""b".
  Out += u'"';
  for (Char c : Value) {
    if (c == u'"') Out += u'"';
    Out += c;
  }
  Out += u'"';
}

// A value of three characters in a width of five gets two blanks. For a longer value pad is
// negative, so it is written whole and pushes the rest of the line to the right.
void TkfExportTextBuilder::AppendFixed(String& Out, const String& Value, int Width, bool RightAligned) const {
  const int pad = Width - static_cast<int>(Value.size());
  if (pad > 0 && RightAligned) Out.append(static_cast<std::size_t>(pad), u' ');
  Out += Value;
  if (pad > 0 && !RightAligned) Out.append(static_cast<std::size_t>(pad), u' ');
}

void TkfExportTextBuilder::Header(String& Out) {
  if (!FWithHeader) return;
  TkfCustomDBGrid* grid = FRun.Grid;
  const bool fixed = FDelimiter.empty();
  const int q = FQuote ? kQuoteWidth : 0;
  if (FRun.Has(esoShowRecordNo)) {
    if (fixed) {
      AppendFixed(Out, u"#", kRecordNoWidth, true);
      Out += u' ';
    } else {
      AppendDelimited(Out, u"#");
      Out += FDelimiter;
    }
  }
  for (int i = 0; i < FRun.DataColCount(); ++i) {
    if (!FRun.Exported[i]) continue;
    TkfColumn* column = grid->ColumnForDataCol(i);
    // A tilde marks a line break in a title; the header here is a single line.
    const String title = kfReplaceChar(column->GetDisplayLabel(), u'~', u' ');
    const bool last = FRun.IsLastDataCol(i);
    if (fixed) {
      TField* field = grid->GetFields(i);
      // Centred columns are padded on the left like right-aligned ones, and Row does the same. A
      // title longer than the width is not cut; Row widens its column to match.
      AppendFixed(Out, FRun.Options->QuoteValue(title), column->GetDisplayWidth() + q,
                  field && field->GetAlignment() != taLeftJustify);
      if (!last) Out += u' ';
    } else {
      AppendDelimited(Out, title);
      if (!last) Out += FDelimiter;
    }
  }
  Out += u"\r\n";
}

void TkfExportTextBuilder::Row(String& Out) {
  TkfCustomDBGrid* grid = FRun.Grid;
  const bool fixed = FDelimiter.empty();
  const int q = FQuote ? kQuoteWidth : 0;
  if (FRun.Has(esoShowRecordNo)) {
    const String no = IntToStr(FRun.RecordNo);
    if (fixed) {
      AppendFixed(Out, FRun.Options->QuoteValue(no), kRecordNoWidth, true);
      Out += u' ';
    } else {
      AppendDelimited(Out, no);
      Out += FDelimiter;
    }
  }
  if (!FFieldsKnown) {
    // Which columns show their field's text as it is, asked once for the
    // export and not for every cell.
    FFieldsKnown = true;
    FPlainFields.assign(static_cast<std::size_t>(FRun.DataColCount()), nullptr);
    // A column left at nil goes through GetFieldValue for every cell. The list is made once, so
    // the columns must stay the same during the export.
    for (int i = 0; i < FRun.DataColCount(); ++i)
      if (FRun.Exported[i] && grid->FieldValueIsDisplayText(i)) FPlainFields[i] = grid->DataColField(i);
  }
  for (int i = 0; i < FRun.DataColCount(); ++i) {
    if (!FRun.Exported[i]) continue;
    TField* plain = FPlainFields[i];
    const String value = plain ? plain->GetDisplayText() : grid->GetFieldValue(i);
    const bool last = FRun.IsLastDataCol(i);
    if (fixed) {
      TkfColumn* column = grid->ColumnForDataCol(i);
      TField* field = grid->GetFields(i);
      const int titleLength = static_cast<int>(column->GetDisplayLabel().size());
      // As wide as the title can get in the header: with quotes, a title of 8 and a display width
      // of 5 give the larger of 10 and 7.
      const int width = kfMax(titleLength + q, column->GetDisplayWidth() + q);
      AppendFixed(Out, FRun.Options->QuoteValue(value), width, field && field->GetAlignment() != taLeftJustify);
      if (!last) Out += u' ';
    } else {
      AppendDelimited(Out, value);
      // No delimiter follows the last column, as it would add an empty value to the line.
      if (!last) Out += FDelimiter;
    }
  }
  Out += u"\r\n";
}
