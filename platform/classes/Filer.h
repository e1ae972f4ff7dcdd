// Form data: the reader and writer of component streams in the platform's
// binary encoding ("TPF0", then the root component with its properties and
// children), the extra properties components define through
// DefineProperties, and the resolution of component references by name
// (also into other roots, once those exist).
//
// A value is a type byte (TValueType) followed by its data, little-endian:
//   vaInt8/16/32/64   signed integers of 1, 2, 4, 8 bytes
//   vaExtended        80-bit extended float; vaSingle, vaDouble IEEE floats;
//                     vaCurrency a 64-bit integer in ten-thousandths; vaDate a double
//   vaString, vaIdent a length byte and 8-bit characters (ANSI code page)
//   vaLString         a 32-bit length and 8-bit characters
//   vaWString         a 32-bit length in UTF-16 units and the units
//   vaUTF8String      a 32-bit length and UTF-8 bytes
//   vaBinary          a 32-bit length and the bytes
//   vaSet             element names as short strings, ended by an empty one
//   vaList            values up to vaNull
//   vaCollection      items, each an optional integer and a list of properties, up to vaNull
//   vaFalse, vaTrue, vaNil, vaNull  no data
// A component is an optional prefix byte 0xF0|flags (with the child position
// as an integer when ffChildPos is set), the class name and the component
// name as short strings, its properties (a short-string name, then a value)
// up to vaNull, and its child components up to vaNull.
#pragma once
#include <functional>
#include <vector>

#include "platform/classes/TypInfo.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Objects.h"
#include "platform/rtl/WinDef.h"

class TComponent;
class TCollection;
class TPersistent;
class TStream;
class TStrings;
class TReader;
class TWriter;

// A malformed text form.
ORV_DECLARE_EXCEPTION(EParserError, Exception);

enum TValueType : BYTE {
  vaNull = 0,
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,
  vaString = 6,
  vaIdent = 7,
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,
  vaSet = 11,
  vaLString = 12,
  vaNil = 13,
  vaCollection = 14,
  vaSingle = 15,
  vaCurrency = 16,
  vaDate = 17,
  vaWString = 18,
  vaInt64 = 19,
  vaUTF8String = 20,
  vaDouble = 21,
};
inline constexpr BYTE vaMax = vaDouble;

enum TFilerFlag { ffInherited, ffChildPos, ffInline };
using TFilerFlags = SetOf<TFilerFlag>;

using TReaderProc = std::function<void(TReader*)>;
using TWriterProc = std::function<void(TWriter*)>;
using TStreamProc = std::function<void(TStream*)>;

// The 80-bit extended format, converted without the x87 unit. A finite
// extended value beyond the range of a double converts to infinity.
void DoubleToExtended(double value, BYTE out[10]);
double ExtendedToDouble(const BYTE in[10]);
// Whether a value fits the currency type (a 64-bit count of ten-thousandths).
bool CurrencyInRange(double value);

class TFiler : public TObject {
  ORV_CLASS(TFiler, TObject)

 public:
  explicit TFiler(TStream* Stream) : FStream(Stream) {}

  // A property beyond the published ones. The reader calls ReadData when the
  // stream holds the property; the writer writes it when HasData.
  virtual void DefineProperty(const String& Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                              bool HasData) = 0;
  // The same for a block of bytes (vaBinary); the procedures see a memory stream.
  virtual void DefineBinaryProperty(const String& Name, const TStreamProc& ReadData, const TStreamProc& WriteData,
                                    bool HasData) = 0;

  TStream* Stream() const { return FStream; }
  TComponent* GetRoot() const { return FRoot; }
  TComponent* GetLookupRoot() const { return FLookupRoot; }
  // The object the writer compares with (the same object of the ancestor
  // form), or nullptr; DefineProperties implementations compare with it.
  TPersistent* GetAncestor() const { return FAncestor; }
  void SetAncestor(TPersistent* Value) { FAncestor = Value; }
  bool IgnoreChildren = false;

