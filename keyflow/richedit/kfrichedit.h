// TkfCustomRichEdit: the Keyflow rich edit control over the platform's rich
// edit. It picks its window class, keeps its content when the window is made
// again, places its text inside an edit rectangle with a gutter and an edit
// frame, owns the find, replace and font dialogs, behaves inside grids
// (keys, double clicks), opens clicked links, and stores its content in the
// form as rich text ("RichEditVersion" and "Data", kfricheditcontent.cpp).
// Find and replace are in kfricheditfind.cpp.
#pragma once
#include <functional>
#include <memory>
#include <optional>

#include "keyflow/common/Kftypes.h"
#include "platform/classes/SetOf.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Variants.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/RichEdit.h"

class TBitmap;
class TControlCanvas;
class TField;
class TFindDialog;
class TFontDialog;
class TForm;
class TPopupMenu;
class TReplaceDialog;
class TSpeedButton;
class TkfEditFrame;
class TkfRichMemoryStream;
class TkfPrintMargins;
class TkfRTFHeaderFooter;
class TMenuItem;
struct IRichEditOle;
struct IRichEditOleCallback;
class TThread;

enum TkfRichEditWidth { rewWindowSize, rewPrinterSize };
enum TkfMeasurementUnits { muInches, muCentimeters };
enum TkfRichEditOleOption { reoAdjustPopupMenu, reoDisableOLE };
using TkfRichEditOleOptions = SetOf<TkfRichEditOleOption>;
enum TkfRichEditCopyMethod { recmByMemory, recmByTempFile };
enum TkfRichEditPopupOption {
  rpoPopupEdit, rpoPopupCut, rpoPopupCopy, rpoPopupPaste, rpoPopupBold, rpoPopupItalic, rpoPopupUnderline,
  rpoPopupFont, rpoPopupBullet, rpoPopupParagraph, rpoPopupTabs, rpoPopupFind, rpoPopupReplace,
  rpoPopupInsertObject, rpoPopupMSWordSpellCheck,
};
using TkfRichEditPopupOptions = SetOf<TkfRichEditPopupOption>;
enum TkfRichEditOption {
  reoShowLoad, reoShowSaveAs, reoShowSaveExit, reoShowPrint, reoShowPrintPreview, reoShowPageSetup,
  reoShowFormatBar, reoShowToolBar, reoShowStatusBar, reoShowHints, reoShowRuler, reoShowInsertObject,
  reoCloseOnEscape, reoFlatButtons, reoShowSpellCheck, reoShowMainMenuIcons, reoShowJustifyButton,
  reoUseBackColor, reoNoConfirmation,
};
using TkfRichEditOptions = SetOf<TkfRichEditOption>;
enum TkfRichSelection { kfstText, kfstObject, kfstMultiChar, kfstMultiObject };
// Which parts of a paragraph format SetParaFormat changes.
enum TkfRichEditParaOption {
  rpoAlignment, rpoBullet, rpoLeftIndent, rpoRightIndent, rpoFirstLineIndent, rpoTabs, rpoSpaceBefore,
  rpoSpaceAfter, rpoLineSpacing,
};
using TkfRichEditParaOptions = SetOf<TkfRichEditParaOption>;
// The numbering kinds, as the paragraph format numbers them.
enum TkfRichEditNumberingLetter {
  renNone, renBullet, renArabic, renLowerCase, renUpperCase, renLowerRoman, renUpperRoman, renCharSequence,
};
using TkfParaFormat2 = PARAFORMAT2;
using TkfRichSelectionType = SetOf<TkfRichSelection>;

template <> PTypeInfo TypeInfoOf<TkfRichEditWidth>();
template <> PTypeInfo TypeInfoOf<TkfMeasurementUnits>();
template <> PTypeInfo TypeInfoOf<TkfRichEditOleOption>();
template <> PTypeInfo TypeInfoOf<TkfRichEditOleOptions>();
template <> PTypeInfo TypeInfoOf<TkfRichEditPopupOption>();
template <> PTypeInfo TypeInfoOf<TkfRichEditPopupOptions>();
template <> PTypeInfo TypeInfoOf<TkfRichEditOption>();
template <> PTypeInfo TypeInfoOf<TkfRichEditOptions>();

