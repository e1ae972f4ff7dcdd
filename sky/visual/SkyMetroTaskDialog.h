// The Metro task dialog: TSkyMetroTaskDialog holds what a task dialog shows
// (title, main instruction, content, expandable text, footer, icons, common
// and custom buttons or command links, radio buttons, a verification check
// box, a progress bar, an input control) and shows it modally on Execute in
// a TSkyMessageForm built afresh each time.
//
// The unit is split by concern: the component (SkyMetroTaskDialog.cpp), the
// form's construction and layout (SkyMetroTaskDialogForm.cpp), its painting
// and input (SkyMetroTaskDialogInput.cpp), and the command-link button with
// the text helpers (SkyMetroTaskDialogButton.cpp).
#pragma once
#include <memory>
#include <vector>

#include "platform/classes/SetOf.h"
#include "platform/vcl/Controls.h"
#include "sky/visual/SkyMetroForm.h"
#include "sky/visual/SkyStyle.h"

class TBitmap;
class TCheckBox;
class TComboBox;
class TCustomEdit;
class TDateTimePicker;
class TEdit;
class TGDIPPicture;
class TIcon;
class TLabel;
class TMemo;
class TSkyGDIPPicture;
class TSkyMetroProgressBar;
class TStringList;
class TStrings;
class TTimer;
class TSkyMessageForm;

enum TTaskDialogOption {
  doHyperlinks,
  doCommandLinks,
  doCommandLinksNoIcon,
  doExpandedDefault,
  doExpandedFooter,
  doAllowMinimize,
  doVerifyChecked,
  doProgressBar,
  doTimer,
  doNoDefaultRadioButton,
  doAllowDialogCancel
};
using TTaskDialogOptions = SetOf<TTaskDialogOption>;
enum TTaskDialogIcon { tiBlank, tiWarning, tiQuestion, tiError, tiInformation, tiNotUsed, tiShield };
enum TTaskDialogFooterIcon { tfiBlank, tfiWarning, tfiQuestion, tfiError, tfiInformation, tfiShield };
enum TTaskDialogProgressState { psNormal, psError, psPaused };
enum TTaskDialogPosition { dpScreenCenter, dpOwnerFormCenter };
enum TCommonButton { cbOK, cbYes, cbNo, cbCancel, cbRetry, cbClose };
using TCommonButtons = SetOf<TCommonButton>;
enum TInputType { itEdit, itMemo, itComboEdit, itComboList, itDate, itCustom, itNone };

template <> PTypeInfo TypeInfoOf<TTaskDialogOption>();
template <> PTypeInfo TypeInfoOf<TTaskDialogOptions>();
template <> PTypeInfo TypeInfoOf<TTaskDialogIcon>();
template <> PTypeInfo TypeInfoOf<TTaskDialogFooterIcon>();
template <> PTypeInfo TypeInfoOf<TTaskDialogPosition>();
template <> PTypeInfo TypeInfoOf<TCommonButton>();
template <> PTypeInfo TypeInfoOf<TCommonButtons>();

using TTaskDialogButtonClickEvent = std::function<void(TObject* Sender, int ButtonID)>;
using TTaskDialogHyperlinkClickEvent = std::function<void(TObject* Sender, const String& HRef)>;
using TTaskDialogVerifyClickEvent = std::function<void(TObject* Sender, bool Checked)>;
using TTaskDialogCloseEvent = std::function<void(TObject* Sender, bool& CanClose)>;
using TTaskDialogProgressEvent = std::function<void(TObject* Sender, int& Pos, TTaskDialogProgressState& State)>;
using TInputGetTextEvent = std::function<void(TObject* Sender, String& Text)>;
using TInputSetTextEvent = std::function<void(TObject* Sender, const String& Text)>;

// The modal result of a Close button (distinct from Cancel).
inline constexpr TModalResult mrTaskClose = 11;

// ---- text helpers ------------------------------------------------------------------------

// Without leading and trailing blanks (code 32 only).
String TrimSpaces(const String& Text);
// The text holds the two characters "\n", not right after a colon.
bool HasLineBreak(const String& Text);
// The lines of a text broken by "\n" or carriage returns, each trimmed.
void SplitLines(const String& Text, TStrings* List);
// The size of a caption whose first line is a heading in HeadingFont and the
// rest in NormalFont; command links add their margins.
void GetMultiLineTextSize(TCanvas* Canvas, const String& Text, TFont* HeadingFont, TFont* NormalFont, UINT Flags,
                          int& Width, int& Height, bool CommandLink);

// ---- the command-link and expand button --------------------------------------------------

