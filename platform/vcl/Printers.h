// The printer: the printers of the CUPS server (listed only when a server
// answers) and, always, the printer "PDF", which writes a PDF file. A job
// (BeginDoc, NewPage, EndDoc) draws its pages on the printer's canvas; they
// are written to a PDF file, which the PDF printer keeps as its output and a
// CUPS printer sends to the server at EndDoc. Abort ends a job without output.
//
// Each printer has its own device mode (paper size, orientation, copies,
// resolution) in a global memory block (GetPrinter / SetPrinter): a change
// takes effect when the printer's context is made again, that is after
// PrinterIndex is assigned (also to itself) or the orientation is set.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/gdi/Print.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/WinUser.h"

class TStrings;
class TStringList;
class IShellPrinterSource;

enum TPrinterOrientation { poPortrait, poLandscape };

ORV_DECLARE_EXCEPTION(EPrinter, Exception);

// The name of the printer that writes PDF files.
inline constexpr const Char* kPdfPrinterName = u"PDF";

class TPrinter : public TObject {
  ORV_CLASS(TPrinter, TObject)

 public:
  TPrinter();
  ~TPrinter() override;

  void BeginDoc();
  void NewPage();
  void EndDoc();
  // Ends the running job: nothing is printed or written.
  void Abort();
  // Reads the printer list again; the current printer stays selected when it is still there.
  void Refresh();

  // The current printer's names and its device mode (a DEVMODEW block that
  // stays the printer's: lock it to read or change it, never free it).
  void GetPrinter(String& ADevice, String& ADriver, String& APort, HGLOBAL& ADeviceMode);
  // Selects the printer named ADevice; a non-null ADeviceMode becomes its
  // device mode (the printer takes the block over). EPrinter for an unknown printer.
  void SetPrinter(const String& ADevice, const String& ADriver, const String& APort, HGLOBAL ADeviceMode);

  bool GetAborted() const { return FAborted; }
  bool GetPrinting() const { return FPrinting; }
  int GetPageNumber() const { return FPageNumber; }
  TCanvas* GetCanvas();
  // The printer's device context, made from its device mode on first use.
  HDC GetHandle();
  int GetPageWidth();
  int GetPageHeight();
  TPrinterOrientation GetOrientation();
  void SetOrientation(TPrinterOrientation Value);
  int GetCopies();
  void SetCopies(int Value);
  // The font families the printer can print.
  TStrings* GetFonts();
  // The printers by name; the last one is the PDF printer.
  TStrings* GetPrinters();
  // -1 selects the default printer (the server's default, else the PDF printer).
  int GetPrinterIndex();
  void SetPrinterIndex(int Value);
  const String& GetTitle() const { return FTitle; }
  void SetTitle(const String& Value) { FTitle = Value; }
  // The file the PDF printer writes; when empty, the title (or "Dokument")
  // with ".pdf" in the user's documents folder.
  const String& GetFileName() const { return FFileName; }
  void SetFileName(const String& Value) { FFileName = Value; }
  // The file the last job of the PDF printer was written to.
  const String& GetOutputFile() const { return FOutputFile; }

 private:
  struct TDevice;
  class TPrinterCanvas;
  TDevice& Current();
  void ReadPrinters();
  void FreeHandle();
  void CheckNotPrinting() const;
  DEVMODEW* LockMode(HGLOBAL& block);
  String DocumentPath() const;

  std::vector<std::unique_ptr<TDevice>> FDevices;
  int FPrinterIndex = -1;
  int FDefaultIndex = 0;
  HDC FDC = nullptr;
  std::unique_ptr<TPrinterCanvas> FCanvas;
  std::unique_ptr<TStringList> FPrinters;
  std::unique_ptr<TStringList> FFonts;
  String FTitle;
  String FFileName;
  String FOutputFile;
  std::string FSpoolFile;  // a CUPS job's file until it is sent
  bool FPrinting = false;
  bool FAborted = false;
  int FPageNumber = 0;
};

// The process's printer, made on first use.
TPrinter* Printer();

// The text of a printer's PPD file, "" when it has none (the PDF printer, a
// printer the CUPS server does not describe). By default the CUPS server is
// asked; tests put another source in its place (an empty source restores
// the default). The page margins of a printer context come from it.
using TPrinterPpdSource = std::function<std::string(const String& printer)>;
void SetPrinterPpdSource(TPrinterPpdSource source);
// Installs another printer object (the caller hands it over); answers the previous one, which the caller then owns.
TPrinter* SetPrinter(TPrinter* NewPrinter);
// The printers of the process's printer object as the folder browser lists
// them (SetShellPrinterSource): what the program's print dialogs offer.
IShellPrinterSource* PrinterShellSource();
