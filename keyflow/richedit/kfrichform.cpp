// The rich-text editor window: its components, commands, control states,
// keys and closing rules, and its start-up, layout, captions, colour menu
// and status bar.
#include "keyflow/richedit/kfrichform.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFIntlTexts.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/edits/kfdbcombobox.h"
#include "keyflow/edits/kftrackicon.h"
#include "keyflow/richedit/kfdbrichedit.h"
#include "keyflow/richedit/kfrichprint.h"
#include "keyflow/richedit/kfrtfpagesetup.h"
#include "keyflow/richedit/kfrulerpanel.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Printers.h"
#include "platform/win/WinUser.h"

// Runs the editor window around a rich edit that its opener creates and assigns after
// construction. The constructor builds bars, menus and dialogs with handlers that look the editor
// up when they are called; showing the form then copies the content in, applies the options and
// captions and lays everything out. Commands change the selection or the text and then call
// UpdateControlStates, which reads the selection back into the buttons, combos and menu items.
// Closing settles the modal result, which tells the opener whether to keep the text. The borrowed
// user buttons and the application's hint handler are given back when the window closes.
ORV_COMPONENT_IMPL(TkfRichEditForm, TForm)

namespace {

constexpr int kDesignPPI = 96;
constexpr int kButtonWidth = 23;
constexpr int kButtonHeight = 22;
// A separator sits this far right of the button before it, a button 5 right of a separator.
constexpr int kBevelGap = 3;
constexpr int kAfterBevel = 5;
// The user buttons start this far right of the undo button.
constexpr int kUserButtonGap = 32;
// Where the bullet group starts when there is no justify button, and its step (at 96 dpi).
constexpr int kBulletBevelLeft = 485;
constexpr int kBulletStep = 24;
// Space under each bar, and what the three lock panels take of the status bar (at 96 dpi).
constexpr int kBarGap = 2;
constexpr int kLockPanelsWidth = 90;
constexpr int kEditorGutter = 6;
// The colour entries: a swatch 40 wide left of the caption.
constexpr int kSwatchLeft = 3;
constexpr int kSwatchRight = 43;
constexpr int kSwatchInset = 2;
constexpr int kCaptionGap = 3;
constexpr int kColorItemExtraWidth = 45;
constexpr const char16_t* kFileFilter = u"Rich Text Files (*.RTF)|*.RTF|Text Files (*.TXT)|*.TXT";
constexpr const char16_t* kOverwriteQuestion = u"OK to overwrite %s";
constexpr const char16_t* kResizeError = u"Error in resize";
constexpr const char16_t* kRedoHint = u"Redo | Reverses the last undo action";
// The rich edit's redo message, WM_USER + 84: 0x400 + 0x54 = 0x454.
constexpr WPARAM kEmRedo = 0x454;

int ScreenPPI() { return Screen ? Screen->GetPixelsPerInch() : kDesignPPI; }

// Without a global text component, a set of built-in texts is used. It is static, so the pointer
// stays valid after the return.
TkfDBRichEditIntl* RichIntl() {
  static TkfDBRichEditIntl defaults;
  const TkfIntl* intl = kfGlobalIntl();
  return intl ? intl->GetRichEdit() : &defaults;
}

// Falls back to the built-in messages in two cases: no global component, or one that has no
// message set.
const TkfUserMessagesIntl& UserMessages() {
  static TkfUserMessagesIntl defaults;
  const TkfIntl* intl = kfGlobalIntl();
  return intl && intl->GetUserMessages() ? *intl->GetUserMessages() : defaults;
}

String OrDefault(const String& text, const char16_t* fallback) { return text.empty() ? String(fallback) : text; }

int RightEdge(const TControl* c) { return c->GetLeft() + c->GetWidth(); }

}  // namespace

// ---- the print settings the editor window shares with its control

bool kfRichEditPageSetup(TkfCustomRichEdit* Editor) {
  TkfPageSetupDialog dialog(nullptr);
  dialog.RichEdit1 = Editor;
  return dialog.Execute();
}

void kfRichEditPrintPreview(TkfCustomRichEdit* Editor) { Editor->PrintPreview(); }

bool kfRichEditInsertObject(TkfCustomRichEdit* Editor) { return Editor->InsertObjectDialog(); }

void kfCopyRichPrintSettings(TkfCustomRichEdit* Source, TkfCustomRichEdit* Dest, bool HeaderFooter) {
  Dest->GetPrintMargins()->Assign(Source->GetPrintMargins());
  Dest->SetPrintPageSize(Source->GetPrintPageSize());
  // The orientation is copied only when the source's value tests true. Otherwise the target keeps
  // its own.
  if (Source->GetPrintOrientation()) Dest->SetPrintOrientation(Source->GetPrintOrientation());
  if (!HeaderFooter) return;
  Dest->GetPrintHeader()->Assign(Source->GetPrintHeader());
  Dest->GetPrintFooter()->Assign(Source->GetPrintFooter());
  Dest->OnPrintHeader = Source->OnPrintHeader;
  Dest->OnPrintFooter = Source->OnPrintFooter;
}

// ---- construction

TkfRichEditForm::TkfRichEditForm(TComponent* AOwner) : TForm(AOwner) {
  SetName(u"kfRichEditForm");
  SetCaption(u"Edit Rich Text");
  SetClientWidth(594);
  SetClientHeight(439);
  // With key preview the form sees a key before the focused control does. The shortcuts and the
  // Ctrl letters handled below depend on it.
  SetKeyPreview(true);
  SetPosition(poDesigned);
  GetFont()->SetName(u"MS Sans Serif");
  GetFont()->SetHeight(-11);

  MenuBar = CreateComponent<TMenuBar>(this);
  MenuBar->SetName(u"MenuBar");
  MenuBar->SetParent(this);
  BuildFormatBar();
  BuildToolbar();
  // Aligned last, the menu bar goes above the bars at the top.
  MenuBar->SetAlign(alTop);
  FormatBarBevel = CreateComponent<TBevel>(this);
  ToolBarBevel = CreateComponent<TBevel>(this);
  RulerBevel = CreateComponent<TBevel>(this);
  for (auto [bevel, name] : {std::pair{ToolBarBevel, u"ToolBarBevel"}, std::pair{FormatBarBevel, u"FormatBarBevel"},
                             std::pair{RulerBevel, u"RulerBevel"}}) {
    bevel->SetName(name);
    bevel->SetParent(this);
    bevel->SetShape(bsTopLine);
    bevel->SetBounds(0, 0, GetClientWidth(), 2);
  }

  StatusBar = CreateComponent<TStatusBar>(this);
  StatusBar->SetName(u"StatusBar");
  StatusBar->SetParent(this);
  // The status bar is not aligned because FormResize puts it directly under the editor.
  StatusBar->SetAlign(alNone);
  StatusBar->SetBounds(0, GetClientHeight() - 19, GetClientWidth(), 19);
  // Panel 0 shows hints, panel 1 the Caps Lock text and panel 2 the Num Lock text. Code elsewhere
  // in the form addresses them by these indexes.
  for (auto [width, bevel] : {std::pair{300, pbNone}, std::pair{32, pbLowered}, std::pair{32, pbLowered},
                              std::pair{18, pbNone}}) {
    TStatusPanel* panel = StatusBar->GetPanels()->Add();
    panel->SetWidth(width);
    panel->SetBevel(bevel);
  }

  BuildMenus();
  MenuBar->SetMenu(MainMenu1);
  BuildColorMenu();
  ImageList1 = CreateComponent<TImageList>(this);
  ImageList1->SetName(u"ImageList1");
  PrintDialog1 = CreateComponent<TPrintDialog>(this);
  PrintDialog1->SetName(u"PrintDialog1");
  OpenDialog1 = CreateComponent<TOpenDialog>(this);
  OpenDialog1->SetName(u"OpenDialog1");
  OpenDialog1->SetFilter(kFileFilter);
  SaveDialog1 = CreateComponent<TSaveDialog>(this);
  SaveDialog1->SetName(u"SaveDialog1");
  SaveDialog1->SetFilter(kFileFilter);
  SaveDialog1->SetDefaultExt(u"rtf");

  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
  OnResize = [this](TObject* s) { FormResize(s); };
  OnKeyPress = [this](TObject* s, Char& k) { FormKeyPress(s, k); };
  OnKeyUp = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyUp(s, k, sh); };
  OnCloseQuery = [this](TObject* s, bool& c) { FormCloseQuery(s, c); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
}

TkfRichEditForm::~TkfRichEditForm() {
  // The hint handler refers to this form: it goes back however the window ends.
  if (Application && FHintInstalled) Application->OnHint = OrigOnHint;
  FormDestroy(this);
}

