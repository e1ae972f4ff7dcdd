// The standard controls, drawn by us in the classic look: labels, edits and
// memos, push buttons, check boxes and radio buttons, group boxes, list boxes
// and combo boxes, with the edit, list and combo messages their callers send.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/vcl/Controls.h"

class TStrings;
class TStringList;
class TCustomListBox;
namespace orv::detail {
struct TScrollBarState;
}

// ---- messages of the edit, button, list and combo controls ---------------------------

constexpr UINT EM_GETSEL = 0x00B0;
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_GETRECT = 0x00B2;
constexpr UINT EM_SETRECTNP = 0x00B4;
constexpr UINT EM_SCROLLCARET = 0x00B7;
constexpr UINT EM_GETHANDLE = 0x00BD;
constexpr UINT EM_GETTHUMB = 0x00BE;
constexpr UINT EM_GETMODIFY = 0x00B8;
constexpr UINT EM_SETMODIFY = 0x00B9;
constexpr UINT EM_GETLINECOUNT = 0x00BA;
constexpr UINT EM_LINEINDEX = 0x00BB;
constexpr UINT EM_LINELENGTH = 0x00C1;
constexpr UINT EM_REPLACESEL = 0x00C2;
constexpr UINT EM_GETLINE = 0x00C4;
constexpr UINT EM_LIMITTEXT = 0x00C5;
constexpr UINT EM_SETLIMITTEXT = EM_LIMITTEXT;
constexpr UINT EM_CANUNDO = 0x00C6;
constexpr UINT EM_UNDO = 0x00C7;
constexpr UINT EM_LINEFROMCHAR = 0x00C9;
constexpr UINT EM_EMPTYUNDOBUFFER = 0x00CD;
constexpr UINT EM_SETPASSWORDCHAR = 0x00CC;
constexpr UINT EM_GETFIRSTVISIBLELINE = 0x00CE;
constexpr UINT EM_SETREADONLY = 0x00CF;
constexpr UINT EM_GETPASSWORDCHAR = 0x00D2;
constexpr UINT EM_GETWORDBREAKPROC = 0x00D1;
constexpr UINT EM_SETMARGINS = 0x00D3;
constexpr UINT EM_GETMARGINS = 0x00D4;
constexpr UINT EM_GETLIMITTEXT = 0x00D5;
constexpr UINT EM_POSFROMCHAR = 0x00D6;
constexpr UINT EM_CHARFROMPOS = 0x00D7;

constexpr UINT EN_CHANGE = 0x0300;
// EM_SETMARGINS: which margins WParam sets; EC_USEFONTINFO sets both to a
// share of the font's average character width.
constexpr WPARAM EC_LEFTMARGIN = 0x0001;
constexpr WPARAM EC_RIGHTMARGIN = 0x0002;
constexpr WPARAM EC_USEFONTINFO = 0xFFFF;
constexpr UINT BN_CLICKED = 0;
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_CLICK = 0x00F5;
constexpr WPARAM BST_UNCHECKED = 0;
constexpr WPARAM BST_CHECKED = 1;
constexpr WPARAM BST_INDETERMINATE = 2;

constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_INSERTSTRING = 0x0181;
constexpr UINT LB_DELETESTRING = 0x0182;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETSEL = 0x0185;
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETSEL = 0x0187;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETTEXT = 0x0189;
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_SELECTSTRING = 0x018C;
constexpr UINT LB_GETTOPINDEX = 0x018E;
constexpr UINT LB_FINDSTRING = 0x018F;
constexpr UINT LB_GETSELCOUNT = 0x0190;
constexpr UINT LB_SETTOPINDEX = 0x0197;
constexpr UINT LB_GETITEMRECT = 0x0198;
constexpr UINT LB_SETHORIZONTALEXTENT = 0x0194;
constexpr UINT LB_GETHORIZONTALEXTENT = 0x0193;
constexpr UINT LB_SETITEMHEIGHT = 0x01A0;
constexpr UINT LB_GETITEMHEIGHT = 0x01A1;
constexpr UINT LB_FINDSTRINGEXACT = 0x01A2;
constexpr UINT LB_ITEMFROMPOINT = 0x01A9;
constexpr LRESULT LB_ERR = -1;
constexpr UINT LBN_SELCHANGE = 1;
constexpr UINT LBN_DBLCLK = 2;

