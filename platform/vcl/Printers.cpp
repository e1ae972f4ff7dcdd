// The printer object (Printers.h): the printer list from CUPS and the PDF
// printer, device modes in global memory blocks, and the job's course over a
// printer context (platform/gdi/Print.h).
#include "platform/vcl/Printers.h"

#include <cups/cups.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <filesystem>
#include <system_error>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/Print.h"
#include "platform/os/Shell.h"
#include "platform/rtl/Lists.h"
#include "platform/os/SysInfo.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/DialogsShell.h"
#include "platform/vcl/Forms.h"
#include "platform/win/WinUser.h"

namespace {

// Runs print jobs for CUPS printers and a built-in PDF printer through one path. ReadPrinters
// builds the device list, each device owning its mode block; GetHandle makes a device context from
// the current device's mode when one is needed, and the canvas draws on it. BeginDoc directs the
// output to a PDF file or a temporary spool file, and EndDoc hands a spool file to CUPS. Methods
// that drop the context or change the selection first check that no job is running, so the context
// stays valid from BeginDoc to EndDoc or Abort.
constexpr const Char* kPdfDriver = u"PDF";
constexpr const Char* kCupsDriver = u"CUPS";
constexpr const Char* kDefaultDocumentName = u"Dokument";
constexpr int kDefaultResolution = 300;

// Made by Printer() when null and exchanged by the free function SetPrinter.
TPrinter* GPrinter = nullptr;

// The CUPS client library, loaded when the printers are first listed: a
// program that never prints maps none of it (nor its TLS and Kerberos
// libraries). Null when it is not there; then only the PDF printer is listed.
struct TCupsApi {
  decltype(&::cupsGetDests2) GetDests2 = nullptr;
  decltype(&::cupsFreeDests) FreeDests = nullptr;
  decltype(&::cupsGetOption) GetOption = nullptr;
  decltype(&::cupsAddOption) AddOption = nullptr;
  decltype(&::cupsFreeOptions) FreeOptions = nullptr;
  decltype(&::cupsPrintFile2) PrintFile2 = nullptr;
  decltype(&::cupsLastErrorString) LastErrorString = nullptr;
  // cupsGetPPD2, optional: without it no printer has margins.
  const char* (*GetPPD2)(http_t*, const char*) = nullptr;
};

template <typename F>
bool Bind(void* library, const char* name, F& entry) {
  // A missing symbol leaves the entry null and returns false, which ends the && chain in Cups().
  entry = reinterpret_cast<F>(dlsym(library, name));
  return entry != nullptr;
}

const TCupsApi* Cups() {
  // The lambda runs once, and a failed load is remembered as well, so a later call does not try
  // again. The library is never closed, which keeps the function pointers valid.
  static const TCupsApi* const loaded = []() -> const TCupsApi* {
    void* library = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static TCupsApi api;
    const bool complete = Bind(library, "cupsGetDests2", api.GetDests2) &&
                          Bind(library, "cupsFreeDests", api.FreeDests) &&
                          Bind(library, "cupsGetOption", api.GetOption) &&
                          Bind(library, "cupsAddOption", api.AddOption) &&
                          Bind(library, "cupsFreeOptions", api.FreeOptions) &&
                          Bind(library, "cupsPrintFile2", api.PrintFile2) &&
                          Bind(library, "cupsLastErrorString", api.LastErrorString);
    // Bound outside the chain, so a library without it still counts as complete. CupsPpdText
    // checks this pointer itself.
    Bind(library, "cupsGetPPD2", api.GetPPD2);
    return complete ? &api : nullptr;
  }();
  return loaded;
}

// The paper a CUPS "media" value names.
short PaperOfMedia(const char* media) {
  if (!media) return DMPAPER_A4;
  const std::string m = media;
  auto has = [&](const char* s) { return m.find(s) != std::string::npos; };
  // Media names are matched by substring, so "na_letter_8.5x11in" gives Letter and
  // "iso_a3_297x420mm" gives A3. A name that matches none of the tests falls through to A4.
  if (has("letter") || has("Letter")) return DMPAPER_LETTER;
  if (has("legal") || has("Legal")) return DMPAPER_LEGAL;
  if (has("a3") || has("A3")) return DMPAPER_A3;
  if (has("a5") || has("A5")) return DMPAPER_A5;
  return DMPAPER_A4;
}

const char* MediaOfPaper(short paper) {
  switch (paper) {
    case DMPAPER_LETTER: return "Letter";
    case DMPAPER_LEGAL: return "Legal";
    case DMPAPER_A3: return "A3";
    case DMPAPER_A5: return "A5";
    default: return "A4";
  }
}

// The PPD name of a paper's page size.
const char* PpdPageSizeOf(short paper) {
  switch (paper) {
    case DMPAPER_LETTER: return "Letter";
    case DMPAPER_LEGAL: return "Legal";
    case DMPAPER_EXECUTIVE: return "Executive";
    case DMPAPER_A3: return "A3";
    case DMPAPER_A4: return "A4";
    case DMPAPER_A5: return "A5";
    case DMPAPER_B5: return "B5";
    case DMPAPER_ENV_DL: return "EnvDL";
    case DMPAPER_ENV_C5: return "EnvC5";
    default: return "";
  }
}

// The PPD file the CUPS server gives for a printer: a temporary copy, read and removed.
std::string CupsPpdText(const String& printer) {
  const TCupsApi* cups = Cups();
  if (!cups || !cups->GetPPD2) return std::string();
  const char* file = cups->GetPPD2(CUPS_HTTP_DEFAULT, StringToUtf8(printer).c_str());
  if (!file) return std::string();
  // Copied at once, because the returned name lies in a buffer that belongs to the library.
  const std::string path = file;
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[8192];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  ::unlink(path.c_str());
  return text;
}

TPrinterPpdSource& PpdSource() {
  // Allocated once and never deleted, so it can still be used while static objects are being
  // destroyed.
  static auto* source = new TPrinterPpdSource;
  return *source;
}

// The margins of a printer context: from the printer's PPD file, for the
// paper and orientation of its device mode.
bool PpdMarginsOf(const DEVMODEW& mode, TPageMargins& margins) {
  // The device name is a fixed array, so the count stops at its end even when no terminator is
  // found.
  std::size_t n = 0;
  while (n < CCHDEVICENAME && mode.dmDeviceName[n]) ++n;
  const String name(mode.dmDeviceName, n);
  if (name.empty() || SameText(name, kPdfPrinterName)) return false;
  // A source that is set replaces the CUPS lookup completely: an empty text from it means no
  // margins, not a second try with CUPS.
  const std::string ppd = PpdSource() ? PpdSource()(name) : CupsPpdText(name);
  return !ppd.empty() &&
         ReadPpdMargins(ppd, PpdPageSizeOf(mode.dmPaperSize), mode.dmOrientation == DMORIENT_LANDSCAPE, margins);
}

HGLOBAL NewDeviceMode(const String& name, short paper) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODEW));
  if (!block) throw EOutOfMemory(u"Zu wenig Arbeitsspeicher");
  auto* dm = new (GlobalLock(block)) DEVMODEW;
  // Cuts a long name so that the last element stays free for the terminator.
  const std::size_t n = std::min<std::size_t>(name.size(), CCHDEVICENAME - 1);
  std::copy_n(name.data(), n, dm->dmDeviceName);
  dm->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION;
  dm->dmPaperSize = paper;
  dm->dmPrintQuality = kDefaultResolution;
  dm->dmYResolution = kDefaultResolution;
  GlobalUnlock(block);
  return block;
}

}  // namespace

