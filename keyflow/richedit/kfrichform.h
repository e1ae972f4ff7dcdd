// TkfRichEditForm: the full-window editor a rich edit opens on its content
// (TkfCustomRichEdit::Execute). The caller creates the form, its ruler and
// its editor RichEdit1; the form copies the caller's text in when shown,
// offers the file, edit, view, insert, format and tools commands through
// its menu, tool bar and format bar, keeps the buttons in step with the
// selection, lays itself out on every resize, and decides on closing
// whether the text is taken over (ModalResult mrOk) or discarded.
#pragma once
#include "platform/vcl/Forms.h"

class TBevel;
class TImageList;
class TMainMenu;
class TMenuBar;
class TMenuItem;
class TOpenDialog;
class TPanel;
class TPopupMenu;
class TPrintDialog;
class TSaveDialog;
class TSpeedButton;
class TStatusBar;
class TkfCustomRichEdit;
class TkfDBComboBox;
class TkfDBRichEdit;
class TkfRulerPanel;

class TkfRichEditForm : public TForm {
  ORV_CLASS(TkfRichEditForm, TForm)

 public:
  explicit TkfRichEditForm(TComponent* AOwner);
  ~TkfRichEditForm() override;

  // ---- event handlers of the form ----
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormResize(TObject* Sender);
  void FormKeyPress(TObject* Sender, Char& Key);
  void FormKeyUp(TObject* Sender, WORD& Key, TShiftState Shift);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormDestroy(TObject* Sender);
  void RichEdit1SelectionChange(TObject* Sender);

  // ---- commands ----
  void NewButtonClick(TObject* Sender);
  void LoadClick(TObject* Sender);
  void SaveAsClick(TObject* Sender);
  void SaveExitClick(TObject* Sender);
  void PrintClick(TObject* Sender);
  void PrintPreviewClick(TObject* Sender);
  void PageSetupClick(TObject* Sender);
  void ExitClick(TObject* Sender);
  void UndoClick(TObject* Sender);
  void RedoClick(TObject* Sender);
  void FindClick(TObject* Sender);
  void ParagraphClick(TObject* Sender);
  void BoldButtonClick(TObject* Sender);
  void ItalicButtonClick(TObject* Sender);
  void UnderlineButtonClick(TObject* Sender);
  void BulletButtonClick(TObject* Sender);
  void BulletStyleClick(TObject* Sender);
  void NumberingButtonClick(TObject* Sender);
  void JustifyButtonClick(TObject* Sender);
  void HighlightButtonClick(TObject* Sender);
  void ColorButtonClick(TObject* Sender);
  void ColorItemClick(TObject* Sender);
  void ToggleButtonMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void FontNameComboCloseUp(TkfDBComboBox* Sender, bool Select);
  void FontSizeComboCloseUp(TkfDBComboBox* Sender, bool Select);
  // The size typed into the size combo goes to the selection (Enter, or the
  // focus leaving the combo); a text that is no size is left alone.
  void ApplyTypedFontSize();

  // ---- state, layout and decorations ----
  // Buttons and menu items follow the selection and the editor's state.
  void UpdateControlStates();
  void ShowBars(bool ShowToolBar, bool ShowFormatBar);
  // NUM and CAP in the status bar from the keyboard's lock states.
  void UpdateLockIndicators();
  void ApplyIntlCaptions();
  // Sends FaceName with its character set to the selection.
  void ApplyFontName(const String& FaceName);
  // The colour menu's entries drawn by the form: measured and painted here.
  void ColorItemMeasure(TObject* Sender, TCanvas* ACanvas, int& Width, int& Height);
  void ColorItemDraw(TObject* Sender, TCanvas* ACanvas, const TRect& ARect, bool Selected);

  // ---- components ----
  TPanel* Toolbar = nullptr;
  TSpeedButton* NewButton = nullptr;
  TSpeedButton* LoadButton1 = nullptr;
  TSpeedButton* SaveAsButton = nullptr;
  TSpeedButton* PrintButton = nullptr;
  TSpeedButton* PrintPreviewButton = nullptr;
  TSpeedButton* FindButton = nullptr;
  TSpeedButton* SpellButton = nullptr;
  TSpeedButton* CutButton = nullptr;
  TSpeedButton* CopyButton = nullptr;
  TSpeedButton* PasteButton = nullptr;
  TSpeedButton* UndoButton = nullptr;
  TSpeedButton* RedoButton = nullptr;
  TBevel* Bevel5 = nullptr;
  TBevel* Bevel1 = nullptr;
  TBevel* ToolbarBevel1 = nullptr;
  TBevel* Bevel2 = nullptr;
  TBevel* UserButtonBevel = nullptr;

