// Printer contexts and their PDF output (Print.h). A page is drawn into a
// raster surface at the printer's resolution; text is kept aside as runs and
// written as PDF text over the raster when the page ends, so that it stays
// sharp and can be read back from the file.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <memory>
#include <string>
#include <system_error>

#include "platform/gdi/Fonts.h"
#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/GraphicsApi.h"
#include "platform/gdi/Print.h"
#include "platform/rtl/RtlString.h"

using namespace orv::detail;

namespace {

// Turns a device mode into a page raster plus a list of text runs, and those into PDF pages or a
// cairo recording. CreatePrinterDC and CreateEnhMetaFileW build a PrintDevice, which
// AttachPrintDevice ties to a device context; RecordPrintText adds runs to it, and WritePage puts
// raster and runs onto a cairo context. A job runs StartDocW, StartPage, EndPage, EndDoc: an open
// pdf surface marks the job, inPage the page. A metafile needs none of these calls and is written
// once, in CloseEnhMetaFile.
constexpr double kPointsPerInch = 72.0;
constexpr double kTenthsMmPerInch = 254.0;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

struct PaperSize {
  short code;
  int width, length;  // tenths of a millimetre, portrait
};
constexpr PaperSize kPapers[] = {
    {DMPAPER_LETTER, 2159, 2794}, {DMPAPER_LEGAL, 2159, 3556}, {DMPAPER_EXECUTIVE, 1842, 2667},
    {DMPAPER_A3, 2970, 4200},     {DMPAPER_A4, 2100, 2970},    {DMPAPER_A5, 1480, 2100},
    {DMPAPER_B5, 1820, 2570},     {DMPAPER_ENV_DL, 1100, 2200}, {DMPAPER_ENV_C5, 1620, 2290},
};

struct TextRun {
  double x = 0, y = 0;  // baseline start, device pixels
  std::u16string text;
  // One entry per UTF-16 unit of text, since WritePage reads both with the same index.
  std::vector<int> advances;
  std::string family;
  // Font size in device pixels, without the internal leading.
  double em = 0;
  bool bold = false, italic = false;
  std::uint32_t color = 0;
  bool clipped = false;
  RECT clip{};
};

// Allocated on first use and never destroyed, so it stays usable during static initialisation and
// shutdown, whatever the order of the files.
TPrinterMarginSource& MarginSource() {
  static auto* source = new TPrinterMarginSource;
  return *source;
}

std::string PathOf(LPCWSTR path) { return path ? StringToUtf8(path) : std::string(); }

}  // namespace

namespace orv::detail {

struct PrintDevice {
  DEVMODEW mode;
  TSurface page;     // the printable area
  RECT border{};     // the unprintable strips of the paper, device pixels
  // The paper is not stored but rebuilt from its parts: a page of 2380 pixels between borders of
  // 50 and 50 is 2480 wide.
  int PaperWidth() const { return page.width + border.left + border.right; }
  int PaperHeight() const { return page.height + border.top + border.bottom; }
  std::vector<TextRun> runs;
  // The running job.
  cairo_surface_t* pdf = nullptr;
  std::string target;  // the file the job ends in
  // Abort deletes whatever file is named here, so EndDoc must empty it once the file has been
  // moved.
  std::string partial;  // the file written until EndDoc
  bool inPage = false;
  int jobs = 0;
  bool metafile = false;  // a metafile's recording context
  RECT frame{};           // the metafile's frame, 0.01 mm

