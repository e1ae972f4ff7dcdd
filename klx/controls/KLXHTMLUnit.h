// The KLX HTML renderer: a caption in a small HTML-like mark-up becomes a
// flat list of items (runs of text in one font, breaks, list marks, images,
// rules, indents, check boxes and radio buttons, embedded controls,
// variables), word-wrapped while it is read, laid out in lines, drawn onto
// any canvas and hit-tested for links and inputs.
//
// The unit is split by concern: KLXHTMLUnit.cpp holds the items, the data
// object, the renderer object and the unit tables; KLXHTMLUnitParse.cpp the
// reading of the mark-up; KLXHTMLUnitLayout.cpp measuring, line layout and
// hit testing; KLXHTMLUnitDraw.cpp drawing; KLXHTMLUnitInput.cpp the input
// and control items.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"

class TKLXHookComponent;
class TKLXList;
class TKLXHTMLData;
class TKLXHTMLRender;
class TKLXHTMLInputItem;
class TKLXHTMLControlPainter;
class TStringList;

enum TKLXHTMLItemType {
  hitChar, hitSoftBreak, hitBreak, hitPara, hitBitmap, hitHR, hitLI, hitUL, hitOL, hitIndent, hitInput, hitControl,
  hitVar
};

// Bits of an item's state.
inline constexpr std::uint32_t KLXHTMLLinkBit = 0x1;
inline constexpr std::uint32_t KLXHTMLSubBit = 0x2;
inline constexpr std::uint32_t KLXHTMLSuperBit = 0x4;
inline constexpr std::uint32_t KLXHTMLAbsIndentBit = 0x8;        // hitIndent: x is set, not advanced
inline constexpr std::uint32_t KLXHTMLClosingParaBit = 0x80000000;  // the break came from "</p>"

// A run's text width not measured yet.
inline constexpr int KLXHTMLNotMeasured = -1;

// Line alignment in the low word of a break item's parameters.
inline constexpr int KLXHTMLAlignLeft = 0;
inline constexpr int KLXHTMLAlignCenter = 1;
inline constexpr int KLXHTMLAlignRight = 2;

// One item of a parsed text. Every item of a parse is made as a copy of the
// item current at that moment, so font, link and indent flow on.
class TKLXHTMLItem : public TObject {
  ORV_CLASS(TKLXHTMLItem, TObject)

 public:
  explicit TKLXHTMLItem(TKLXHTMLData* AOwner);

  // The item as mark-up; only input and control items have one.
  virtual String GetHTMLText() const { return {}; }
  virtual int GetWidth();
  // BaseLine receives the descent of a run's font.
  virtual int GetHeight(int& BaseLine);
  // Copies font, colours, link, indent, colour nesting and state bits; not
  // the kind, text, sizes, transparency or tag.
  virtual void Assign(const TKLXHTMLItem* Source);

  bool IsLink() const { return (FBoolState & KLXHTMLLinkBit) != 0; }
  bool IsSub() const { return (FBoolState & KLXHTMLSubBit) != 0; }
  bool IsSuper() const { return (FBoolState & KLXHTMLSuperBit) != 0; }
  bool IsBreak() const;
  const String& GetLinkRef() const { return FLinkRef; }
  const String& GetText() const { return FText; }
  bool GetTransparent() const { return FTransparent; }
  TKLXHTMLItemType GetItemType() const { return FItemType; }
  TKLXHTMLData* GetOwner() const { return FOwner; }
  // Appends to a run's text, keeping its measured width up to date.
  void AppendText(const String& S);
  // Takes the last character off a run's text.
  void DropLastChar();
  void TextChanged() { FTWidth = KLXHTMLNotMeasured; }

  TKLXHTMLData* FOwner;
  TKLXHTMLItemType FItemType = hitChar;
  String FText;
  TFontStyles FontStyle;
  int FontHeight = 0;
  TColor FontBgColor = clNone;
  TColor FontColor = clWindowText;
  String FLinkRef;
  String FFontRef;
  int FFntCnt = 0;
  // The widths are kept in full integers: a long unwrapped line is wider
  // than 16 bits can hold.
  int FTWidth = KLXHTMLNotMeasured;
  int FWidth = 0;
  int FHeight = 0;
  int FIndent = 0;
  std::uint32_t FBoolState = 0;
  bool FTransparent = false;
  int FTag = 0;
};