ORV_CLASS_IMPL(TPrinter, TObject)

struct TPrinter::TDevice {
  String Name;
  String Driver;
  String Port;
  // Owned by the device and freed with it. SetPrinter may exchange the block, so a handle obtained
  // earlier from GetPrinter can become stale.
  HGLOBAL Mode = nullptr;
  ~TDevice() {
    if (Mode) GlobalFree(Mode);
  }
};

class TPrinter::TPrinterCanvas : public TCanvas {
 public:
  explicit TPrinterCanvas(TPrinter* printer) : FPrinter(printer) {}

 protected:
  void CreateHandle() override {
    // Uses the printer's shared context, making it if needed. The font gets the context's
    // resolution, so that point sizes come out right on paper: 12 points at 300 dots per inch are
    // 50 pixels.
    HDC dc = FPrinter->GetHandle();
    GetFont()->SetPixelsPerInch(GetDeviceCaps(dc, LOGPIXELSY));
    SetHandle(dc);
  }

 private:
  TPrinter* FPrinter;
};

TPrinter::TPrinter() : FPrinters(std::make_unique<TStringList>()), FFonts(std::make_unique<TStringList>()) {
  FCanvas = std::make_unique<TPrinterCanvas>(this);
  ReadPrinters();
}

TPrinter::~TPrinter() {
  // A running job has to be aborted while its context still exists. The canvas goes next, before
  // FreeHandle deletes the context it may hold; FreeHandle therefore allows for a null canvas.
  if (FPrinting) Abort();
  FCanvas.reset();
  FreeHandle();
}