constexpr UINT CB_GETEDITSEL = 0x0140;
constexpr UINT CB_LIMITTEXT = 0x0141;
constexpr UINT CB_SETEDITSEL = 0x0142;
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_DELETESTRING = 0x0144;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_INSERTSTRING = 0x014A;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_FINDSTRING = 0x014C;
constexpr UINT CB_SELECTSTRING = 0x014D;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CB_SHOWDROPDOWN = 0x014F;
constexpr UINT CB_FINDSTRINGEXACT = 0x0158;
constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
constexpr LRESULT CB_ERR = -1;

enum TTextLayout { tlTop, tlCenter, tlBottom };
enum TEllipsisPosition { epNone, epPathEllipsis, epEndEllipsis, epWordEllipsis };
enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable, lbVirtual, lbVirtualOwnerDraw };
enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
// odHotLight, odNoAccel (hide the "&" underlines) and the rest: menu items.
enum TOwnerDrawStateFlag {
  odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault, odComboBoxEdit,
  odHotLight, odInactive, odNoAccel, odNoFocusRect
};
using TOwnerDrawState = SetOf<TOwnerDrawStateFlag>;

template <> PTypeInfo TypeInfoOf<TAlignment>();
template <> PTypeInfo TypeInfoOf<TTextLayout>();
template <> PTypeInfo TypeInfoOf<TEllipsisPosition>();
template <> PTypeInfo TypeInfoOf<TEditCharCase>();
template <> PTypeInfo TypeInfoOf<TScrollStyle>();
template <> PTypeInfo TypeInfoOf<TCheckBoxState>();
template <> PTypeInfo TypeInfoOf<TListBoxStyle>();
template <> PTypeInfo TypeInfoOf<TComboBoxStyle>();

using TDrawItemEvent =
    std::function<void(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState State)>;
using TMeasureItemEvent = std::function<void(TWinControl* Control, int Index, int& Height)>;
// The text of item Index of a virtual list box.
using TLBGetDataEvent = std::function<void(TWinControl* Control, int Index, String& Data)>;
using TLBGetDataObjectEvent = std::function<void(TWinControl* Control, int Index, TObject*& DataObject)>;
// The index of the item with text FindString in a virtual list box, or -1.
using TLBFindDataEvent = std::function<int(TWinControl* Control, const String& FindString)>;

// ---- labels ----------------------------------------------------------------------------

class TCustomLabel : public TGraphicControl {
  ORV_CLASS(TCustomLabel, TGraphicControl)

 public:
  explicit TCustomLabel(TComponent* AOwner);

  TAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TTextLayout GetLayout() const { return FLayout; }
  void SetLayout(TTextLayout Value);
  bool GetWordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  bool GetTransparent() const { return !FControlStyle.Contains(csOpaque); }
  void SetTransparent(bool Value);
  bool GetShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool Value);
  TEllipsisPosition GetEllipsisPosition() const { return FEllipsisPosition; }
  void SetEllipsisPosition(TEllipsisPosition Value);
  TWinControl* GetFocusControl() const { return FFocusControl; }
  void SetFocusControl(TWinControl* Value);
  void SetAutoSize(bool Value) override;
  bool CanAutoSize(int& NewWidth, int& NewHeight) override;

 protected:
  void Paint() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Dispatch(TMessage& M) override;
  void TextChanged() override;
  void Loaded() override;
  // The text as drawn: "&" prefixes are kept for DrawText unless ShowAccelChar is off.
  virtual String GetLabelText();
  // Lays out (CALCRECT) or draws the text into Rect with the label's flags.
  void DoDrawText(TRect& Rect, UINT Flags);
  UINT TextFlags() const;

 private:
  void CMDialogChar(TMessage& M);
  TAlignment FAlignment = taLeftJustify;
  TTextLayout FLayout = tlTop;
  bool FWordWrap = false;
  bool FShowAccelChar = true;
  TEllipsisPosition FEllipsisPosition = epNone;
  TWinControl* FFocusControl = nullptr;
};

class TLabel : public TCustomLabel {
  ORV_CLASS(TLabel, TCustomLabel)

 public:
  explicit TLabel(TComponent* AOwner) : TCustomLabel(AOwner) {}
};