class TTaskDialogButton : public TCustomControl {
  ORV_CLASS(TTaskDialogButton, TCustomControl)

 public:
  explicit TTaskDialogButton(TComponent* AOwner);
  ~TTaskDialogButton() override;
  void Click() override;

  TBitmap* GetPicture() const { return FGlyph.get(); }
  void SetPicture(TBitmap* Value);
  TBitmap* GetPictureHot() const { return FGlyphHot.get(); }
  void SetPictureHot(TBitmap* Value);
  TBitmap* GetPictureDown() const { return FGlyphDown.get(); }
  void SetPictureDown(TBitmap* Value);
  TBitmap* GetPictureDisabled() const { return FGlyphDisabled.get(); }
  void SetPictureDisabled(TBitmap* Value);
  TGDIPPicture* GetGDIPPicture() const { return FGDIPPicture.get(); }
  void SetGDIPPicture(TGDIPPicture* Value);
  TFont* GetHeadingFont() const { return FHeadingFont.get(); }
  void SetHeadingFont(TFont* Value);
  TColor GetBackColor() const { return FBackColor; }
  void SetBackColor(TColor Value);
  TColor GetBorderColor() const { return FBorderColor; }
  void SetBorderColor(TColor Value) { FBorderColor = Value; }
  TColor GetBorderColorHot() const { return FBorderColorHot; }
  void SetBorderColorHot(TColor Value) { FBorderColorHot = Value; }
  TColor GetBorderColorDown() const { return FBorderColorDown; }
  void SetBorderColorDown(TColor Value) { FBorderColorDown = Value; }
  TModalResult GetModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }
  bool GetAutoFocus() const { return FAutoFocus; }
  void SetAutoFocus(bool Value) { FAutoFocus = Value; }
  bool GetHot() const { return FMouseInControl; }
  bool GetPressed() const { return FMouseDown; }

  // Where the caption's text starts (after the picture or bitmap).
  int TextStart();

 protected:
  void Paint() override;
  void DoEnter() override;
  void DoExit() override;
  void KeyPress(Char& Key) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void CMMouseEnter(TMessage& M) override;
  void CMMouseLeave(TMessage& M) override;
  void WMGetDlgCode(TMessage& M) override;

 private:
  void DrawTinted(const TRect& Box);

  std::unique_ptr<TBitmap> FGlyph;
  std::unique_ptr<TBitmap> FGlyphDisabled;
  std::unique_ptr<TBitmap> FGlyphDown;
  std::unique_ptr<TBitmap> FGlyphHot;
  bool FMouseInControl = false;
  bool FMouseDown = false;
  TColor FBorderColorDown = clNone;
  TColor FBorderColorHot = clNone;
  TColor FBorderColor = clNone;
  TModalResult FModalResult = mrNone;
  std::unique_ptr<TFont> FHeadingFont;
  bool FAutoFocus = false;
  TColor FBackColor = clNone;
  std::unique_ptr<TGDIPPicture> FGDIPPicture;
};

// ---- the dialog component ----------------------------------------------------------------

class TCustomSkyMetroTaskDialog : public TComponent, public ISKYColorTones {
  ORV_CLASS(TCustomSkyMetroTaskDialog, TComponent)

 public:
  explicit TCustomSkyMetroTaskDialog(TComponent* AOwner);
  ~TCustomSkyMetroTaskDialog() override;

  // Shows the dialog modally: the common button's result, 100 + index for a
  // custom button or command link, 2 when closed without a button. The modal
  // answerer (SetModalAnswerer) is asked first, with the title, the content
  // and the common buttons (bit n for TCommonButton n).
  virtual int Execute();
  void Clear();
  void Close();
  // Clicks or enables the button of a modal result (common buttons) or of
  // 100 + index (custom buttons) while the dialog is open.
  void ClickButton(int ButtonID);
  void EnableButton(int ButtonID, bool Enabled);

  void SetColorTones(TColorTones ATones) override;
  long QueryInterface(const TGUID& iid, void** obj) override;
  int _AddRef() override { return TComponent::_AddRef(); }
  int _Release() override { return TComponent::_Release(); }

