// TkfDBNavigator: a panel of buttons that moves through and edits the
// records of the data set behind a data source, saves and restores
// bookmarks, opens the Keyflow dialogs (found or made by class name) and
// runs user code. Each button is a TkfNavButton control on the navigator,
// reached through TkfNavButtons; buttons enable themselves from the data
// set's state, repeat while held, take their hints from TkfIntl and their
// glyphs from the built-in 18 x 18 images or a user image list, and flow in
// rows or columns (layout routines in kfDBNavigatorLayout.cpp).
//
// The dialogs belong to libraries above this one: a button holds its dialog
// as a component and reaches it through the published methods "Execute"
// (bool()) and "GetPrimaryDataSet" (TDataSet*()) of the Keyflow dialog base.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "keyflow/common/kfSpeedButton.h"
#include "keyflow/common/kfclearpanel.h"
#include "platform/classes/Interfaces.h"
#include "platform/classes/SetOf.h"
#include "platform/data/DB.h"

class TTimer;
class TImageList;
class TkfDBNavigator;
class TkfNavButton;
class TkfNavButtons;

enum TkfNavButtonStyle {
  nbsFirst, nbsPrior, nbsNext, nbsLast, nbsInsert, nbsDelete, nbsEdit, nbsPost, nbsCancel, nbsRefresh,
  nbsPriorPage, nbsNextPage, nbsSaveBookmark, nbsRestoreBookmark, nbsFilterDialog, nbsRecordViewDialog,
  nbsLocateDialog, nbsSearchDialog, nbsCustom,
};
using TkfNavButtonNavStylesEx = SetOf<TkfNavButtonStyle>;
enum TkfUpdateCause { usDataChanged, usEditingChanged, usActiveChanged, usOther };
enum TkfNavOption { noConfirmDelete, noUseInternationalText };
using TkfNavOptions = SetOf<TkfNavOption>;
enum TkfNavAutoSizeStyle { asSizeNavigator, asSizeNavButtons, asNone };
enum TkfNavLayout { nlHorizontal, nlVertical };
template <> PTypeInfo TypeInfoOf<TkfNavButtonStyle>();
template <> PTypeInfo TypeInfoOf<TkfNavButtonNavStylesEx>();
template <> PTypeInfo TypeInfoOf<TkfNavOption>();
template <> PTypeInfo TypeInfoOf<TkfNavOptions>();
template <> PTypeInfo TypeInfoOf<TkfNavAutoSizeStyle>();
template <> PTypeInfo TypeInfoOf<TkfNavLayout>();

inline bool kfIsDialogStyle(TkfNavButtonStyle s) { return s >= nbsFilterDialog && s <= nbsSearchDialog; }
inline bool kfIsNavigationStyle(TkfNavButtonStyle s) { return s <= nbsRestoreBookmark; }
// The style's name without "nbs" ("PriorPage").
String kfNavStyleName(TkfNavButtonStyle style);

using TkfUpdateStateEvent = std::function<void(TkfDBNavigator* Navigator, TkfNavButton* Button, TkfUpdateCause Cause)>;
// Dialog: the Keyflow dialog component the button made.
using TkfCustomDialogEvent = std::function<void(TComponent* Dialog)>;
// The published methods of a Keyflow dialog as a button calls them.
using TkfDialogExecuteMethod = std::function<bool()>;
using TkfDialogPrimaryDataSetMethod = std::function<TDataSet*()>;

// The built-in glyphs: for each style up to nbsSearchDialog its enabled
// image at 2 * style and its disabled one at 2 * style + 1, 18 x 18 pixels.
TImageList* DefaultNavigatorImages();

// What a design-time collection editor asks of the buttons and their list.
struct IkfCollection;
struct IkfCollectionItem : IInterface {
  ORV_INTERFACE("{6C1E7A52-3B0D-4E8A-9F27-51D4C0A8B3E1}")
  virtual IkfCollection* GetCollection() = 0;
  virtual String GetDisplayName() = 0;
  virtual int GetIndex() = 0;
  virtual void SetIndex(int Value) = 0;
  virtual TPersistent* GetItem() = 0;
  virtual void SetOnUpdateName(std::function<void(IkfCollectionItem* Item)> Value) = 0;
  virtual void SetSelectionMethod(std::function<void(IkfCollectionItem* Item)> Value) = 0;
};
struct IkfCollection : IInterface {
  ORV_INTERFACE("{0D7B35C4-8E61-4F0B-A2D9-7C3E94B1F605}")
  virtual int GetCount() = 0;
  virtual IkfCollectionItem* GetCollectionItem(int Index) = 0;
  // Adds a custom button.
  virtual IkfCollectionItem* AddItem() = 0;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual void Clear() = 0;
  virtual void SetDesigner(TControl* Value) = 0;
};
struct IkfKeyflowDialogButtons : IInterface {
  ORV_INTERFACE("{A4F2C918-67B3-4D5E-8C01-E29B7D46F3A7}")
  virtual void AddKeyflowDialogs() = 0;
};

