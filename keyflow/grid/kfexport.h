// Grid export: the settings every published grid owns (TkfExportOptions),
// the driver that walks the grid's records, the run state the format
// builders share, and the text encodings an export is saved in.
//
// A run goes: the builder of the chosen format writes the header, one row per
// record and a trailer into one text; the driver then saves that text to a
// file (through a temporary file renamed on success) or hands it to the
// clipboard. The builders live in kfexporttext, kfexporthtml, kfexportsylk
// and kfexportxml.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/classes/SetOf.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/Objects.h"
#include "platform/rtl/RtlString.h"
#include "platform/rtl/Streams.h"

class TkfCustomDBGrid;
class TField;
class TFont;
class TBrush;
class TComponent;
class TStrings;

enum TkfGridExportType { kfgetTxt, kfgetHTML, kfgetSYLK, kfgetXML };

enum TkfExportSaveOption {
  esoShowHeader,
  esoShowFooter,
  esoDynamicColors,
  esoShowTitle,
  esoDblQuoteFields,
  esoSaveSelectedOnly,
  esoAddControls,
  esoBestColFit,
  esoShowRecordNo,
  esoEmbedURL,
  esoShowAlternating,
  esoTransparentGrid,
  esoClipboard,
};
using TkfExportSaveOptions = SetOf<TkfExportSaveOption>;

enum TkfGridExportEnocodingType { kfetDefault, kfetASCII, kfetBigEndianUnicode, kfetUTF7, kfetUTF8, kfetUnicode };

template <> PTypeInfo TypeInfoOf<TkfGridExportType>();
template <> PTypeInfo TypeInfoOf<TkfExportSaveOption>();
template <> PTypeInfo TypeInfoOf<TkfExportSaveOptions>();
template <> PTypeInfo TypeInfoOf<TkfGridExportEnocodingType>();

// What the published grid adds to an export run beyond the grid core: the
// column veto, the SYLK number format of a column, the selected records and
// the memo setting of its cells. A grid core alone leaves them empty.
struct TkfExportGridHooks {
  std::function<void(TField* Field, bool& Accept)> ExportField;
  std::function<void(TField* Field, String& SYLKFormat)> SYLKFormat;
  // The bookmarks of the selected records, in list order.
  std::function<std::vector<TBytes>()> SelectedBookmarks;
  // Puts the current record back on the grid row it showed on.
  std::function<void(int Row)> SetActiveRow;
  // Memo cells show their text in the grid.
  bool MemoGridShow = false;
};

class TkfExportOptions;

// The state of one export run, shared by the driver and the builder.
struct TkfExportRun {
  TkfCustomDBGrid* Grid = nullptr;
  const TkfExportOptions* Options = nullptr;
  TkfExportGridHooks Hooks;
  std::vector<bool> Exported;     // per data column: the column goes out
  std::vector<int> PictureIndex;  // per data column: SYLK number format
  int RecordNo = 0;               // 1, 2, ... in export order
  int WidthSum = 0;               // over exported columns: pixel width + 5
  int RecordCount = 0;            // all records of the data set (XML)
  int RecordsWritten = 0;
  // The name of the encoding the text is saved in, for formats that
  // declare it; empty when the text goes to the clipboard.
  String EncodingName;

  int DataColCount() const { return static_cast<int>(Exported.size()); }
  bool Has(TkfExportSaveOption Option) const;
  // The last data column of the grid, whether exported or not.
  bool IsLastDataCol(int DataCol) const { return DataCol == DataColCount() - 1; }
  // Title and cell attributes as the grid paints them (with esoDynamicColors
  // the grid's events may change them).
  void CalcTitleAttributes(const String& FieldName, TFont* Font, TBrush* Brush, int& Alignment) const;
  void CalcCellColors(TField* Field, TFont* Font, TBrush* Brush) const;
};

// A format: the pieces of text an export is made of.
class TkfExportBuilder {
 public:
  explicit TkfExportBuilder(TkfExportRun& Run) : FRun(Run) {}
  virtual ~TkfExportBuilder() = default;
  virtual void Header(String& Out) = 0;
  // The current record, numbered Run.RecordNo.
  virtual void Row(String& Out) = 0;
  // The row written when only selected records go out and none is selected.
  virtual void NoRecordsRow(String& Out) {}
  virtual void Trailer(String& Out) {}
  // Completes the whole text once every piece is in (the SYLK record count).
  virtual void Finish(String& Text) {}

 protected:
  TkfExportRun& FRun;
};

class TkfExportOptions : public TPersistent {
  ORV_CLASS(TkfExportOptions, TPersistent)