  // Zero and negative resolutions count as 1, because callers divide by this.
  int DpiX() const { return std::max<int>(mode.dmPrintQuality, 1); }
  int DpiY() const { return std::max<int>(mode.dmYResolution, 1); }
  // Raster and runs are emptied together; runs left behind would be printed again on the next
  // page.
  void ClearPage() {
    std::fill(page.pixels.begin(), page.pixels.end(), kWhite);
    runs.clear();
  }
  // Finishing writes the pending output and closes the file. The null pointer then means that no
  // job is running and makes a second call harmless.
  void CloseSurface() {
    if (pdf) {
      cairo_surface_finish(pdf);
      cairo_surface_destroy(pdf);
      pdf = nullptr;
    }
  }
  // The surface is closed first because finishing it still writes to the partial file. Calling
  // this without a job does nothing, and the error code keeps a failed removal from throwing.
  void Abort() {
    CloseSurface();
    if (!partial.empty()) {
      std::error_code ec;
      std::filesystem::remove(partial, ec);
    }
    partial.clear();
    target.clear();
    inPage = false;
  }
  // The alpha byte is ignored, so 0x00FFFFFF counts as white too. A page holding only white gets
  // no image in the output.
  bool PageHasRaster() const {
    return std::any_of(page.pixels.begin(), page.pixels.end(), [](std::uint32_t p) { return (p | 0xFF000000u) != kWhite; });
  }
  void WritePage(cairo_t* cr);
};

// Works in device pixels from the top left of the printable area; the caller sets up scale and
// offset. The raster goes first and the runs follow in recorded order, so text lies over the
// raster whenever it was drawn.
void PrintDevice::WritePage(cairo_t* cr) {
  cairo_save(cr);
  if (PageHasRaster()) {
    // A copy: a recording keeps its sources beyond the page.
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, page.width, page.height);
    cairo_surface_flush(img);
    unsigned char* data = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    // Copied row by row because cairo chooses its own stride, which need not equal the page's row
    // length.
    for (int y = 0; y < page.height; ++y)
      std::memcpy(data + static_cast<std::ptrdiff_t>(y) * stride, page.Row(y), static_cast<std::size_t>(page.width) * 4);
    // Cairo has to be told that the pixels were changed behind its back.
    cairo_surface_mark_dirty(img);
    cairo_set_source_surface(cr, img, 0, 0);
    cairo_paint(cr);
    // Drops only this reference; the context holds its own while the image is its source.
    cairo_surface_destroy(img);
  }
  for (const TextRun& run : runs) {
    // A cairo clip can only shrink, so each run gets its own saved state; otherwise one run's clip
    // would also cut the runs after it.
    cairo_save(cr);
    if (run.clipped) {
      cairo_rectangle(cr, run.clip.left, run.clip.top, run.clip.right - run.clip.left, run.clip.bottom - run.clip.top);
      cairo_clip(cr);
    }
    cairo_set_font_face(cr, orv::graphics::CairoFaceFor(run.family, run.bold, run.italic));
    cairo_set_font_size(cr, run.em);
    cairo_set_source_rgb(cr, ((run.color >> 16) & 0xFF) / 255.0, ((run.color >> 8) & 0xFF) / 255.0,
                         (run.color & 0xFF) / 255.0);
    // One glyph per character, each at the place the context measured for it.
    std::string utf8;
    std::vector<double> starts;
    double pen = run.x;
    const std::u16string_view text(run.text);
    // Walks the text by character, noting where each one starts. With x = 100 and the units A,
    // high surrogate, low surrogate, B advancing 10, 12, 0 and 9, the starts are 100, 110 and 122:
    // the pair gets one start but uses up both its advances.
    for (std::size_t i = 0; i < text.size(); ++i) {
      const double at = pen;
      pen += run.advances[i];
      // A surrogate pair is one glyph; a lone surrogate becomes U+FFFD.
      std::size_t units = 1;
      if (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
          text[i + 1] < 0xE000) {
        units = 2;
        pen += run.advances[i + 1];
      }
      utf8 += StringToUtf8(text.substr(i, units));
      i += units - 1;
      starts.push_back(at);
    }
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    cairo_text_cluster_t* clusters = nullptr;
    int clusterCount = 0;
    cairo_text_cluster_flags_t flags{};
    cairo_scaled_font_t* sf = cairo_get_scaled_font(cr);
    // The measured positions can be used only if cairo yields exactly one glyph and one cluster
    // per character; a ligature, for instance, would shift the pairing of glyphs and starts.
    if (cairo_scaled_font_text_to_glyphs(sf, 0, 0, utf8.data(), static_cast<int>(utf8.size()), &glyphs, &count,
                                         &clusters, &clusterCount, &flags) == CAIRO_STATUS_SUCCESS &&
        count == static_cast<int>(starts.size()) && clusterCount == count) {
      for (int i = 0; i < count; ++i) {
        glyphs[i].x = starts[static_cast<std::size_t>(i)];
        glyphs[i].y = run.y;
      }
      // The clusters link each glyph to its bytes in the UTF-8 string, which lets the PDF give the
      // text back.
      cairo_show_text_glyphs(cr, utf8.data(), static_cast<int>(utf8.size()), glyphs, count, clusters, clusterCount,
                             flags);
    } else {
      // Without a one-to-one match the run still starts at its baseline point, but is spaced by
      // the font's own advances.
      cairo_move_to(cr, run.x, run.y);
      cairo_show_text(cr, utf8.c_str());
    }
    // Both calls accept null, so a failed conversion may pass through here as well.
    cairo_glyph_free(glyphs);
    cairo_text_cluster_free(clusters);
    cairo_restore(cr);
  }
  cairo_restore(cr);
}