// ---- edits and memos -----------------------------------------------------------------

// A single- or multi-line text field. The text lives in the control's own text
// (GetText); lines of a memo are separated by CR LF.
class TCustomEdit : public TCustomControl {
  ORV_CLASS(TCustomEdit, TCustomControl)

 public:
  explicit TCustomEdit(TComponent* AOwner);
  ~TCustomEdit() override;

  int GetMaxLength() const { return FMaxLength; }
  void SetMaxLength(int Value);
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  Char GetPasswordChar() const { return FPasswordChar; }
  void SetPasswordChar(Char Value);
  TEditCharCase GetCharCase() const { return FCharCase; }
  void SetCharCase(TEditCharCase Value);
  bool GetAutoSelect() const { return FAutoSelect; }
  void SetAutoSelect(bool Value) { FAutoSelect = Value; }
  bool GetHideSelection() const { return FHideSelection; }
  void SetHideSelection(bool Value);
  TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  bool GetModified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }

  // Selection: 0-based character positions.
  int GetSelStart();
  void SetSelStart(int Value);
  int GetSelLength();
  void SetSelLength(int Value);
  String GetSelText();
  void SetSelText(const String& Value);
  void SelectAll();
  void ClearSelection();
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  void Undo();
  bool CanUndo() const { return FCanUndo; }
  void Clear() { SetText(String()); }

  TNotifyEvent OnChange;

 protected:
  void Dispatch(TMessage& M) override;
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void DoEnter() override;
  void CMTextChanged(TMessage& M) override;
  void CMFontChanged(TMessage& M) override;
  void WMSetFocus(TMessage& M) override;
  void WMKillFocus(TMessage& M) override;
  void WMSize(TMessage& M) override;
  virtual void Change();
  // What the edit itself does with a key its KeyDown or KeyPress left over:
  // moving the caret, deleting, typing. Descendants that type differently
  // (a masked edit) replace them.
  virtual void EditKeyDown(WORD& Key, TShiftState Shift);
  virtual void EditKeyPress(Char& Key);
  // Pastes text the user gave otherwise than through the clipboard (the
  // primary selection a middle click pastes) at the selection, as the
  // control pastes the clipboard's text: where it takes a paste at all, and
  // in its way (a mask, a field put into edit mode).
  virtual void PasteText(const String& Text);
  // When set, a typed character (a pressed key) changes the text or moves
  // the caret only after the whole KeyPress (KeyDown) chain has run, as the
  // window's default handling of WM_CHAR (WM_KEYDOWN), so that descendants
  // may inspect or drop the key, or prepare for it, before the edit acts.
  bool FTypeAfterKeyPress = false;
  void DefaultHandler(TMessage& Message) override;
  // Puts Text in place of the whole text as typing does (modified, undo,
  // change event), with the caret at Caret.
  void ReplaceEditText(const String& Text, int Caret);

  // Layout: one visual line per entry; a memo wraps, an edit has one line.
  struct TVisualLine {
    int start = 0;   // first character
    int length = 0;  // characters shown (without the line break)
  };
  // The sunken border is drawn inside the client area; a descendant that
  // draws its own frame goes without it.
  virtual bool DrawsBorder() const { return FBorderStyle == bsSingle; }
  virtual bool IsMultiLine() const { return false; }
  virtual bool WrapsWords() const { return false; }
  virtual bool WantsReturns() const { return false; }
  virtual bool WantsTabs() const { return false; }
  // The rectangle text is drawn in, inside border and margins: the
  // formatting rectangle when one was set (EM_SETRECTNP), less the margins
  // of EM_SETMARGINS.
  virtual TRect TextRect();
  void Relayout();
  int LineHeight();
  int LineOfChar(int Pos) const;
  int CharFromPoint(int X, int Y);
  TPoint PosOfChar(int Pos);
  void ScrollCaretIntoView();
  void UpdateCaret();
  // Offers the text the user selected as the desktop's primary selection.
  void OfferSelection();
  void MoveCaret(int Pos, bool Extend);
  // Replaces the selection by Text as the user does: honours MaxLength and CharCase.
  void InsertText(String Text, bool User);
  String DisplayText() const;
  String ApplyCharCase(const String& S) const;

  std::vector<TVisualLine> FLines;
  int FSelStart = 0;  // the anchor
  int FSelEnd = 0;    // the caret
  int FScrollX = 0;
  int FTopLine = 0;

 private:
  void DoSetText(const String& Value);
  void SaveUndo();

  int FMaxLength = 0;
  bool FReadOnly = false;
  Char FPasswordChar = 0;
  TEditCharCase FCharCase = ecNormal;
  bool FAutoSelect = true;
  bool FHideSelection = true;
  TBorderStyle FBorderStyle = bsSingle;
  bool FModified = false;
  bool FSelecting = false;
  bool FCaretCreated = false;
  bool FCanUndo = false;
  String FUndoText;
  int FUndoSelStart = 0;
  int FUndoSelEnd = 0;
  bool FHasFormatRect = false;
  TRect FFormatRect;
  int FLeftMargin = 0;
  int FRightMargin = 0;
};