// An item that starts a line: soft, forced and paragraph breaks, list items
// and list starts.
class TKLXHTMLBreakItem : public TKLXHTMLItem {
  ORV_CLASS(TKLXHTMLBreakItem, TKLXHTMLItem)

 public:
  using TKLXHTMLItem::TKLXHTMLItem;

  void Assign(const TKLXHTMLItem* Source) override;
  void AssignBreakProps(const TKLXHTMLBreakItem* Source);
  int Alignment() const { return static_cast<int>(FParams & 0x3); }
  int LineDescent() const { return static_cast<int>(FParams >> 16); }

  std::uint32_t FParams = 0;  // low word alignment, high word the line's descent
  int FListLevel = 0;
  int FListItemN = 0;
};

using TKLXHTMLImageNeededEvent = std::function<void(TObject* Sender, const String& SourceName, TPicture* Image)>;
using TElHTMLImageNeededEvent = std::function<void(TObject* Sender, const String& Src, TBitmap*& Image)>;
using TKLXHTMLInputItemChangedEvent = std::function<void(TObject* Sender, TKLXHTMLInputItem* InputItem)>;
using TKLXHTMLVariableNeededEvent =
    std::function<void(TObject* Sender, const String& aVarName, String& aVarValue)>;
using TKLXHTMLControlPositionNeededEvent =
    std::function<void(TObject* Sender, TControl* aControl, void* aData, int& X, int& Y)>;
using TKLXHTMLControlVisibilityNeededEvent =
    std::function<void(TObject* Sender, TControl* aControl, void* aData, bool& aVisible)>;
using TKLXHTMLControlCreatedEvent = std::function<void(TObject* Sender, TControl* aControl)>;
using TKLXHTMLTagFoundEvent = std::function<void(TObject* Sender, String& Tag, TKLXHTMLItem*& Item,
                                                 TStringList*& Params, bool aClosing, bool aSupported)>;
using TKLXHTMLLinkClickEvent = std::function<void(TObject* Sender, const String& HRef)>;

// One parsed text: its items, the focusable ones among them, and the
// settings the parse and the drawing use.
class TKLXHTMLData : public TObject {
  ORV_CLASS(TKLXHTMLData, TObject)

 public:
  TKLXHTMLData();
  ~TKLXHTMLData() override;

  // Frees every item and empties the lists.
  void ClearArray();
  int LineCount();
  String GenerateHTML();
  int GetItemCount() const;
  // The item at a position from 0; nil outside.
  TKLXHTMLItem* GetItem(int Index);
  TKLXList* GetArray() const { return FArray.get(); }
  TKLXList* GetControlsArray() const { return FControlsArray.get(); }
  TStringList* GetRadioList() const { return FRadioList.get(); }
  TKLXHTMLRender* GetRender() const { return FRender; }
  void SetRender(TKLXHTMLRender* Value) { FRender = Value; }

  TSize GetTextSize() const { return FTextSize; }
  TColor GetLinkColor() const { return FLinkColor; }
  void SetLinkColor(TColor Value) { FLinkColor = Value; }
  TColor GetDefaultBgColor() const { return FDefaultBgColor; }
  void SetDefaultBgColor(TColor Value) { FDefaultBgColor = Value; }
  TColor GetDefaultColor() const { return FDefaultColor; }
  void SetDefaultColor(TColor Value) { FDefaultColor = Value; }
  TFontStyles GetLinkStyle() const { return FLinkStyle; }
  void SetLinkStyle(TFontStyles Value) { FLinkStyle = Value; }
  int GetLineSpacing() const { return FLineSpacing; }
  void SetLineSpacing(int Value) { FLineSpacing = Value; }
  int GetLineGap() const { return FLineGap; }
  void SetLineGap(int Value) { FLineGap = Value; }
  TFontStyles GetDefaultStyle() const { return FDefaultStyle; }
  void SetDefaultStyle(TFontStyles Value) { FDefaultStyle = Value; }
  int GetDefaultHeight() const { return FDefaultHeight; }
  void SetDefaultHeight(int Value) { FDefaultHeight = Value; }
  const String& GetDefaultFont() const { return FDefaultFont; }
  void SetDefaultFont(const String& Value) { FDefaultFont = Value; }
  TFontCharset GetCharset() const { return FCharset; }
  void SetCharset(TFontCharset Value) { FCharset = Value; }
  int GetMaxWidth() const { return FMaxWidth; }
  void SetMaxWidth(int Value) { FMaxWidth = Value; }
  TColor GetHighlightBgColor() const { return FHighlightBgColor; }
  void SetHighlightBgColor(TColor Value) { FHighlightBgColor = Value; }
  TColor GetHighlightColor() const { return FHighlightColor; }
  void SetHighlightColor(TColor Value) { FHighlightColor = Value; }
  TKLXHTMLItem* GetSelectedItem() const { return FSelectedItem; }
  // A control item's windowed control receives the focus.
  void SetSelectedItem(TKLXHTMLItem* Value);
  const TRect& GetRect() const { return FRect; }
  void SetRect(const TRect& Value) { FRect = Value; }
  TKLXHTMLInputItem* GetActiveItem() const { return FActiveItem; }
  // A change is reported through the renderer's OnChange.
  void SetActiveItem(TKLXHTMLInputItem* Value);
  int GetHOffset() const { return FHOffset; }
  void SetHOffset(int Value) { FHOffset = Value; }
  int GetVOffset() const { return FVOffset; }
  void SetVOffset(int Value) { FVOffset = Value; }
  void* GetAuxData() const { return FAuxData; }
  void SetAuxData(void* Value) { FAuxData = Value; }