// A job still running is aborted and its partial file removed. A finished job's file stays, since
// EndDoc has cleared the partial name.
void DestroyPrintDevice(PrintDevice* device) {
  if (!device) return;
  device->Abort();
  delete device;
}

// Answers true when the text has been dealt with here, and false, with nothing recorded, for a
// context without a print device or a rotated font. The advances must cover all count units.
bool RecordPrintText(HDC__* dc, RealFont* font, int x, int y, const char16_t* text, int count,
                     const std::vector<int>& advances, std::uint32_t color, const RECT* deviceClip) {
  PrintDevice* dev = dc->print;
  if (!dev || font->Rotated()) return false;
  TextRun run;
  run.x = x;
  run.y = y;
  run.text.assign(text, static_cast<std::size_t>(count));
  run.advances = advances;
  const TEXTMETRICW& tm = font->Metrics();
  // Cell height less internal leading gives the em size: 40 - 8 = 32 pixels.
  run.em = tm.tmHeight - tm.tmInternalLeading;
  // Only regular and bold faces are told apart, so semibold (600) and heavier become bold.
  run.bold = tm.tmWeight >= 600;
  run.italic = tm.tmItalic != 0;
  run.family = StringToUtf8(font->Family());
  run.color = color;
  // The clip of the context, kept as its bounds.
  RECT clip = dc->ClipBounds();
  if (deviceClip) {
    clip.left = std::max(clip.left, deviceClip->left);
    clip.top = std::max(clip.top, deviceClip->top);
    clip.right = std::min(clip.right, deviceClip->right);
    clip.bottom = std::min(clip.bottom, deviceClip->bottom);
  }
  // Text clipped away entirely counts as handled, though no run is kept.
  if (clip.left >= clip.right || clip.top >= clip.bottom) return true;
  // A clip that covers the whole page is no restriction, and WritePage then sets none.
  run.clipped = clip.left > 0 || clip.top > 0 || clip.right < dev->page.width || clip.bottom < dev->page.height;
  run.clip = clip;
  dev->runs.push_back(std::move(run));
  return true;
}

// The context must have a print device; it is not checked here. Sizes describe the printable area,
// except the PHYSICAL values, which describe the paper and its borders.
int PrintDeviceCaps(HDC__* dc, int index) {
  const PrintDevice* dev = dc->print;
  const int w = dev->page.width, h = dev->page.height;
  switch (index) {
    case TECHNOLOGY: return DT_RASPRINTER;
    case HORZRES:
    case DESKTOPHORZRES: return w;
    case VERTRES:
    case DESKTOPVERTRES: return h;
    case PHYSICALWIDTH: return dev->PaperWidth();
    case PHYSICALHEIGHT: return dev->PaperHeight();
    case PHYSICALOFFSETX: return dev->border.left;
    case PHYSICALOFFSETY: return dev->border.top;
    // Millimetres from pixels: 2480 at 300 dpi is 209.97, rounded to 210.
    case HORZSIZE: return static_cast<int>(std::lround(w * 25.4 / dev->DpiX()));
    case VERTSIZE: return static_cast<int>(std::lround(h * 25.4 / dev->DpiY()));
    case LOGPIXELSX: return dev->DpiX();
    case LOGPIXELSY: return dev->DpiY();
    case BITSPIXEL: return 24;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT | RC_DI_BITMAP;
    case COLORRES: return 24;
    default: return 0;
  }
}