// A failed conversion of Import or Export; ErrorCode is the converter's result.
class EkfRTFError : public Exception {
 public:
  EkfRTFError(const String& Message, int ErrCode, int Dummy = 0) : Exception(Message), FErrorCode(ErrCode) {}
  const char* ClassName() const noexcept override { return "EkfRTFError"; }
  int ErrorCode() const { return FErrorCode; }

 private:
  int FErrorCode;
};

class TkfCustomRichEdit;
using TkfOnRichEditDlgEvent = std::function<void(TForm* Form)>;
using TkfURLOpenEvent = std::function<void(TkfCustomRichEdit* Sender, const String& URLLink, bool& UseDefault)>;
using TkfRTFNotifyEvent = std::function<void(TForm* Form, TkfCustomRichEdit* RichEdit, bool& DoDefault)>;
using TkfRTFDrawHeaderFooter =
    std::function<void(TkfCustomRichEdit* Sender, TRect DrawRect, int PageNumber, String& LeftText,
                       String& CenterText, String& RightText, bool& DoDefault)>;

// The switches of Patch: each element chooses between two behaviours.
enum TkfRichEditPatch {
  kfrpNoFindDown = 0,      // true: find messages keep their direction (no FR_DOWN added)
  kfrpClassicClass = 1,    // true: the classic window class
  kfrpNoRealign = 2,       // true: no re-alignment of a zero-sized aligned parent
  kfrpCharsetByName = 4,   // true: no font enumeration for a face's character set
  kfrpNoAdviseSink = 6,    // true: no advise sink on an opened object
  kfrpNoMonitorThread = 7, // true: no word-processor monitor thread
  kfrpFirstPage = 8,       // first page to print, 0: no limit
  kfrpLastPage = 9,        // last page to print, 0: no limit
  kfrpNo50Class = 10,      // true: never the newest window class
  kfrpWide = 11,           // set at each class choice: the newest library is in use
};
inline constexpr int kfRichEditPatchCount = 12;

// The popup items and editor window parts a new control shows.
TkfRichEditPopupOptions kfDefaultPopupOptions();
TkfRichEditOptions kfDefaultEditorOptions();
// The schemes a clicked link opens without asking.
bool kfIsSafeLinkScheme(const String& url);
// A new empty file "_KF..." in the temporary folder; empty when none can be made.
String kfNewTempFileName();

// The bytes that load a field's text into a rich edit with every character:
// text that is rich text as 7-bit rich text (a character the ANSI code page
// holds as its byte, as 8-bit rich text was stored, any other as its \u
// word); other text as UTF-8 after its byte-order mark.
std::string kfRichEditBytesOfText(const String& text);

class TkfCustomRichEdit : public TCustomRichEdit {
  ORV_CLASS(TkfCustomRichEdit, TCustomRichEdit)
  friend class TRichEditOleCallback;
  friend class TkfRichEditForm;
  friend class TMonitorThread;

 public:
  explicit TkfCustomRichEdit(TComponent* AOwner);
  ~TkfCustomRichEdit() override;

  // The Lines wrapper (kfrichstrings.h); ILines is the platform's own lines object.
  TStrings* GetLines() const { return FLines.get(); }
  void SetLines(TStrings* Value);
  TStrings* ILines() const { return TCustomRichEdit::GetLines(); }