 private:
  friend class TKLXHTMLRender;
  friend class TKLXHTMLParser;

  std::unique_ptr<TKLXList> FArray;
  std::unique_ptr<TKLXList> FControlsArray;
  std::unique_ptr<TStringList> FRadioList;
  TKLXHTMLRender* FRender = nullptr;
  TColor FLinkColor = clBlue;
  TColor FDefaultColor = clWindowText;
  TFontStyles FLinkStyle{fsUnderline};
  TFontStyles FDefaultStyle;
  int FDefaultHeight = -11;
  TFontCharset FCharset = 0;
  String FDefaultFont = u"MS Sans Serif";
  int FLineSpacing = 0;
  int FLineGap = 0;
  int FMaxWidth = 0;
  TColor FDefaultBgColor = clNone;
  TColor FHighlightBgColor = 0;
  TColor FHighlightColor = 0;
  TKLXHTMLItem* FSelectedItem = nullptr;
  TRect FRect{};
  TSize FTextSize{};
  TKLXHTMLInputItem* FActiveItem = nullptr;
  int FHOffset = 0;
  int FVOffset = 0;
  void* FAuxData = nullptr;
};

// Owns the parsed form of one text, lays it out, draws it, answers what lies
// under a point, and follows the key and mouse messages of the control that
// shows it.
class TKLXHTMLRender : public TObject {
  ORV_CLASS(TKLXHTMLRender, TObject)

 public:
  TKLXHTMLRender();
  ~TKLXHTMLRender() override;

  // A data object for the caller, who frees it with DestroyData.
  TKLXHTMLData* CreateData();
  void DestroyData(TKLXHTMLData* Data);
  // Nil makes the renderer's own data current again.
  void SetData(TKLXHTMLData* NewData);
  TKLXHTMLData* GetData() const { return FData; }
  // Measures on a new memory context compatible with DC; the context and
  // bitmap it replaces are released.
  void SetDC(HDC DC);
  TCanvas* GetMeasureCanvas() const { return FCanvas.get(); }

  void PrepareText(const String& Text, int MaxWidth, bool AutoWrap);
  void PrepareToData(const String& Text, int MaxWidth, bool AutoWrap, TKLXHTMLData*& CurData);

  void DrawText(TCanvas* Canvas, const TPoint& SrcPoint, const TRect& R, TColor AdjustFromColor);
  void DrawTextEx(TCanvas* ACanvas, const TPoint& ASrcPoint, const TRect& AR, bool UseOverColors, TColor AColor,
                  TColor ABkColor, TColor ASelColor, TColor ASelBkColor, TColor AAdjustFromColor);