class TkfNavDataLink : public TDataLink {
  ORV_CLASS(TkfNavDataLink, TDataLink)

 public:
  explicit TkfNavDataLink(TkfDBNavigator* navigator) : FNavigator(navigator) {}
  ~TkfNavDataLink() override;

 protected:
  void EditingChanged() override;
  void DataSetChanged() override;
  void ActiveChanged() override;

 private:
  TkfDBNavigator* FNavigator;
};

struct TkfNavBookmark {
  TkfNavBookmark(TDataSet* dataSet, TBookmark bookmark) : DataSet(dataSet), Bookmark(std::move(bookmark)) {}
  ~TkfNavBookmark() {
    if (DataSet) DataSet->FreeBookmark(Bookmark);
  }
  TDataSet* DataSet;
  TBookmark Bookmark;
};

class TkfNavRepeatInterval : public TPersistent {
  ORV_CLASS(TkfNavRepeatInterval, TPersistent)

 public:
  void Assign(const TPersistent* Source) override;
  int GetInitialDelay() const { return FInitialDelay; }
  void SetInitialDelay(int Value) { FInitialDelay = Value; }
  int GetInterval() const { return FRepeatInterval; }
  void SetInterval(int Value) { FRepeatInterval = Value; }

 private:
  int FInitialDelay = 500;
  int FRepeatInterval = 100;
};

class TkfNavButton : public TkfSpeedButton, public IkfCollectionItem {
  ORV_CLASS(TkfNavButton, TkfSpeedButton)

 public:
  explicit TkfNavButton(TComponent* AOwner);
  ~TkfNavButton() override;

  // IkfCollectionItem
  long QueryInterface(const TGUID& iid, void** obj) override;
  int _AddRef() override { return -1; }
  int _Release() override { return -1; }
  IkfCollection* GetCollection() override;
  String GetDisplayName() override { return GetName(); }
  TPersistent* GetItem() override { return this; }
  void SetOnUpdateName(std::function<void(IkfCollectionItem* Item)> Value) override { OnUpdateName = std::move(Value); }
  void SetSelectionMethod(std::function<void(IkfCollectionItem* Item)> Value) override {
    SelectionMethod = std::move(Value);
  }

  void SetParent(TWinControl* AParent) override;
  void SetName(const String& NewName) override;
  void Click() override;
  void Loaded() override;

  int GetIndex() override;
  void SetIndex(int Value) override;
  virtual TkfNavButtons* GetNavButtons();
  void SetNavButtons(TkfNavButtons* Value) { FNavButtons = Value; }
  virtual TkfDBNavigator* GetNavigator();
  TComponent* GetDialog() const { return FDialog; }
  // nullptr or a Keyflow dialog component; a dialog that belongs to no
  // dialog style leaves the style as it is.
  virtual void SetDialog(TComponent* Value);
  bool GetLineBreak() const { return FLineBreak; }
  virtual void SetLineBreak(bool Value);
  TkfNavButtonStyle GetStyle() const { return FStyle; }
  virtual void SetStyle(TkfNavButtonStyle Value);
  int GetImageIndex() const override;
  void SetImageIndex(int Value) override;
  // -1 while the button shows the built-in glyphs.
  bool UsesDefaultGlyph() const;

  virtual void GetHintText(String& Hint);
  // The page buttons' hint again with the navigator's MoveBy, from the text
  // it was made from (a hint of the user's own stays as it is).
  void RefreshHint();
  // The published hint: a text set here is the user's own, an empty one too.
  void SetGivenHint(const String& Value);
  // An empty hint is stored where the user gave it: read back, the button
  // would give itself the navigator's text instead.
  bool IsHintStored() const { return FHintGiven || !GetHint().empty(); }