void TkfRichEditForm::BuildToolbar() {
  Toolbar = CreateComponent<TPanel>(this);
  Toolbar->SetName(u"Toolbar");
  Toolbar->SetParent(this);
  Toolbar->SetAlign(alTop);
  Toolbar->SetHeight(24);
  Toolbar->SetBevelOuter(bvNone);
  Toolbar->SetCaption(String());
  // Builds one flat button on the tool bar. Where no method is given, OnClick stays empty here and
  // is filled at the end of this function.
  const auto button = [this](TSpeedButton*& b, const char16_t* name, const char16_t* caption, int left,
                             void (TkfRichEditForm::*click)(TObject*)) {
    b = CreateComponent<TSpeedButton>(this);
    b->SetName(name);
    b->SetParent(Toolbar);
    b->SetBounds(left, 1, kButtonWidth, kButtonHeight);
    b->SetCaption(caption);
    b->SetFlat(true);
    if (click) b->OnClick = [this, click](TObject* s) { (this->*click)(s); };
  };
  const auto bevel = [this](TBevel*& b, const char16_t* name, int left) {
    b = CreateComponent<TBevel>(this);
    b->SetName(name);
    b->SetParent(Toolbar);
    b->SetShape(bsLeftLine);
    b->SetBounds(left, 2, 2, 20);
  };
  button(NewButton, u"NewButton", u"N", 4, &TkfRichEditForm::NewButtonClick);
  // Load and Save As share the place of New and are hidden at once.
  button(LoadButton1, u"LoadButton1", u"L", 4, &TkfRichEditForm::LoadClick);
  button(SaveAsButton, u"SaveAsButton", u"S", 4, &TkfRichEditForm::SaveAsClick);
  LoadButton1->SetVisible(false);
  SaveAsButton->SetVisible(false);
  bevel(Bevel5, u"Bevel5", 32);
  button(PrintButton, u"PrintButton", u"P", 37, &TkfRichEditForm::PrintClick);
  button(PrintPreviewButton, u"PrintPreviewButton", u"V", 60, &TkfRichEditForm::PrintPreviewClick);
  bevel(Bevel1, u"Bevel1", 84);
  button(FindButton, u"FindButton", u"F", 89, &TkfRichEditForm::FindClick);
  button(SpellButton, u"SpellButton", u"Sp", 112, nullptr);
  bevel(ToolbarBevel1, u"ToolbarBevel1", 138);
  button(CutButton, u"CutButton", u"X", 143, nullptr);
  button(CopyButton, u"CopyButton", u"C", 166, nullptr);
  button(PasteButton, u"PasteButton", u"V", 189, nullptr);
  bevel(Bevel2, u"Bevel2", 215);
  button(UndoButton, u"UndoButton", u"U", 220, &TkfRichEditForm::UndoClick);
  button(RedoButton, u"RedoButton", u"R", 243, &TkfRichEditForm::RedoClick);
  bevel(UserButtonBevel, u"UserButtonBevel", 269);
  UserButtonBevel->SetVisible(false);
  // These handlers capture the form, not the editor, because RichEdit1 is assigned after the bars
  // are built.
  SpellButton->OnClick = [this](TObject*) { RichEdit1->MSWordSpellChecker(); };
  CutButton->OnClick = [this](TObject*) { RichEdit1->CutToClipboard(); };
  CopyButton->OnClick = [this](TObject*) { RichEdit1->CopyToClipboard(); };
  PasteButton->OnClick = [this](TObject*) { RichEdit1->PasteFromClipboard(); };
}

void TkfRichEditForm::BuildFormatBar() {
  FormatBar = CreateComponent<TPanel>(this);
  FormatBar->SetName(u"FormatBar");
  FormatBar->SetParent(this);
  FormatBar->SetAlign(alTop);
  FormatBar->SetHeight(26);
  FormatBar->SetBevelOuter(bvNone);
  FormatBar->SetCaption(String());
  FontNameCombo = CreateComponent<TkfDBComboBox>(this);
  FontNameCombo->SetName(u"FontNameCombo");
  FontNameCombo->SetParent(FormatBar);
  FontNameCombo->SetBounds(4, 2, 210, 21);
  FontNameCombo->SetStyle(csDropDown);
  FontNameCombo->SetSorted(true);
  FontNameCombo->SetDropDownCount(20);
  FontNameCombo->OnCloseUp = [this](TkfDBComboBox* s, bool sel) { FontNameComboCloseUp(s, sel); };
  // UpdateControlStates may have coloured the combo red for a font missing from the list. The
  // opened list should not inherit that.
  FontNameCombo->OnDropDown = [this](TObject*) { FontNameCombo->GetFont()->SetColor(clBlack); };
  FontSizeCombo = CreateComponent<TkfDBComboBox>(this);
  FontSizeCombo->SetName(u"FontSizeCombo");
  FontSizeCombo->SetParent(FormatBar);
  FontSizeCombo->SetBounds(218, 2, 56, 21);
  FontSizeCombo->SetStyle(csDropDown);
  FontSizeCombo->SetDropDownCount(8);
  for (const char16_t* size : {u"8", u"9", u"10", u"11", u"12", u"14", u"16", u"18", u"20", u"22", u"24", u"26",
                               u"28", u"36", u"48", u"72"})
    FontSizeCombo->GetItems()->Add(size);
  FontSizeCombo->OnCloseUp = [this](TkfDBComboBox* s, bool sel) { FontSizeComboCloseUp(s, sel); };
  // Return is consumed here and the focus goes back to the text. Leaving the combo applies the
  // size once more, which changes nothing because ApplyTypedFontSize compares it first.
  FontSizeCombo->OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
    if (key != VK_RETURN) return;
    key = 0;
    ApplyTypedFontSize();
    RichEdit1->SetFocus();
  };
  FontSizeCombo->OnExit = [this](TObject*) { ApplyTypedFontSize(); };

  // Group and allUp decide how a button behaves. One alone in its group with allUp is a switch,
  // like Bold; several in a group without allUp exclude each other, like the alignments in group
  // 4.
  const auto button = [this](TSpeedButton*& b, const char16_t* name, const char16_t* caption, int left, int group,
                             bool allUp, void (TkfRichEditForm::*click)(TObject*)) {
    b = CreateComponent<TSpeedButton>(this);
    b->SetName(name);
    b->SetParent(FormatBar);
    b->SetBounds(left, 2, kButtonWidth, kButtonHeight);
    b->SetCaption(caption);
    b->SetFlat(true);
    b->SetGroupIndex(group);
    b->SetAllowAllUp(allUp);
    b->OnClick = [this, click](TObject* s) { (this->*click)(s); };
  };
  const auto bevel = [this](TBevel*& b, const char16_t* name, int left) {
    b = CreateComponent<TBevel>(this);
    b->SetName(name);
    b->SetParent(FormatBar);
    b->SetShape(bsLeftLine);
    b->SetBounds(left, 2, 2, 20);
  };
  button(BoldButton, u"BoldButton", u"B", 300, 1, true, &TkfRichEditForm::BoldButtonClick);
  button(ItalicButton, u"ItalicButton", u"I", 323, 3, true, &TkfRichEditForm::ItalicButtonClick);
  button(UnderlineButton, u"UnderlineButton", u"U", 346, 2, true, &TkfRichEditForm::UnderlineButtonClick);
  button(ColorButton, u"ColorButton", u"Col", 378, 0, false, &TkfRichEditForm::ColorButtonClick);
  bevel(Bevel3, u"Bevel3", 411);
  // The justified case is missing here because TAlignment has no value for it. JustifyButtonClick
  // handles it.
  const auto align = [this](TAlignment a) {
    RichEdit1->GetParagraph()->SetAlignment(a);
    UpdateControlStates();
  };
  // The null method given here must not be called, so OnClick is replaced on the very next line.
  // The same goes for Center and Right.
  button(LeftButton, u"LeftButton", u"L", 416, 4, false, nullptr);
  LeftButton->OnClick = [align](TObject*) { align(taLeftJustify); };
  button(CenterButton, u"CenterButton", u"C", 439, 4, false, nullptr);
  CenterButton->OnClick = [align](TObject*) { align(taCenter); };
  button(RightButton, u"RightButton", u"R", 462, 4, false, nullptr);
  RightButton->OnClick = [align](TObject*) { align(taRightJustify); };
  button(JustifyButton, u"JustifyButton", u"J", 485, 4, false, &TkfRichEditForm::JustifyButtonClick);
  LeftButton->SetDown(true);
  bevel(Bevel4, u"Bevel4", 510);
  button(BulletButton, u"BulletButton", u"*", 515, 5, true, &TkfRichEditForm::BulletButtonClick);
  button(NumberingButton, u"NumberingButton", u"1.", 539, 6, true, &TkfRichEditForm::NumberingButtonClick);
  button(HighlightButton, u"HighlightButton", u"H", 563, 7, true, &TkfRichEditForm::HighlightButtonClick);
  // A click changes Down before OnClick runs, so the state from before the click is recorded on
  // mouse down. ToggleStyle and BulletButtonClick work from that record.
  for (TSpeedButton* b : {BoldButton, UnderlineButton, ItalicButton, BulletButton, NumberingButton})
    b->OnMouseDown = [this](TObject* s, TMouseButton mb, TShiftState sh, int x, int y) {
      ToggleButtonMouseDown(s, mb, sh, x, y);
    };
}