  int GetMSVersion() const { return FMSVersion; }
  void SetMSVersion(int Value) { FMSVersion = Value; }
  bool GetAutoSelect() const { return FAutoSelect; }
  void SetAutoSelect(bool Value) { FAutoSelect = Value; }
  bool GetAutoURLDetect() const { return FAutoURLDetect; }
  void SetAutoURLDetect(bool Value);
  int GetBulletIndent() const { return FBulletIndent; }
  void SetBulletIndent(int Value);
  TkfRichEditWidth GetEditWidth() const { return FEditWidth; }
  void SetEditWidth(TkfRichEditWidth Value);
  // Printer width only when there is a printer.
  TkfRichEditWidth EffectiveEditWidth() const;
  const String& GetEditorCaption() const { return FEditorCaption; }
  void SetEditorCaption(const String& Value) { FEditorCaption = Value; }
  TkfRichEditOptions GetEditorOptions() const { return FEditorOptions; }
  void SetEditorOptions(TkfRichEditOptions Value) { FEditorOptions = Value; }
  TkfRichEditPopupOptions GetPopupOptions() const { return FPopupOptions; }
  void SetPopupOptions(TkfRichEditPopupOptions Value) { FPopupOptions = Value; }
  TField* GetFieldProp() { return GetField(); }
  TkfEditFrame* GetFrame() const { return FFrame.get(); }
  void SetFrame(TkfEditFrame* Value);
  int GetGutterWidth() const { return FGutterWidth; }
  void SetGutterWidth(int Value);
  bool GetHideSelection() const { return FHideSelection; }
  void SetHideSelection(bool Value);
  TColor GetHighlightColor() const { return FHighlightColor; }
  void SetHighlightColor(TColor Value) { FHighlightColor = Value; }
  TkfMeasurementUnits GetMeasurementUnits() const { return FUnits; }
  void SetMeasurementUnits(TkfMeasurementUnits Value) { FUnits = Value; }
  TkfRichEditOleOptions GetOleOptions() const { return FOLEOptions; }
  void SetOleOptions(TkfRichEditOleOptions Value);
  int GetPrintPageSize() const { return FPrintPageSize; }
  void SetPrintPageSize(int Value);
  const String& GetPrintJobName() const { return FPrintJobName; }
  void SetPrintJobName(const String& Value) { FPrintJobName = Value; }
  const String& GetPrintPreviewCaption() const { return FPrintPreviewCaption; }
  void SetPrintPreviewCaption(const String& Value) { FPrintPreviewCaption = Value; }
  TkfRichEditCopyMethod GetRichEditCopyMethod() const { return FRichEditCopyMethod; }
  void SetRichEditCopyMethod(TkfRichEditCopyMethod Value) { FRichEditCopyMethod = Value; }
  int GetRichEditVersion() const { return FRichEditVersion; }
  void SetRichEditVersion(int Value) { FRichEditVersion = Value; }
  const String& GetTitle() const { return FTitle; }
  void SetTitle(const String& Value);
  TSpeedButton* GetUserSpeedButton1() const { return FUserSpeedButton1; }
  void SetUserSpeedButton1(TSpeedButton* Value);
  TSpeedButton* GetUserSpeedButton2() const { return FUserSpeedButton2; }
  void SetUserSpeedButton2(TSpeedButton* Value);
  bool GetWantNavigationKeys() const { return FWantNavigationKeys; }
  void SetWantNavigationKeys(bool Value) { FWantNavigationKeys = Value; }
  bool GetWordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  bool GetHideScrollBars() const { return FHideScrollBars; }
  void SetHideScrollBars(bool Value);
  TkfRichSelectionType GetSelectionType();
  // The window class the last window was made of.
  const String& GetWindowClassName() const { return FWindowClassName; }

  String GetSelText() { return DoGetSelText(); }