  const String& GetTitle() const { return FTitle; }
  void SetTitle(const String& Value) { FTitle = Value; }
  const String& GetInstruction() const { return FInstruction; }
  void SetInstruction(const String& Value);
  const String& GetContent() const { return FContent; }
  void SetContent(const String& Value);
  const String& GetExpandedText() const { return FExpandedText; }
  void SetExpandedText(const String& Value);
  const String& GetFooter() const { return FFooter; }
  void SetFooter(const String& Value);
  const String& GetExpandControlText() const { return FExpandControlText; }
  void SetExpandControlText(const String& Value) { FExpandControlText = Value; }
  const String& GetCollapsControlText() const { return FCollapsControlText; }
  void SetCollapsControlText(const String& Value) { FCollapsControlText = Value; }
  const String& GetVerificationText() const { return FVerificationText; }
  void SetVerificationText(const String& Value) { FVerificationText = Value; }
  TCommonButtons GetCommonButtons() const { return FCommonButtons; }
  void SetCommonButtons(TCommonButtons Value) { FCommonButtons = Value; }
  TStrings* GetCustomButtons() const;
  void SetCustomButtons(TStrings* Value);
  TStrings* GetRadioButtons() const;
  void SetRadioButtons(TStrings* Value);
  TIcon* GetCustomIcon() const { return FCustomIcon.get(); }
  void SetCustomIcon(TIcon* Value);
  TTaskDialogIcon GetIcon() const { return FIcon; }
  void SetIcon(TTaskDialogIcon Value) { FIcon = Value; }
  TTaskDialogFooterIcon GetFooterIcon() const { return FFooterIcon; }
  void SetFooterIcon(TTaskDialogFooterIcon Value) { FFooterIcon = Value; }
  TTaskDialogOptions GetOptions() const { return FOptions; }
  void SetOptions(TTaskDialogOptions Value) { FOptions = Value; }
  int GetDefaultButton() const { return FDefaultButton; }
  void SetDefaultButton(int Value) { FDefaultButton = Value; }
  int GetDefaultRadioButton() const { return FDefaultRadioButton; }
  void SetDefaultRadioButton(int Value) { FDefaultRadioButton = Value; }
  TTaskDialogPosition GetDialogPosition() const { return FDialogPosition; }
  void SetDialogPosition(TTaskDialogPosition Value) { FDialogPosition = Value; }
  int GetHelpContext() const { return FHelpContext; }
  void SetHelpContext(int Value) { FHelpContext = Value; }
  int GetMinFormWidth() const { return FMinFormWidth; }
  void SetMinFormWidth(int Value) { FMinFormWidth = Value; }
  int GetProgressBarMin() const { return FProgressBarMin; }
  void SetProgressBarMin(int Value) { FProgressBarMin = Value; }
  int GetProgressBarMax() const { return FProgressBarMax; }
  void SetProgressBarMax(int Value) { FProgressBarMax = Value; }
  bool GetAutoClose() const { return FAutoClose; }
  void SetAutoClose(bool Value) { FAutoClose = Value; }
  int GetAutoCloseTimeOut() const { return FAutoCloseTimeOut; }
  void SetAutoCloseTimeOut(int Value) { FAutoCloseTimeOut = Value; }
  bool GetApplicationIsParent() const { return FApplicationIsParent; }
  void SetApplicationIsParent(bool Value) { FApplicationIsParent = Value; }
  String GetVersion() const { return PackedVersion(0x01000001); }
  void SetVersion(const String&) {}
  bool GetAlwaysOnTop() const { return FAlwaysOnTop; }
  void SetAlwaysOnTop(bool Value) { FAlwaysOnTop = Value; }
  HWND GethWnd() const { return FhWnd; }
  int GetRadioButtonResult() const { return FRadioButtonResult; }
  void SetRadioButtonResult(int Value) { FRadioButtonResult = Value; }
  bool GetVerifyResult() const { return FVerifyResult; }
  void SetVerifyResult(bool Value) { FVerifyResult = Value; }
  HWND GetModalParent() const { return FModalParent; }
  void SetModalParent(HWND Value) { FModalParent = Value; }
  TColor GetFooterColor() const { return FFooterColor; }
  void SetFooterColor(TColor Value) { FFooterColor = Value; }
  TColor GetFooterLineColor() const { return FFooterLineColor; }
  void SetFooterLineColor(TColor Value) { FFooterLineColor = Value; }
  const TColorTones& GetColorTones() const { return FColorTones; }

  // The input control under the dialog (for descendants and tests).
  TInputType GetInputType() const { return FInputType; }
  void SetInputType(TInputType Value) { FInputType = Value; }
  const String& GetInputText() const { return FInputText; }
  void SetInputText(const String& Value) { FInputText = Value; }
  TStrings* GetInputItems() const;
  int GetInputDropDownCount() const { return FInputDropDownCount; }
  void SetInputDropDownCount(int Value) { FInputDropDownCount = Value; }
  TWinControl* GetInputControl() const { return FInputControl; }
  void SetInputControl(TWinControl* Value);
  // The form while Execute runs, else nullptr.
  TSkyMessageForm* GetDialogForm() const { return FDialogForm; }

