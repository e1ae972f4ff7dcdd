// The process-wide part of the KLX rich-text unit: at start-up it finds out
// which rich edit there is (probing a hidden rich edit window), registers the
// rich-text clipboard formats, and sets up the chain of stream conversion
// formats; it also holds the names of the character formats.
#pragma once
#include "platform/rtl/Objects.h"
#include "platform/rtl/WinDef.h"
#include "platform/vcl/RichEditClass.h"

class TStream;

constexpr UINT TO_SIMPLELINEBREAK = 0x0002;

// Converts between a stream and a byte buffer; this class passes the bytes
// through unchanged, a descendant changes the format.
class TKLXConversion : public TObject {
  ORV_CLASS(TKLXConversion, TObject)

 public:
  TKLXConversion() = default;
  // Reads up to BufSize bytes; the number read.
  virtual int ConvertReadStream(TStream* Stream, char* Buffer, int BufSize);
  // Writes BufSize bytes; the number written.
  virtual int ConvertWriteStream(TStream* Stream, char* Buffer, int BufSize);
};

struct TKLXConversionFormat {
  TClass ConversionClass = nullptr;
  String Extension;  // without the dot
  TKLXConversionFormat* Next = nullptr;
};

// -1 before the start-up and when there is no rich edit; 1 for the old rich
// edit, 2 for the newer one, 3 for the newer one with typography options.
int KLXRichEditVersion();
// The identifiers of "Embedded Object", "Link Source", "Rich Text Format" and
// "Rich Text Format Without Objects"; 0 before the start-up.
UINT KLXCFEmbeddedObject();
UINT KLXCFLinkSource();
UINT KLXCFRtf();
UINT KLXCFRtfNoObjs();
// The first of the conversion formats ("txt", then "rtf"); nil before the start-up.
const TKLXConversionFormat* KLXConversionFormatList();

// Names of the character formats.
extern const Char* const KLXVerticalAlignmentNames[3];
extern const Char* const KLXUnderlineStyleNames[8];
