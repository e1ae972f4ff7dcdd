// The dBase table format: the file header with its field descriptors, a
// record cursor that answers field values as text, and the parser that turns
// the table's live records into a parsed-text table, one row per record.
#pragma once
#include <vector>

#include "klx/text/KLXTextParser.h"
#include "platform/classes/Collections.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Exceptions.h"

ORV_DECLARE_EXCEPTION(EKLXDBFError, Exception);

enum class TKLXDBFFieldType : std::uint8_t {
  ftChar,
  ftNumber,
  ftBoolean,
  ftMemo,
  ftDate,
  ftFloat,
  ftPattern,
  ftLongInt,   // I: 32-bit integer
  ftIEEEDouble,    // B: 64-bit floating point (8 bytes; other sizes are a block number)
  ftMoney,  // Y: 64-bit integer of ten-thousandths
  ftStamp,  // T: Julian day and milliseconds of the day, 32 bits each
};

class TKLXDBFFieldDef : public TCollectionItem {
  ORV_CLASS(TKLXDBFFieldDef, TCollectionItem)

 public:
  explicit TKLXDBFFieldDef(TCollection* aCollection) : TCollectionItem(aCollection) {}

  void Assign(const TPersistent* Source) override;
  // One 32-byte descriptor at the stream's position.
  void Load(TStream* aStream);
  void Save(TStream* aStream) const;

  String FieldName = u"Field";
  TKLXDBFFieldType FieldType = TKLXDBFFieldType::ftChar;
  Integer FieldOffset = 0;  // within a record, after the deletion flag
  WORD FieldSize = 0;
  BYTE FieldDecimals = 0;  // digits after the point of N and F fields
};

class TKLXDBFFieldDefs : public TCollection {
  ORV_CLASS(TKLXDBFFieldDefs, TCollection)

 public:
  TKLXDBFFieldDefs();
  TKLXDBFFieldDef* Add() { return static_cast<TKLXDBFFieldDef*>(TCollection::Add()); }
  TKLXDBFFieldDef* GetItem(Integer index) const { return static_cast<TKLXDBFFieldDef*>(Items(index)); }
};

class TKLXDBFHeader : public TObject {
  ORV_CLASS(TKLXDBFHeader, TObject)

 public:
  TKLXDBFHeader() : FieldDefs(new TKLXDBFFieldDefs) {}
  ~TKLXDBFHeader() override { delete FieldDefs; }

  // Reads the header and the descriptors up to the 0x0D mark, the header's
  // end or the first field that would end beyond the record; fields of
  // length 0 are left out. A last-update date that is no calendar date reads as 0. Raises
  // EKLXDBFError for a record size of 0.
  void Load(TStream* aStream);
  // Writes the header and descriptors (no records) from offset 0.
  void Save(TStream* aStream) const;

  BYTE Version = 0;
  TDateTime Modified = 0;
  Integer RecordCount = 0;
  WORD FirstRecordOffset = 0;
  WORD RecordSize = 0;
  bool CDXPresent = false;
  // The code page the character fields are written in, as the header's
  // language driver byte names it (0: none named).
  BYTE CodePage = 0;
  TKLXDBFFieldDefs* FieldDefs;
};

// A cursor over the live records of a dBase stream; deleted records are
// skipped, and the records counted are those the stream really holds.
class TKLXDBF : public TObject {
  ORV_CLASS(TKLXDBF, TObject)

 public:
  // Loads the header from offset 0 and moves to the first live record. The
  // stream stays the caller's.
  explicit TKLXDBF(TStream* aStream);
  ~TKLXDBF() override { delete FHeader; }

  void MoveFirst();
  void MoveLast();  // to the end position, where Eof is true
  void MoveNext();
  void MovePrev();
  bool Bof() const;
  bool Eof() const { return FRecord >= FRecordCount; }
  // The number of records the stream holds (live and deleted).
  Integer GetRecordCount() const { return FRecordCount; }
  Integer GetRecNo() const { return FRecord; }
  TKLXDBFHeader* GetHeader() const { return FHeader; }

  // Reads Count bytes of a field of the current record; nothing when the
  // field lies beyond the stream. Raises EReadError when fewer bytes remain.
  void ReadField(Integer FieldNo, void* Buffer, Integer Count);
  // The field's value as text: C and N and F fields as stored (padding
  // included), C fields decoded by the header's code page; L fields "True",
  // "False" or empty for an unknown value; D fields as day.month.year; I, B
  // and Y fields as numbers (Y with four decimals); T fields as
  // day.month.year hours:minutes:seconds; M and P fields and fields beyond
  // the stream empty.
  String ReadFieldAsString(Integer FieldNo);
  // The current record's bytes from its deletion flag on, as many as the
  // stream holds (up to the record size); answers their number, 0 at Eof.
  Integer ReadRecord(std::vector<BYTE>& aBuffer);
  // The text of a field whose FieldSize bytes are at aBytes, as ReadFieldAsString gives it.
  static String FieldText(const TKLXDBFFieldDef* aDef, const BYTE* aBytes, BYTE aCodePage = 0);

 private:
  Int64 FieldStart(Integer FieldNo) const;
  bool FieldInStream(Integer FieldNo) const;
  bool IsDeleted(Integer aRecord) const;
  // The bytes of the stream from aStart on, at most aCount of them (fewer at
  // its end; aAvailable tells how many), from the read-ahead window. The
  // window is refilled from aStart when it does not hold them; the stream is
  // moved only when it is not already there, so reading records in order
  // reads the stream in order, one window at a time.
  const BYTE* Bytes(Int64 aStart, Integer aCount, Integer& aAvailable) const;

  TStream* FStream;
  TKLXDBFHeader* FHeader;
  Int64 FStreamSize = 0;
  mutable std::vector<BYTE> FWindow;
  mutable Int64 FWindowStart = 0;
  Integer FRecord = 0;
  Integer FRecordCount = 0;
  Integer FFirstLive = 0;  // the first record not deleted (FRecordCount when none)
};

class TKLXDBFParser : public TKLXParser {
  ORV_CLASS(TKLXDBFParser, TKLXParser)

 public:
  TKLXDBFParser() : TKLXParser(new TKLXLex) {}

  // Reads the stream from its start. A field's text is its value: the
  // padding blanks around it are left out, and a text that begins with "~~"
  // is text, not a variable.
  std::unique_ptr<TKLXParsedTextList> Parse(TStream* aStream, TKLXGraphicErrorEvent aGraphicErrorEvent,
                                            TKLXGetVariableEvent aGetVariable,
                                            TKLXEmbdControlEvent aEmbdControlCreated,
                                            TKLXRepeatEvent aRepeatEvent) override;
  TClass GetLexClass() const override { return TKLXLex::StaticClass(); }
};