  TPanel* FormatBar = nullptr;
  TkfDBComboBox* FontNameCombo = nullptr;
  TkfDBComboBox* FontSizeCombo = nullptr;
  TSpeedButton* BoldButton = nullptr;
  TSpeedButton* ItalicButton = nullptr;
  TSpeedButton* UnderlineButton = nullptr;
  TSpeedButton* ColorButton = nullptr;
  TSpeedButton* LeftButton = nullptr;
  TSpeedButton* CenterButton = nullptr;
  TSpeedButton* RightButton = nullptr;
  TSpeedButton* JustifyButton = nullptr;
  TSpeedButton* BulletButton = nullptr;
  TSpeedButton* NumberingButton = nullptr;
  TSpeedButton* HighlightButton = nullptr;
  TBevel* Bevel3 = nullptr;
  TBevel* Bevel4 = nullptr;

  TBevel* ToolBarBevel = nullptr;
  TBevel* FormatBarBevel = nullptr;
  TBevel* RulerBevel = nullptr;
  TStatusBar* StatusBar = nullptr;

  TMainMenu* MainMenu1 = nullptr;
  // MainMenu1's items as a bar at the top of the window.
  TMenuBar* MenuBar = nullptr;
  TMenuItem *File1 = nullptr, *Load1 = nullptr, *SaveAs1 = nullptr, *SaveExit1 = nullptr, *FileSep1 = nullptr,
            *PrintPreview1 = nullptr, *Print1 = nullptr, *PageSetup1 = nullptr, *FileSep2 = nullptr,
            *Exit1 = nullptr;
  TMenuItem *Edit1 = nullptr, *Undo1 = nullptr, *Redo1 = nullptr, *EditSep1 = nullptr, *Cut1 = nullptr,
            *Copy1 = nullptr, *Paste1 = nullptr, *Clear1 = nullptr, *SelectAll1 = nullptr, *EditSep2 = nullptr,
            *Find1 = nullptr, *FindNext1 = nullptr, *Replace1 = nullptr;
  TMenuItem *View1 = nullptr, *Toolbar1 = nullptr, *FormatBar1 = nullptr, *StatusBar1 = nullptr, *Ruler1 = nullptr,
            *OptionsSep = nullptr, *Options1 = nullptr;
  TMenuItem *Insert1 = nullptr, *DateandTime1 = nullptr, *InsertObject1 = nullptr;
  TMenuItem *Format1 = nullptr, *Font1 = nullptr, *BulletStyle1 = nullptr, *Paragraph1 = nullptr, *Tabs1 = nullptr;
  TMenuItem* Help1 = nullptr;
  TMenuItem *Tools1 = nullptr, *Spelling1 = nullptr;
  TPopupMenu* PopupMenu1 = nullptr;
  TMenuItem *Black1 = nullptr, *Green1 = nullptr, *Red1 = nullptr, *Blue1 = nullptr, *Yellow1 = nullptr,
            *Purple1 = nullptr, *Teal1 = nullptr, *Gray1 = nullptr, *Silver1 = nullptr, *Red2 = nullptr,
            *Lime1 = nullptr, *Yellow2 = nullptr, *Blue2 = nullptr, *Fuchsia1 = nullptr, *Aqua1 = nullptr,
            *White1 = nullptr, *Automatic1 = nullptr;
  TImageList* ImageList1 = nullptr;
  TPrintDialog* PrintDialog1 = nullptr;
  TOpenDialog* OpenDialog1 = nullptr;
  TSaveDialog* SaveDialog1 = nullptr;

  // ---- fields ----
  TkfCustomRichEdit* OrigRichEdit = nullptr;
  TkfDBRichEdit* RichEdit1 = nullptr;
  TkfRulerPanel* RulerPanel = nullptr;
  bool tempDown = false;
  TNotifyEvent OrigOnHint;
  std::unique_ptr<TCanvas> FCanvas;
  TWinControl* OldParent1 = nullptr;
  TWinControl* OldParent2 = nullptr;

 protected:
  // Menu shortcuts reach their items while the form previews the keys.
  void KeyDown(WORD& Key, TShiftState Shift) override;

 private:
  void BuildToolbar();
  void BuildFormatBar();
  void BuildMenus();
  void BuildColorMenu();
  void ApplyOptions();
  void PlaceUserButtons();
  bool Writable();
  void ToggleStyle(TSpeedButton* Button, TFontStyle Style);
  void ShowHint(TObject* Sender);
  bool RunShortCut(TMenuItem* Item, WORD Key);
  // Opens the menu whose hot key is Key; false when none has it.
  bool OpenMenuByHotKey(WORD Key);
  bool FHintInstalled = false;
};

// What the window calls on print settings and dialogs that come with the
// printing of the rich edit.
// The page setup dialog for Editor; true when the user confirmed.
bool kfRichEditPageSetup(TkfCustomRichEdit* Editor);
// The print preview window on Editor's content.
void kfRichEditPrintPreview(TkfCustomRichEdit* Editor);
// The insert-object dialog on Editor; true when an object was inserted.
bool kfRichEditInsertObject(TkfCustomRichEdit* Editor);
// Copies the margins, header, footer, paper size and orientation of Source to Dest.
void kfCopyRichPrintSettings(TkfCustomRichEdit* Source, TkfCustomRichEdit* Dest, bool HeaderFooter);