  // ---- operations introduced here, in their order ----
  // Removes the highlight control words from the selection's rich text.
  virtual void UpdateHighlight();
  virtual bool GetReadOnly() { return TCustomRichEdit::GetReadOnly(); }
  virtual void BeginFieldEdit() {}
  virtual void UpdateFieldData(TObject* Sender) {}
  virtual bool IsContentLoaded() { return true; }
  virtual TField* GetField() { return nullptr; }
  virtual void DoURLOpen(const String& URL, bool& UseDefault);
  // Loads Stream (from its position) as the whole content or at the
  // selection; rich text that cannot be read is taken as plain text.
  virtual void StreamInRichText(TStream* Stream, bool Selection, int Param = 0);
  virtual bool IsTransparentFrame();
  virtual void LoadMemo() {}
  virtual void CreatePopupMenu();
  virtual void CreateDialogs();
  virtual void SetSelText(const String& Value);
  virtual int FindText(const String& SearchStr, int StartPos, int Length, TSearchTypes Options);
  virtual int FindTextBefore(const String& SearchStr, int StartPos, int Length, TSearchTypes Options);
  virtual void ExecuteFindDialog();
  virtual void ExecuteReplaceDialog();
  virtual void FindNextMatch();
  virtual void FindReplace();
  virtual bool FindReplaceText(const String& SearchText, const String& ReplaceText, TSearchTypes SearchTypes);
  // Replaces every occurrence in the text in one pass, each once (text a
  // replacement brings is not searched again), as one undo step; the caret
  // ends behind the last replacement. Answers the number replaced.
  int ReplaceAllText(const String& SearchText, const String& ReplaceText, TSearchTypes SearchTypes);
  virtual void DoInitDialog(TForm* Form);
  virtual void DoCloseDialog(TForm* Form);
  virtual void DoCreateDialog(TForm* Form);

  // ---- editor window and word processor (kfricheditwindow.cpp) ----
  // Opens the editor window on the content; true when it closed with OK,
  // and then the edited text is in the field or the control.
  virtual bool Execute();
  virtual bool ExecuteParagraphDialog();
  virtual void ExecuteTabDialog();
  // Fires OnSpellCheck; always true.
  virtual bool MSWordSpellChecker();
  // Prints through the word processor's automation; false when there is
  // none or the content could not be handed over.
  virtual bool MSWordPrintDocument(const String& TemplateFileName);
  // Watches for the word processor's window on TempFileName (unless Patch[7]).
  void StartMSWordMonitoring(const String& TempFileName);
  // Asks the running monitor to end (unless Patch[7]).
  void StopMSWordMonitoring();
  TThread* GetMSWordThread() const { return MSWordThread; }
  TkfFormPosition* GetEditorPosition() const { return FEditorPosition.get(); }
  void SetEditorPosition(TkfFormPosition* Value) { FEditorPosition->Assign(Value); }
  int GetScreenPixelsPerInch() const { return ScreenPixelsPerInch; }
  // The editor window and its editor while Execute runs, else nullptr.
  TkfCustomRichEdit* DialogRichEdit = nullptr;
  TForm* RichEditForm = nullptr;

  // ---- content (kfricheditcontent.cpp) ----
  void GetRTFSelection(TStream* DestStream);
  void PutRTFSelection(TStream* SourceStream);
  // RTF text, one byte per character, put at the selection.
  void SetRtfText(const std::string& InsertText);
  // The whole content as RTF, one byte per character.
  std::string GetRTFText();
  void InsertBitmap(TBitmap* Pict);
  void CopyRichEditFromBlob(TField* Field);
  void CopyRichEdittoBlob(TField* Field);
  // The sections and page breaks of the rich text loaded last that edits
  // took away since (0 without a window): saving writes the content without them.
  int LostBreaks();
  // True when no break is lost, or when the user, asked, agrees to save
  // without the lost ones.
  bool MayLoseBreaks();

