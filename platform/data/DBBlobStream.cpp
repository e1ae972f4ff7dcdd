// The stream over a blob field's value that TDataSet::CreateBlobStream gives.
// Writing goes to the field as it happens, so a refused write raises at the
// Write call instead of being lost when the stream is freed.
#include "platform/data/DB.h"
#include "platform/data/DBConsts.h"
#include "platform/rtl/SysUtilsFormat.h"

class TBlobDataStream : public TBytesStream {
  ORV_CLASS(TBlobDataStream, TBytesStream)

 public:
  TBlobDataStream(TField* field, TBlobStreamMode mode) : FField(field), FMode(mode) {
    if (mode != bmWrite) {
      const TBytes bytes = field->GetAsBytes();
      if (!bytes.empty()) TBytesStream::Write(bytes.data(), static_cast<Integer>(bytes.size()));
      Seek(0, soFromBeginning);
    }
  }

  Integer Write(const void* buffer, Integer count) override {
    CheckWritable();
    const Integer written = TBytesStream::Write(buffer, count);
    Commit();
    return written;
  }

  void SetSize(Int64 newSize) override {
    CheckWritable();
    TBytesStream::SetSize(newSize);
    Commit();
  }

 private:
  void CheckWritable() const {
    if (FMode == bmRead) throw EDatabaseError(Format(SBlobReadOnly, {FField->GetDisplayName()}));
  }
  void Commit() {
    const TBytes& block = GetBytes();
    FField->SetAsBytes(TBytes(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(GetSize())));
  }

  TField* FField;
  TBlobStreamMode FMode;
};

ORV_CLASS_IMPL(TBlobDataStream, TBytesStream)

TStream* TDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  CheckActive();
  if (!field || field->GetDataSet() != this) throw EDatabaseError(Format(SFieldNotFound, {field ? field->GetFieldName() : String()}));
  if (mode != bmRead) CheckSetField(field);
  auto* stream = new TBlobDataStream(field, mode);
  // A stream opened for writing starts empty, and so does the field.
  if (mode == bmWrite) field->SetAsBytes({});
  return stream;
}
