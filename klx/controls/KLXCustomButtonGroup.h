// TKLXCustomButtonGroup: a group box that owns a grid of buttons made from
// its Items, filled column by column, and hands its appearance settings to
// all of them. Descendants say which buttons they make and what a click on
// one of them means.
#pragma once
#include <memory>
#include <vector>

#include "klx/controls/KLXCustomGroupBox.h"
#include "klx/core/KLXGraph.h"

// Declares an abstract base: SetButtonCount and UpdateButtons are pure, so a concrete group must
// supply both before it can be created. Each appearance value is held once in the group, and
// ForEachButton is the route for handing a change to the buttons listed in FButtons. That list
// holds plain pointers, entered and removed through RegisterButton and UnRegisterButton. The
// alignment, 3-D font, change link and item list are owned instead, through unique_ptr.
class TChangeLink;
class TCustomImageList;
class TKLXButtonControl;
class TKLXGlyphTextLayout;
class TStringList;
class TStrings;

enum TKLXChildHelpContextID { ciDefault, ciSameAsParent, ciAutoNumbered };
using TKLXChildBtnClick = std::function<void(TObject* Sender, int ButtonIndex)>;

class TKLXCustomButtonGroup : public TKLXCustomGroupBox {
  ORV_CLASS(TKLXCustomButtonGroup, TKLXCustomGroupBox)

 public:
  explicit TKLXCustomButtonGroup(TComponent* AOwner);
  // Has to be defined where TChangeLink, TStringList and TKLXGlyphTextLayout are complete types,
  // because unique_ptr cannot delete the forward declarations seen here.
  ~TKLXCustomButtonGroup() override;

  virtual void SetButtonCount(int Count) = 0;
  virtual void UpdateButtons() = 0;
  // The base answer is the stored FResult, which starts at -1. A descendant may override this to
  // work the result out instead.
  virtual int GetResult() { return FResult; }
  virtual bool CanModify() { return !FReadOnly; }

  void RegisterButton(TKLXButtonControl* Button);
  void UnRegisterButton(TKLXButtonControl* Button);
  // Hands out the live list, not a copy. Registering or unregistering a button during a loop over
  // it can invalidate the iterators.
  const std::vector<TKLXButtonControl*>& Buttons() const { return FButtons; }
  // Places the buttons in their grid.
  void ArrangeButtons();
  // Rebuilds the buttons and repaints them.
  void UpdateAll();

  void ObjectChange(TObject* Sender) override;
  void EndUpdate(bool aValue) override;
  void DoThemeChanged() override;
  bool CanAutoSize(int& NewWidth, int& NewHeight) override;
  // The empty body reports no children to the streaming code, so the buttons are not written with
  // the form.
  void GetChildren(const TGetChildProc&, TComponent*) override {}
  void ReadState(TReader* Reader) override;

