// Printer device contexts: CreateDCW(u"WINSPOOL", device, nullptr, devmode)
// gives a context of a page at the printer's resolution. Between StartDoc and
// EndDoc every page (StartPage ... EndPage) is written to a PDF file: what
// the page's raster holds becomes an image under the page, text becomes real
// PDF text in the font it was drawn with, so the file can be searched and
// read back. The file is written beside its target and moved into place at
// EndDoc; AbortDoc removes it, so an aborted job leaves no file behind.
#pragma once
#include <functional>

#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/PpdPageArea.h"

constexpr int CCHDEVICENAME = 32;

// The device mode of a printer: the fields this system reads and writes.
enum : DWORD {
  DM_ORIENTATION = 0x00000001, DM_PAPERSIZE = 0x00000002, DM_PAPERLENGTH = 0x00000004,
  DM_PAPERWIDTH = 0x00000008, DM_COPIES = 0x00000100, DM_PRINTQUALITY = 0x00000400,
  DM_YRESOLUTION = 0x00002000,
};
enum : short { DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2 };
enum : short {
  DMPAPER_LETTER = 1, DMPAPER_LEGAL = 5, DMPAPER_EXECUTIVE = 7, DMPAPER_A3 = 8, DMPAPER_A4 = 9,
  DMPAPER_A5 = 11, DMPAPER_B5 = 13, DMPAPER_ENV_DL = 27, DMPAPER_ENV_C5 = 28,
};

struct DEVMODEW {
  WCHAR dmDeviceName[CCHDEVICENAME] = {};
  WORD dmSize = sizeof(DEVMODEW);
  DWORD dmFields = 0;
  short dmOrientation = DMORIENT_PORTRAIT;
  short dmPaperSize = DMPAPER_A4;
  short dmPaperLength = 0;  // tenths of a millimetre, with DM_PAPERLENGTH
  short dmPaperWidth = 0;   // tenths of a millimetre, with DM_PAPERWIDTH
  short dmCopies = 1;
  short dmPrintQuality = 300;  // dots per inch across
  short dmYResolution = 300;   // dots per inch down
};
using DEVMODE = DEVMODEW;

// The size of a paper in tenths of a millimetre, portrait; false for a code
// not known here.
bool GetPaperSize(short paper, SIZE* tenthsMm);
// The physical page of a device mode in device pixels, its orientation applied.
SIZE DevModePageSize(const DEVMODEW& dm);

// The unprintable borders of a printer's page, asked for when a printer
// context is made: the device mode names the printer, its paper and the
// orientation; false (or no source) leaves the page without borders. The
// printer list installs the source that reads the printer's PPD file.
using TPrinterMarginSource = std::function<bool(const DEVMODEW& mode, TPageMargins& margins)>;
void SetPrinterMarginSource(TPrinterMarginSource source);

// A printer context's (0, 0) is the top left of the printable area; HORZRES
// and VERTRES are its size, PHYSICALWIDTH and PHYSICALHEIGHT the paper's and
// PHYSICALOFFSETX and PHYSICALOFFSETY the left and top borders. The PDF page
// is the whole paper with the printable area at its place.
struct DOCINFOW {
  int cbSize = sizeof(DOCINFOW);
  LPCWSTR lpszDocName = nullptr;
  LPCWSTR lpszOutput = nullptr;  // the PDF file to write (required)
  LPCWSTR lpszDatatype = nullptr;
  DWORD fwType = 0;
};
using DOCINFO = DOCINFOW;

constexpr int SP_ERROR = -1;

// Answers 1 and the job number; SP_ERROR without an output file, when the
// context is no printer's or a job is running.
int StartDocW(HDC hdc, const DOCINFOW* info);
inline int StartDoc(HDC hdc, const DOCINFOW* info) { return StartDocW(hdc, info); }
// A new blank (white) page.
int StartPage(HDC hdc);
// Writes the page to the file.
int EndPage(HDC hdc);
// Closes the file and moves it into place; SP_ERROR when it could not be written.
int EndDoc(HDC hdc);
// Ends the job without a file.
int AbortDoc(HDC hdc);

// Printer escapes: the physical page size and the offset of the printable
// area, both in device pixels, as POINTs in `out`.
enum : int { QUERYESCSUPPORT = 8, GETPHYSPAGESIZE = 12, GETPRINTINGOFFSET = 13 };
// > 0 when done, 0 for an escape not implemented, < 0 on error.
int Escape(HDC hdc, int escape, int cbInput, const char* in, void* out);

// ---- enhanced metafiles ----------------------------------------------------------------
// A metafile is drawn like a printer page (raster under real text) at the
// resolution of its reference device and kept as a cairo recording, so it
// plays back at any size. Only metafiles in memory: the file name must be null.
struct HENHMETAFILE__;
using HENHMETAFILE = HENHMETAFILE__*;

struct ENHMETAHEADER {
  RECT rclBounds{};         // device pixels of the reference device
  RECT rclFrame{};          // 0.01 mm
  SIZE szlDevice{};         // the reference device in pixels
  SIZE szlMillimeters{};    // and in millimetres
};

// A context recording a picture of `frame` (0.01 mm; the reference device's
// whole page when null) at the resolution of `ref` (the screen when null).
HDC CreateEnhMetaFileW(HDC ref, LPCWSTR file, const RECT* frame, LPCWSTR description);
inline HDC CreateEnhMetaFile(HDC ref, LPCWSTR file, const RECT* frame, LPCWSTR description) {
  return CreateEnhMetaFileW(ref, file, frame, description);
}
// Ends the recording; the context is gone afterwards.
HENHMETAFILE CloseEnhMetaFile(HDC hdc);
BOOL DeleteEnhMetaFile(HENHMETAFILE hemf);
UINT GetEnhMetaFileHeader(HENHMETAFILE hemf, UINT size, ENHMETAHEADER* header);
// Draws the picture stretched into `rc` (logical coordinates), inside the context's clip.
BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE hemf, const RECT* rc);