  // ---- formats, edit commands and units (kfricheditformat.cpp) ----
  // FontColor clNone leaves the colour alone.
  void SetRichEditFontAttributes(const String& FontName, int FontSize, TFontStyles FontStyle, TColor FontColor);
  void SetStyleAttribute(TFontStyle Attr, bool AttrOn);
  void SetBold(bool val);
  void SetItalic(bool val);
  void SetUnderline(bool val);
  // -1 removes the highlight.
  void SetTextBackgroundColor(TColor BackColor);
  TColor GetTextBackgroundColor();
  int GetCharSetOfFontName(const String& FaceName);
  virtual void ExecuteFontDialog();
  void GetParaFormat(TkfParaFormat2& Format);
  void GetParaIndent(int& LeftIndent, int& RightIndent, int& FirstIndent);
  void SetParaFormat(TkfRichEditParaOptions Options, const String& alignment, bool bulletStyle, int leftindent,
                     int rightindent, int firstlineindent, int tabCount, const int* tabArray, int SpaceBefore,
                     int SpaceAfter, int LineSpacing, int LineSpacingRule);
  void SetBullet(bool val);
  TkfRichEditNumberingLetter GetNumbering();
  void SetNumbering(TkfRichEditNumberingLetter Value);
  bool CanPaste();
  bool CanUndo();
  bool CanRedo();
  void Undo();
  void Redo();
  bool CanFindNext() const { return !LastSearchText.empty(); }
  bool CanCut() { return !GetSelText().empty(); }
  // Lengths in the control's measurement units.
  String FormatUnitStr(double val) const;
  String RoundedFormatUnitStr(double units, int intervals) const;
  // A length typed with its unit ("2 cm", "-5 mm", "1.5 in", "1''", "12 pt")
  // or without one (the editor's MeasurementUnits), in twips.
  int UnitStrToTwips(const String& str) const;
  int UnitsToTwips(double val) const;
  double TwipsToUnits(int val) const;

  // ---- transfers (kfrichedittransfer.cpp) ----
  // Replaces val's content with this control's (a field not yet shown is
  // taken from the field).
  void CopyRichEditTo(TCustomRichEdit* val);
  // Appends the content of val, which must be a TkfCustomRichEdit.
  void AppendRichEditFrom(TCustomRichEdit* val);
  // Loads or writes FileName through the converter of the format class
  // Format; raises EkfRTFError when there is none or the conversion fails.
  void Import(const String& Format, const String& FileName);
  void Export(const String& Format, const String& FileName);

  TFindDialog* GetFindDialog() const { return FindDialog1; }
  TReplaceDialog* GetReplaceDialog() const { return ReplaceDialog1; }
  TFontDialog* GetFontDialog() const { return FontDialog1; }
  TPopupMenu* GetDefaultPopupMenu() const { return DefaultPopupMenu; }

  // ---- printing (kfrichprint.cpp) ----
  TkfPrintMargins* GetPrintMargins() const { return FPrintMargins.get(); }
  void SetPrintMargins(TkfPrintMargins* Value);
  TkfRTFHeaderFooter* GetPrintHeader() const { return FPrintHeader.get(); }
  void SetPrintHeader(TkfRTFHeaderFooter* Value);
  TkfRTFHeaderFooter* GetPrintFooter() const { return FPrintFooter.get(); }
  void SetPrintFooter(TkfRTFHeaderFooter* Value);
  // Prints the content as the job Caption: the pages inside the margins,
  // each with its header and footer, only the pages from Patch[kfrpFirstPage]
  // to Patch[kfrpLastPage] where those are set (both are 0 afterwards). A
  // failure on any page ends the job without output and is raised.
  void Print(const String& Caption) override;
  // The printable text rectangle in twips, inside the margins.
  TRect GetPrinterRect();
  // Gives the current printer the paper size PrintPageSize and the
  // orientation PrintOrientation where there is one.
  void UpdatePrinter();
  // The orientation of the printed pages that a loaded document or the page
  // setup gave; none leaves the printer's own.
  std::optional<TPrinterOrientation> GetPrintOrientation() const { return FPrintOrientation; }
  void SetPrintOrientation(std::optional<TPrinterOrientation> Value);
  // Gives the document the print settings (paper, margins, orientation):
  // saving writes them. Loading rich text as the whole content makes the
  // settings its document gives the control's.
  void PutPrintSettingsInDocument();
  // Shows the printed pages in a preview window.
  void PrintPreview();
  virtual void DoPrintHeader(const TRect& DrawRect, int PageNumber, String& LeftText, String& CenterText,
                             String& RightText, bool& DoDefault);
  virtual void DoPrintFooter(const TRect& DrawRect, int PageNumber, String& LeftText, String& CenterText,
                             String& RightText, bool& DoDefault);
  // The page count of the last print.
  int TotalPages = 0;
  TkfRTFDrawHeaderFooter OnPrintHeader;
  TkfRTFDrawHeaderFooter OnPrintFooter;

