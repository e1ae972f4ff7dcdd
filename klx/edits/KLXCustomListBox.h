// TKLXCustomListBox: a list box that always paints its own items, with
// selection and disabled colours, grid lines, a bevelled focus mark,
// multi-line items with measured heights, treatment of over-long texts (an
// ellipsis, a horizontal extent, or a hint with the whole text), 3-D text,
// a flat border, transparency over the parent's background, and an in-place
// editor that inserts, edits and deletes items from the keyboard. It shows
// validation messages as items. TKLXExtListBox publishes it.
#pragma once
#include <memory>

#include "klx/controls/KLXErrorMessageDisplay.h"
#include "klx/core/KLXBackground.h"
#include "klx/core/KLXCustomComponent.h"
#include "klx/core/KLXThemes.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"

// Keeps the look, theme and editor settings of an owner-drawn list box and hooks into the list
// box's own painting, measuring, key, mouse and item events. The setters change fields that start
// with the defaults given at their declarations. The virtual methods in the public part are the
// points where a derived list can supply other texts, sizes or editing rules. Editing shares
// FEdit, FEditIndex, FClosing and FDeadEdit: ShowEditor starts it, and CommitEditor, CancelEditor
// or CloseEditor ends it. The list box itself implements the interfaces for transparent
// backgrounds and for error messages.
class TKLX3DCaption;
class THintWindow;

// These values are combined in a set (TKLXListBoxEditOptions), so each permission can be switched
// on without the others. FEditOptions has no initial members written at its declaration.
enum TKLXListBoxEditOption { lboAllowDelete, lboAllowEdit, lboAllowInsert, lboNo3DFrame, lboSelectText };
// The specialisation has to be declared before any code uses TypeInfoOf for this type; otherwise
// the compiler could instantiate the general template there, and the program would be ill-formed.
template <> PTypeInfo TypeInfoOf<TKLXListBoxEditOption>();
using TKLXListBoxEditOptions = SetOf<TKLXListBoxEditOption>;
template <> PTypeInfo TypeInfoOf<TKLXListBoxEditOptions>();
// One value is held at a time, unlike the edit options, so an ellipsis, the horizontal scroll bar
// and the hint exclude one another. FLargeTextOptions starts as lbltNone.
enum TKLXListBoxLargeTextOptions { lbltNone, lbltEndEllipsis, lbltPathEllipsis, lbltHorzScrollBar, lbltShowHint };
template <> PTypeInfo TypeInfoOf<TKLXListBoxLargeTextOptions>();

using TKLXListBoxEditShowEvent = std::function<void(TObject* Sender, int Index, bool& Cancel)>;
using TKLXListBoxEditMeasureEvent = std::function<void(TObject* Sender, int Index, int& Height)>;
using TKLXListBoxEditChangeEvent = std::function<void(TObject* Sender, int Index)>;

// The in-place editor of the list box.
class TKLXCustomListBoxEdit : public TMemo {
  ORV_CLASS(TKLXCustomListBoxEdit, TMemo)

 public:
  explicit TKLXCustomListBoxEdit(TComponent* AOwner) : TMemo(AOwner) {}
};

class TKLXCustomListBox : public TCustomListBox, public IKLXBackground, public IKLXErrorMessageDisplay {
  ORV_CLASS(TKLXCustomListBox, TCustomListBox)

 public:
  explicit TKLXCustomListBox(TComponent* AOwner);
  // Defined out of line because FFont3D is a unique_ptr to a class that is only forward-declared
  // here. Deleting it needs the complete type, so an inline or defaulted destructor in this header
  // would not compile for users that lack that definition.
  ~TKLXCustomListBox() override;

  TKLXThemeMode UseThemeMode();
  // Asks UseThemeMode instead of reading FThemeMode, so the answer follows the mode that method
  // works out and not simply the value stored by SetThemeMode.
  bool IsThemed() { return UseThemeMode() != ttmNone; }
  // Needs both the wish (FTransparent) and a background to draw. With FTransparent off, the &&
  // stops early and BackBitmapCheck is not called. Code that wants the bare setting uses
  // isTransparentSet.
  bool IsBackTransparent() { return FTransparent && BackBitmapCheck(); }

  void ClearSelection();
  void DeleteSelected();
  // Scrolls sideways with a scroll code (SB_LEFT ...).
  void MoveHorz(WORD Flag);
  // Passes -1 where an item index would stand, since the item does not exist yet. An override of
  // ShowEditor has to accept that value together with Insert set to true.
  void AddItemByEditor() { ShowEditor(true, -1); }
  void DisplayEditor(int Index);
  // Goes straight to the virtual CloseEditor and calls neither CommitEditor nor CancelEditor
  // itself, so an override of CloseEditor also takes effect here.
  void HideEditor() { CloseEditor(); }