// The page is sized and whitened before the context is made over it. The print pointer set here is
// how the other functions recognise a printer or metafile context.
HDC AttachPrintDevice(PrintDevice* dev, SIZE size) {
  dev->page.Resize(size.cx, size.cy, kWhite);
  HDC hdc = CreateSurfaceDC(&dev->page);
  CheckDC(hdc)->print = dev;
  return hdc;
}

// Without a device mode the defaults of DEVMODEW apply: A4 upright at 300 dpi. Answers null when
// the resulting page size is not usable.
HDC CreatePrinterDC(LPCWSTR device, const void* devmode) {
  auto* dev = new PrintDevice;
  if (devmode) dev->mode = *static_cast<const DEVMODEW*>(devmode);
  if (device) {
    std::size_t i = 0;
    // Keeps at most 31 characters and the terminator. The name has to be in the mode before the
    // margin source is asked, as it identifies the printer there.
    for (; i + 1 < CCHDEVICENAME && device[i]; ++i) dev->mode.dmDeviceName[i] = device[i];
    dev->mode.dmDeviceName[i] = 0;
  }
  SIZE size = DevModePageSize(dev->mode);
  TPageMargins margins;
  // Calling an empty std::function throws, hence the first test.
  if (MarginSource() && MarginSource()(dev->mode, margins)) {
    // Points to device pixels; borders that leave no page are dropped.
    auto px = [](double points, int dpi) { return static_cast<LONG>(std::lround(points * dpi / kPointsPerInch)); };
    // 12 points at 300 dpi become 12 * 300 / 72 = 50 pixels.
    const RECT border{px(margins.left, dev->DpiX()), px(margins.top, dev->DpiY()), px(margins.right, dev->DpiX()),
                      px(margins.bottom, dev->DpiY())};
    // The strict comparison leaves at least one pixel each way. If one border fails, all four are
    // dropped and the page covers the whole paper.
    if (border.left >= 0 && border.top >= 0 && border.right >= 0 && border.bottom >= 0 &&
        border.left + border.right < size.cx && border.top + border.bottom < size.cy) {
      dev->border = border;
      size.cx -= border.left + border.right;
      size.cy -= border.top + border.bottom;
    }
  }
  if (size.cx <= 0 || size.cy <= 0 || !BitmapSizeOk(size.cx, size.cy)) {
    delete dev;
    return nullptr;
  }
  return AttachPrintDevice(dev, size);
}

}  // namespace orv::detail

// Affects only contexts made afterwards, since the borders are worked out once in CreatePrinterDC.
// An empty function turns borders off.
void SetPrinterMarginSource(TPrinterMarginSource source) { MarginSource() = std::move(source); }

// A null tenthsMm just tests whether the code is known; for an unknown code the output is left
// untouched.
bool GetPaperSize(short paper, SIZE* tenthsMm) {
  for (const PaperSize& p : kPapers)
    if (p.code == paper) {
      if (tenthsMm) *tenthsMm = SIZE{p.width, p.length};
      return true;
    }
  return false;
}

// An unknown paper code falls back to A4. Custom width and length each need their field flag and a
// positive value, and override the paper separately. The turn to landscape comes last, so it
// applies to custom sizes too.
SIZE DevModePageSize(const DEVMODEW& dm) {
  SIZE mm{};
  if (!GetPaperSize(dm.dmPaperSize, &mm)) GetPaperSize(DMPAPER_A4, &mm);
  if ((dm.dmFields & DM_PAPERWIDTH) && dm.dmPaperWidth > 0) mm.cx = dm.dmPaperWidth;
  if ((dm.dmFields & DM_PAPERLENGTH) && dm.dmPaperLength > 0) mm.cy = dm.dmPaperLength;
  if (dm.dmOrientation == DMORIENT_LANDSCAPE) std::swap(mm.cx, mm.cy);
  const int dpiX = std::max<int>(dm.dmPrintQuality, 1), dpiY = std::max<int>(dm.dmYResolution, 1);
  // A4 at 300 dpi: 2100 * 300 / 254 gives 2480 and 2970 * 300 / 254 gives 3508.
  return SIZE{static_cast<LONG>(std::lround(mm.cx * dpiX / kTenthsMmPerInch)),
              static_cast<LONG>(std::lround(mm.cy * dpiY / kTenthsMmPerInch))};
}