 public:
  // Header, title, quoted values and alternating rows.
  static constexpr std::uint64_t kDefaultOptions = 1049;

  explicit TkfExportOptions(TComponent* AOwner);
  void Assign(const TPersistent* Source) override;

  const String& GetFileNameValue() const { return FFileName; }
  void SetFileName(const String& Value) { FFileName = Value; }
  TkfGridExportType GetExportType() const { return FExportType; }
  void SetExportType(TkfGridExportType Value) { FExportType = Value; }
  const String& GetDelimiter() const { return FDelimiter; }
  void SetDelimiter(const String& Value) { FDelimiter = Value; }
  bool IsDelimiterStored() const { return FDelimiter != u","; }
  TkfExportSaveOptions GetOptions() const { return FOptions; }
  void SetOptions(TkfExportSaveOptions Value) { FOptions = Value; }
  const String& GetTitleName() const { return FTitleName; }
  void SetTitleName(const String& Value) { FTitleName = Value; }
  int GetOutputWidthinTwips() const { return FOutputWidthinTwips; }
  void SetOutputWidthinTwips(int Value) { FOutputWidthinTwips = Value; }
  int GetHTMLBorderWidth() const { return FHTMLBorderWidth; }
  void SetHTMLBorderWidth(int Value) { FHTMLBorderWidth = Value; }
  bool GetUseOldClipboardSaving() const { return FUseOldClipboardSaving; }
  void SetUseOldClipboardSaving(bool Value) { FUseOldClipboardSaving = Value; }
  bool GetUseA1SYLKReference() const { return FUseA1SYLKReference; }
  void SetUseA1SYLKReference(bool Value) { FUseA1SYLKReference = Value; }
  TkfGridExportEnocodingType GetEncoding() const { return FEncoding; }
  void SetEncoding(TkfGridExportEnocodingType Value) { FEncoding = Value; }
  TPersistent* GetOwner() const override;

  // The export file: FileName, or the program's base name with ".txt".
  String GetFileName() const;
  // With esoDblQuoteFields: the value in double quotes, inner quotes doubled.
  virtual String QuoteValue(const String& Value) const;
  // Exports the owner grid to the file or the clipboard. Raises when the
  // grid shows no data; a failed export leaves an existing file as it was.
  virtual void Save();
  // Writes the export of the owner grid to Stream.
  void ExportToStream(TStream* Stream);

  // The published grid fills these when it creates its settings.
  TkfExportGridHooks Hooks;
  TComponent* Owner = nullptr;

 private:
  // Builds the text of an export (and, for an HTML clipboard export, the
  // delimited text beside it). With Stream the text is encoded and written
  // as it grows, and nothing is returned.
  String BuildText(String* PlainText, TStream* Stream);

  String FFileName;
  TkfGridExportType FExportType = kfgetTxt;
  String FDelimiter = u",";
  TkfExportSaveOptions FOptions;
  String FTitleName;
  int FOutputWidthinTwips = 0;
  int FHTMLBorderWidth = 1;
  bool FUseOldClipboardSaving = false;
  bool FUseA1SYLKReference = false;
  TkfGridExportEnocodingType FEncoding = kfetUnicode;
};

// ---- helpers the builders share

// "&amp;", "&lt;", "&gt;" and "&quot;" for the four characters markup reserves.
String kfMarkupEscape(const String& Text);
// The colour as six upper-case hexadecimal digits, red first.
String kfColorToHex(int Color);
// The digits of Value with "0" in front up to Width characters.
String kfPadNumber(long long Value, int Width);
// A number with "." as its decimal separator and no grouping.
String kfInvariantFloat(double Value);

// The bytes of Text in an encoding, with its byte-order mark first when
// WithBOM. With CharRefs, characters the encoding lacks become character
// references ("&#8364;"), else "?" (and Lost, when given, is set).
std::string kfEncodeExportText(const String& Text, TkfGridExportEnocodingType Encoding, bool WithBOM,
                               bool CharRefs, bool* Lost = nullptr);
// The same bytes appended to Out.
void kfAppendExportText(std::string& Out, const String& Text, TkfGridExportEnocodingType Encoding, bool WithBOM,
                        bool CharRefs, bool* Lost = nullptr);
// The bytes of a SYLK text: the ANSI code page, the format's own, or UTF-8
// when Encoding asks for it (readers that take UTF-8 then get every
// character). Characters the code page lacks are written as "?" and the
// user is told.
std::string kfEncodeSYLKText(const String& Text, TkfGridExportEnocodingType Encoding);
// The name an XML declaration or an HTML meta element gives the encoding (the
// ANSI code page of the user's language for kfetDefault).
String kfExportEncodingName(TkfGridExportEnocodingType Encoding);