  // Overridable operations.
  virtual void ObjectChange(TObject* Sender);
  virtual int GetItemWidth(int Index);
  virtual int CalcItemsHeight(bool FromTopIndex, bool SetHeights);
  // A virtual list box gets its items from its owner and stores no strings, so there is nothing
  // for an editor to write into. An override that allows editing there must also provide the
  // storage.
  virtual bool CanEdit() { return !IsVirtual(); }
  virtual void GetItemRect(int Index, TRect& Rect);
  virtual void GetItemText(int Index, String& Text);
  virtual void DoThemeChanged();
  virtual void DoSelect();
  // Items count from 0, so the default of -1 matches none of them. A derived list returns a real
  // index to single out one item.
  virtual int GetSpecialIndex() { return -1; }
  virtual void ShowEditor(bool Insert, int Index);
  virtual void CloseEditor();

  // IKLXBackground
  TBitmap* BackBitmap() override;
  bool BackBitmapCheck() override;
  bool BackDrawArea(TCanvas* Canvas, const TRect& dest, const TPoint& src, WORD flags) override;
  bool isTransparentSet() override { return FTransparent; }
  TPoint BackMapPoint(const TPoint& aValue) override;
  HPALETTE BackBitmapPalette() override;
  void BackUpdate() override;
  // Works as a pair with BackControlCount: null goes with a count of 0. A derived class that
  // offers controls has to override both, or the count and the lookup disagree.
  TControl* BackControl(int) override { return nullptr; }
  int BackControlCount() override { return 0; }
  // IKLXErrorMessageDisplay: a non-empty message becomes a new item.
  void SetErrorMessage(const String& Value, int ErrorLevel) override;
  void GetLastErrorMessage(String& Value) override;
  long QueryInterface(const TGUID& iid, void** obj) override;
  // This one override serves both interface bases and forwards to the list box, so references
  // taken through either interface follow the same counting rule as the component itself.
  int _AddRef() override { return TCustomListBox::_AddRef(); }
  int _Release() override { return TCustomListBox::_Release(); }

  // Properties.
  bool GetBeveledFocus() const { return FBeveledFocus; }
  void SetBeveledFocus(bool Value);
  // The shadow colour is stored in FBevelFocusDarkColor; the property and the field go by
  // different names.
  TColor GetBevelFocusShadowColor() const { return FBevelFocusDarkColor; }
  void SetBevelFocusShadowColor(TColor Value);
  TColor GetBevelFocusLightColor() const { return FBevelFocusLightColor; }
  void SetBevelFocusLightColor(TColor Value);
  // Reads a flag, not an event: FMeasureItem is a bool, and MeasureItem is the separate override
  // that receives an item's height by reference.
  bool GetMeasureItemEvent() const { return FMeasureItem; }
  void SetMeasureItemEvent(bool Value);
  const String& GetAbout() const { return FAbout; }
  void SetAbout(const String& Value) { FAbout = Value; }
  // The list box keeps ownership through the unique_ptr. Callers must not delete the result or
  // hold it beyond the list box's life.
  TKLX3DCaption* GetFont3D() const { return FFont3D.get(); }
  void SetFont3D(TKLX3DCaption* Value);
  bool GetTransparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  bool GetHideSelection() const { return FHideSelection; }
  void SetHideSelection(bool Value);
  BYTE GetMargin() const { return FMargin; }
  // The parameter is a BYTE, so a larger integer is reduced modulo 256 before the method sees it:
  // 300 arrives as 44.
  void SetMargin(BYTE Value);
  TColor GetHorzGridColor() const { return FHorzGridColor; }
  void SetHorzGridColor(TColor Value);
  TPenStyle GetHorzGridStyle() const { return FHorzGridStyle; }
  void SetHorzGridStyle(TPenStyle Value);
  bool GetHorzGridLine() const { return FHorzGridline; }
  void SetHorzGridLine(bool Value);
  bool GetVerticalScrollBar() const { return FVertical; }
  void SetVerticalScrollBar(bool Value);
  bool GetFlat() const { return FFlat; }
  void SetFlat(bool Value);
  TColor GetSelectedColor() const { return FSelectedColor; }
  void SetSelectedColor(TColor Value);
  TColor GetDisabledColor() const { return FDisabledColor; }
  void SetDisabledColor(TColor Value);
  TColor GetSelectedFontColor() const { return FSelectedFontColor; }
  void SetSelectedFontColor(TColor Value);
  TFontStyles GetSelectedFontStyle() const { return FSelectedFontStyle; }
  void SetSelectedFontStyle(TFontStyles Value);
  bool GetHideFocus() const { return FHideFocus; }
  void SetHideFocus(bool Value);
  int GetScrollWidth() const { return FHorzWidth; }
  bool GetItemAutoHeight() const { return FAutoHeight; }
  void SetItemAutoHeight(bool Value);
  TKLXListBoxEditOptions GetEditOptions() const { return FEditOptions; }
  void SetEditOptions(TKLXListBoxEditOptions Value);
  TKLXListBoxLargeTextOptions GetLargeTextOptions() const { return FLargeTextOptions; }
  void SetLargeTextOptions(TKLXListBoxLargeTextOptions Value);
  bool GetMultiLine() const { return FMultiLine; }
  void SetMultiLine(bool Value);
  // FEdit starts as null, so callers have to test the result before using it.
  TKLXCustomListBoxEdit* GetEditControl() const { return FEdit; }
  int GetEditIndex() const { return FEditIndex; }
  // A narrower view of the theme mode: true for ttmPlatform alone. False therefore does not mean
  // unthemed, because another mode than ttmNone also reads as false; IsThemed answers that
  // question.
  bool GetCtlXP() const { return FThemeMode == ttmPlatform; }
  void SetCtlXP(bool Value);
  TKLXThemeMode GetThemeMode() const { return FThemeMode; }
  void SetThemeMode(TKLXThemeMode Value);
  bool GetThemeGlobalMode() const { return FThemeGlobalMode; }
  void SetThemeGlobalMode(bool Value);
  bool GetVirtualMode() const { return FVirtual; }
  void SetVirtualMode(bool Value);
  // The long-text hint window, null until first needed.
  THintWindow* GetHintWindow() const { return FHintWindow; }