class TEdit : public TCustomEdit {
  ORV_CLASS(TEdit, TCustomEdit)

 public:
  explicit TEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}
};

class TCustomMemo : public TCustomEdit {
  ORV_CLASS(TCustomMemo, TCustomEdit)

 public:
  explicit TCustomMemo(TComponent* AOwner);
  ~TCustomMemo() override;

  TStrings* GetLines() const { return FLinesList.get(); }
  void SetLines(TStrings* Value);
  bool GetWordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  TScrollStyle GetScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle Value);
  bool GetWantReturns() const { return FWantReturns; }
  void SetWantReturns(bool Value) { FWantReturns = Value; }
  bool GetWantTabs() const { return FWantTabs; }
  void SetWantTabs(bool Value) { FWantTabs = Value; }
  TAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  // The caret as column and line, 0-based.
  TPoint GetCaretPos();

 protected:
  void Dispatch(TMessage& M) override;
  bool IsMultiLine() const override { return true; }
  bool WrapsWords() const override { return FWordWrap; }
  bool WantsReturns() const override { return FWantReturns; }
  bool WantsTabs() const override { return FWantTabs; }
  TRect TextRect() override;
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

 private:
  bool HasVertBar() const { return FScrollBars == ssVertical || FScrollBars == ssBoth; }
  TRect VertBarRect();
  void ScrollTo(int TopLine);

  std::unique_ptr<TStrings> FLinesList;
  bool FWordWrap = true;
  TScrollStyle FScrollBars = ssNone;
  bool FWantReturns = true;
  bool FWantTabs = false;
  TAlignment FAlignment = taLeftJustify;
  bool FDraggingThumb = false;
  int FThumbGrab = 0;
};

class TMemo : public TCustomMemo {
  ORV_CLASS(TMemo, TCustomMemo)

 public:
  explicit TMemo(TComponent* AOwner) : TCustomMemo(AOwner) {}
};

// ---- buttons ----------------------------------------------------------------------------

class TButtonControl : public TCustomControl {
  ORV_CLASS(TButtonControl, TCustomControl)

 public:
  explicit TButtonControl(TComponent* AOwner);

 protected:
  void Dispatch(TMessage& M) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void WMSetFocus(TMessage& M) override;
  void WMKillFocus(TMessage& M) override;
  // Answers Alt+accelerator and plain accelerators of the caption.
  virtual void CMDialogCharHandler(TMessage& M);
  void CMEnabledChanged(TMessage& M) override;
  bool ClicksDisabled() const { return FClicksDisabled; }
  void SetClicksDisabled(bool Value) { FClicksDisabled = Value; }

  bool FClicksDisabled = false;
};

class TButton : public TButtonControl {
  ORV_CLASS(TButton, TButtonControl)

 public:
  explicit TButton(TComponent* AOwner);

  bool GetDefault() const { return FDefault; }
  void SetDefault(bool Value);
  bool GetCancel() const { return FCancel; }
  void SetCancel(bool Value) { FCancel = Value; }
  TModalResult GetModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }
  // The button Enter presses: the focused button, else the default one.
  bool IsActive() const { return FActive; }
  bool IsPressed() const { return FPressed; }
  void Click() override;

 protected:
  void Dispatch(TMessage& M) override;
  void Paint() override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyUp(WORD& Key, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void WMKillFocus(TMessage& M) override;
  // The face inside the frame, for descendants that draw glyphs.
  virtual void DrawFace(TCanvas* Canvas, const TRect& Face, bool Pressed);

  bool FPressed = false;
  bool FMouseInside = false;

 private:
  void CMDialogKeyHandler(TMessage& M);
  void CMFocusChangedHandler(TMessage& M);

  bool FDefault = false;
  bool FCancel = false;
  bool FActive = false;
  bool FSpaceDown = false;
  TModalResult FModalResult = mrNone;
};