void TkfRichEditForm::BuildMenus() {
  MainMenu1 = CreateComponent<TMainMenu>(this);
  MainMenu1->SetName(u"MainMenu1");
  // Creates an item and appends it, so the order of the calls is the order in the menu. A null
  // parent means the menu bar itself, and image -1 means no picture.
  const auto item = [this](TMenuItem* parent, TMenuItem*& it, const char16_t* name, const char16_t* caption,
                           TShortCut shortCut = 0, int image = -1, std::function<void(TObject*)> click = nullptr) {
    it = CreateComponent<TMenuItem>(this);
    it->SetName(name);
    it->SetCaption(caption);
    it->SetShortCut(shortCut);
    it->SetImageIndex(image);
    if (click) it->OnClick = std::move(click);
    (parent ? parent : MainMenu1->GetItems())->Add(it);
  };
  const auto cmd = [this](void (TkfRichEditForm::*m)(TObject*)) {
    return [this, m](TObject* s) { (this->*m)(s); };
  };
  const TShiftState ctrl{ssCtrl};
  item(nullptr, File1, u"File1", u"&File");
  item(File1, Load1, u"Load1", u"&Load", 0, 1, cmd(&TkfRichEditForm::LoadClick));
  item(File1, SaveAs1, u"SaveAs1", u"Save &As", 0, 2, cmd(&TkfRichEditForm::SaveAsClick));
  item(File1, SaveExit1, u"SaveExit1", u"&Save and Exit", ShortCut(u'S', ctrl), -1,
       cmd(&TkfRichEditForm::SaveExitClick));
  item(File1, FileSep1, u"FileSep1", u"-");
  item(File1, PrintPreview1, u"PrintPreview1", u"Print Pre&view", 0, 13, cmd(&TkfRichEditForm::PrintPreviewClick));
  item(File1, Print1, u"Print1", u"&Print", ShortCut(u'P', ctrl), 3, cmd(&TkfRichEditForm::PrintClick));
  item(File1, PageSetup1, u"PageSetup1", u"Page Set&up", 0, -1, cmd(&TkfRichEditForm::PageSetupClick));
  item(File1, FileSep2, u"FileSep2", u"-");
  item(File1, Exit1, u"Exit1", u"E&xit", 0, -1, cmd(&TkfRichEditForm::ExitClick));

  // Opening the Edit menu refreshes the states first, so that Paste and the like match the
  // clipboard at that moment.
  item(nullptr, Edit1, u"Edit1", u"&Edit", ShortCut(u'Z', ctrl), -1, [this](TObject*) { UpdateControlStates(); });
  item(Edit1, Undo1, u"Undo1", u"&Undo", ShortCut(u'Z', ctrl), 4, cmd(&TkfRichEditForm::UndoClick));
  item(Edit1, Redo1, u"Redo1", u"&Redo", ShortCut(u'Y', ctrl), 5, cmd(&TkfRichEditForm::RedoClick));
  item(Edit1, EditSep1, u"EditSep1", u"-");
  item(Edit1, Cut1, u"Cut1", u"Cu&t", ShortCut(u'X', ctrl), 7, [this](TObject*) { RichEdit1->CutToClipboard(); });
  item(Edit1, Copy1, u"Copy1", u"&Copy", ShortCut(u'C', ctrl), 8, [this](TObject*) { RichEdit1->CopyToClipboard(); });
  item(Edit1, Paste1, u"Paste1", u"&Paste", ShortCut(u'V', ctrl), 6,
       [this](TObject*) { RichEdit1->PasteFromClipboard(); });
  item(Edit1, Clear1, u"Clear1", u"Cle&ar", 0, -1, [this](TObject*) { RichEdit1->ClearSelection(); });
  item(Edit1, SelectAll1, u"SelectAll1", u"Select A&ll", ShortCut(u'A', ctrl), -1,
       [this](TObject*) { RichEdit1->SelectAll(); });
  item(Edit1, EditSep2, u"EditSep2", u"-");
  item(Edit1, Find1, u"Find1", u"&Find", ShortCut(u'F', ctrl), 9, cmd(&TkfRichEditForm::FindClick));
  item(Edit1, FindNext1, u"FindNext1", u"Find &Next", ShortCut(VK_F3, TShiftState{}), -1,
       [this](TObject*) { RichEdit1->FindNextMatch(); });
  item(Edit1, Replace1, u"Replace1", u"R&eplace", ShortCut(u'H', ctrl), -1,
       [this](TObject*) { RichEdit1->ExecuteReplaceDialog(); });

  item(nullptr, View1, u"View1", u"&View");
  // The four view items work alike: switch the part, set the check mark from what is now visible,
  // and lay the form out again so that the editor takes up or gives back the space.
  item(View1, Toolbar1, u"Toolbar1", u"&Toolbar", 0, -1, [this](TObject*) {
    ShowBars(!Toolbar->GetVisible(), FormatBar->GetVisible());
    Toolbar1->SetChecked(Toolbar->GetVisible());
    FormResize(this);
  });
  item(View1, FormatBar1, u"FormatBar1", u"&Format Bar", 0, -1, [this](TObject*) {
    ShowBars(Toolbar->GetVisible(), !FormatBar->GetVisible());
    FormatBar1->SetChecked(FormatBar->GetVisible());
    FormResize(this);
  });
  item(View1, StatusBar1, u"StatusBar1", u"&Status Bar", 0, -1, [this](TObject*) {
    StatusBar->SetVisible(!StatusBar->GetVisible());
    StatusBar1->SetChecked(StatusBar->GetVisible());
    FormResize(this);
  });
  item(View1, Ruler1, u"Ruler1", u"&Ruler", 0, -1, [this](TObject*) {
    RulerPanel->SetVisible(!RulerPanel->GetVisible());
    Ruler1->SetChecked(RulerPanel->GetVisible());
    FormResize(this);
  });
  for (TMenuItem* m : {Toolbar1, FormatBar1, StatusBar1, Ruler1}) m->SetChecked(true);
  item(View1, OptionsSep, u"OptionsSep", u"-");
  item(View1, Options1, u"Options1", u"&Options");
  // Options, its separator, Date and Time, and Help start hidden, and this form does not show them
  // again.
  OptionsSep->SetVisible(false);
  Options1->SetVisible(false);

  item(nullptr, Insert1, u"Insert1", u"&Insert");
  item(Insert1, DateandTime1, u"DateandTime1", u"Date and Time");
  DateandTime1->SetVisible(false);
  item(Insert1, InsertObject1, u"InsertObject1", u"&Object...", 0, -1,
       [this](TObject*) { kfRichEditInsertObject(RichEdit1); });

  item(nullptr, Format1, u"Format1", u"F&ormat");
  item(Format1, Font1, u"Font1", u"&Font", 0, 11, [this](TObject*) {
    RichEdit1->ExecuteFontDialog();
    UpdateControlStates();
  });
  item(Format1, BulletStyle1, u"BulletStyle1", u"&Bullet Style", 0, 10, cmd(&TkfRichEditForm::BulletStyleClick));
  item(Format1, Paragraph1, u"Paragraph1", u"&Paragraph", 0, 12, cmd(&TkfRichEditForm::ParagraphClick));
  item(Format1, Tabs1, u"Tabs1", u"&Tabs", 0, -1, [this](TObject*) { RichEdit1->ExecuteTabDialog(); });

  item(nullptr, Help1, u"Help1", u"Help");
  Help1->SetVisible(false);
  item(nullptr, Tools1, u"Tools1", u"&Tools");
  item(Tools1, Spelling1, u"Spelling1", u"&Spelling", 0, 0, [this](TObject*) { RichEdit1->MSWordSpellChecker(); });
}

void TkfRichEditForm::BuildColorMenu() {
  PopupMenu1 = CreateComponent<TPopupMenu>(this);
  PopupMenu1->SetName(u"PopupMenu1");
  PopupMenu1->SetOwnerDraw(true);
  struct Entry {
    TMenuItem** Item;
    const char16_t* Name;
    const char16_t* Caption;
    int Tag;
  };
  // Tag holds the colour to apply, with red in the lowest byte: 0x000080 is red 128, captioned
  // Maroon, and 0x800000 is blue 128, captioned Navy. Go by caption and tag, not by item name:
  // Green1 is the Maroon entry.
  const Entry entries[] = {
      {&Black1, u"Black1", u"Black", 0},           {&Green1, u"Green1", u"Maroon", 0x000080},
      {&Red1, u"Red1", u"Green", 0x008000},        {&Blue1, u"Blue1", u"Olive", 0x008080},
      {&Yellow1, u"Yellow1", u"Navy", 0x800000},   {&Purple1, u"Purple1", u"Purple", 0x800080},
      {&Teal1, u"Teal1", u"Teal", 0x808000},       {&Gray1, u"Gray1", u"Gray", 0x808080},
      {&Silver1, u"Silver1", u"Silver", 0xC0C0C0}, {&Red2, u"Red2", u"Red", 0x0000FF},
      {&Lime1, u"Lime1", u"Lime", 0x00FF00},       {&Yellow2, u"Yellow2", u"Yellow", 0x00FFFF},
      {&Blue2, u"Blue2", u"Blue", 0xFF0000},       {&Fuchsia1, u"Fuchsia1", u"Fuchsia", 0xFF00FF},
      {&Aqua1, u"Aqua1", u"Aqua", 0xFFFF00},       {&White1, u"White1", u"White", 0xFFFFFF},
      {&Automatic1, u"Automatic1", u"Automatic", 0},
  };
  for (const Entry& e : entries) {
    auto* it = CreateComponent<TMenuItem>(this);
    it->SetName(e.Name);
    it->SetCaption(e.Caption);
    it->SetTag(e.Tag);
    PopupMenu1->GetItems()->Add(it);
    *e.Item = it;
  }
}