  TNotifyEvent OnSelect;
  // The handler answers through Cancel, which is passed by reference; OnEditMeasure returns its
  // Height in the same way.
  TKLXListBoxEditShowEvent OnEditShow;
  TKLXListBoxEditMeasureEvent OnEditMeasure;
  TKLXListBoxEditChangeEvent OnEditChange;
  TNotifyEvent OnEditHide;

 protected:
  void Dispatch(TMessage& M) override;
  void DefineProperties(TFiler* Filer) override;
  void Paint() override;
  void PaintItem(int Index, const TRect& Rect, TOwnerDrawState State) override;
  void DrawItem(int Index, TRect Rect, TOwnerDrawState State) override;
  void MeasureItem(int Index, int& Height) override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void SelectionChangedByUser() override;
  void ItemInserted(int Index) override;
  void ItemDeleted(int Index, const String& Text) override;
  void ItemsCleared() override;
  void UpdateStyle();
  void ApplyScrollWidth();
  void RecalcScrollWidth();
  void PaintBack(const TRect& R);
  void DrawBorder();
  void HideLongTextHint();
  void UpdateLongTextHint();
  void UpdateMultiLineScrollBar();
  void EditExit(TObject* Sender);
  void EditKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  // Enter in the editor: the text goes into the list.
  void CommitEditor();
  // Escape in the editor: an item inserted for it is removed again.
  void CancelEditor();
  void WMKillFocus(TMessage& M) override;

 private:
  void ReadCtlXP(TReader* Reader);

  String FAbout;
  bool FMultiLine = false;
  std::unique_ptr<TKLX3DCaption> FFont3D;
  int FLast = -1;
  bool FTransparent = false;
  TKLXListBoxEditOptions FEditOptions;
  int FEditIndex = -1;
  bool FVertical = true;
  bool FMouseOver = false;
  bool FFlat = false;
  bool FHideFocus = false;
  bool FHorzGridline = false;
  TColor FDisabledColor = clWindow;
  // clHighlight and clHighlightText are system colours that follow the user's desktop settings,
  // and they belong together: changing one alone can leave selected text hard to read. clSilver,
  // clWhite and clGray below are fixed colours.
  TColor FSelectedColor = clHighlight;
  TColor FSelectedFontColor = clHighlightText;
  TColor FHorzGridColor = clSilver;
  TPenStyle FHorzGridStyle = psSolid;
  int FHorzWidth = 0;
  bool FHideSelection = false;
  TKLXCustomListBoxEdit* FEdit = nullptr;
  TKLXListBoxLargeTextOptions FLargeTextOptions = lbltNone;
  BYTE FMargin = 1;
  TFontStyles FSelectedFontStyle;
  THintWindow* FHintWindow = nullptr;
  bool FVirtual = false;
  bool FAutoHeight = false;
  bool FBeveledFocus = false;
  TColor FBevelFocusLightColor = clWhite;
  TColor FBevelFocusDarkColor = clGray;
  bool FMeasureItem = false;
  TKLXThemeMode FThemeMode = ttmPlatform;
  bool FThemeGlobalMode = false;
  bool FClosing = false;  // the editor is being closed
  TKLXCustomListBoxEdit* FDeadEdit = nullptr;  // a closed editor not freed yet
};

// Adds no fields or overrides and inherits the constructors, so a change of behaviour belongs in
// TKLXCustomListBox.
class TKLXExtListBox : public TKLXCustomListBox {
  ORV_CLASS(TKLXExtListBox, TKLXCustomListBox)

 public:
  using TKLXCustomListBox::TKLXCustomListBox;
};