int StartDocW(HDC hdc, const DOCINFOW* info) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || !dc->print || !info || !info->lpszOutput || !*info->lpszOutput) return SP_ERROR;
  PrintDevice* dev = dc->print;
  if (dev->pdf) return SP_ERROR;
  dev->target = PathOf(info->lpszOutput);
  // Lying in the target's own directory, the file can be renamed into place at the end.
  dev->partial = dev->target + ".part";
  // The PDF page is the whole paper in points: 2480 pixels at 300 dpi are 595.2.
  const double wPt = dev->PaperWidth() * kPointsPerInch / dev->DpiX();
  const double hPt = dev->PaperHeight() * kPointsPerInch / dev->DpiY();
  dev->pdf = cairo_pdf_surface_create(dev->partial.c_str(), wPt, hPt);
  // Cairo reports failure through the status of the surface it returns, not through a null
  // pointer.
  if (cairo_surface_status(dev->pdf) != CAIRO_STATUS_SUCCESS) {
    dev->Abort();
    return SP_ERROR;
  }
  if (info->lpszDocName) cairo_pdf_surface_set_metadata(dev->pdf, CAIRO_PDF_METADATA_TITLE, PathOf(info->lpszDocName).c_str());
  dev->ClearPage();
  // Job numbers start at 1 and count per context.
  return ++dev->jobs;
}

int StartPage(HDC hdc) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || !dc->print || !dc->print->pdf || dc->print->inPage) return SP_ERROR;
  // Whatever was drawn between the pages is discarded here.
  dc->print->ClearPage();
  dc->print->inPage = true;
  return 1;
}

int EndPage(HDC hdc) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || !dc->print || !dc->print->pdf || !dc->print->inPage) return SP_ERROR;
  PrintDevice* dev = dc->print;
  cairo_t* cr = cairo_create(dev->pdf);
  // Cairo applies the later transformation to coordinates first, so the border is added in device
  // pixels and then scaled. Pixel 0 behind a border of 50 at 300 dpi lands at 50 * 72 / 300 = 12
  // points.
  cairo_scale(cr, kPointsPerInch / dev->DpiX(), kPointsPerInch / dev->DpiY());
  cairo_translate(cr, dev->border.left, dev->border.top);
  dev->WritePage(cr);
  cairo_show_page(cr);
  // An error sticks to the context, so this one check covers all drawing of the page; it must be
  // read before the context is destroyed.
  const cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  // Reset even after an error, so that the page is not written twice.
  dev->inPage = false;
  dev->ClearPage();
  return status == CAIRO_STATUS_SUCCESS ? 1 : SP_ERROR;
}

int EndDoc(HDC hdc) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || !dc->print || !dc->print->pdf) return SP_ERROR;
  PrintDevice* dev = dc->print;
  // A page left open is written as if EndPage had been called.
  if (dev->inPage && EndPage(hdc) < 0) {
    dev->Abort();
    return SP_ERROR;
  }
  // Finishing writes the end of the PDF, so the status is complete only afterwards. The file must
  // also be closed before it is renamed.
  cairo_surface_finish(dev->pdf);
  const bool ok = cairo_surface_status(dev->pdf) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(dev->pdf);
  dev->pdf = nullptr;
  std::error_code ec;
  // The rename replaces an existing file of that name.
  if (ok) std::filesystem::rename(dev->partial, dev->target, ec);
  if (!ok || ec) {
    // The surface is already gone, so this just removes the partial file and resets the names.
    dev->Abort();
    return SP_ERROR;
  }
  dev->partial.clear();
  dev->target.clear();
  return 1;
}

