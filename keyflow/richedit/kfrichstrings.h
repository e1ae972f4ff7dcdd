// The content objects of the Keyflow rich edit: TkfRichEditStrings, the
// Lines of a TkfCustomRichEdit (line operations through the window's
// messages, loading and saving through the platform's own lines), and
// TkfRichMemoryStream, the memory stream every internal transfer uses.
#pragma once
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"

class TkfCustomRichEdit;

class TkfRichEditStrings : public TStrings {
  ORV_CLASS(TkfRichEditStrings, TStrings)

 public:
  explicit TkfRichEditStrings(TkfCustomRichEdit* Edit) : RichEdit(Edit) {}

  String Get(Integer Index) const override;
  Integer GetCount() const override;
  void Put(Integer Index, const String& S) override;
  void SetText(const String& Value) override;
  // Without selection-change events while the lines go in.
  void AddStrings(const TStrings* Strings);
  void Clear() override;
  void Delete(Integer Index) override;
  void Insert(Integer Index, const String& S) override;
  String GetText() const override;
  void LoadFromStream(TStream* Stream) override;
  void LoadFromStream(TStream* Stream, TEncoding Encoding) override;
  void SaveToStream(TStream* Stream, TEncoding Encoding = TEncoding::Default) const override;

  TkfCustomRichEdit* RichEdit;

 protected:
  void SetUpdateState(bool Updating) override;

 private:
  LRESULT Send(UINT Msg, WPARAM W, LPARAM L) const;
};

// A memory stream whose capacity grows in steps of 128 KiB. The block
// underneath holds only what was written and doubles as it fills up to that
// capacity, so that the short transfers most controls make never take a
// whole step of memory.
class TkfRichMemoryStream : public TMemoryStream {
  ORV_CLASS(TkfRichMemoryStream, TMemoryStream)

 public:
  static constexpr Int64 kGrowStep = 0x20000;
  TkfRichMemoryStream() = default;
  ~TkfRichMemoryStream() override;

  Integer Write(const void* Buffer, Integer Count) override;

 protected:
  void* Realloc(Int64& NewCapacity) override;

 private:
  // Answers the block resized to hold at least `Bytes` and at most `Limit`.
  void* Resize(Int64 Bytes, Int64 Limit);

  Int64 Allocated = 0;
};