class TCustomCheckBox : public TButtonControl {
  ORV_CLASS(TCustomCheckBox, TButtonControl)

 public:
  explicit TCustomCheckBox(TComponent* AOwner);

  bool GetChecked() const override { return FState == cbChecked; }
  void SetChecked(bool Value) override { SetState(Value ? cbChecked : cbUnchecked); }
  TCheckBoxState GetState() const { return FState; }
  void SetState(TCheckBoxState Value);
  bool GetAllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool Value) { FAllowGrayed = Value; }
  TAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  // The next state of a user's click.
  virtual void Toggle();

 protected:
  void Dispatch(TMessage& M) override;
  void Paint() override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyUp(WORD& Key, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void CMDialogCharHandler(TMessage& M) override;
  // The square (or circle) and the text beside it.
  TRect BoxRect();
  TRect CaptionRect();
  virtual bool IsRadio() const { return false; }
  virtual void UserClick() { Toggle(); }

  TCheckBoxState FState = cbUnchecked;
  bool FAllowGrayed = false;
  TAlignment FAlignment = taRightJustify;
  bool FPressed = false;
};

class TCheckBox : public TCustomCheckBox {
  ORV_CLASS(TCheckBox, TCustomCheckBox)

 public:
  explicit TCheckBox(TComponent* AOwner) : TCustomCheckBox(AOwner) {}
};

// Checking a radio button unchecks the radio buttons beside it (same parent).
class TRadioButton : public TCustomCheckBox {
  ORV_CLASS(TRadioButton, TCustomCheckBox)

 public:
  explicit TRadioButton(TComponent* AOwner);
  void SetChecked(bool Value) override;
  void Toggle() override;

 protected:
  bool IsRadio() const override { return true; }
  void UserClick() override;
  void WMSetFocus(TMessage& M) override;
};

// ---- group box --------------------------------------------------------------------------

class TCustomGroupBox : public TCustomControl {
  ORV_CLASS(TCustomGroupBox, TCustomControl)

 public:
  explicit TCustomGroupBox(TComponent* AOwner);
  void AdjustClientRect(TRect& Rect) override;

 protected:
  void Paint() override;
  void Dispatch(TMessage& M) override;
  // The height of the caption band the frame runs through.
  int CaptionHeight();
};

class TGroupBox : public TCustomGroupBox {
  ORV_CLASS(TGroupBox, TCustomGroupBox)

 public:
  explicit TGroupBox(TComponent* AOwner) : TCustomGroupBox(AOwner) {}
};

// ---- list box ---------------------------------------------------------------------------

class TCustomListBox : public TCustomControl {
  ORV_CLASS(TCustomListBox, TCustomControl)

 public:
  explicit TCustomListBox(TComponent* AOwner);
  ~TCustomListBox() override;