 protected:
  TStream* FStream;
  TComponent* FRoot = nullptr;
  TComponent* FLookupRoot = nullptr;
  TPersistent* FAncestor = nullptr;
};

// Called for a failure while reading a property; setting Handled skips the
// property and reading goes on.
using TReaderError = std::function<void(TReader* Reader, const String& Message, bool& Handled)>;

class TReader : public TFiler {
  ORV_CLASS(TReader, TFiler)

 public:
  explicit TReader(TStream* Stream) : TFiler(Stream) {}
  ~TReader() override;

  void DefineProperty(const String& Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                      bool HasData) override;
  void DefineBinaryProperty(const String& Name, const TStreamProc& ReadData, const TStreamProc& WriteData,
                            bool HasData) override;

  // Values. Each raises EReadError when the stream holds another type or ends
  // early; ReadFloat also for an extended value beyond the range of a double.
  TValueType ReadValue();
  TValueType NextValue();
  void CheckValue(TValueType Value);
  void ReadListBegin();
  void ReadListEnd();
  bool EndOfList();
  Integer ReadInteger();
  Int64 ReadInt64();
  double ReadFloat();
  double ReadSingle();
  double ReadDouble();
  double ReadCurrency();
  double ReadDate();
  String ReadString();
  String ReadWideString() { return ReadString(); }
  // vaIdent, and the names of vaFalse, vaTrue, vaNil and vaNull.
  String ReadIdent();
  bool ReadBoolean();
  Char ReadChar();
  // The bit pattern of a set of `setType`.
  Int64 ReadSet(PTypeInfo setType);
  // The bytes of a vaBinary value.
  std::vector<BYTE> ReadBinary();
  // The items of a collection, after the vaCollection type byte (read here
  // when the caller has not read it).
  void ReadCollection(TCollection* Collection);
  void SkipValue();
  String ReadStr();
  void ReadSignature();
  void ReadPrefix(TFilerFlags& Flags, int& AChildPos);

  // Components. ReadRootComponent reads the signature and a whole root
  // (created from its class name when Root is null), resolves references,
  // calls Loaded on every component read, then retries the global references.
  TComponent* ReadRootComponent(TComponent* Root);
  // A child component (or `Component` itself when given).
  TComponent* ReadComponent(TComponent* Component);
  // Properties and children of `Instance`; TComponent::ReadState calls it.
  void ReadData(TComponent* Instance);
  void ReadProperty(TPersistent* Instance);
  // Resolves the references read into local components; references into
  // other roots go to the global list.
  void FixupReferences();

  TComponent* GetOwner() const { return FOwner; }
  void SetOwner(TComponent* Value) { FOwner = Value; }
  TComponent* GetParent() const { return FParent; }
  void SetParent(TComponent* Value) { FParent = Value; }
  void SetRoot(TComponent* Value) { FRoot = Value; FLookupRoot = Value; }
  TReaderError OnError;

 private:
  void Need(Int64 bytes);
  void ReadBytes(void* buffer, Int64 count);
  BYTE ReadByte();
  Int64 ReadIntegerOf(TValueType type);
  void ReadPropValue(TPersistent* Instance, PPropInfo Prop);
  void ReadPropPath(TPersistent* Instance, const String& Path);
  bool HandleError(const String& Message);
  void SkipSetBody();
  void SkipProperty();
  void ReadStrings(TStrings* Strings);

  struct TLocalFixup {
    TPersistent* Target;
    TComponent* Holder;
    PPropInfo Prop;
    String Name;
  };

  TComponent* FOwner = nullptr;
  TComponent* FParent = nullptr;
  std::vector<TComponent*> FLoaded;
  std::vector<TLocalFixup> FFixups;
  TComponent* FCurrentHolder = nullptr;
  String FPropName;
  int FDepth = 0;
};

class TWriter : public TFiler {
  ORV_CLASS(TWriter, TFiler)

 public:
  explicit TWriter(TStream* Stream) : TFiler(Stream) {}

  void DefineProperty(const String& Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                      bool HasData) override;
  void DefineBinaryProperty(const String& Name, const TStreamProc& ReadData, const TStreamProc& WriteData,
                            bool HasData) override;