// ---- form events

void TkfRichEditForm::FormCreate(TObject*) { FCanvas = std::make_unique<TCanvas>(); }

void TkfRichEditForm::FormDestroy(TObject*) { FCanvas.reset(); }

// The order matters: content first, then states and options, then the borrowed buttons, the raised
// look, scaling, captions and the init handler, and the layout last, because it needs the final
// heights and visibility.
void TkfRichEditForm::FormShow(TObject*) {
  // The colour menu: drawn by the form, each entry applying its colour.
  for (int i = 0; i < PopupMenu1->GetItems()->Count(); ++i) {
    TMenuItem* it = PopupMenu1->GetItems()->Items(i);
    it->OnMeasureItem = [this](TObject* s, TCanvas* c, int& w, int& h) { ColorItemMeasure(s, c, w, h); };
    it->OnDrawItem = [this](TObject* s, TCanvas* c, const TRect& r, bool sel) { ColorItemDraw(s, c, r, sel); };
    it->OnClick = [this](TObject* s) { ColorItemClick(s); };
  }
  // Automatic applies the editor's font colour as it is when the window opens, in place of the 0
  // set when the menu was built.
  Automatic1->SetTag(RichEdit1->GetFont()->GetColor());

  if (Application) {
    OrigOnHint = Application->OnHint;
    Application->OnHint = [this](TObject* s) { ShowHint(s); };
    FHintInstalled = true;
  }

  // Copying may first load the control from its field and so disturb its modified flag. The old
  // value is put back afterwards.
  const bool origModified = OrigRichEdit->GetModified();
  OrigRichEdit->CopyRichEditTo(RichEdit1);
  OrigRichEdit->SetModified(origModified);
  // Ends the hourglass that Execute set before it built the window.
  if (Screen) Screen->SetCursor(crDefault);
  RichEdit1->SetGutterWidth(kEditorGutter);

  TStrings* names = FontNameCombo->GetItems();
  names->Clear();
  // When the text is laid out for the printer, a screen font is listed only if the printer has it
  // too. Otherwise the list holds the screen fonts as they are.
  const bool printerFonts = RichEdit1->EffectiveEditWidth() == rewPrinterSize;
  TStrings* printerList = printerFonts ? Printer()->GetFonts() : nullptr;
  if (Screen)
    for (const String& face : Screen->GetFonts())
      if (!printerList || printerList->IndexOf(face) >= 0) names->Add(face);

  UpdateLockIndicators();
  UpdateControlStates();
  // Loading must not count as an edit. Execute writes the text back only if this flag is set, and
  // closing asks its question only then.
  RichEdit1->SetModified(false);

  ApplyOptions();
  PlaceUserButtons();

  // Buttons raised instead of flat: taller bars, no separators.
  if (!OrigRichEdit->GetEditorOptions().Contains(reoFlatButtons)) {
    Toolbar->SetHeight(Toolbar->GetHeight() + 4);
    FormatBar->SetHeight(FormatBar->GetHeight() + 2);
    for (auto [bar, down] : {std::pair{Toolbar, 2}, std::pair{FormatBar, 1}}) {
      for (int i = 0; i < bar->ControlCount(); ++i) {
        TControl* c = bar->Controls(i);
        if (auto* b = dynamic_cast<TSpeedButton*>(c)) {
          b->SetTop(b->GetTop() + down);
          b->SetMargin(b->GetMargin() - 1);
          b->SetFlat(false);
        } else if (auto* bevel = dynamic_cast<TBevel*>(c)) {
          bevel->SetVisible(false);
        }
      }
    }
  }

  const int ppi = ScreenPPI();
  SetWidth(kfScaleByPPI(GetWidth(), ppi));
  SetHeight(kfScaleByPPI(GetHeight(), ppi));
  // Panels 1 to 3 are scaled here once. Panel 0 takes the remaining width, which FormResize works
  // out.
  for (int i = 1; i <= 3; ++i) {
    TStatusPanel* p = StatusBar->GetPanels()->Items(i);
    p->SetWidth(kfScaleByPPI(p->GetWidth(), ppi));
  }

  ApplyIntlCaptions();
  // The init handler runs after captions and options are in place, so its changes are not
  // overwritten by them. The layout that follows takes them into account.
  RichEdit1->DoInitDialog(this);
  FormResize(this);
  if (RichEdit1->GetEditorOptions().Contains(reoShowMainMenuIcons)) MainMenu1->SetImages(ImageList1);
}

// Reduces the options to what this editor can offer, then hides whatever is not in the set. Hiding
// is one-way, so an item that starts hidden stays hidden even if its option is present.
void TkfRichEditForm::ApplyOptions() {
  TkfRichEditOptions o = RichEdit1->GetEditorOptions();
  const bool readOnly = RichEdit1->GetReadOnly();
  if (readOnly)
    for (TkfRichEditOption r : {reoShowLoad, reoShowSaveAs, reoShowSaveExit, reoShowFormatBar, reoShowToolBar,
                                reoShowStatusBar, reoShowRuler, reoShowSpellCheck})
      o.Exclude(r);
  // Spell checking needs either the word processor class or a handler. With neither, its commands
  // are taken out.
  if (!kfObjectInheritsFrom(RichEdit1, u"TkfDBRichEditMSWord") && !RichEdit1->OnSpellCheck)
    o.Exclude(reoShowSpellCheck);
  // The reduced set is stored in the window's editor alone. OrigRichEdit keeps its full set, and
  // code that asks the original, such as FormCloseQuery, still sees that.
  RichEdit1->SetEditorOptions(o);

  // Menu items and controls share no closer base here, so the list holds objects and each is cast
  // to the kind it is.
  const auto hide = [](std::initializer_list<TObject*> things) {
    for (TObject* t : things) {
      if (auto* m = dynamic_cast<TMenuItem*>(t)) m->SetVisible(false);
      else if (auto* c = dynamic_cast<TControl*>(t)) c->SetVisible(false);
    }
  };
  if (!o.Contains(reoShowLoad)) hide({Load1, LoadButton1});
  if (!o.Contains(reoShowSaveAs)) hide({SaveAs1, SaveAsButton});
  if (!o.Contains(reoShowPrint)) hide({Print1, PrintButton});
  if (!o.Contains(reoShowPrintPreview)) hide({PrintPreview1, PrintPreviewButton});
  if (!o.Contains(reoShowSpellCheck) || readOnly) hide({Tools1, Spelling1, SpellButton});
  if (!o.Contains(reoShowJustifyButton) || readOnly) hide({JustifyButton});
  if (!o.Contains(reoShowInsertObject) || RichEdit1->GetOleOptions().Contains(reoDisableOLE) || readOnly)
    hide({InsertObject1, Insert1});
  // This separator closes the printing group and goes only when preview, print and page setup are
  // all absent.
  if (!o.Contains(reoShowPrint) && !o.Contains(reoShowPrintPreview) && !o.Contains(reoShowPageSetup))
    hide({FileSep2});
  if (!o.Contains(reoShowPageSetup)) hide({PageSetup1});
  if (!o.Contains(reoShowSaveExit)) hide({SaveExit1});
  if (!o.Contains(reoShowLoad) && !o.Contains(reoShowSaveExit)) hide({FileSep1});

  // The tool bar closes the gaps the hidden buttons leave.
  if (!PrintButton->GetVisible()) {
    Bevel1->SetLeft(Bevel1->GetLeft() - PrintButton->GetWidth());
    PrintPreviewButton->SetLeft(PrintPreviewButton->GetLeft() - PrintButton->GetWidth());
  }
  if (!PrintPreviewButton->GetVisible()) {
    Bevel1->SetLeft(Bevel1->GetLeft() - PrintPreviewButton->GetWidth() - 6);
    Bevel1->SetVisible(false);
  }
  FindButton->SetLeft(Bevel1->GetLeft() + kAfterBevel);
  SpellButton->SetLeft(RightEdge(FindButton));
  // From here each part is placed from the one before it, so this order must be kept. With Spell
  // visible the separator lands at 112 + 23 + 3 = 138; without it, at 89 + 23 + 3 = 115.
  ToolbarBevel1->SetLeft((SpellButton->GetVisible() ? RightEdge(SpellButton) : RightEdge(FindButton)) + kBevelGap);
  CutButton->SetLeft(ToolbarBevel1->GetLeft() + kAfterBevel);
  CopyButton->SetLeft(RightEdge(CutButton));
  PasteButton->SetLeft(RightEdge(CopyButton));
  Bevel2->SetLeft(RightEdge(PasteButton) + kBevelGap);
  UndoButton->SetLeft(Bevel2->GetLeft() + kAfterBevel);
  RedoButton->SetLeft(RightEdge(UndoButton));
  if (RedoButton->GetVisible()) UserButtonBevel->SetLeft(RightEdge(RedoButton) + kBevelGap);
  else if (UndoButton->GetVisible()) UserButtonBevel->SetLeft(RightEdge(UndoButton) + kBevelGap);
  const int ppi = ScreenPPI();
  // Without Justify, the bullet group moves into its place. Multiplying before dividing keeps the
  // precision: at 120 dpi, 120 * 485 / 96 gives 606, and the step of 24 becomes 30.
  if (!JustifyButton->GetVisible()) Bevel4->SetLeft(ppi * kBulletBevelLeft / kDesignPPI);
  BulletButton->SetLeft(Bevel4->GetLeft() + kAfterBevel);
  NumberingButton->SetLeft(BulletButton->GetLeft() + ppi * kBulletStep / kDesignPPI);
  HighlightButton->SetLeft(NumberingButton->GetLeft() + ppi * kBulletStep / kDesignPPI);

  StatusBar->SetVisible(o.Contains(reoShowStatusBar));
  FormatBar->SetVisible(o.Contains(reoShowFormatBar));
  FormatBarBevel->SetVisible(o.Contains(reoShowFormatBar));
  Toolbar->SetVisible(o.Contains(reoShowToolBar));
  ToolBarBevel->SetVisible(o.Contains(reoShowToolBar));
  // The ruler comes from the opener and may be absent, so it is tested at each use here.
  if (RulerPanel) RulerPanel->SetVisible(o.Contains(reoShowRuler));
  if (readOnly) hide({Format1, View1, NewButton});
  // The check marks are taken from the real visibility, after the read-only hiding above.
  Toolbar1->SetChecked(Toolbar->GetVisible());
  FormatBar1->SetChecked(FormatBar->GetVisible());
  StatusBar1->SetChecked(StatusBar->GetVisible());
  Ruler1->SetChecked(RulerPanel && RulerPanel->GetVisible());
}