  // ---- popup menu and embedded objects (kfricheditpopup.cpp) ----
  TPopupMenu* GetPopupMenu() override;
  // Embedded objects are not available here: both tell the user so and answer false.
  virtual bool InsertObjectDialog();
  virtual bool ObjectPropertiesDialog();
  // The interface the control answers its window with about embedded objects.
  IRichEditOleCallback* GetRichEditOleCallback() const;
  // The window's interface to its embedded objects: none here, where rich
  // edits embed no objects.
  virtual IRichEditOle* GetRichEditOle() { return nullptr; }
  TMenuItem* PopupEdit = nullptr;
  TMenuItem* PopupSep1 = nullptr;
  TMenuItem* PopupCut = nullptr;
  TMenuItem* PopupCopy = nullptr;
  TMenuItem* PopupPaste = nullptr;
  TMenuItem* PopupSep2 = nullptr;
  TMenuItem* PopupBold = nullptr;
  TMenuItem* PopupItalic = nullptr;
  TMenuItem* PopupUnderline = nullptr;
  TMenuItem* PopupSep3 = nullptr;
  TMenuItem* PopupFont = nullptr;
  TMenuItem* PopupBullet = nullptr;
  TMenuItem* PopupParagraph = nullptr;
  TMenuItem* PopupTabs = nullptr;
  TMenuItem* PopupSep4 = nullptr;
  TMenuItem* PopupFind = nullptr;
  TMenuItem* PopupReplace = nullptr;
  TMenuItem* PopupSep5 = nullptr;
  TMenuItem* PopupInsertObject = nullptr;
  TMenuItem* PopupSpellCheck = nullptr;

  TkfURLOpenEvent OnURLOpen;
  TkfOnRichEditDlgEvent OnInitDialog;
  TkfOnRichEditDlgEvent OnCloseDialog;
  TkfOnRichEditDlgEvent OnCreateDialog;
  TkfRTFNotifyEvent OnMenuLoadClick;
  TkfRTFNotifyEvent OnMenuPrintClick;
  TkfRTFNotifyEvent OnMenuSaveAsClick;
  TkfRTFNotifyEvent OnMenuSaveAndExitClick;
  TNotifyEvent OnSpellCheck;

  // Behaviour switches (TkfRichEditPatch); every control has them.
  Variant Patch[kfRichEditPatchCount];
  // The time of the last click the grid passed on (grid cells turn a second
  // click within the double-click time into a double click).
  int ClickTime = 0;
  bool SkipPaint = false;
  bool SkipErase = false;
  String LastSearchText;
  int StartingFindPos = 0;
  bool InResetToStart = false;

 protected:
  void DefineProperties(TFiler* Filer) override;
  void ReadState(TReader* Reader) override;
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void WndProc(TMessage& Message) override;
  void Dispatch(TMessage& M) override;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void CMFontChanged(TMessage& M) override;
  void CMShowingChanged(TMessage& M) override;
  void WMSize(TMessage& M) override;
  void WMEraseBkgnd(TMessage& M) override;
  void SelectionChange() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void DblClick() override;
  virtual String DoGetSelText();
  // The edit rectangle: the gutter, the frame's insets, or the printer page.
  void SetEditRect();
  // A click on a detected link (EN_LINK).
  void HandleLink(const void* Link);
  // The parent when it is a grid (TCustomGrid by class name), else nullptr.
  TWinControl* ParentGrid() const;
  // Hands a key to the parent grid: the grid takes the focus and handles it.
  void GiveKeyToGrid(WORD& Key, TShiftState Shift);
  // The find and replace step of a dialog (kfricheditfind.cpp).
  void FindStep(TFindDialog* Dialog, bool Replace, const String& ReplaceText);
  // The popup's items and captions follow the options, the selection and the labels.
  void PopupMenuPopup(TObject* Sender);
  void SetPopupCaptions();
  int MarginToTwips(double Value) const;
  // The print settings the document just loaded gives become the control's.
  void TakePrintSettingsOfDocument();
  int PrintTextLength();