  void WriteValue(TValueType Value);
  void WriteListBegin() { WriteValue(vaList); }
  void WriteListEnd() { WriteValue(vaNull); }
  // The smallest of vaInt8, vaInt16, vaInt32, vaInt64 that holds the value.
  void WriteInteger(Int64 Value);
  void WriteFloat(double Value);  // vaExtended
  void WriteSingle(float Value);
  void WriteDouble(double Value);
  // Raises EWriteError for a value outside the currency range.
  void WriteCurrency(double Value);
  void WriteDate(double Value);
  // ASCII text as vaString (or vaLString above 255 characters), other text as vaWString.
  void WriteString(const String& Value);
  void WriteWideString(const String& Value);
  void WriteUTF8Str(const String& Value);
  void WriteIdent(const String& Ident);
  void WriteBoolean(bool Value);
  void WriteChar(Char Value);
  void WriteSet(PTypeInfo setType, Int64 Value);
  void WriteBinary(const void* Data, Integer Count);
  void WriteCollection(const TCollection* Value);
  void WriteStr(const String& Value);
  void WriteSignature();
  void WritePrefix(TFilerFlags Flags, int AChildPos);

  // The signature and `Root` with everything it owns and reports as children.
  void WriteRootComponent(TComponent* Root);
  // The same, writing only what differs from `Ancestor` (a root of the same
  // design): properties with the ancestor's value and unchanged children are skipped.
  void WriteDescendent(TComponent* Root, TComponent* Ancestor);
  void WriteComponent(TComponent* Component);
  // Header, properties and children of `Instance`; TComponent::WriteState calls it.
  void WriteData(TComponent* Instance);
  void WriteProperties(const TPersistent* Instance);

 private:
  void WriteBytes(const void* data, std::size_t count);
  // The value tag, then the low `Size` bytes of `Bits`, least significant first.
  void WriteNumber(TValueType Type, std::uint64_t Bits, int Size);
  void WriteProperty(const TPersistent* Instance, PPropInfo Prop);
  void WritePropName(const String& Name);
  String ComponentRef(TComponent* Component) const;

  TComponent* FRootAncestor = nullptr;
  String FPropPath;
};

// ---- Whole streams ----

// Writes `Instance` as a root to `Stream`.
void WriteComponentToStream(TStream* Stream, TComponent* Instance);
// Reads a root from `Stream` into `Instance` (or a new component of the
// stream's class when Instance is null).
TComponent* ReadComponentFromStream(TStream* Stream, TComponent* Instance);

// ---- Text form ----

// "object Form1: TForm1 ... end" to the binary form and back. The text is
// read as UTF-8 (or the ANSI code page when it is not valid UTF-8) and
// written as UTF-8. Malformed text raises EParserError with the line number.
// Binary data the text form cannot hold (a name that is no identifier, a
// property named like a keyword, an infinite or undefined float) raises
// EWriteError rather than giving text that does not read back.
void ObjectTextToBinary(TStream* Input, TStream* Output);
void ObjectBinaryToText(TStream* Input, TStream* Output);
// Reads a root from its text form.
TComponent* ReadComponentFromText(std::u16string_view Text, TComponent* Instance);
String ComponentToText(TComponent* Instance);

// ---- References into other roots ----

// Resolves the pending references whose root now exists (call it after a
// root has been created or read); the others stay pending.
void GlobalFixupReferences();
// Names of the pending references held by components of `Root` that point
// into the root named `ReferenceRootName` (all roots when empty).
std::vector<String> GetFixupReferenceNames(TComponent* Root, const String& ReferenceRootName = String());
// Drops the pending references held by components of `Root` (all when null)
// that point into `ReferenceRootName` (all roots when empty).
void RemoveFixupReferences(TComponent* Root, const String& ReferenceRootName = String());
// The component `NamePath` ("Button1", "Frame1.Button1") below `Root`.
TComponent* FindNestedComponent(TComponent* Root, std::u16string_view NamePath);