  // ---- properties ----
  TStrings* GetItems() const;
  void SetItems(TStrings* Value);
  TKLXGlyphTextLayout* GetBtnAlignment() const { return FBtnAlignment.get(); }
  void SetBtnAlignment(TKLXGlyphTextLayout* Value);
  int GetItemHeight() const { return FItemHeight; }
  void SetItemHeight(int Value);
  int GetItemOffset() const { return FitemOffset; }
  void SetItemOffset(int Value);
  int GetColumns() const { return FColumns; }
  void SetColumns(int Value);
  // FFlatGlyphs and FGlyphFlat are two separate settings despite their names, each with its own
  // accessors. Take care not to swap them.
  bool GetFlatGlyphs() const { return FFlatGlyphs; }
  void SetFlatGlyphs(bool Value);
  bool GetGlyphFlat() const { return FGlyphFlat; }
  void SetGlyphFlat(bool Value);
  BYTE GetGlyphSize() const { return FGlyphSize; }
  // The parameter is a BYTE, so a larger number wraps before it arrives: 300 becomes 44.
  void SetGlyphSize(BYTE Value);
  bool GetGlyphTransparent() const { return FGlyphTransparent; }
  void SetGlyphTransparent(bool Value);
  TColor GetGlyphTransparentColor() const { return FTransparentColor; }
  void SetGlyphTransparentColor(TColor Value);
  bool GetUseBitmap() const { return FUseBitmap; }
  void SetUseBitmap(bool Value);
  bool GetUseFocusColor() const { return FUseFocusColor; }
  void SetUseFocusColor(bool Value);
  TKLXGlyphTextFocusStyle GetFocusStyle() const { return FFocusStyle; }
  void SetFocusStyle(TKLXGlyphTextFocusStyle Value);
  TColor GetFocusColor() const { return FFocusColor; }
  void SetFocusColor(TColor Value);
  bool GetReadOnly() const { return FReadOnly; }
  // Only stores the flag and tells no button. It takes effect the next time CanModify is asked.
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool GetMultiLine() const { return FMultiLine; }
  void SetMultiLine(bool Value);
  TKLX3DCaption* GetFont3D() const { return FFont3D.get(); }
  void SetFont3D(TKLX3DCaption* Value);
  TCustomImageList* GetGlyphImageList() const { return FGlyphImageList; }
  void SetGlyphImageList(TCustomImageList* Value);
  int GetGlyphListIndex() const { return FGlyphListIndex; }
  void SetGlyphListIndex(int Value);
  int GetGlyphImageIndex() const { return FGlyphIndex; }
  void SetGlyphImageIndex(int Value);
  TKLXChildHelpContextID GetHelpContextBtn() const { return FID; }
  void SetHelpContextBtn(TKLXChildHelpContextID Value) { FID = Value; }
  const TKLXChildBtnClick& GetOnChange() const { return FOnChange; }
  // An empty function is the default and a valid value, so test FOnChange before calling it;
  // calling an empty std::function throws.
  void SetOnChange(TKLXChildBtnClick Value) { FOnChange = std::move(Value); }

 protected:
  virtual void ButtonClicked(TKLXButtonControl* Sender) {}
  virtual void ItemsChanged();
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Dispatch(TMessage& Message) override;
  void DefineProperties(TFiler* Filer) override;
  bool Reading() const { return FReading; }

  std::unique_ptr<TKLXGlyphTextLayout> FBtnAlignment;
  int FItemHeight = -1;
  int FitemOffset = 4;
  int FColumns = 1;
  bool FFlatGlyphs = false;
  bool FGlyphFlat = false;
  bool FUseBitmap = false;
  bool FUseFocusColor = false;
  bool FReadOnly = false;
  std::unique_ptr<TKLX3DCaption> FFont3D;
  TKLXGlyphTextFocusStyle FFocusStyle = fcText;
  TColor FFocusColor = clGray;
  TKLXChildBtnClick FOnChange;
  // A borrowed pointer, unlike the owned FGlyphChangeLink below.
  TCustomImageList* FGlyphImageList = nullptr;
  int FGlyphListIndex = 0;
  std::unique_ptr<TChangeLink> FGlyphChangeLink;
  bool FIgnoreItemCount = false;
  bool FMultiLine = true;
  bool FUpdating = false;
  bool FGlyphTransparent = false;
  bool FReading = false;
  int FResult = -1;
  std::vector<TKLXButtonControl*> FButtons;
  int FGlyphIndex = 0;
  // Members are destroyed in reverse order, after the destructor body: FItems goes before
  // FButtons, and FBtnAlignment goes last of the owned objects.
  std::unique_ptr<TStringList> FItems;
  BYTE FGlyphSize = 13;
  TColor FTransparentColor = clOlive;
  TKLXChildHelpContextID FID = ciDefault;

 private:
  // Runs Apply on every button (not while loading).
  void ForEachButton(const std::function<void(TKLXButtonControl*)>& Apply);
};