  bool SkipChange = false;
  bool InParentChanging = false;
  bool UseReloadStream = false;
  bool NewDataFormat = false;
  bool URLDetectButtonPressed = false;
  bool InitEditRect = false;
  bool InMouseUp = false;
  bool BeforePopup = false;
  bool BoundMode = false;
  bool FFocused = false;
  bool OrigHideSelection = true;
  int FGutterWidth = 0;
  int FMSVersion = 0;
  bool FHideSelection = false;
  unsigned short FNumberingStyle = 0;
  int OldLineCount = 0;
  int OldCharPos = 0;
  int ScreenPixelsPerInch = 96;
  TColor LastColor = clNone;
  std::unique_ptr<TkfRichMemoryStream> ReloadStream;
  std::unique_ptr<TkfEditFrame> FFrame;
  std::unique_ptr<TControlCanvas> FCanvas;

 private:
  void FindHandler(TObject* Sender);
  void ReplaceHandler(TObject* Sender);
  void CloseHandler(TObject* Sender);
  void OpenFindDialog(TFindDialog* Dialog);
  void CNKeyDown(TMessage& M);

  std::unique_ptr<TStrings> FLines;
  bool FAutoURLDetect = false;
  bool FHideScrollBars = true;
  bool FAutoSelect = false;
  bool FWordWrap = true;
  int FPrintPageSize = 1;
  std::optional<TPrinterOrientation> FPrintOrientation;
  // The window takes back its own content (made again): its print settings stay.
  bool FReloadingContent = false;
  TkfRichEditWidth FEditWidth = rewWindowSize;
  TkfRichEditPopupOptions FPopupOptions;
  TkfRichEditOptions FEditorOptions;
  String FEditorCaption = u"Edit Rich Text";
  TkfMeasurementUnits FUnits = muInches;
  TkfRichEditOleOptions FOLEOptions;
  TkfRichEditCopyMethod FRichEditCopyMethod = recmByMemory;
  TSpeedButton* FUserSpeedButton1 = nullptr;
  TSpeedButton* FUserSpeedButton2 = nullptr;
  String FPrintJobName;
  String FPrintPreviewCaption;
  TColor FHighlightColor = static_cast<TColor>(0x00FFFF);
  bool FWantNavigationKeys = false;
  int FRichEditVersion = 2;
  String FTitle;
  int FBulletIndent = 0;
  String FWindowClassName;
  std::unique_ptr<TkfFormPosition> FEditorPosition;
  TThread* MSWordThread = nullptr;
  TFindDialog* FindDialog1 = nullptr;
  TReplaceDialog* ReplaceDialog1 = nullptr;
  TFontDialog* FontDialog1 = nullptr;
  TPopupMenu* DefaultPopupMenu = nullptr;
  std::unique_ptr<TkfPrintMargins> FPrintMargins;
  std::unique_ptr<TkfRTFHeaderFooter> FPrintHeader;
  std::unique_ptr<TkfRTFHeaderFooter> FPrintFooter;
  IRichEditOleCallback* FRichEditOleCallback = nullptr;
};

// The number of a length text without its unit ("cm", "mm", "in", "pt", an
// inch sign), and the twips one unit it names stands for: 0 when it names none.
String kfRichSplitLength(const String& Text, double& TwipsPerUnit);