// Answers 1 even when no job is running; the page is blanked either way.
int AbortDoc(HDC hdc) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || !dc->print) return SP_ERROR;
  dc->print->Abort();
  dc->print->ClearPage();
  return 1;
}

int Escape(HDC hdc, int escape, int cbInput, const char* in, void* out) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || !dc->print) return 0;
  switch (escape) {
    case QUERYESCSUPPORT: {
      if (cbInput < static_cast<int>(sizeof(int)) || !in) return 0;
      int asked = 0;
      // Copied bytewise because the input buffer need not be aligned for an int.
      std::memcpy(&asked, in, sizeof asked);
      return asked == GETPHYSPAGESIZE || asked == GETPRINTINGOFFSET || asked == QUERYESCSUPPORT ? 1 : 0;
    }
    case GETPHYSPAGESIZE:
      if (!out) return -1;
      *static_cast<POINT*>(out) = POINT{dc->print->PaperWidth(), dc->print->PaperHeight()};
      return 1;
    case GETPRINTINGOFFSET:
      if (!out) return -1;
      *static_cast<POINT*>(out) = POINT{dc->print->border.left, dc->print->border.top};
      return 1;
    default: return 0;
  }
}

// ---- enhanced metafiles ----------------------------------------------------------------

struct HENHMETAFILE__ {
  cairo_surface_t* recording = nullptr;
  int width = 0, height = 0;  // device pixels
  int dpiX = 0, dpiY = 0;
  RECT frame{};
};

namespace {

constexpr double kHundredthsMmPerInch = 2540.0;

// The handles currently alive. CheckMetafile looks up the pointer's value without following it, so
// a deleted handle is refused rather than read.
std::set<HENHMETAFILE>& Metafiles() {
  static auto* live = new std::set<HENHMETAFILE>;
  return *live;
}

HENHMETAFILE CheckMetafile(HENHMETAFILE h) { return h && Metafiles().count(h) ? h : nullptr; }

}  // namespace

HDC CreateEnhMetaFileW(HDC ref, LPCWSTR file, const RECT* frame, LPCWSTR) {
  if (file) return nullptr;
  HDC screen = nullptr;
  // The temporary screen context must last until its capabilities have been read below.
  if (!ref) ref = screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  if (!CheckDC(ref)) return nullptr;
  auto* dev = new PrintDevice;
  dev->metafile = true;
  dev->mode.dmPrintQuality = static_cast<short>(GetDeviceCaps(ref, LOGPIXELSX));
  dev->mode.dmYResolution = static_cast<short>(GetDeviceCaps(ref, LOGPIXELSY));
  const bool printer = CheckDC(ref)->print != nullptr;
  // For a printer the picture spans the whole paper, not just the printable area; the new device
  // has no borders of its own.
  SIZE size{printer ? GetDeviceCaps(ref, PHYSICALWIDTH) : GetDeviceCaps(ref, HORZRES),
            printer ? GetDeviceCaps(ref, PHYSICALHEIGHT) : GetDeviceCaps(ref, VERTRES)};
  if (screen) DeleteDC(screen);
  if (frame) {
    // Hundredths of a millimetre to pixels: a frame 10000 wide at 96 dpi gives 10000 * 96 / 2540,
    // rounded to 378.
    size.cx = static_cast<LONG>(std::lround((frame->right - frame->left) * dev->DpiX() / kHundredthsMmPerInch));
    size.cy = static_cast<LONG>(std::lround((frame->bottom - frame->top) * dev->DpiY() / kHundredthsMmPerInch));
    dev->frame = *frame;
  } else {
    dev->frame = RECT{0, 0, static_cast<LONG>(std::lround(size.cx * kHundredthsMmPerInch / dev->DpiX())),
                      static_cast<LONG>(std::lround(size.cy * kHundredthsMmPerInch / dev->DpiY()))};
  }
  if (size.cx <= 0 || size.cy <= 0 || !BitmapSizeOk(size.cx, size.cy)) {
    delete dev;
    return nullptr;
  }
  return AttachPrintDevice(dev, size);
}