void TPrinter::ReadPrinters() {
  // The name is saved before the list is cleared, since indices can shift when printers come or
  // go.
  String current = FPrinterIndex >= 0 && FPrinterIndex < static_cast<int>(FDevices.size())
                       ? FDevices[static_cast<std::size_t>(FPrinterIndex)]->Name
                       : String();
  FDevices.clear();
  FDefaultIndex = -1;
  if (const TCupsApi* cups = Cups()) {
    cups_dest_t* dests = nullptr;
    const int count = cups->GetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < count; ++i) {
      // An instance is a second set of options for the same queue, so just the plain destination
      // is listed.
      if (dests[i].instance) continue;
      auto dev = std::make_unique<TDevice>();
      dev->Name = Utf8ToString(dests[i].name);
      dev->Driver = kCupsDriver;
      dev->Port = dev->Name;
      dev->Mode =
          NewDeviceMode(dev->Name, PaperOfMedia(cups->GetOption("media", dests[i].num_options, dests[i].options)));
      // The size before push_back is the index this device will get. It can differ from i: if
      // entry 1 is skipped as an instance, entry 2 becomes device 1.
      if (dests[i].is_default) FDefaultIndex = static_cast<int>(FDevices.size());
      FDevices.push_back(std::move(dev));
    }
    cups->FreeDests(count, dests);
  }
  auto pdf = std::make_unique<TDevice>();
  pdf->Name = kPdfPrinterName;
  pdf->Driver = kPdfDriver;
  pdf->Port = u"FILE:";
  pdf->Mode = NewDeviceMode(pdf->Name, DMPAPER_A4);
  FDevices.push_back(std::move(pdf));
  // Without a default from the server, the PDF printer just added is taken: with two CUPS printers
  // that is index 2. The list is thus never empty and the default index is valid.
  if (FDefaultIndex < 0) FDefaultIndex = static_cast<int>(FDevices.size()) - 1;

  FPrinters->Clear();
  for (const auto& d : FDevices) FPrinters->Add(d->Name);
  // A printer that has disappeared leaves -1, which Current() turns into the default on next use.
  FPrinterIndex = -1;
  if (!current.empty())
    for (std::size_t i = 0; i < FDevices.size(); ++i)
      if (SameText(FDevices[i]->Name, current)) FPrinterIndex = static_cast<int>(i);
}

void TPrinter::Refresh() {
  CheckNotPrinting();
  FreeHandle();
  ReadPrinters();
}

