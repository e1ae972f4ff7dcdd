// TKLXListBox: a list box with columns. A KLX scroll box holds a themed
// header along its top and an owner-drawn list below; every item is one line
// whose parts, split at a delimiter, are drawn in the columns of the header
// sections. It adds grid lines, alternating line colours, sorting by columns,
// a virtual width wider than the control, and keeps the column widths in a
// KLX settings store.
#pragma once
#include <initializer_list>

#include "klx/controls/KLXBaseLabel.h"
#include "klx/controls/KLXErrorMessageDisplay.h"
#include "klx/controls/KLXScrollBox.h"
#include "klx/core/KLXIniCtrl.h"
#include "klx/edits/KLXCustomListBox.h"
#include "klx/edits/KLXHeaderControl.h"

class TKLXListBox;
template <> PTypeInfo TypeInfoOf<TKLXIniUse>();

// The inner list of TKLXListBox: reports its mouse moves to the control.
class TKLXMyListBox : public TKLXExtListBox {
  ORV_CLASS(TKLXMyListBox, TKLXExtListBox)

 public:
  using TKLXExtListBox::TKLXExtListBox;

 protected:
  void MouseMove(TShiftState Shift, int X, int Y) override;
};

enum TKLXLBGridLines { glNone, glHorizontal, glVertical, glBoth };
template <> PTypeInfo TypeInfoOf<TKLXLBGridLines>();
using TKLXLBCompareItemEvent =
    std::function<void(TObject* Sender, const String& s1, const String& s2, signed char& result)>;
using TKLXLBGetLineSettingsEvent =
    std::function<void(TObject* Sender, int Index, TOwnerDrawState State, TColor& bColor, TFont* aFont)>;
using TSectionEvent = std::function<void(TObject* Sender, int SectionIndex, int SectionWidth)>;

class TKLXListBox : public TKLXCustomScrollBox, public IKLXErrorMessageDisplay {
  ORV_CLASS(TKLXListBox, TKLXCustomScrollBox)

 public:
  explicit TKLXListBox(TComponent* AOwner);
  ~TKLXListBox() override;

  // Joins the parts with the delimiter and adds the line; its index.
  int AddLine(std::initializer_list<String> Parts);
  // Part Col of line Index; empty when the line has fewer parts.
  String ItemPart(int Index, int Col);
  // Replaces part Col of line Index, adding delimiters as needed; ignores lines past the end.
  void SetItemPart(int Index, int Col, const String& PartStr);
  String GetPartString(const String& w, int Col) const;
  // Sorts the lines by the parts of the listed columns, the first differing
  // column deciding; equal lines keep their order. OnSSCompareItem, when
  // set, decides instead.
  void SpecialSort(std::initializer_list<int> Cols);
  void SpecialSort() { SpecialSort({}); }
  int ItemAtPos(const TPoint& Pos, bool Existing) { return FListBox->ItemAtPos(Pos, Existing); }
  void Clear() { FListBox->Clear(); }
  void SetFocus() override;
  bool Focused() override;
  void ReadData() { DoReadData(); }
  void WriteData() { DoWriteData(); }
  // The column widths as stored: decimal widths joined by commas.
  String GetIniString();
  // Applies stored widths to the existing sections; a part that is not a
  // width is skipped, and parts beyond the last section are ignored.
  void SetIniString(const String& w);
  void PrepareDrawItem(const TRect& Rect, TOwnerDrawState State, int Index);

  virtual void ListMouseMove(TShiftState Shift, int X, int Y) {}
  virtual void DrawListItem(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState State);
  void DoThemeChanged() override;

  void SetErrorMessage(const String& Value, int ErrorLevel) override;
  void GetLastErrorMessage(String& Value) override;
  long QueryInterface(const TGUID& iid, void** obj) override;
  int _AddRef() override { return TKLXCustomScrollBox::_AddRef(); }
  int _Release() override { return TKLXCustomScrollBox::_Release(); }