  virtual void StopRepeat();
  virtual void StartRepeat();
  virtual void SetDefaultName();
  virtual void SetDefaultGlyph();
  virtual void UpdateState(TkfUpdateCause Cause);
  // Wholly inside the navigator.
  virtual bool IsVisible();
  virtual void PaintTransparentBackground();
  TTimer* GetRepeatTimer() const { return FTimer; }

  TNotifyEvent OnRowChanged;
  TkfUpdateStateEvent OnUpdateState;
  TkfCustomDialogEvent OnAfterCreateDialog;
  // Given by a design-time collection editor.
  std::function<void(IkfCollectionItem* Item)> OnUpdateName;
  std::function<void(IkfCollectionItem* Item)> SelectionMethod;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // In the designer clicks go to the navigator (unless the space bar is held).
  void WndProc(TMessage& M) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void CMMouseEnter(TMessage& M) override;
  void CMMouseLeave(TMessage& M) override;
  void CMEnabledChanged(TMessage& M) override;
  virtual void RepeatTimerTick(TObject* Sender);
  // The dialog for a dialog style: the one assigned, one of the scope's
  // components of the style's class on DataSet, or a new one.
  TComponent* GetDialogFor(TDataSet* DataSet);

 private:
  void SetHintFrom(const String& Hint, const String& Template);

  TkfNavButtons* FNavButtons = nullptr;
  TTimer* FTimer = nullptr;
  // A timer stopped from its own tick, freed at the next repeat or with the button.
  TTimer* FRetired = nullptr;
  bool FInTick = false;
  bool FLineBreak = false;
  TComponent* FDialog = nullptr;
  TkfNavButtonStyle FStyle = nbsFirst;
  bool FDefaultGlyph = false;
  // The hint this button gave itself, and the text it was made from.
  String FOwnHint;
  String FHintTemplate;
  // Whether the hint is one the user gave the button rather than its own.
  bool FHintGiven = false;
};

class TkfNavButtons : public TPersistent, public IkfCollection {
  ORV_CLASS(TkfNavButtons, TPersistent)

 public:
  explicit TkfNavButtons(TkfDBNavigator* navigator) : FNavigator(navigator), FDialogButtons(this) {}
  ~TkfNavButtons() override;

  // IkfCollection, and IkfKeyflowDialogButtons through a helper.
  long QueryInterface(const TGUID& iid, void** obj) override;
  int _AddRef() override { return 1; }
  int _Release() override { return 0; }
  IkfCollectionItem* GetCollectionItem(int Index) override { return GetButton(Index); }
  IkfCollectionItem* AddItem() override { return Add(nbsCustom); }

  virtual void ButtonInserted(TkfNavButton* Button) {}
  virtual void ButtonRemoved(TkfNavButton* Button) {}
  void BeginUpdate() override { ++FUpdateLock; }
  void EndUpdate() override { --FUpdateLock; }
  int GetUpdateLock() const { return FUpdateLock; }
  virtual TkfNavButton* GetBottomButton();
  virtual TkfNavButton* ButtonAtPos(TkfNavButton* Exclude, int X, int Y);
  virtual bool IsHidden(TkfNavButton* Button);
  virtual TkfNavButton* GetRightButton();
  virtual void ShowStyle(TkfNavButtonStyle Style);
  virtual void HideStyle(TkfNavButtonStyle Style);
  int GetCount() override;
  virtual TkfNavButton* GetButton(int Index);
  virtual TkfDBNavigator* GetNavigator() { return FNavigator; }
  virtual TkfNavButton* GetVisibleButton(int Index);
  virtual int GetVisibleCount();
  virtual TkfNavButton* Add(TkfNavButtonStyle AStyle, TComponent* AComponent = nullptr);
  virtual void AddKeyflowDialogs();
  void Clear() override;
  virtual void CreateDefaultButtons();
  virtual void UpdateButtonsRect();
  virtual void UpdateButtonsPos();
  virtual void UpdateButtonsState(TkfUpdateCause Cause);
  // A design-time editor control, freed with the collection.
  void SetDesigner(TControl* Value) override { FDesigner = Value; }
  TControl* GetDesigner() const { return FDesigner; }

 private:
  friend class TkfDBNavigator;
  std::vector<TkfNavButton*> Visible();
  struct TDialogButtons : IkfKeyflowDialogButtons {
    explicit TDialogButtons(TkfNavButtons* owner) : FOwner(owner) {}
    long QueryInterface(const TGUID& iid, void** obj) override { return FOwner->QueryInterface(iid, obj); }
    int _AddRef() override { return 1; }
    int _Release() override { return 0; }
    void AddKeyflowDialogs() override { FOwner->AddKeyflowDialogs(); }
    TkfNavButtons* FOwner;
  };
  TControl* FDesigner = nullptr;
  TkfDBNavigator* FNavigator;
  TDialogButtons FDialogButtons;
  int FUpdateLock = 0;
};