TPrinter::TDevice& TPrinter::Current() {
  // Resolves -1 and stores the result, so the selection stays on that device until it is changed
  // or the list is read again.
  if (FPrinterIndex < 0) FPrinterIndex = FDefaultIndex;
  return *FDevices[static_cast<std::size_t>(FPrinterIndex)];
}

void TPrinter::CheckNotPrinting() const {
  if (FPrinting) throw EPrinter(u"Druckvorgang läuft");
}

void TPrinter::FreeHandle() {
  // The canvas must let go of the context before it is deleted.
  if (FCanvas) FCanvas->SetHandle(nullptr);
  if (FDC) DeleteDC(FDC);
  FDC = nullptr;
}

DEVMODEW* TPrinter::LockMode(HGLOBAL& block) { return static_cast<DEVMODEW*>(GlobalLock(block)); }

HDC TPrinter::GetHandle() {
  if (FDC) return FDC;
  TDevice& dev = Current();
  DEVMODEW* dm = LockMode(dev.Mode);
  // The context takes its settings from the mode at this moment. Later changes to the block need
  // FreeHandle before they have an effect, which is why the setters call it.
  FDC = CreateDCW(u"WINSPOOL", dev.Name.c_str(), nullptr, dm);
  GlobalUnlock(dev.Mode);
  if (!FDC) throw EPrinter(u"Der gewählte Drucker ist ungültig");
  return FDC;
}

TCanvas* TPrinter::GetCanvas() {
  GetHandle();
  return FCanvas.get();
}

int TPrinter::GetPageWidth() { return GetDeviceCaps(GetHandle(), HORZRES); }
int TPrinter::GetPageHeight() { return GetDeviceCaps(GetHandle(), VERTRES); }

TPrinterOrientation TPrinter::GetOrientation() {
  TDevice& dev = Current();
  const bool landscape = LockMode(dev.Mode)->dmOrientation == DMORIENT_LANDSCAPE;
  GlobalUnlock(dev.Mode);
  return landscape ? poLandscape : poPortrait;
}

void TPrinter::SetOrientation(TPrinterOrientation Value) {
  CheckNotPrinting();
  TDevice& dev = Current();
  DEVMODEW* dm = LockMode(dev.Mode);
  dm->dmOrientation = Value == poLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  dm->dmFields |= DM_ORIENTATION;
  GlobalUnlock(dev.Mode);
  FreeHandle();
}

int TPrinter::GetCopies() {
  TDevice& dev = Current();
  const int copies = LockMode(dev.Mode)->dmCopies;
  GlobalUnlock(dev.Mode);
  return copies;
}

void TPrinter::SetCopies(int Value) {
  CheckNotPrinting();
  TDevice& dev = Current();
  DEVMODEW* dm = LockMode(dev.Mode);
  // Limits the value to 1 to 999: 0 becomes 1 and 5000 becomes 999.
  dm->dmCopies = static_cast<short>(std::clamp(Value, 1, 999));
  dm->dmFields |= DM_COPIES;
  GlobalUnlock(dev.Mode);
  FreeHandle();
}

TStrings* TPrinter::GetFonts() {
  // Filled on first use. While Screen is null the list stays empty and the next call tries again.
  if (FFonts->GetCount() == 0 && Screen)
    for (const String& f : Screen->GetFonts()) FFonts->Add(f);
  return FFonts.get();
}

TStrings* TPrinter::GetPrinters() { return FPrinters.get(); }

int TPrinter::GetPrinterIndex() {
  // Called for its side effect: it replaces -1 by the default index, so callers get a real index.
  Current();
  return FPrinterIndex;
}

void TPrinter::SetPrinterIndex(int Value) {
  CheckNotPrinting();
  if (Value < -1 || Value >= static_cast<int>(FDevices.size())) throw EPrinter(u"Der gewählte Drucker ist ungültig");
  // Done even when the index stays the same, so that assigning it again picks up changes made in
  // the device mode block.
  FreeHandle();
  FPrinterIndex = Value < 0 ? FDefaultIndex : Value;
}