  // The item under a point of R (the rectangle last drawn into when R has
  // no width), scrolled by SrcPoint; nil when none.
  TKLXHTMLItem* GetItemAt(const TPoint& Point, const TPoint& SrcPoint, const TRect& R);
  bool IsCursorOverLink(const TPoint& Point, const TPoint& SrcPoint, const TRect& R, String& href);
  void SelectLinkAt(const TPoint& Point, const TPoint& SrcPoint, const TRect& R);
  void SelectNextLink();
  void SelectPrevLink();
  void SelectNextSuitableItem();
  void SelectPrevSuitableItem();
  TKLXHTMLInputItem* FindInputItemByName(const String& AName, TKLXHTMLInputItem* FindFrom);
  void MouseMoveTransfer(TShiftState Shift, int X, int Y, const TRect& R);
  void ClickTransfer(int X, int Y, const TRect& R);
  void KeyDownTransfer(WORD& Key, TShiftState Shift);
  String AsText();

  bool GetDoubleBuffered() const { return FDoubleBuffered; }
  void SetDoubleBuffered(bool Value) { FDoubleBuffered = Value; }
  bool GetLinkSelect() const { return FLinkSelect; }
  void SetLinkSelect(bool Value) { FLinkSelect = Value; }
  TControl* GetControl() const;
  void SetControl(TControl* Value);

  const TElHTMLImageNeededEvent& GetOnImageNeeded() const { return FOnImageNeeded; }
  void SetOnImageNeeded(TElHTMLImageNeededEvent Value) { FOnImageNeeded = std::move(Value); }
  const TKLXHTMLImageNeededEvent& GetOnImageNeededEx() const { return FOnImageNeededEx; }
  void SetOnImageNeededEx(TKLXHTMLImageNeededEvent Value) { FOnImageNeededEx = std::move(Value); }
  const TNotifyEvent& GetOnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }
  void SetOnInputItemChecked(TKLXHTMLInputItemChangedEvent Value) { FOnInputItemChecked = std::move(Value); }
  void SetOnInputItemTextChanged(TKLXHTMLInputItemChangedEvent Value) { FOnInputItemTextChanged = std::move(Value); }
  void SetOnVariableNeeded(TKLXHTMLVariableNeededEvent Value) { FOnVariableNeeded = std::move(Value); }
  void SetOnAdjustControlPosition(TKLXHTMLControlPositionNeededEvent Value) {
    FOnAdjustControlPosition = std::move(Value);
  }
  void SetOnSetControlVisibility(TKLXHTMLControlVisibilityNeededEvent Value) {
    FOnSetControlVisibility = std::move(Value);
  }
  void SetOnControlCreated(TKLXHTMLControlCreatedEvent Value) { FOnControlCreated = std::move(Value); }
  void SetOnTagFound(TKLXHTMLTagFoundEvent Value) { FOnTagFound = std::move(Value); }

  virtual void DoImageNeeded(const String& Src, TPicture* Image);
  virtual void DoImageNeededBitmap(const String& Src, TBitmap*& Image);
  virtual void DoTagFound(String& Tag, TKLXHTMLItem*& Item, TStringList*& Params, bool aClosing, bool aSupported);
  void DoVariableNeeded(const String& aVarName, String& aVarValue);
  void DoAdjustControlPosition(TControl* aControl, void* aData, int& X, int& Y);
  void DoSetControlVisibility(TControl* aControl, void* aData, bool& aVisible);
  void DoControlCreated(TControl* aControl);
  void DoInputItemChecked(TKLXHTMLInputItem* Item);
  void DoInputItemTextChanged(TKLXHTMLInputItem* Item);
  void Change();

  // Sets the measuring canvas's font to that of an item.
  void SelectItemFont(const TKLXHTMLItem* Item);
  // The width of a run's text in its font, measured single-line.
  int MeasureText(const TKLXHTMLItem* Item, const String& Text);

  // The list counter of the parse: -1 in a bulleted list, the next number in
  // an ordered one.
  int FCurListItem = -1;

 private:
  friend class TKLXHTMLParser;

  void HookMessage(TObject* Sender, TMessage& Message, bool& Handled);
  // Sets every item's size and the data's text size.
  void CalcTokenSizes(TKLXHTMLData* Data);
  int LineStartX(TKLXHTMLBreakItem* Line, int Width);

  bool FLinkSelect = false;
  std::unique_ptr<TKLXHookComponent> FHook;
  TKLXHTMLImageNeededEvent FOnImageNeededEx;
  TElHTMLImageNeededEvent FOnImageNeeded;
  std::unique_ptr<TKLXHTMLData> FIntData;
  TKLXHTMLData* FData = nullptr;
  std::unique_ptr<TCanvas> FCanvas;
  std::unique_ptr<TBitmap> FBitmap;
  HDC FMeasureDC = nullptr;
  HBITMAP FMeasureBitmap = nullptr;
  HGDIOBJ FSaveObj = nullptr;
  TNotifyEvent FOnChange;
  TKLXHTMLInputItemChangedEvent FOnInputItemChecked;
  TKLXHTMLInputItemChangedEvent FOnInputItemTextChanged;
  TKLXHTMLVariableNeededEvent FOnVariableNeeded;
  TKLXHTMLControlPositionNeededEvent FOnAdjustControlPosition;
  TKLXHTMLControlVisibilityNeededEvent FOnSetControlVisibility;
  TKLXHTMLControlCreatedEvent FOnControlCreated;
  TKLXHTMLTagFoundEvent FOnTagFound;
  bool FDoubleBuffered = true;
};