  TStrings* GetItems() const;
  void SetItems(TStrings* Value);
  int GetItemIndex() const { return FItemIndex; }
  void SetItemIndex(int Value);
  int GetCount() const;
  bool GetMultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool Value);
  bool GetExtendedSelect() const { return FExtendedSelect; }
  void SetExtendedSelect(bool Value) { FExtendedSelect = Value; }
  bool GetSelected(int Index) const;
  void SetSelected(int Index, bool Value);
  int GetSelCount() const;
  bool GetSorted() const { return FSorted; }
  void SetSorted(bool Value);
  TListBoxStyle GetStyle() const { return FStyle; }
  void SetStyle(TListBoxStyle Value);
  int GetItemHeight();
  void SetItemHeight(int Value);
  int GetTopIndex() const { return FTopIndex; }
  void SetTopIndex(int Value);
  TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  // On: the height drops to the last whole line (not for lines of varying height).
  bool GetIntegralHeight() const { return FIntegralHeight; }
  void SetIntegralHeight(bool Value);
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  int ItemAtPos(const TPoint& Pos, bool Existing);
  TRect ItemRect(int Index);
  // The text of an item: Items[Index], in the virtual styles what OnData gives.
  String ItemText(int Index);
  bool IsVirtual() const { return FStyle == lbVirtual || FStyle == lbVirtualOwnerDraw; }
  // The number of items of a virtual list box.
  void SetCount(int Value);
  int GetHorzPos() const { return FHorzPos; }
  void Clear();
  void ClearSelection();
  void SelectAll();
  // Makes Index visible.
  void ScrollIntoView(int Index);
  // On: typed characters gather into a prefix that selects the first item
  // beginning with it, case folded; a pause of AutoCompleteDelay
  // milliseconds starts a new prefix. Off: a character jumps to the next
  // item beginning with it.
  bool GetAutoComplete() const { return FAutoComplete; }
  void SetAutoComplete(bool Value);
  int GetAutoCompleteDelay() const { return FAutoCompleteDelay; }
  void SetAutoCompleteDelay(int Value) { FAutoCompleteDelay = std::max(0, Value); }
  // The prefix typed so far (empty after a pause).
  const String& GetTypedPrefix() const { return FTypedPrefix; }
  // More than 0: the items flow top to bottom into columns of the list's
  // width divided by Columns, and scroll sideways a column at a time.
  int GetColumns() const { return FColumns; }
  void SetColumns(int Value);
  // The first item, from Start on and wrapping round, that begins with
  // Prefix once both are case folded; a virtual list asks OnDataFind. -1: none.
  int FindPrefix(const String& Prefix, int Start);

  TDrawItemEvent OnDrawItem;
  TMeasureItemEvent OnMeasureItem;
  TLBGetDataEvent OnData;
  TLBGetDataObjectEvent OnDataObject;
  TLBFindDataEvent OnDataFind;

 protected:
  friend class TListBoxStrings;
  // Paints one item in its rectangle: the colours of its state, DrawItem and
  // the focus mark. An empty owner-drawn list is asked once, with Index -1,
  // for the rectangle of its first line.
  virtual void PaintItem(int Index, const TRect& Rect, TOwnerDrawState State);
  // After an item was added or inserted at Index; after item Index with Text
  // was deleted; after all items were removed.
  virtual void ItemInserted(int Index) {}
  virtual void ItemDeleted(int Index, const String& Text) {}
  virtual void ItemsCleared() {}
  bool HorzBarVisible();
  TRect HorzBarRect();
  void SetHorzPos(int Value);
  // The selection mark of an item; raises for an index outside the items.
  bool& SelFlag(int Index) const;
  void Dispatch(TMessage& M) override;
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) override;
  void WMSetFocus(TMessage& M) override;
  void WMKillFocus(TMessage& M) override;
  virtual void DrawItem(int Index, TRect Rect, TOwnerDrawState State);
  virtual void MeasureItem(int Index, int& Height);
  // The user changed the selection: OnClick (and the parent's LBN_SELCHANGE).
  virtual void SelectionChangedByUser();
  void ItemsChanged();
  int ItemHeightOf(int Index);
  TRect ListRect();
  bool VertBarVisible();
  TRect VertBarRect();
  int VisibleCount();
  void MoveSelection(int Index, TShiftState Shift);
  // The column layout: lines per column, column width, and whether the
  // sideways scroll bar shows (more columns than fit).
  struct TColumnLayout {
    int Rows = 1;
    int Width = 1;
    int Total = 0;  // columns the items fill
    bool Bar = false;
  };
  TColumnLayout ColumnLayout();
  orv::detail::TScrollBarState HorzBarState();

  std::unique_ptr<TStrings> FItems;
  int FItemIndex = -1;
  int FTopIndex = 0;
  int FItemHeight = 0;  // 0: from the font
  int FFontItemHeight = 0;  // the font's, once measured; 0: not yet
  int FAnchor = -1;
  int FHorizontalExtent = 0;
  int FHorzPos = 0;
  bool FVertScrollAllowed = true;  // off: never a vertical scroll bar
  int FVirtualCount = 0;
  std::unique_ptr<bool[]> FVirtualSelected;
  bool FMultiSelect = false;
  bool FExtendedSelect = true;
  bool FSorted = false;
  TListBoxStyle FStyle = lbStandard;
  TBorderStyle FBorderStyle = bsSingle;
  bool FIntegralHeight = false;
  bool FDraggingThumb = false;
  int FThumbGrab = 0;
  bool FTracking = false;
  bool FAutoComplete = true;
  int FAutoCompleteDelay = 500;
  String FTypedPrefix;
  std::uint32_t FLastTypedTick = 0;
  int FColumns = 0;
};