HENHMETAFILE CloseEnhMetaFile(HDC hdc) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || !dc->print || !dc->print->metafile) return nullptr;
  PrintDevice* dev = dc->print;
  auto* mf = new HENHMETAFILE__;
  mf->width = dev->page.width;
  mf->height = dev->page.height;
  mf->dpiX = dev->DpiX();
  mf->dpiY = dev->DpiY();
  mf->frame = dev->frame;
  cairo_rectangle_t extents{0, 0, static_cast<double>(mf->width), static_cast<double>(mf->height)};
  mf->recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
  cairo_t* cr = cairo_create(mf->recording);
  // The picture is a sheet of paper: a page left white plays back white, as
  // the white parts of a page with drawing on it do.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  dev->WritePage(cr);
  cairo_destroy(cr);
  // Comes after the last use of dev; by now the sizes have been copied and the page recorded.
  DeleteDC(hdc);
  Metafiles().insert(mf);
  return mf;
}

BOOL DeleteEnhMetaFile(HENHMETAFILE hemf) {
  if (!CheckMetafile(hemf)) return 0;
  // Leaves the set before the memory is freed, so that the set holds only live handles.
  Metafiles().erase(hemf);
  cairo_surface_destroy(hemf->recording);
  delete hemf;
  return 1;
}

UINT GetEnhMetaFileHeader(HENHMETAFILE hemf, UINT size, ENHMETAHEADER* header) {
  if (!CheckMetafile(hemf)) return 0;
  // A null header asks for the size the buffer needs.
  if (!header) return sizeof(ENHMETAHEADER);
  if (size < sizeof(ENHMETAHEADER)) return 0;
  // The bounds are the full picture, not just the part drawn on.
  header->rclBounds = RECT{0, 0, hemf->width, hemf->height};
  header->rclFrame = hemf->frame;
  header->szlDevice = SIZE{hemf->width, hemf->height};
  header->szlMillimeters = SIZE{static_cast<LONG>(std::lround(hemf->width * 25.4 / hemf->dpiX)),
                                static_cast<LONG>(std::lround(hemf->height * 25.4 / hemf->dpiY))};
  return sizeof(ENHMETAHEADER);
}

BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE hemf, const RECT* rc) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || !CheckMetafile(hemf) || !rc) return 0;
  const RECT dest = dc->DR(*rc);
  // An empty or mirrored destination draws nothing but counts as success.
  if (dest.right <= dest.left || dest.bottom <= dest.top) return 1;
  // Stays alive to the end of the function: for a bitmap with separate DIB bytes, its destructor
  // exports the pixels written below.
  SurfaceAccess access(dc);
  TSurface* s = access.surf;
  if (!s || s->width <= 0 || s->height <= 0) return 1;
  cairo_surface_t* target = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(s->pixels.data()),
                                                                CAIRO_FORMAT_ARGB32, s->width, s->height, s->width * 4);
  cairo_t* cr = cairo_create(target);
  // All rectangles form one path, so the clip is their union. They are device pixels and must be
  // added before the translation and scaling.
  for (const RECT& c : dc->ClipRects()) cairo_rectangle(cr, c.left, c.top, c.right - c.left, c.bottom - c.top);
  cairo_clip(cr);
  cairo_translate(cr, dest.left, dest.top);
  // A picture 378 pixels wide played into 756 is scaled by 2.
  cairo_scale(cr, static_cast<double>(dest.right - dest.left) / hemf->width,
              static_cast<double>(dest.bottom - dest.top) / hemf->height);
  cairo_set_source_surface(cr, hemf->recording, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  // Pending drawing must reach the pixels before they are changed directly below.
  cairo_surface_flush(target);
  cairo_surface_destroy(target);
  // Pixels written by drawing calls are opaque, also where the picture
  // blended into a surface without alpha.
  for (const RECT& c : dc->ClipRects()) {
    // Only the overlap of clip and destination is made opaque; pixels outside it were not drawn
    // on.
    const int l = std::max(c.left, dest.left), r = std::min(c.right, dest.right);
    for (int y = std::max(c.top, dest.top); y < std::min(c.bottom, dest.bottom); ++y)
      for (int x = l; x < r; ++x) s->Row(y)[x] |= kOpaque;
  }
  return 1;
}