void TPrinter::GetPrinter(String& ADevice, String& ADriver, String& APort, HGLOBAL& ADeviceMode) {
  TDevice& dev = Current();
  ADevice = dev.Name;
  ADriver = dev.Driver;
  APort = dev.Port;
  // Hands out the device's own block, not a copy.
  ADeviceMode = dev.Mode;
}

void TPrinter::SetPrinter(const String& ADevice, const String& ADriver, const String& APort, HGLOBAL ADeviceMode) {
  CheckNotPrinting();
  int found = -1;
  for (std::size_t i = 0; i < FDevices.size(); ++i)
    if (SameText(FDevices[i]->Name, ADevice)) found = static_cast<int>(i);
  if (found < 0) throw EPrinter(u"Der gewählte Drucker ist ungültig");
  FreeHandle();
  FPrinterIndex = found;
  TDevice& dev = Current();
  // Passing back the block from GetPrinter must not free it, hence the comparison. Another block
  // is taken over only after the size check; when that throws, it still belongs to the caller.
  if (ADeviceMode && ADeviceMode != dev.Mode) {
    if (GlobalSize(ADeviceMode) < sizeof(DEVMODEW)) throw EPrinter(u"Der gewählte Drucker ist ungültig");
    GlobalFree(dev.Mode);
    dev.Mode = ADeviceMode;
  }
}

String TPrinter::DocumentPath() const {
  // A given file name is used as it is; the folder, the replacement of slashes and the extension
  // apply just to names built from the title.
  if (!FFileName.empty()) return FFileName;
  Char folder[MAX_PATH] = {};
  String dir;
  if (SHGetFolderPath(nullptr, CSIDL_PERSONAL, nullptr, 0, folder) == S_OK) dir = folder;
  String name = FTitle.empty() ? String(kDefaultDocumentName) : FTitle;
  // A slash would be read as a folder: the title "Rechnung 3/4" becomes "Rechnung 3_4.pdf".
  for (Char& c : name)
    if (c == u'/') c = u'_';
  return IncludeTrailingPathDelimiter(dir.empty() ? String(u".") : dir) + name + u".pdf";
}

void TPrinter::BeginDoc() {
  CheckNotPrinting();
  FAborted = false;
  TDevice& dev = Current();
  String output;
  if (dev.Driver == kPdfDriver) {
    output = DocumentPath();
  } else {
    char spool[] = "/tmp/orv-print-XXXXXX.pdf";
    // The 4 is the length of ".pdf", which mkstemps leaves alone while it fills in the X
    // characters. The file is created here to reserve the name; StartDoc gets the path, so the
    // descriptor can be closed.
    const int fd = mkstemps(spool, 4);
    if (fd < 0) throw EPrinter(u"Die Druckdatei konnte nicht angelegt werden");
    close(fd);
    FSpoolFile = spool;
    output = Utf8ToString(FSpoolFile);
  }
  HDC dc = GetHandle();
  DOCINFOW info;
  info.lpszDocName = FTitle.c_str();
  info.lpszOutput = output.c_str();
  // On failure the spool file is removed and FPrinting is still false, so another job can be
  // started.
  if (StartDoc(dc, &info) <= 0) {
    if (!FSpoolFile.empty()) std::remove(FSpoolFile.c_str());
    FSpoolFile.clear();
    throw EPrinter(u"Druckauftrag konnte nicht begonnen werden: " + output);
  }
  StartPage(dc);
  // Set once the job has started. From here on the setters, Refresh and a second BeginDoc throw.
  FPrinting = true;
  FPageNumber = 1;
  FCanvas->Refresh();
  if (dev.Driver == kPdfDriver) FOutputFile = output;
}

void TPrinter::NewPage() {
  if (!FPrinting) throw EPrinter(u"Drucker druckt gerade nicht");
  if (EndPage(FDC) <= 0 || StartPage(FDC) <= 0) {
    // A page that cannot be finished or started ends the whole job, so after this exception
    // GetPrinting is false and GetAborted is true.
    Abort();
    throw EPrinter(u"Fehler beim Drucken");
  }
  ++FPageNumber;
  FCanvas->Refresh();
}

