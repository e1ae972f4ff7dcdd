// The text of a published grid's data cell, as painting, hints and the
// export read it: rich text as plain text, memos as their text or
// "(Memo)", values a bound edit control maps to display texts, and the
// display part of link values.
#include <memory>
#include <string>

#include "keyflow/edits/KFDBEdit.h"
#include "keyflow/grid/kfpubgrid.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/RichText.h"

namespace {

const Char* const kMemoText = u"(Memo)";
constexpr char kRtfStart[] = "{\\rtf";
// The length leaves out the terminating zero, so it fits both the raw bytes and the characters of
// a wide memo.
constexpr int kRtfStartLength = 5;

TkfGridRichTextReader& RichTextReader() {
  // Empty until a reader is registered; GetFieldValue then falls back on PlainTextOfRtf.
  static TkfGridRichTextReader reader;
  return reader;
}

bool IsMemoType(TFieldType type) { return type == ftMemo || type == ftOraClob || type == ftWideMemo; }

// The bytes of a blob as an 8-bit string.
std::string BlobBytes(TField* field) {
  const TBytes bytes = field->GetAsBytes();
  return std::string(bytes.begin(), bytes.end());
}

// Rich text to plain text with the platform's own reader.
String PlainTextOfRtf(TField* field) {
  TRichDocument document;
  if (field->GetDataType() == ftWideMemo) {
    // RTF is 7-bit text that writes other characters as escapes, so the escapes pass through
    // whole. A raw character from 0x80 up cannot go into the 8-bit text and becomes a question
    // mark.
    const String text = field->GetAsString();
    std::string rtf;
    rtf.reserve(text.size());
    for (Char c : text) rtf.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    document.LoadRtf(rtf);
  } else {
    // The other types hand over their bytes as stored, with no conversion to a wide string in
    // between.
    document.LoadRtf(BlobBytes(field));
  }
  return document.GetText();
}

}  // namespace

void kfRegisterGridRichTextReader(TkfGridRichTextReader Reader) { RichTextReader() = std::move(Reader); }

bool TkfDBGrid::IsRTFContent(TField* Field) {
  if (!Field) return false;
  if (Field->GetDataType() == ftWideMemo) return Field->GetAsString().substr(0, kRtfStartLength) == u"{\\rtf";
  TDataSet* dataSet = Field->GetDataSet();
  if (!dataSet) return false;
  // Reads no more than five bytes, so a large blob is not fetched here just to learn its kind. An
  // empty or shorter blob fails the length test and counts as plain text.
  std::unique_ptr<TStream> stream(dataSet->CreateBlobStream(Field, bmRead));
  if (!stream) return false;
  char start[kRtfStartLength] = {};
  const Integer read = stream->Read(start, kRtfStartLength);
  return read == kRtfStartLength && std::string(start, kRtfStartLength) == kRtfStart;
}

// The order of the tests decides: a memo shown in a rich edit is RichEdit, and a link column is
// UrlLink even if an edit control is bound to it. Cells are looked up in the first data row, so
// the answer stands for the whole column.
TkfDBGrid::TCellTextKind TkfDBGrid::CellTextKind(int DataCol, TField*& Field, TWinControl*& Control) {
  Field = DataColField(DataCol);
  Control = nullptr;
  if (!Field) return TCellTextKind::NoField;
  const int col = DataCol + XIndicatorOffset();
  const int firstDataRow = GetTitleOffset();
  // The class chain, not a dynamic_cast: asked for every cell of an export.
  if (Field->InheritsFrom(TBlobField::StaticClass()) && IsRichEditCell(col, firstDataRow, Control))
    return TCellTextKind::RichEdit;
  if (IsMemoType(Field->GetDataType())) return TCellTextKind::Memo;
  const TkfCacheColInfoItem* info = CacheColInfo(col);
  if (info && SameText(info->ControlType, u"URL-Link")) return TCellTextKind::UrlLink;
  if (FindEditControlCell(col, firstDataRow, Control)) return TCellTextKind::EditControl;
  return TCellTextKind::DisplayText;
}

String TkfDBGrid::GetFieldValue(int DataCol) {
  TField* field = nullptr;
  TWinControl* control = nullptr;
  switch (CellTextKind(DataCol, field, control)) {
    case TCellTextKind::NoField: return String();
    case TCellTextKind::RichEdit:
      // A rich edit column can also hold unformatted text, which is returned as it is.
      if (!IsRTFContent(field)) return field->GetAsString();
      if (RichTextReader()) return RichTextReader()(field, FLoadAllRTF);
      return PlainTextOfRtf(field);
    case TCellTextKind::Memo: {
      TDataSet* dataSet = field->GetDataSet();
      // BOF and EOF together mean that there are no records, and an empty grid's blank row should
      // not show the memo mark. A record being inserted is exempt.
      if (dataSet && dataSet->GetBOF() && dataSet->GetEOF() && dataSet->GetState() != dsInsert) return String();
      if (!FMemoAttributes.Contains(mGridShow)) return kMemoText;
      try {
        return field->GetAsString();
      } catch (const Exception&) {
        // Text that cannot be read shows the same mark as a memo that is not to be shown, so
        // painting and export go on.
        return kMemoText;
      }
    }
    case TCellTextKind::UrlLink: {
      String display, address;
      GetURLLink(field->GetDisplayText(), display, address);
      return display;
    }
    case TCellTextKind::EditControl:
      if (auto* edit = dynamic_cast<TkfDBCustomEdit*>(control)) {
        String mapped;
        if (edit->GetFieldMapText(field->GetAsString(), mapped)) {
          // Tells the caller that the text came from the control's mapping. It is not reset here.
          FieldMappedText = true;
          return mapped;
        }
      }
      // A control of another class, or a value without a mapping, ends with the field's display
      // text.
      break;
    case TCellTextKind::DisplayText: break;
  }
  return field->GetDisplayText();
}

bool TkfDBGrid::FieldValueIsDisplayText(int DataCol) {
  TField* field = nullptr;
  TWinControl* control = nullptr;
  // Uses the same decision as GetFieldValue, so the two cannot drift apart. A column with an edit
  // control gives false even where its text falls back on the display text.
  return CellTextKind(DataCol, field, control) == TCellTextKind::DisplayText;
}