// Borrows the control's own buttons for the time the window is open. Their parents are remembered
// so that FormClose can hand them back.
void TkfRichEditForm::PlaceUserButtons() {
  const bool flat = OrigRichEdit->GetEditorOptions().Contains(reoFlatButtons);
  TSpeedButton* first = OrigRichEdit->GetUserSpeedButton1();
  if (first) {
    UserButtonBevel->SetVisible(true);
    OldParent1 = first->GetParent();
    first->SetParent(Toolbar);
    first->SetVisible(true);
    first->SetFlat(flat);
    // Measured from Undo, the gap leaves room for Redo and the separator: Undo ends at 243, so the
    // first button starts at 275, while Redo ends at 266.
    first->SetBounds(RightEdge(UndoButton) + kUserButtonGap, UndoButton->GetTop(), first->GetWidth(),
                     UndoButton->GetHeight());
  }
  if (TSpeedButton* second = OrigRichEdit->GetUserSpeedButton2()) {
    OldParent2 = second->GetParent();
    second->SetParent(Toolbar);
    second->SetVisible(true);
    second->SetFlat(flat);
    // The second button follows the first, or takes its place when there is no first.
    const int left = first ? RightEdge(first) : RightEdge(UndoButton) + kUserButtonGap;
    second->SetBounds(left, UndoButton->GetTop(), second->GetWidth(), UndoButton->GetHeight());
  }
}

void TkfRichEditForm::ApplyIntlCaptions() {
  TkfDBRichEditIntl* t = RichIntl();
  if (RichEdit1->GetEditorOptions().Contains(reoShowHints)) {
    const std::pair<TControl*, String> hints[] = {
        {FontNameCombo, t->FontNameComboHint},
        {FontSizeCombo, t->FontSizeComboHint},
        {NewButton, t->NewButtonHint},
        {LoadButton1, t->LoadButtonHint},
        {SaveAsButton, t->SaveAsButtonHint},
        {PrintButton, t->PrintButtonHint},
        {PrintPreviewButton, t->PrintPreviewButtonHint},
        {FindButton, t->FindButtonHint},
        {CutButton, t->CutButtonHint},
        {CopyButton, t->CopyButtonHint},
        {UndoButton, t->UndoButtonHint},
        {RedoButton, OrDefault(t->RedoButtonHint, kRedoHint)},
        {PasteButton, t->PasteButtonHint},
        {BoldButton, t->BoldButtonHint},
        {UnderlineButton, t->UnderlineButtonHint},
        {ColorButton, t->ColorButtonHint},
        {ItalicButton, t->ItalicButtonHint},
        {LeftButton, t->LeftButtonHint},
        {CenterButton, t->CenterButtonHint},
        {RightButton, t->RightButtonHint},
        {JustifyButton, t->JustifyButtonHint},
        {BulletButton, t->BulletButtonHint},
        {NumberingButton, t->NumberingButtonHint},
        {HighlightButton, t->HighlightButtonHint},
        {SpellButton, t->SpellCheckHint},
    };
    for (const auto& [control, hint] : hints) {
      control->SetShowHint(true);
      control->SetHint(hint);
    }
    // Menu items repeat the hints of their buttons, so this has to come after the buttons have
    // received theirs.
    const std::pair<TMenuItem*, TControl*> fromButtons[] = {
        {Load1, LoadButton1}, {SaveAs1, SaveAsButton}, {Print1, PrintButton}, {PrintPreview1, PrintPreviewButton},
        {Undo1, UndoButton},  {Cut1, CutButton},       {Copy1, CopyButton},   {Paste1, PasteButton},
        {Find1, FindButton},  {BulletStyle1, BulletButton},
    };
    for (const auto& [m, b] : fromButtons) m->SetHint(b->GetHint());
    const std::pair<TMenuItem*, String> menuHints[] = {
        {SaveExit1, t->SaveExitHint},   {PageSetup1, t->PageSetupHint},       {Exit1, t->ExitHint},
        {Clear1, t->ClearHint},         {SelectAll1, t->SelectAllHint},       {FindNext1, t->FindNextHint},
        {Replace1, t->ReplaceHint},     {InsertObject1, t->InsertObjectHint}, {Spelling1, t->SpellCheckHint},
        {Toolbar1, t->ToolbarHint},     {FormatBar1, t->FormatBarHint},       {StatusBar1, t->ViewStatusBarHint},
        {Options1, t->OptionsHint},     {Font1, t->FontHint},                 {Paragraph1, t->ParagraphHint},
        {Tabs1, t->TabsHint},
    };
    for (const auto& [m, hint] : menuHints) m->SetHint(hint);
  } else if (Application) {
    // With hints off, the handler installed in FormShow is dropped. FHintInstalled stays true, so
    // the original one still comes back on closing.
    Application->OnHint = nullptr;
  }
  const TkfRichEditMenuLabels& l = *t->GetMenuLabels();
  // Captions are set whether hints are on or off. Insert, Ruler and Redo have a fallback because
  // their texts may be empty.
  const std::pair<TMenuItem*, String> captions[] = {
      {File1, l.FileCaption},
      {Load1, l.LoadCaption},
      {SaveAs1, l.SaveAsCaption},
      {SaveExit1, l.SaveExitCaption},
      {Print1, l.PrintCaption},
      {PrintPreview1, l.PrintPreviewCaption},
      {PageSetup1, l.PageSetupCaption},
      {Exit1, l.ExitCaption},
      {Edit1, l.EditCaption},
      {Undo1, l.UndoCaption},
      {Cut1, l.CutCaption},
      {Copy1, l.CopyCaption},
      {Paste1, l.PasteCaption},
      {Clear1, l.ClearCaption},
      {SelectAll1, l.SelectallCaption},
      {Find1, l.FindCaption},
      {FindNext1, l.FindNextCaption},
      {Replace1, l.ReplaceCaption},
      {InsertObject1, l.InsertObjectCaption},
      {Insert1, OrDefault(l.InsertCaption, u"&Insert")},
      {Ruler1, OrDefault(l.RulerCaption, u"&Ruler")},
      {Redo1, OrDefault(l.RedoCaption, u"&Redo")},
      {View1, l.ViewCaption},
      {Tools1, l.ToolCaption},
      {Spelling1, l.SpellCheckCaption},
      {Toolbar1, l.ToolbarCaption},
      {FormatBar1, l.FormatBarCaption},
      {StatusBar1, l.ViewStatusBarCaption},
      {Options1, l.OptionsCaption},
      {Format1, l.FormatCaption},
      {Font1, l.FontCaption},
      {BulletStyle1, l.BulletStyleCaption},
      {Paragraph1, l.ParagraphCaption},
      {Tabs1, l.TabsCaption},
      {Help1, l.HelpCaption},
  };
  for (const auto& [m, caption] : captions) m->SetCaption(caption);
}