  TNotifyEvent OnDialogCreated;
  TTaskDialogCloseEvent OnDialogClose;
  TTaskDialogButtonClickEvent OnDialogButtonClick;
  TTaskDialogButtonClickEvent OnDialogRadioClick;
  TTaskDialogHyperlinkClickEvent OnDialogHyperlinkClick;
  TNotifyEvent OnDialogTimer;
  TTaskDialogVerifyClickEvent OnDialogVerifyClick;
  TTaskDialogProgressEvent OnDialogProgress;
  TInputGetTextEvent FOnDialogInputGetText;
  TInputSetTextEvent FOnDialogInputSetText;

  // The controls the form builds, replaceable by descendants.
  virtual TControl* CreateButton(TComponent* AOwner);
  virtual TControl* CreateRadioButton(TComponent* AOwner);
  virtual void InitRadioButton(TWinControl* AParent, TControl* Button, int Index, TNotifyEvent OnClick);
  virtual void SetRadioButtonChecked(TControl* Button, bool Value);
  virtual void SetRadioButtonCaption(TControl* Button, const String& Value);
  virtual void SetButtonCaption(TControl* Button, const String& Value);
  virtual void SetButtonCancel(TControl* Button, bool Value);
  virtual void SetButtonDefault(TControl* Button, bool Value);
  virtual void SetButtonModalResult(TControl* Button, TModalResult Value);
  virtual TModalResult GetButtonModalResult(TControl* Button);

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  friend class TSkyMessageForm;
  void DialogCreated(TObject* Sender);

  String FTitle, FInstruction, FContent, FExpandedText, FExpandControlText, FCollapsControlText, FFooter,
      FVerificationText;
  TCommonButtons FCommonButtons;
  std::unique_ptr<TStringList> FCustomButtons;
  std::unique_ptr<TStringList> FRadioButtons;
  std::unique_ptr<TIcon> FCustomIcon;
  TTaskDialogIcon FIcon = tiBlank;
  TTaskDialogFooterIcon FFooterIcon = tfiBlank;
  TTaskDialogOptions FOptions;
  int FDefaultButton = 0;
  int FDefaultRadioButton = 200;
  TTaskDialogPosition FDialogPosition = dpScreenCenter;
  int FHelpContext = 0;
  int FMinFormWidth = 350;
  int FProgressBarMin = 0;
  int FProgressBarMax = 100;
  bool FAutoClose = false;
  int FAutoCloseTimeOut = 0;
  bool FApplicationIsParent = false;
  bool FAlwaysOnTop = false;
  HWND FhWnd = nullptr;
  int FRadioButtonResult = 0;
  bool FVerifyResult = false;
  HWND FModalParent = nullptr;
  TColor FFooterColor = 0xF0F0F0;
  TColor FFooterLineColor = 0xDFDFDF;
  TColorTones FColorTones;
  TInputType FInputType = itNone;
  String FInputText;
  std::unique_ptr<TStringList> FInputItems;
  int FInputDropDownCount = 0;
  TWinControl* FInputControl = nullptr;
  int FAutoCloseCounter = 0;
  TSkyMessageForm* FDialogForm = nullptr;
};

class TSkyMetroTaskDialog : public TCustomSkyMetroTaskDialog {
  ORV_CLASS(TSkyMetroTaskDialog, TCustomSkyMetroTaskDialog)

 public:
  using TCustomSkyMetroTaskDialog::TCustomSkyMetroTaskDialog;
};

// ---- the dialog's form -------------------------------------------------------------------

TSkyMessageForm* CreateMetroMessageForm(TCustomSkyMetroTaskDialog* TaskDialog);

class TSkyMessageForm : public TSkyMetroForm {
  ORV_CLASS(TSkyMessageForm, TSkyMetroForm)
  friend TSkyMessageForm* CreateMetroMessageForm(TCustomSkyMetroTaskDialog* TaskDialog);

 public:
  explicit TSkyMessageForm(TComponent* AOwner);
  ~TSkyMessageForm() override;

  void BuildTaskDialog(TCustomSkyMetroTaskDialog* TaskDialog);
  void SetPositions();
  void UpdateDialog();
  void SetExpanded(bool Value);
  bool GetExpanded() const { return FExpanded; }
  TRect GetContentRect();
  TRect GetExpTextRect();
  TRect GetFooterRect();
  // The link under a point of the form's client area ("" when none).
  String GetAnchorAt(int X, int Y);
  // Opens a web or mail address with the desktop's opener, as one argument.
  static bool OpenLink(const String& Address);

