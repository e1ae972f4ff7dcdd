// libtiff, loaded when a TIFF picture is first read or written instead of at
// start: libtiff brings its codecs' libraries along (WebP, Zstandard, LZMA,
// LERC, JBIG, libdeflate), which a program that never meets a TIFF picture,
// as the wizard, would otherwise map and relocate before main.
//
// Include this header instead of <tiffio.h>. The libtiff functions keep their
// names: each is a macro that calls through the loaded table. The first call
// loads the library; where it cannot be loaded, that call throws
// EInvalidGraphic naming the library, as a picture libtiff refuses would.
#pragma once
#include <tiffio.h>

namespace orv::tiff {

// Every libtiff function the platform calls.
#define ORV_TIFF_FUNCTIONS(X)            \
  X(TIFFClientOpenExt)                   \
  X(TIFFClose)                           \
  X(TIFFDefaultStripSize)                \
  X(TIFFGetField)                        \
  X(TIFFGetFieldDefaulted)               \
  X(TIFFOpenOptionsAlloc)                \
  X(TIFFOpenOptionsFree)                 \
  X(TIFFOpenOptionsSetErrorHandlerExtR)  \
  X(TIFFOpenOptionsSetMaxSingleMemAlloc) \
  X(TIFFOpenOptionsSetWarningHandlerExtR) \
  X(TIFFRGBAImageOK)                     \
  X(TIFFReadRGBAImageOriented)           \
  X(TIFFSetField)                        \
  X(TIFFWriteDirectory)                  \
  X(TIFFWriteScanline)

struct TApi {
#define ORV_TIFF_POINTER(name) decltype(&::name) name = nullptr;
  ORV_TIFF_FUNCTIONS(ORV_TIFF_POINTER)
#undef ORV_TIFF_POINTER
};

// The loaded table (loads libtiff on the first call, from any thread).
const TApi& Api();

}  // namespace orv::tiff

#ifndef ORV_TIFF_NO_MACROS
#define TIFFClientOpenExt ::orv::tiff::Api().TIFFClientOpenExt
#define TIFFClose ::orv::tiff::Api().TIFFClose
#define TIFFDefaultStripSize ::orv::tiff::Api().TIFFDefaultStripSize
#define TIFFGetField ::orv::tiff::Api().TIFFGetField
#define TIFFGetFieldDefaulted ::orv::tiff::Api().TIFFGetFieldDefaulted
#define TIFFOpenOptionsAlloc ::orv::tiff::Api().TIFFOpenOptionsAlloc
#define TIFFOpenOptionsFree ::orv::tiff::Api().TIFFOpenOptionsFree
#define TIFFOpenOptionsSetErrorHandlerExtR ::orv::tiff::Api().TIFFOpenOptionsSetErrorHandlerExtR
#define TIFFOpenOptionsSetMaxSingleMemAlloc ::orv::tiff::Api().TIFFOpenOptionsSetMaxSingleMemAlloc
#define TIFFOpenOptionsSetWarningHandlerExtR ::orv::tiff::Api().TIFFOpenOptionsSetWarningHandlerExtR
#define TIFFRGBAImageOK ::orv::tiff::Api().TIFFRGBAImageOK
#define TIFFReadRGBAImageOriented ::orv::tiff::Api().TIFFReadRGBAImageOriented
#define TIFFSetField ::orv::tiff::Api().TIFFSetField
#define TIFFWriteDirectory ::orv::tiff::Api().TIFFWriteDirectory
#define TIFFWriteScanline ::orv::tiff::Api().TIFFWriteScanline
#endif