// Follows the application's current hint, so the status bar describes whatever is under the mouse.
void TkfRichEditForm::ShowHint(TObject*) {
  if (Application) StatusBar->GetPanels()->Items(0)->SetText(Application->GetHint());
}

// Stacks the visible parts from the top, gives the editor what is left and puts the status bar
// under it. Painting is held back meanwhile, and an exception is noted instead of passed on, so
// that SkipPaint is cleared either way.
void TkfRichEditForm::FormResize(TObject*) {
  if (!RichEdit1) return;
  RichEdit1->SkipPaint = true;
  bool failed = false;
  try {
    const int frame = static_cast<std::int16_t>(2 * GetSystemMetrics(SM_CXFRAME));
    const bool printerWidth = RichEdit1->EffectiveEditWidth() == rewPrinterSize;
    // At printer width the ruler follows the page, not the window. Its width is then set by
    // UpdateSize, in Execute and after the page setup.
    if (RulerPanel && !printerWidth) {
      RulerPanel->SetWidth(GetWidth() - frame);
      RulerPanel->ResetRulerRect();
    }
    // The hint panel takes the rest of the width: at 96 dpi, a form 600 wide with a frame of 8
    // gives 600 - 90 - 8 = 502.
    StatusBar->GetPanels()->Items(0)->SetWidth(GetWidth() - kLockPanelsWidth * ScreenPPI() / kDesignPPI - frame);
    int top = MenuBar->GetVisible() ? MenuBar->GetHeight() : 0;
    // With the format bar at 26 and the tool bar at 24, each with its gap of 2, the editor or
    // ruler starts 54 below the menu bar. A hidden bar takes no space.
    if (FormatBar->GetVisible()) top += FormatBar->GetHeight() + kBarGap;
    if (Toolbar->GetVisible()) top += Toolbar->GetHeight() + kBarGap;
    if (RulerPanel && RulerPanel->GetVisible()) {
      RulerBevel->SetTop(top);
      RulerPanel->SetTop(top + kBarGap);
      top += RulerPanel->GetHeight() + kBarGap;
    }
    int height = GetClientHeight() - top;
    if (StatusBar->GetVisible()) height -= StatusBar->GetHeight();
    RichEdit1->SetBounds(RichEdit1->GetLeft(), top, GetWidth() - frame, height);
    if (RulerPanel) {
      // The ruler's right end may have moved, so the mark's upper limit is set anew before the
      // marks are placed.
      if (TkfTrackIcon* right = RulerPanel->RightDragButton)
        right->SetMaxValue(RulerPanel->RulerRect.right - right->GetWidth() / 2);
      RulerPanel->UpdateDragIcons();
    }
    if (StatusBar->GetVisible())
      StatusBar->SetBounds(StatusBar->GetLeft(), RichEdit1->GetTop() + height, RichEdit1->GetWidth(),
                           StatusBar->GetHeight());
  } catch (const Exception&) {
    failed = true;
  }
  // The inner text rectangle depends on the bounds just set, so it is renewed after them.
  RichEdit1->SetEditRect();
  if (RichEdit1->EffectiveEditWidth() == rewPrinterSize) {
    // A width change makes the window wrap its text anew.
    RichEdit1->SetWidth(RichEdit1->GetWidth() + 1);
    RichEdit1->SetWidth(RichEdit1->GetWidth() - 1);
  }
  RichEdit1->SkipPaint = false;
  RichEdit1->Invalidate();
  // The message comes last, when painting is on again, so the window behind the box is drawn.
  if (failed) ShowMessage(kResizeError);
}

void TkfRichEditForm::FormClose(TObject*, TCloseAction&) {
  if (Application && FHintInstalled) Application->OnHint = OrigOnHint;
  FHintInstalled = false;
  // The buttons belong to the original control and must leave the tool bar before the window goes.
  // They are hidden again in their old place.
  if (TSpeedButton* b = OrigRichEdit->GetUserSpeedButton1()) {
    b->SetParent(OldParent1);
    b->SetVisible(false);
  }
  if (TSpeedButton* b = OrigRichEdit->GetUserSpeedButton2()) {
    b->SetParent(OldParent2);
    b->SetVisible(false);
  }
}

// Decides the modal result for closes that do not carry mrOk. Without confirmation such a close
// counts as OK, so the changes are kept. Otherwise a modified, writable text brings up the
// question: Yes keeps, No drops, and anything else leaves the window open. An unmodified text ends
// as Cancel.
void TkfRichEditForm::FormCloseQuery(TObject*, bool& CanClose) {
  CanClose = true;
  if (GetModalResult() == mrOk) return;
  if (OrigRichEdit->GetEditorOptions().Contains(reoNoConfirmation)) {
    SetModalResult(mrOk);
    return;
  }
  if (RichEdit1->GetModified() && Writable()) {
    switch (MessageDlg(UserMessages().RichEditExitWarning, mtConfirmation, mbYesNoCancel)) {
      case mrYes: SetModalResult(mrOk); return;
      case mrNo: SetModalResult(mrCancel); return;
      default: CanClose = false; return;
    }
  }
  SetModalResult(mrCancel);
}

// ---- keys

bool TkfRichEditForm::RunShortCut(TMenuItem* Item, WORD Key) {
  for (int i = 0; i < Item->Count(); ++i) {
    TMenuItem* it = Item->Items(i);
    if (!it->GetVisible() || !it->GetEnabled()) continue;
    // A menu's own shortcut only opens it: the key goes on to the command
    // inside that has it (Ctrl+Z on the Edit menu is Undo's).
    if (it->Count() == 0 && it->GetShortCut() == Key) {
      it->Click();
      return true;
    }
    if (RunShortCut(it, Key)) return true;
  }
  return false;
}

void TkfRichEditForm::KeyDown(WORD& Key, TShiftState Shift) {
  TForm::KeyDown(Key, Shift);
  // The editing keys belong to whichever text has the focus: in a combo of
  // the format bar, Ctrl+A selects the combo's text, not the document.
  const TShortCut shortCut = ShortCut(Key, Shift);
  const bool editingKey = shortCut == ShortCut(u'A', TShiftState{ssCtrl}) ||
                          shortCut == ShortCut(u'C', TShiftState{ssCtrl}) ||
                          shortCut == ShortCut(u'V', TShiftState{ssCtrl}) ||
                          shortCut == ShortCut(u'X', TShiftState{ssCtrl}) ||
                          shortCut == ShortCut(u'Z', TShiftState{ssCtrl}) ||
                          shortCut == ShortCut(u'Y', TShiftState{ssCtrl});
  if (editingKey && GetActiveControl() && GetActiveControl() != RichEdit1) return;
  // Setting Key to 0 keeps the key from the editor. Otherwise Ctrl+V, for one, would paste once
  // through the menu and once more in the control.
  if (Key && RunShortCut(MainMenu1->GetItems(), shortCut)) Key = 0;
  if (Key && Shift == TShiftState{ssAlt} && OpenMenuByHotKey(Key)) Key = 0;
}

bool TkfRichEditForm::OpenMenuByHotKey(WORD Key) {
  // Alt with a menu's hot key opens it below its place in the menu bar.
  TMenuItem* items = MainMenu1->GetItems();
  for (int i = 0; i < items->Count(); ++i) {
    TMenuItem* menu = items->Items(i);
    // The hot key is the letter marked in the current caption, so it follows the translated texts.
    // With the built-in ones Alt+F opens File and Alt+O opens Format. If two menus share a letter,
    // the first one wins.
    if (!menu->GetVisible() || !menu->GetEnabled() || menu->Count() == 0 || !IsAccel(Key, menu->GetCaption()))
      continue;
    MenuBar->OpenItem(menu);
    return true;
  }
  return false;
}

void TkfRichEditForm::FormKeyPress(TObject*, Char& Key) {
  // In a read-only text, Escape closes the window and the style keys do nothing.
  if (!Writable()) {
    if (Key == VK_ESCAPE) Close();
    return;
  }
  if (Key == VK_ESCAPE) {
    // Escape has two meanings, depending on the option: close the window, or undo the last step.
    if (RichEdit1->GetEditorOptions().Contains(reoCloseOnEscape)) Close();
    else UndoClick(this);
    return;
  }
  if (GetKeyState(VK_CONTROL) >= 0) return;
  // A key press has no mouse down, so tempDown is taken from the selection before the button's
  // handler runs. Clearing Key stops the control from acting on the character as well.
  const auto styled = [this, &Key](TFontStyle style, TSpeedButton* button) {
    tempDown = RichEdit1->GetSelAttributes()->GetStyle().Contains(style);
    button->OnClick(button);
    Key = 0;
  };
  switch (Key) {
    case 2: styled(fsBold, BoldButton); break;
    case 21: styled(fsUnderline, UnderlineButton); break;
    case 9: styled(fsItalic, ItalicButton); break;
    default: break;
  }
}

void TkfRichEditForm::FormKeyUp(TObject*, WORD&, TShiftState) {
  // Ctrl+Z undid when pressed (Undo's shortcut): undoing again on release
  // would take back two steps.
  UpdateLockIndicators();
}