class TListBox : public TCustomListBox {
  ORV_CLASS(TListBox, TCustomListBox)

 public:
  explicit TListBox(TComponent* AOwner) : TCustomListBox(AOwner) {}
};

// ---- combo box --------------------------------------------------------------------------

class TComboListWindow;

class TCustomComboBox : public TCustomControl {
  ORV_CLASS(TCustomComboBox, TCustomControl)

 public:
  explicit TCustomComboBox(TComponent* AOwner);
  ~TCustomComboBox() override;

  TStrings* GetItems() const { return FItems.get(); }
  void SetItems(TStrings* Value);
  int GetItemIndex() const { return FItemIndex; }
  void SetItemIndex(int Value);
  TComboBoxStyle GetStyle() const { return FStyle; }
  void SetStyle(TComboBoxStyle Value);
  int GetDropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(int Value) { FDropDownCount = Value; }
  bool GetSorted() const { return FSorted; }
  void SetSorted(bool Value);
  int GetMaxLength() const;
  void SetMaxLength(int Value);
  bool GetDroppedDown() const { return FDroppedDown; }
  void SetDroppedDown(bool Value);
  int GetSelStart();
  void SetSelStart(int Value);
  int GetSelLength();
  void SetSelLength(int Value);
  void SelectAll();
  void Clear();
  // The edit field of a csDropDown combo (nullptr for csDropDownList).
  TCustomEdit* GetEditControl() const { return FEdit; }
  // The drop-down list while it is open.
  TCustomListBox* GetListControl() const;

  TNotifyEvent OnChange;
  TNotifyEvent OnSelect;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;

 protected:
  friend class TComboListWindow;
  void Dispatch(TMessage& M) override;
  void Paint() override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void WMSetFocus(TMessage& M) override;
  void WMKillFocus(TMessage& M) override;
  void WMSize(TMessage& M) override;
  void CMTextChanged(TMessage& M) override;
  void CMEnabledChanged(TMessage& M) override;
  virtual void Change();
  virtual void Select();
  virtual void DropDown();
  virtual void CloseUp();
  TRect ButtonRect();
  TRect FieldRect();
  void LayoutEdit();
  // Chooses an item as the user does: sets the text, then OnSelect and OnChange.
  void SelectByUser(int Index);
  void ItemsChanged();

  std::unique_ptr<TStrings> FItems;
  TCustomEdit* FEdit = nullptr;
  TComboListWindow* FList = nullptr;
  int FItemIndex = -1;
  TComboBoxStyle FStyle = csDropDown;
  int FDropDownCount = 8;
  bool FSorted = false;
  bool FDroppedDown = false;
  bool FSyncing = false;
};

class TComboBox : public TCustomComboBox {
  ORV_CLASS(TComboBox, TCustomComboBox)

 public:
  explicit TComboBox(TComponent* AOwner) : TCustomComboBox(AOwner) {}
};

namespace orv::detail {
// Colour of a control's text for its enabled state.
TColor ControlTextColor(TControl* Control);
// The rectangle of DrawText for Text in the canvas's font (CALCRECT), at most MaxWidth wide.
TRect MeasureText(TCanvas* Canvas, const String& Text, int MaxWidth, UINT Flags);

// The item messages that list boxes and combo boxes share.
enum class TItemMessage { Add, Insert, Delete, Count, GetText, GetTextLen, Find, FindExact };
// Answers one of them on `Items` as both controls do: the message's result, -1
// (LB_ERR, CB_ERR) for a bad index or nothing found. Find searches from the item
// after WParam (-1: from the start), wraps round, and compares case-insensitively.
LRESULT AnswerItemMessage(TStrings* Items, TItemMessage Kind, WPARAM WParam, LPARAM LParam);
}  // namespace orv::detail