void TPrinter::EndDoc() {
  if (!FPrinting) throw EPrinter(u"Drucker druckt gerade nicht");
  // Cleared before anything below can throw, so a failed job does not block the next one.
  FPrinting = false;
  FPageNumber = 0;
  const bool written = ::EndDoc(FDC) > 0;
  std::string spool;
  // Empties the member at once; from here this function alone has to remove the file on each way
  // out.
  std::swap(spool, FSpoolFile);
  if (!written) {
    if (!spool.empty()) std::remove(spool.c_str());
    throw EPrinter(u"Fehler beim Drucken");
  }
  // The PDF printer has no spool file, so its job is complete here.
  if (spool.empty()) return;
  // A CUPS printer gets the file now.
  TDevice& dev = Current();
  // (Only a listed CUPS printer has a spool file, so the library is loaded.)
  const TCupsApi* cups = Cups();
  if (!cups) {
    std::remove(spool.c_str());
    throw EPrinter(u"Fehler beim Drucken");
  }
  DEVMODEW* dm = LockMode(dev.Mode);
  cups_option_t* options = nullptr;
  int count = 0;
  // AddOption may move the array and returns the new count, so both values are passed on from call
  // to call.
  count = cups->AddOption("media", MediaOfPaper(dm->dmPaperSize), count, &options);
  count = cups->AddOption("copies", std::to_string(std::max<int>(dm->dmCopies, 1)).c_str(), count, &options);
  GlobalUnlock(dev.Mode);
  const std::string title = StringToUtf8(FTitle.empty() ? String(kDefaultDocumentName) : FTitle);
  const int job = cups->PrintFile2(CUPS_HTTP_DEFAULT, StringToUtf8(dev.Name).c_str(), spool.c_str(), title.c_str(),
                                   count, options);
  cups->FreeOptions(count, options);
  // Removed whether or not the job was accepted, because PrintFile2 has already sent the contents.
  // A job number of 0 means failure.
  std::remove(spool.c_str());
  if (job == 0) throw EPrinter(u"Fehler beim Drucken: " + Utf8ToString(cups->LastErrorString()));
}

void TPrinter::Abort() {
  // Does nothing without a job, so it may be called at any time. FDC is set whenever FPrinting is
  // true.
  if (!FPrinting) return;
  AbortDoc(FDC);
  if (!FSpoolFile.empty()) std::remove(FSpoolFile.c_str());
  FSpoolFile.clear();
  FPrinting = false;
  FAborted = true;
  FPageNumber = 0;
}

TPrinter* Printer() {
  if (!GPrinter) GPrinter = new TPrinter;
  return GPrinter;
}

TPrinter* SetPrinter(TPrinter* NewPrinter) {
  TPrinter* old = GPrinter;
  // With null, the next call of Printer() makes a new object.
  GPrinter = NewPrinter;
  return old;
}

IShellPrinterSource* PrinterShellSource() {
  class TPrinterList : public IShellPrinterSource {
   public:
    std::vector<String> Printers() override {
      // Asks Printer() on each call, so the list follows a printer object installed later. The
      // first call may create the object.
      TStrings* names = Printer()->GetPrinters();
      std::vector<String> out;
      for (int i = 0; i < names->GetCount(); ++i) out.push_back(names->Get(i));
      return out;
    }
  };
  static TPrinterList source;
  return &source;
}

void SetPrinterPpdSource(TPrinterPpdSource source) { PpdSource() = std::move(source); }

ORV_UNIT(VclPrinters, UnitLevel::Vcl, 40, [] { SetPrinterMarginSource(PpdMarginsOf); },
         [] {
           // The destructor aborts a job that is still running. Clearing the pointer keeps
           // Printer() from returning the deleted object.
           delete GPrinter;
           GPrinter = nullptr;
         });