// ---- input and control items ----

enum TKLXHTMLInputType { itCheckBox, itRadioButton };

// A check box or radio button drawn by the renderer.
class TKLXHTMLInputItem : public TKLXHTMLItem {
  ORV_CLASS(TKLXHTMLInputItem, TKLXHTMLItem)

 public:
  explicit TKLXHTMLInputItem(TKLXHTMLData* AOwner);
  ~TKLXHTMLInputItem() override;

  String GetHTMLText() const override;
  void Assign(const TKLXHTMLItem* Source) override;
  // A radio button that is checked unchecks the others of its group.
  bool GetChecked() const { return FChecked; }
  void SetChecked(bool Value);
  const String& GetName() const { return FName; }
  const String& GetValue() const { return FValue; }
  void SetValue(const String& Value);
  TKLXHTMLInputType GetInputType() const { return FInputType; }
  void SetInputType(TKLXHTMLInputType Value);
  TKLXHTMLControlPainter* GetPainter() const { return FControlPainter.get(); }
  void Click();
  void KeyDownTransfer(WORD& Key, TShiftState Shift);

  bool FChecked = false;
  TKLXHTMLInputType FInputType = itCheckBox;
  String FName;
  String FValue;

 private:
  std::unique_ptr<TKLXHTMLControlPainter> FControlPainter;
};

class TKLXHTMLControlPainter : public TObject {
  ORV_CLASS(TKLXHTMLControlPainter, TObject)

 public:
  explicit TKLXHTMLControlPainter(TKLXHTMLInputItem* AInputItem) : FInputItem(AInputItem) {}
  virtual void PaintTo(TCanvas* Canvas, const TRect& ARect) {}

 protected:
  TKLXHTMLInputItem* FInputItem;
};

// Paints check boxes and radio buttons, themed or classic.
class TKLXHTMLCheckBoxPainter : public TKLXHTMLControlPainter {
  ORV_CLASS(TKLXHTMLCheckBoxPainter, TKLXHTMLControlPainter)

 public:
  using TKLXHTMLControlPainter::TKLXHTMLControlPainter;
  void PaintTo(TCanvas* Canvas, const TRect& ARect) override;
};

// A platform control created by class name and placed over the text.
class TKLXHTMLControlItem : public TKLXHTMLItem {
  ORV_CLASS(TKLXHTMLControlItem, TKLXHTMLItem)

 public:
  explicit TKLXHTMLControlItem(TKLXHTMLData* AOwner);
  ~TKLXHTMLControlItem() override;

  String GetHTMLText() const override;
  // Creates the control of the attribute "vclclass" when it changed and
  // sets its published properties from the attributes.
  void ApplyAttributes(TStringList* Params);
  // Nil once the control is gone, whoever freed it.
  TControl* GetControl() const;

 private:
  void FreeControl();

  std::unique_ptr<TKLXHookComponent> FControlHook;
  String FControlClass;
  std::unique_ptr<TStringList> FControlPropList;
};

// ---- unit tables ----

// The code of a tag name (in lower case); -1 for a tag outside the table.
int KLXHTMLTagCode(const String& Name);
// The character of a named reference; false for a name outside the table.
// Names are matched with their case.
bool KLXHTMLEntityChar(const String& Name, char16_t& Ch);
// Visits every name of the reference table with its character.
void KLXHTMLForEachEntity(const std::function<void(const String& Name, char16_t Ch)>& Visit);
// The vertical resolution of the screen the sizes of "font" tags use.
int KLXHTMLScreenPixelsPerInch();