void TkfRichEditForm::UpdateLockIndicators() {
  // GetKeyboardState fills one byte for each of the 256 virtual keys, so the array must have this
  // size.
  BYTE state[256] = {};
  GetKeyboardState(state);
  TkfDBRichEditIntl* t = RichIntl();
  StatusBar->GetPanels()->Items(2)->SetText(state[VK_NUMLOCK] ? t->NUMLockCaption : String());
  StatusBar->GetPanels()->Items(1)->SetText(state[VK_CAPITAL] ? t->CAPLockCaption : String());
}

// ---- state

bool TkfRichEditForm::Writable() { return !RichEdit1->GetReadOnly(); }

void TkfRichEditForm::RichEdit1SelectionChange(TObject*) {
  if (RichEdit1 && RichEdit1->GetVisible()) UpdateControlStates();
}

// Brings buttons, combos and menu items in line with the selection. It reads from the editor and
// sends nothing back to it, so it can follow any command and also run on each change of selection.
void TkfRichEditForm::UpdateControlStates() {
  TTextAttributes* sel = RichEdit1->GetSelAttributes();
  const TFontStyles style = sel->GetStyle();
  BoldButton->SetDown(style.Contains(fsBold));
  UnderlineButton->SetDown(style.Contains(fsUnderline));
  ItalicButton->SetDown(style.Contains(fsItalic));

  const String face = sel->GetName();
  FontNameCombo->SetItemIndex(FontNameCombo->GetItems()->IndexOf(face));
  // A font that is not in the list is still shown by name, in red, so the user can see that it is
  // not available here.
  if (FontNameCombo->GetItemIndex() < 0) {
    FontNameCombo->SetText(face);
    FontNameCombo->GetFont()->SetColor(clRed);
  } else {
    FontNameCombo->GetFont()->SetColor(clWindowText);
  }
  const String size = IntToStr(sel->GetSize());
  FontSizeCombo->SetItemIndex(FontSizeCombo->GetItems()->IndexOf(size));
  // A size outside the list, such as 13, is shown as plain text.
  if (FontSizeCombo->GetItemIndex() == -1) FontSizeCombo->SetText(size);

  const TkfRichEditNumberingLetter numbering = RichEdit1->GetNumbering();
  BulletButton->SetDown(numbering == renBullet);
  // The values after renBullet are the numbered styles, so this comparison depends on the order of
  // the enumeration.
  NumberingButton->SetDown(numbering > renBullet);
  // Both sides are converted to RGB because one of them may be a system colour, which would not
  // compare equal to the same colour given as RGB.
  HighlightButton->SetDown(ColorToRGB(RichEdit1->GetTextBackgroundColor()) ==
                           ColorToRGB(RichEdit1->GetHighlightColor()));
  BulletStyle1->SetChecked(BulletButton->GetDown());

  TkfParaFormat2 paragraph;
  RichEdit1->GetParaFormat(paragraph);
  const int alignment = static_cast<int>(RichEdit1->GetParagraph()->GetAlignment());
  // Justified is tested first, from the paragraph format, because TAlignment cannot express it.
  // Pressing one button of the group releases the others.
  if (paragraph.wAlignment == PFA_JUSTIFY) JustifyButton->SetDown(true);
  else if (alignment == taLeftJustify) LeftButton->SetDown(true);
  else if (alignment == taRightJustify) RightButton->SetDown(true);
  else if (alignment == taCenter) CenterButton->SetDown(true);

  const bool writable = Writable();
  Paste1->SetEnabled(RichEdit1->CanPaste() && writable);
  PasteButton->SetEnabled(Paste1->GetEnabled() && writable);
  Undo1->SetEnabled(RichEdit1->CanUndo());
  Redo1->SetEnabled(RichEdit1->CanRedo());
  UndoButton->SetEnabled(Undo1->GetEnabled());
  RedoButton->SetEnabled(Redo1->GetEnabled());
  TStrings* lines = RichEdit1->GetLines();
  const int count = lines->GetCount();
  // An empty document may report no line at all or one empty line. Both count as no text, and
  // Find, Replace and Select All are then off.
  const bool text = count > 1 || (count == 1 && !lines->Get(0).empty());
  const bool canCut = RichEdit1->CanCut();
  Cut1->SetEnabled(canCut && writable);
  CutButton->SetEnabled(canCut && writable);
  // Copying leaves the text as it is, so it stays available in a read-only text, where Cut and
  // Clear are off.
  Copy1->SetEnabled(canCut);
  CopyButton->SetEnabled(canCut);
  Clear1->SetEnabled(canCut && writable);
  SelectAll1->SetEnabled(text);
  Find1->SetEnabled(text);
  FindButton->SetEnabled(text);
  FindNext1->SetEnabled(RichEdit1->CanFindNext());
  Replace1->SetEnabled(text && writable);
  if (RulerPanel) RulerPanel->UpdateDragIcons();
}

// Keeps three things together for each bar: the bar, its line and its check mark. It does not move
// anything, so the caller has to run FormResize afterwards.
void TkfRichEditForm::ShowBars(bool ShowToolBar, bool ShowFormatBar) {
  Toolbar->SetVisible(ShowToolBar);
  ToolBarBevel->SetVisible(ShowToolBar);
  Toolbar1->SetChecked(ShowToolBar);
  FormatBar->SetVisible(ShowFormatBar);
  FormatBarBevel->SetVisible(ShowFormatBar);
  FormatBar1->SetChecked(ShowFormatBar);
}

// ---- commands

void TkfRichEditForm::NewButtonClick(TObject*) {
  if (MessageDlg(UserMessages().RichEditClearWarning, mtConfirmation, TMsgDlgButtons{mbOK, mbCancel}) != mrOk) return;
  RichEdit1->Clear();
  // Marks the emptied text as modified, so that OK writes the empty content back.
  RichEdit1->SetModified(true);
}

void TkfRichEditForm::LoadClick(TObject*) {
  bool doDefault = true;
  // The control's handler may do the loading itself and clear doDefault. The dialog then does not
  // appear. Save As, Save and Exit, and Print work in the same way.
  if (OrigRichEdit->OnMenuLoadClick) OrigRichEdit->OnMenuLoadClick(this, RichEdit1, doDefault);
  if (!doDefault || !OpenDialog1->Execute()) return;
  RichEdit1->GetLines()->LoadFromFile(OpenDialog1->GetFileName());
  RichEdit1->SetFocus();
}

void TkfRichEditForm::SaveAsClick(TObject*) {
  bool doDefault = true;
  if (OrigRichEdit->OnMenuSaveAsClick) OrigRichEdit->OnMenuSaveAsClick(this, RichEdit1, doDefault);
  if (!doDefault || !SaveDialog1->Execute()) return;
  const String fileName = SaveDialog1->GetFileName();
  if (FileExists(fileName) &&
      MessageDlg(Format(kOverwriteQuestion, {fileName}), mtConfirmation, mbYesNoCancel) != mrYes)
    return;
  // Filter 2 is the plain text entry, as filter indexes start at 1. The question about breaks
  // concerns rich text, and a refusal ends the command before anything is written.
  if (SaveDialog1->GetFilterIndex() != 2 && !RichEdit1->MayLoseBreaks()) return;
  if (SaveDialog1->GetFilterIndex() == 2) {
    RichEdit1->SetPlainText(true);
    try {
      RichEdit1->GetLines()->SaveToFile(fileName);
    } catch (...) {
      RichEdit1->SetPlainText(false);
      throw;
    }
    RichEdit1->SetPlainText(false);
  } else {
    RichEdit1->GetLines()->SaveToFile(fileName);
  }
}

void TkfRichEditForm::SaveExitClick(TObject*) {
  bool doDefault = true;
  if (OrigRichEdit->OnMenuSaveAndExitClick) OrigRichEdit->OnMenuSaveAndExitClick(this, RichEdit1, doDefault);
  // The window does not write anything itself: mrOk makes Execute store the text once the form has
  // closed. Refusing the question about breaks keeps the window open.
  if (doDefault && RichEdit1->MayLoseBreaks()) SetModalResult(mrOk);
}

void TkfRichEditForm::PrintClick(TObject*) {
  bool doDefault = true;
  if (OrigRichEdit->OnMenuPrintClick) OrigRichEdit->OnMenuPrintClick(this, RichEdit1, doDefault);
  if (!doDefault) return;
  PrintDialog1->SetCollate(true);
  // The job name is read from the original control, because Execute does not copy it to the
  // window's editor.
  if (PrintDialog1->Execute()) RichEdit1->Print(OrigRichEdit->GetPrintJobName());
}

void TkfRichEditForm::PrintPreviewClick(TObject*) { kfRichEditPrintPreview(RichEdit1); }

void TkfRichEditForm::PageSetupClick(TObject*) {
  // New margins or paper change the text width only at printer size. The ruler is fitted first,
  // since FormResize leaves its width alone in that mode.
  if (kfRichEditPageSetup(RichEdit1) && RulerPanel && RichEdit1->EffectiveEditWidth() == rewPrinterSize) {
    RulerPanel->UpdateSize(RichEdit1);
    FormResize(this);
  }
}

