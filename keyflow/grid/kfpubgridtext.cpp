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
constexpr int kRtfStartLength = 5;

TkfGridRichTextReader& RichTextReader() {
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
    const String text = field->GetAsString();
    std::string rtf;
    rtf.reserve(text.size());
    for (Char c : text) rtf.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    document.LoadRtf(rtf);
  } else {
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
  std::unique_ptr<TStream> stream(dataSet->CreateBlobStream(Field, bmRead));
  if (!stream) return false;
  char start[kRtfStartLength] = {};
  const Integer read = stream->Read(start, kRtfStartLength);
  return read == kRtfStartLength && std::string(start, kRtfStartLength) == kRtfStart;
}

String TkfDBGrid::GetFieldValue(int DataCol) {
  TField* field = DataColField(DataCol);
  if (!field) return String();
  const int col = DataCol + XIndicatorOffset();
  const int firstDataRow = GetTitleOffset();
  TWinControl* richEdit = nullptr;
  // The class chain, not a dynamic_cast: asked for every cell of an export.
  if (field->InheritsFrom(TBlobField::StaticClass()) && IsRichEditCell(col, firstDataRow, richEdit)) {
    if (!IsRTFContent(field)) return field->GetAsString();
    if (RichTextReader()) return RichTextReader()(field, FLoadAllRTF);
    return PlainTextOfRtf(field);
  }
  if (IsMemoType(field->GetDataType())) {
    TDataSet* dataSet = field->GetDataSet();
    if (dataSet && dataSet->GetBOF() && dataSet->GetEOF() && dataSet->GetState() != dsInsert) return String();
    if (!FMemoAttributes.Contains(mGridShow)) return kMemoText;
    try {
      return field->GetAsString();
    } catch (const Exception&) {
      return kMemoText;
    }
  }
  const TkfCacheColInfoItem* info = CacheColInfo(col);
  if (info && SameText(info->ControlType, u"URL-Link")) {
    String display, address;
    GetURLLink(field->GetDisplayText(), display, address);
    return display;
  }
  TWinControl* control = nullptr;
  if (FindEditControlCell(col, firstDataRow, control)) {
    if (auto* edit = dynamic_cast<TkfDBCustomEdit*>(control)) {
      String mapped;
      if (edit->GetFieldMapText(field->GetAsString(), mapped)) {
        FieldMappedText = true;
        return mapped;
      }
    }
  }
  return field->GetDisplayText();
}

bool TkfDBGrid::FieldValueIsDisplayText(int DataCol) {
  // The cases GetFieldValue treats apart, looked at once for the column.
  TField* field = DataColField(DataCol);
  if (!field) return false;
  const int col = DataCol + XIndicatorOffset();
  const int firstDataRow = GetTitleOffset();
  TWinControl* control = nullptr;
  if (field->InheritsFrom(TBlobField::StaticClass()) && IsRichEditCell(col, firstDataRow, control)) return false;
  if (IsMemoType(field->GetDataType())) return false;
  const TkfCacheColInfoItem* info = CacheColInfo(col);
  if (info && SameText(info->ControlType, u"URL-Link")) return false;
  return !FindEditControlCell(col, firstDataRow, control);
}
