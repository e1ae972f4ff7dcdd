// Start-up and shut-down of the rich-text unit.
#include "klx/edits/KLXRTFRichEdit.h"

#include <memory>

#include "platform/rtl/Streams.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/win/WinUser.h"

namespace {

// Start-up and shut-down routines, handed to ORV_UNIT, fill and empty one shared state record, and
// the KLX functions further down only read it. Callers therefore get a version of -1, zero
// identifiers and a null format list until the start routine has run, and again after the stop
// routine. The conversion class hands bytes straight between stream and buffer and is what both
// entries of the format list name.
TObject* NewConversion(TObject*) { return new TKLXConversion; }

struct TRichEditState {
  int version = -1;
  UINT embeddedObject = 0;
  UINT linkSource = 0;
  UINT rtf = 0;
  UINT rtfNoObjs = 0;
  std::unique_ptr<TKLXConversionFormat> txt;
  std::unique_ptr<TKLXConversionFormat> rtfFormat;
};

// The local static is built on the first call, so the order in which static objects are
// initialised elsewhere does not matter.
TRichEditState& State() {
  static TRichEditState state;
  return state;
}

// The rich edit window class is the platform's own, always there: the probe
// asks a hidden one whether it takes the typography options.
int ProbeVersion() {
  // The form owns the edit, so both go when this pointer does. The edit needs the form as parent
  // before its window handle can be created.
  std::unique_ptr<TForm> form(CreateComponent<TForm>(nullptr));
  auto* edit = CreateComponent<TRichEdit>(form.get());
  edit->SetParent(form.get());
  const LRESULT typography =
      SendMessage(edit->GetHandle(), EM_SETTYPOGRAPHYOPTIONS, TO_SIMPLELINEBREAK, TO_SIMPLELINEBREAK);
  return typography != 0 ? 3 : 2;
}

void StartRichEditUnit() {
  TRichEditState& s = State();
  // A repeated start keeps the earlier probe result; the stop routine sets -1, so the next start
  // probes again.
  if (s.version < 0) s.version = ProbeVersion();
  s.embeddedObject = RegisterClipboardFormat(u"Embedded Object");
  s.linkSource = RegisterClipboardFormat(u"Link Source");
  s.rtf = RegisterClipboardFormat(u"Rich Text Format");
  s.rtfNoObjs = RegisterClipboardFormat(u"Rich Text Format Without Objects");
  // The rtf entry comes first because the txt entry stores its address as Next.
  s.rtfFormat.reset(new TKLXConversionFormat{TKLXConversion::StaticClass(), u"rtf", nullptr});
  s.txt.reset(new TKLXConversionFormat{TKLXConversion::StaticClass(), u"txt", s.rtfFormat.get()});
}

void StopRichEditUnit() {
  TRichEditState& s = State();
  // The txt entry goes first, as it points to the rtf entry without owning it.
  s.txt.reset();
  s.rtfFormat.reset();
  s.version = -1;
  s.embeddedObject = s.linkSource = s.rtf = s.rtfNoObjs = 0;
}

}  // namespace

ORV_CLASS_IMPL_FACTORY(TKLXConversion, TObject, &NewConversion)

ORV_UNIT(KLXRTFRichEdit, UnitLevel::KlxEdits, 10, StartRichEditUnit, StopRichEditUnit);

int TKLXConversion::ConvertReadStream(TStream* Stream, char* Buffer, int BufSize) {
  // A null stream or a size of zero or less gives 0 and leaves the buffer alone.
  return Stream && BufSize > 0 ? Stream->Read(Buffer, BufSize) : 0;
}

int TKLXConversion::ConvertWriteStream(TStream* Stream, char* Buffer, int BufSize) {
  return Stream && BufSize > 0 ? Stream->Write(Buffer, BufSize) : 0;
}

int KLXRichEditVersion() { return State().version; }
UINT KLXCFEmbeddedObject() { return State().embeddedObject; }
UINT KLXCFLinkSource() { return State().linkSource; }
UINT KLXCFRtf() { return State().rtf; }
UINT KLXCFRtfNoObjs() { return State().rtfNoObjs; }
const TKLXConversionFormat* KLXConversionFormatList() { return State().txt.get(); }

const Char* const KLXVerticalAlignmentNames[3] = {u"None", u"Subscript", u"Superscript"};
const Char* const KLXUnderlineStyleNames[8] = {u"None",    u"Solid",   u"Word",       u"Dotted",
                                               u"Dash",    u"DashDot", u"DashDotDot", u"Thick"};