void TkfRichEditForm::ExitClick(TObject*) { SetModalResult(mrCancel); }

void TkfRichEditForm::UndoClick(TObject*) {
  // The message goes straight to the window, and the states are read again because an undo can
  // change both the formats and what can be undone next.
  SendMessage(RichEdit1->GetHandle(), EM_UNDO, 0, 0);
  UpdateControlStates();
}

void TkfRichEditForm::RedoClick(TObject*) {
  SendMessage(RichEdit1->GetHandle(), kEmRedo, 0, 0);
  UpdateControlStates();
}

void TkfRichEditForm::FindClick(TObject*) { RichEdit1->ExecuteFindDialog(); }

void TkfRichEditForm::ParagraphClick(TObject*) {
  // Indents may have changed in the dialog, and the marks on the ruler show them.
  if (RichEdit1->ExecuteParagraphDialog() && RulerPanel) RulerPanel->UpdateDragIcons();
}

void TkfRichEditForm::ToggleButtonMouseDown(TObject* Sender, TMouseButton, TShiftState, int, int) {
  if (auto* b = dynamic_cast<TSpeedButton*>(Sender)) tempDown = b->GetDown();
}

// Sets the opposite of the state recorded before the click: for bold text tempDown is true, so
// bold is switched off. Whoever calls a style button's handler must set tempDown first, as mouse
// down and FormKeyPress do.
void TkfRichEditForm::ToggleStyle(TSpeedButton*, TFontStyle Style) {
  RichEdit1->SetStyleAttribute(Style, !tempDown);
  UpdateControlStates();
}

void TkfRichEditForm::BoldButtonClick(TObject*) { ToggleStyle(BoldButton, fsBold); }
void TkfRichEditForm::ItalicButtonClick(TObject*) { ToggleStyle(ItalicButton, fsItalic); }
void TkfRichEditForm::UnderlineButtonClick(TObject*) { ToggleStyle(UnderlineButton, fsUnderline); }

void TkfRichEditForm::BulletButtonClick(TObject*) {
  RichEdit1->SetBullet(!tempDown);
  UpdateControlStates();
}

void TkfRichEditForm::BulletStyleClick(TObject* Sender) {
  // The menu item has no mouse down to record the state, so it is read from the paragraph: a
  // bulleted one gives true, and the bullet is removed.
  tempDown = RichEdit1->GetNumbering() == renBullet;
  BulletButtonClick(Sender);
}

void TkfRichEditForm::NumberingButtonClick(TObject*) {
  // Works from the paragraph itself and does not use tempDown. A plain or bulleted paragraph
  // becomes numbered with renArabic, and any numbered style is removed.
  RichEdit1->SetNumbering(RichEdit1->GetNumbering() > renBullet ? renNone : renArabic);
  UpdateControlStates();
}

void TkfRichEditForm::JustifyButtonClick(TObject*) {
  // The alignment is passed as the paragraph dialog's own text for it, in the current language.
  // The option set names nothing but the alignment.
  RichEdit1->SetParaFormat(TkfRichEditParaOptions{rpoAlignment}, RichIntl()->GetParagraphDialog()->AlignJustify,
                           false, 0, 0, 0, 0, nullptr, 0, 0, 0, 0);
  UpdateControlStates();
}

void TkfRichEditForm::HighlightButtonClick(TObject*) {
  // Down already shows the state after the click here, so pressed means set the highlight colour,
  // and -1 is passed when the button has come up.
  RichEdit1->SetTextBackgroundColor(HighlightButton->GetDown() ? RichEdit1->GetHighlightColor()
                                                               : static_cast<TColor>(-1));
  UpdateControlStates();
}

// ---- font combos

void TkfRichEditForm::ApplyFontName(const String& FaceName) {
  if (FaceName == RichEdit1->GetSelAttributes()->GetName()) return;
  CHARFORMATW format{};
  format.cbSize = sizeof(CHARFORMATW);
  // The mask limits the change to face and character set, so size, style and colour of the
  // selection stay as they are, even where they are mixed.
  format.dwMask = CFM_FACE | CFM_CHARSET;
  // The name field holds 32 characters with the closing zero, so a longer name is cut to 31.
  const std::size_t n = std::min<std::size_t>(FaceName.size(), LF_FACESIZE - 1);
  std::copy_n(FaceName.data(), n, format.szFaceName);
  format.szFaceName[n] = 0;
  format.bCharSet = static_cast<BYTE>(RichEdit1->GetCharSetOfFontName(FaceName));
  SendMessage(RichEdit1->GetHandle(), EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
}

void TkfRichEditForm::FontNameComboCloseUp(TkfDBComboBox*, bool Select) {
  // A list closed without a choice leaves the text and the focus where they are.
  if (!Select) return;
  ApplyFontName(FontNameCombo->GetText());
  RichEdit1->SetFocus();
  UpdateControlStates();
}

// Runs on Return and when the combo loses the focus. Input that is no positive whole number is
// ignored: " 12 " gives 12, while "10.5", "0" or an empty text changes nothing.
void TkfRichEditForm::ApplyTypedFontSize() {
  int size = 0;
  if (!RichEdit1 || !TryStrToInt(Trim(FontSizeCombo->GetText()), size) || size <= 0) return;
  // An equal size is not set again, so merely passing through the combo does not add a change to
  // the text.
  if (RichEdit1->GetSelAttributes()->GetSize() != size) RichEdit1->GetSelAttributes()->SetSize(size);
  UpdateControlStates();
}

void TkfRichEditForm::FontSizeComboCloseUp(TkfDBComboBox*, bool Select) {
  if (!Select || FontSizeCombo->GetText().empty()) return;
  RichEdit1->GetSelAttributes()->SetSize(StrToInt(FontSizeCombo->GetText()));
  RichEdit1->SetFocus();
  UpdateControlStates();
}

// ---- colour menu

void TkfRichEditForm::ColorButtonClick(TObject*) {
  // The button's coordinates are relative to the format bar, so the bar converts them. The menu
  // opens at the button's lower left corner.
  const TPoint p =
      FormatBar->ClientToScreen(TPoint{ColorButton->GetLeft(), ColorButton->GetTop() + ColorButton->GetHeight()});
  PopupMenu1->Popup(p.x - 1, p.y);
}

void TkfRichEditForm::ColorItemClick(TObject* Sender) {
  // The tag is the colour itself, so an entry added to the menu needs no code here.
  if (auto* it = dynamic_cast<TMenuItem*>(Sender))
    RichEdit1->GetSelAttributes()->SetColor(static_cast<TColor>(it->GetTag()));
}

void TkfRichEditForm::ColorItemMeasure(TObject* Sender, TCanvas* ACanvas, int& Width, int& Height) {
  auto* it = dynamic_cast<TMenuItem*>(Sender);
  if (!it) return;
  // The menu font has to be set before measuring, or the sizes would be those of whatever font the
  // canvas had.
  if (Screen) ACanvas->GetFont()->Assign(Screen->GetMenuFont());
  Height = ACanvas->TextHeight(it->GetCaption()) + kSwatchInset;
  // A caption 40 wide gives an entry of 40 + 45 = 85, which leaves room for the swatch on the
  // left.
  Width = ACanvas->TextWidth(it->GetCaption()) + kColorItemExtraWidth;
}

// Paints the background, then the swatch in the entry's colour, then the caption to its right. In
// an entry starting at 0, the swatch runs from 3 to 43 and the caption begins at 46.
void TkfRichEditForm::ColorItemDraw(TObject* Sender, TCanvas* ACanvas, const TRect& ARect, bool Selected) {
  auto* it = dynamic_cast<TMenuItem*>(Sender);
  if (!it) return;
  ACanvas->GetBrush()->SetColor(Selected ? clHighlight : clBtnFace);
  ACanvas->GetPen()->SetColor(Selected ? clBlack : clWindowText);
  ACanvas->GetFont()->SetColor(Selected ? clHighlightText : clWindowText);
  ACanvas->FillRect(ARect);
  const TRect swatch{ARect.left + kSwatchLeft, ARect.top + kSwatchInset, ARect.left + kSwatchRight,
                    ARect.bottom - kSwatchInset};
  // The brush is lent to the swatch and must get its colour back.
  const TColor back = ACanvas->GetBrush()->GetColor();
  ACanvas->GetBrush()->SetColor(static_cast<TColor>(it->GetTag()));
  ACanvas->Rectangle(swatch);
  ACanvas->GetBrush()->SetColor(back);
  TRect text{swatch.right + kCaptionGap, ARect.top, ARect.right, ARect.bottom};
  HDC dc = ACanvas->GetHandle();
  // DrawText works on the device context directly, so its colours are set there. ColorToRGB is
  // needed because clHighlight and the like are system colour codes, not RGB values.
  SetBkColor(dc, static_cast<COLORREF>(ColorToRGB(back)));
  SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(ACanvas->GetFont()->GetColor())));
  // A length of -1 makes DrawText read up to the closing zero. Centring vertically works only
  // together with the single-line flag.
  DrawText(ACanvas->GetHandle(), it->GetCaption().c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER);
}