class TkfDBNavigator : public TkfCustomTransparentPanel {
  ORV_CLASS(TkfDBNavigator, TkfCustomTransparentPanel)

 public:
  explicit TkfDBNavigator(TComponent* AOwner);
  ~TkfDBNavigator() override;

  TkfNavButtons* GetButtons() const { return FButtons.get(); }
  TkfNavRepeatInterval* GetRepeatInterval() const { return FRepeatInterval.get(); }
  void SetRepeatInterval(TkfNavRepeatInterval* Value) { FRepeatInterval->Assign(Value); }
  bool GetDisableThemes() const { return FDisableThemes; }
  void SetDisableThemes(bool Value) { FDisableThemes = Value; }
  bool GetTransparentClearsBackground() const { return FTransparentClearsBackground; }
  void SetTransparentClearsBackground(bool Value) { FTransparentClearsBackground = Value; }
  TkfNavAutoSizeStyle GetAutosizeStyle() const { return FAutosizeStyle; }
  virtual void SetAutosizeStyle(TkfNavAutoSizeStyle Value);
  TDataSource* GetDataSource() const { return FDataSource; }
  virtual void SetDataSource(TDataSource* Value);
  virtual void SetDataSourceFromComponent(TComponent* Component, bool AllowNil);
  bool GetFlat() const { return FFlat; }
  virtual void SetFlat(bool Value);
  TCustomImageList* GetImageList() const { return FImageList; }
  virtual void SetImageList(TCustomImageList* Value);
  TkfNavLayout GetLayout() const { return FLayout; }
  virtual void SetLayout(TkfNavLayout Value);
  int GetMoveBy() const { return FMoveBy; }
  virtual void SetMoveBy(int Value);
  TkfNavOptions GetOptions() const { return FOptions; }
  virtual void SetOptions(TkfNavOptions Value);
  virtual bool GetNavShowHint() const { return GetShowHint(); }
  virtual void SetNavShowHint(bool Value);
  virtual TkfNavButtonNavStylesEx GetVisibleButtons();
  virtual void SetVisibleButtons(TkfNavButtonNavStylesEx Value);
  // 1 for each of BevelInner and BevelOuter that is not bvNone.
  virtual int GetBevelOffset();
  // The widths of all buttons that are not hidden.
  virtual int GetButtonsWidth();
  // Raises EInvalidOperation for a missing source or data set when asked to.
  virtual TDataSet* GetDataSet(bool RaiseIfMissing);
  virtual void UpdateAutoSize();

  // The bookmark store: saving keeps the current record's bookmark, reading
  // answers the last valid one kept for the data set (empty when none).
  TBookmark FindSavedBookmark(TDataSet* DataSet, bool Save);
  void ClearBookmarks(TDataSet* DataSet);

  void SetName(const String& NewName) override;
  void Loaded() override;
  void AlignControls(TControl* AControl, TRect& Rect) override;

 protected:
  friend class TkfNavDataLink;
  friend class TkfNavButtons;
  friend class TkfNavButton;
  virtual void CheckButtonControl(TControl* Control, bool Inserting);
  virtual void DataChanged();
  virtual void EditingChanged();
  virtual void ActiveChanged();
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void CreateWnd() override;
  void Dispatch(TMessage& M) override;
  void WMPaint(TMessage& M) override;
  void MoveButton(TkfNavButton* Button, int Index);

 private:
  std::unique_ptr<TkfNavButtons> FButtons;
  std::unique_ptr<TkfNavDataLink> FDataLink;
  std::vector<std::unique_ptr<TkfNavBookmark>> FBookmarks;
  TkfNavAutoSizeStyle FAutosizeStyle = asSizeNavigator;
  TDataSource* FDataSource = nullptr;
  bool FFlat = true;
  TCustomImageList* FImageList = nullptr;
  TkfNavLayout FLayout = nlHorizontal;
  int FMoveBy = 10;
  TkfNavOptions FOptions{noConfirmDelete};
  std::unique_ptr<TkfNavRepeatInterval> FRepeatInterval;
  bool InPaint = false;
  bool FTransparentClearsBackground = false;
  bool FDisableThemes = false;
};