  // Forwarded and own properties.
  TKLXHeaderControl* GetHeader() const { return FHeader; }
  TKLXExtListBox* GetLB() const { return FListBox; }
  TStrings* GetItems() const { return FListBox->GetItems(); }
  void SetItems(TStrings* Value) { FListBox->SetItems(Value); }
  Char GetDelimiter() const { return FDelimiter; }
  void SetDelimiter(Char Value);
  THeaderSections* GetHeaderSections() const { return FHeader->GetSections(); }
  void SetHeaderSections(THeaderSections* Value) { FHeader->SetSections(Value); }
  int GetHeaderHeight() const { return FHeader->GetHeight(); }
  void SetHeaderHeight(int Value);
  bool GetHeaderVisible() const { return FHeader->GetVisible(); }
  void SetHeaderVisible(bool Value);
  bool GetHeaderFlat() const { return FHeader->GetStyle() == hsFlat; }
  void SetHeaderFlat(bool Value) { FHeader->SetStyle(Value ? hsFlat : hsButtons); }
  bool GetHeaderHotTrack() const { return FHeader->GetHotTrack(); }
  void SetHeaderHotTrack(bool Value) { FHeader->SetHotTrack(Value); }
  bool GetAllowResize() const { return FHeader->GetEnabled(); }
  void SetAllowResize(bool Value) { FHeader->SetEnabled(Value); }
  TListBoxStyle GetStyle() const { return FListBoxStyle; }
  void SetStyle(TListBoxStyle Value);
  TKLXLBGridLines GetGridLines() const { return FGridLines; }
  void SetGridLines(TKLXLBGridLines Value);
  TColor GetGridHorzColor() const { return FGridHorzColor; }
  void SetGridHorzColor(TColor Value);
  TColor GetGridVertColor() const { return FGridVertColor; }
  void SetGridVertColor(TColor Value);
  TPenStyle GetGridHorzStyle() const { return FGridHorzStyle; }
  void SetGridHorzStyle(TPenStyle Value);
  TPenStyle GetGridVertStyle() const { return FGridVertStyle; }
  void SetGridVertStyle(TPenStyle Value);
  TColor GetSelectedColor() const { return FSelColor; }
  void SetSelectedColor(TColor Value);
  TColor GetSelectedFontColor() const { return FSelectedFontColor; }
  void SetSelectedFontColor(TColor Value);
  TFontStyles GetSelectedFontStyle() const { return FSelectedFontStyle; }
  void SetSelectedFontStyle(TFontStyles Value);
  bool GetAlternateColors() const { return FAlternateLineColors; }
  void SetAlternateColors(bool Value);
  TColor GetAltLineColor() const { return FAltColor; }
  void SetAltLineColor(TColor Value);
  TColor GetAltFontColor() const { return FAltFontColor; }
  void SetAltFontColor(TColor Value);
  TKLXLabelOptions GetColumnOptions() const { return FOptions; }
  void SetColumnOptions(TKLXLabelOptions Value);
  int GetVirtualWidth() const { return FVirtualWidth; }
  void SetVirtualWidth(int Value);
  bool GetVirtualAutoWidth() const { return FVirtualAutoWidth; }
  void SetVirtualAutoWidth(bool Value);
  TKLXIniCtrl* GetIniLink() const { return FIniLink; }
  void SetIniLink(TKLXIniCtrl* Value);
  TKLXIniUse GetIniUse() const { return FIniUse; }
  void SetIniUse(TKLXIniUse Value) { FIniUse = Value; }
  const String& GetSection() const { return FSection; }
  void SetSection(const String& Value) { FSection = Value; }
  const String& GetIniKey() const { return FKey; }
  void SetIniKey(const String& Value) { FKey = Value; }
  bool GetSortDescending() const { return FDesc; }
  void SetSortDescending(bool Value) { FDesc = Value; }
  int GetItemIndex() const { return FListBox->GetItemIndex(); }
  void SetItemIndex(int Value) { FListBox->SetItemIndex(Value); }
  int GetTopIndex() const { return FListBox->GetTopIndex(); }
  void SetTopIndex(int Value) { FListBox->SetTopIndex(Value); }
  int GetCount() const { return FListBox->GetCount(); }
  void SetCount(int Value) { FListBox->SetCount(Value); }
  int SectionCount() const { return FHeader->GetSections()->Count(); }
  // The sum of the stored widths of all sections.
  int ColumnsWidth();
  bool GetMultiSelect() const { return FListBox->GetMultiSelect(); }
  void SetMultiSelect(bool Value) { FListBox->SetMultiSelect(Value); }
  bool GetExtendedSelect() const { return FListBox->GetExtendedSelect(); }
  void SetExtendedSelect(bool Value) { FListBox->SetExtendedSelect(Value); }
  bool GetSorted() const { return FListBox->GetSorted(); }
  void SetSorted(bool Value) { FListBox->SetSorted(Value); }
  int GetItemHeight() { return FListBox->GetItemHeight(); }
  void SetItemHeight(int Value) { FListBox->SetItemHeight(Value); }
  int GetSelCount() const { return FListBox->GetSelCount(); }
  TColor GetListColor() const { return FListBox->GetColor(); }
  void SetListColor(TColor Value);

  TKLXLBCompareItemEvent OnSSCompareItem;
  TKLXLBGetLineSettingsEvent OnGetLineSettings;
  TDrawItemEvent OnDrawItem;
  TDrawItemEvent OnPrepareDrawItem;
  TSectionEvent OnHeaderSized;
  TSectionNotifyEvent OnHeaderSectionResize;
  TKLXIniCtrlEvent OnIniReadData;
  TKLXIniCtrlEvent OnIniWriteData;

 protected:
  virtual void CreateHeader();
  virtual void CreateListBox();
  virtual void DoReadData();
  virtual void DoWriteData();
  void Loaded() override;
  void ReadState(TReader* Reader) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void AlignControls(TControl* AControl, TRect& Rect) override;
  void Dispatch(TMessage& M) override;
  void Resize() override;
  void UpdateVirtualWidth();
  void ColumnResized(THeaderControl* Header, THeaderSection* Section);
  void RefreshList();
  // The store chosen by IniUse, or null.
  TKLXIniCtrl* Store();
  bool Busy() const;

  TKLXHeaderControl* FHeader = nullptr;
  TKLXExtListBox* FListBox = nullptr;

 private:
  Char FDelimiter = u';';
  bool FDesc = false;
  TKLXLBGridLines FGridLines = glNone;
  TListBoxStyle FListBoxStyle = lbStandard;
  TColor FSelectedFontColor = clHighlightText;
  TColor FGridHorzColor = clSilver;
  TColor FGridVertColor = clSilver;
  TColor FSelColor = clHighlight;
  TFontStyles FSelectedFontStyle;
  int FVirtualWidth = 0;
  TKLXIniCtrl* FIniLink = nullptr;
  TKLXIniUse FIniUse = ioNone;
  String FSection = u"Common";
  String FKey = u"ListBoxData";
  TKLXLabelOptions FOptions;
  TPenStyle FGridHorzStyle = psSolid;
  TPenStyle FGridVertStyle = psSolid;
  bool FVirtualAutoWidth = false;
  bool FAlternateLineColors = false;
  TColor FAltColor = clSilver;
  TColor FAltFontColor = clWindowText;
};