  TControl* FindButton(int ButtonID);
  void ClickButton(int ButtonID);
  void EnableButton(int ButtonID, bool Enabled);

  const std::vector<TControl*>& CommonButtonList() const { return FcmBtnList; }
  const std::vector<TControl*>& CustomButtonList() const { return FcsBtnList; }
  const std::vector<TControl*>& RadioList() const { return FRadioList; }
  int GetWhiteWindowHeight() const { return FWhiteWindowHeight; }
  int GetHorzMargin() const { return FHorzMargin; }
  int GetVertMargin() const { return FVertMargin; }
  int GetHorzSpacing() const { return FHorzSpacing; }
  int GetVertSpacing() const { return FVertSpacing; }
  TLabel* GetMessageLabel() const { return Message; }
  TTaskDialogButton* GetExpandButton() const { return FExpandButton; }
  TWinControl* GetInputEdit() const;

 protected:
  void Paint() override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void DoClose(TCloseAction& Action) override;
  void DoShow() override;
  void Dispatch(TMessage& M) override;
  void CMDialogChar(TMessage& M) override;
  bool EscapeCloses() const;

 private:
  void ComputeMetrics();
  void GetTextSize(TCanvas* Canvas, const String& Text, int& Height, int& Width);
  int MeasureHtml(const String& Html, const TRect& R, int* Width = nullptr);
  void ButtonClick(TObject* Sender);
  void ExpandButtonClick(TObject* Sender);
  void RadioClick(TObject* Sender);
  void VerifyClick(TObject* Sender);
  void TimerProc(TObject* Sender);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void LoadExpandGlyphs(bool Expanded);
  int ContentHeightFor(const String& Text, const TRect& R, int& Width);
  // Content, expanded text: mini-HTML with links or plain text, in R.
  void DrawDialogText(TCanvas* C, const String& Text, const TRect& R);
  // The content taller than the work area leaves it: shown in a scroll box.
  void FitContentToWorkArea();
  bool HasIcon() const { return FIcon != nullptr; }

  TLabel* Message = nullptr;
  int FHorzMargin = 0, FVertMargin = 0, FHorzSpacing = 0, FVertSpacing = 0;
  int FButtonGap = 0, FButtonHeight = 0;
  TTaskDialogButton* FExpandButton = nullptr;
  bool FExpanded = true;
  // The common button Escape answers with; none: Escape closes the dialog.
  TControl* FCancelButton = nullptr;
  std::vector<TControl*> FcmBtnList;
  std::vector<TControl*> FcsBtnList;
  TCustomSkyMetroTaskDialog* FTaskDialog = nullptr;
  TSkyGDIPPicture* FFooterIcon = nullptr;
  String FFooterIconID;
  std::vector<TControl*> FRadioList;
  TCheckBox* FVerificationCheck = nullptr;
  TSkyMetroProgressBar* FProgressBar = nullptr;
  TSkyGDIPPicture* FIcon = nullptr;
  int FFooterXSize = 0, FFooterYSize = 0;
  int FContentXSize = 0, FContentYSize = 0;
  // The content's height when it is cut to fit the work area (0: whole) and
  // the box it then scrolls in.
  int FContentLimit = 0;
  int FLaidOutClientHeight = 0;
  class TScrollBox* FContentBox = nullptr;
  int FExpTextXSize = 0, FExpTextYSize = 0;
  int FExpTextTop = 0;
  String FAnchor;
  // The link of Text laid out in R under (X, Y).
  String AnchorIn(const String& Text, const TRect& R, int X, int Y);
  void LinkClicked(const String& Anchor);
  void ShowLinkCursor(TControl* Over, const String& Anchor);
  TTimer* FTimer = nullptr;
  int FWhiteWindowHeight = 0;
  int FHorzParaMargin = 0;
  int FMinFormWidth = 350;
  TEdit* FInputEdit = nullptr;
  TComboBox* FInputCombo = nullptr;
  TDateTimePicker* FInputDate = nullptr;
  TMemo* FInputMemo = nullptr;
  TWinControl* FOldParent = nullptr;
  TColor FFooterColor = 0xF0F0F0;
  TColor FFooterLineColor = 0xDFDFDF;
};

// Builds the form of a dialog (nullptr for none); the caller frees it.
TSkyMessageForm* CreateMetroMessageForm(TCustomSkyMetroTaskDialog* TaskDialog);
