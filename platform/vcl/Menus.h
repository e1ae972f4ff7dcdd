// Menus: TMenuItem (a caption with an "&" accelerator, check marks, radio
// groups, sub-items, a shortcut and OnClick) and TPopupMenu, whose Popup
// shows the items in a popup window and runs a modal loop until an item is
// chosen or the menu is dismissed. The items of an owner-drawn menu (or of a
// menu with an image list) are measured and drawn by the items themselves:
// MeasureItem and AdvancedDrawItem, with their events.
#pragma once
#include <functional>
#include <vector>

#include "platform/classes/Components.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/StdCtrls.h"

class TMenu;
using TShortCut = WORD;

// A shortcut is a virtual key with these modifier bits.
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;
inline constexpr TShortCut scNone = 0;
TShortCut ShortCut(WORD Key, TShiftState Shift);
// "Strg+S", "Umsch+F5", as the German platform writes them.
String ShortCutToText(TShortCut ShortCut);

enum TPopupAlignment { paLeft, paRight, paCenter };
template <> PTypeInfo TypeInfoOf<TPopupAlignment>();
// An item that starts a new column of its menu; mbBarBreak draws a line between the columns.
enum TMenuBreak { mbNone, mbBreak, mbBarBreak };
template <> PTypeInfo TypeInfoOf<TMenuBreak>();
// Whether a shown menu gives its items without an "&" a hot key of their own
// (maAutomatic), keeps the captions as they stand (maManual), or does what its
// parent item's menu does (maParent).
enum TMenuAutoFlag { maAutomatic, maManual, maParent };
template <> PTypeInfo TypeInfoOf<TMenuAutoFlag>();

class TMenuItem;
using TMenuDrawItemEvent = std::function<void(TObject* Sender, TCanvas* ACanvas, const TRect& ARect, bool Selected)>;
using TAdvancedMenuDrawItemEvent =
    std::function<void(TObject* Sender, TCanvas* ACanvas, const TRect& ARect, TOwnerDrawState State)>;
using TMenuMeasureItemEvent = std::function<void(TObject* Sender, TCanvas* ACanvas, int& Width, int& Height)>;

class TMenuItem : public TComponent {
  ORV_CLASS(TMenuItem, TComponent)

 public:
  explicit TMenuItem(TComponent* AOwner);
  ~TMenuItem() override;

  const String& GetCaption() const { return FCaption; }
  void SetCaption(const String& Value) { FCaption = Value; }
  // A caption of "-" makes a separator.
  bool IsLine() const { return FCaption == u"-"; }
  bool GetChecked() const { return FChecked; }
  // Checking a radio item unchecks the radio items of its group among its siblings.
  void SetChecked(bool Value);
  bool GetRadioItem() const { return FRadioItem; }
  void SetRadioItem(bool Value) { FRadioItem = Value; }
  BYTE GetGroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(BYTE Value) { FGroupIndex = Value; }
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value) { FEnabled = Value; }
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value) { FVisible = Value; }
  bool GetDefault() const { return FDefault; }
  void SetDefault(bool Value) { FDefault = Value; }
  bool GetAutoCheck() const { return FAutoCheck; }
  void SetAutoCheck(bool Value) { FAutoCheck = Value; }
  TShortCut GetShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut Value) { FShortCut = Value; }
  int GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value) { FImageIndex = Value; }
  const String& GetHint() const { return FHint; }
  void SetHint(const String& Value) { FHint = Value; }
  TMenuBreak GetBreak() const { return FBreak; }
  void SetBreak(TMenuBreak Value) { FBreak = Value; }
  TMenuAutoFlag GetAutoHotkeys() const { return FAutoHotkeys; }
  void SetAutoHotkeys(TMenuAutoFlag Value) { FAutoHotkeys = Value; }
  // Whether the sub-items get automatic hot keys when shown, following maParent
  // up to the menu.
  bool IsAutomaticHotkeys() const;

  int Count() const { return static_cast<int>(FItems.size()); }
  TMenuItem* Items(int Index) const;
  void Add(TMenuItem* Item);
  void Insert(int Index, TMenuItem* Item);
  // Takes the item out of the menu; the caller (or its owner) frees it.
  void Remove(TMenuItem* Item);
  // Takes out and frees the item at Index.
  void Delete(int Index);
  void Clear();
  int IndexOf(const TMenuItem* Item) const;
  TMenuItem* GetParent() const { return FParent; }
  TMenuItem* Find(const String& ACaption) const;
  // The menu the item belongs to, through its parent items; nullptr for a loose item.
  TMenu* GetParentMenu() const;

  // The item's own picture, made empty on first use.
  TBitmap* GetBitmap();
  void SetBitmap(TBitmap* Value);
  bool HasBitmap() const { return FBitmap && !FBitmap->GetEmpty(); }

  // Owner drawing. Width and Height come in as the standard size of the item;
  // MeasureItem fires OnMeasureItem, which may change them.
  virtual void MeasureItem(TCanvas* ACanvas, int& Width, int& Height);
  // Fires OnDrawItem.
  virtual void DrawItem(TCanvas* ACanvas, const TRect& ARect, bool Selected);
  // With an OnDrawItem or OnAdvancedDrawItem handler: DrawItem, then
  // OnAdvancedDrawItem; without either the item is drawn in the standard look.
  // TopLevel tells an item of a menu bar.
  virtual void AdvancedDrawItem(TCanvas* ACanvas, const TRect& ARect, TOwnerDrawState State, bool TopLevel);
  // Writes a caption as menus do: a disabled item greyed with a highlight copy
  // below and right of it (unless selected), a selected one in clHighlightText,
  // else in the canvas font's colour; a caption "-" is an etched line across the middle.
  // Flags are DrawText flags; with DT_CALCRECT only ARect is computed.
  void DoDrawText(TCanvas* ACanvas, const String& ACaption, TRect& ARect, bool Selected, UINT Flags);
  TMenuDrawItemEvent OnDrawItem;
  TAdvancedMenuDrawItemEvent OnAdvancedDrawItem;
  TMenuMeasureItemEvent OnMeasureItem;

  // What choosing the item does: AutoCheck, then OnClick. An item with
  // sub-items is clicked as its submenu opens.
  virtual void Click();
  TNotifyEvent OnClick;

  void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* Value) override;
  // Read from form data, an item joins the menu or item it is stored under.
  void ReadState(TReader* Reader) override;

 private:
  friend class TMenu;
  String FCaption;
  bool FChecked = false;
  bool FRadioItem = false;
  BYTE FGroupIndex = 0;
  bool FEnabled = true;
  bool FVisible = true;
  bool FDefault = false;
  bool FAutoCheck = false;
  TShortCut FShortCut = 0;
  int FImageIndex = -1;
  String FHint;
  TMenuBreak FBreak = mbNone;
  TMenuAutoFlag FAutoHotkeys = maParent;
  TMenuItem* FParent = nullptr;
  TMenu* FMenu = nullptr;
  std::vector<TMenuItem*> FItems;
  std::unique_ptr<TBitmap> FBitmap;
};

class TMenu : public TComponent {
  ORV_CLASS(TMenu, TComponent)

 public:
  explicit TMenu(TComponent* AOwner);
  ~TMenu() override;
  // The root item; its sub-items are the menu's items.
  TMenuItem* GetItems() const { return FItems; }
  // The image list for the items' ImageIndex.
  TComponent* GetImages() const { return FImages; }
  void SetImages(TComponent* Value);
  // maAutomatic or maManual (maParent counts as maAutomatic here).
  TMenuAutoFlag GetAutoHotkeys() const { return FAutoHotkeys; }
  void SetAutoHotkeys(TMenuAutoFlag Value) { FAutoHotkeys = Value; }
  // Whether the items measure and draw themselves.
  bool GetOwnerDraw() const { return FOwnerDraw; }
  void SetOwnerDraw(bool Value) { FOwnerDraw = Value; }
  // Right to left: the items are drawn mirrored.
  TBiDiMode GetBiDiMode() const { return FBiDiMode; }
  void SetBiDiMode(TBiDiMode Value) { FBiDiMode = Value; }
  bool IsRightToLeft() const { return FBiDiMode != bdLeftToRight; }
  void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  TMenuItem* FItems;
  TComponent* FImages = nullptr;
  TMenuAutoFlag FAutoHotkeys = maAutomatic;
  bool FOwnerDraw = false;
  TBiDiMode FBiDiMode = bdLeftToRight;
};

// A form's menu as a holder of items; a TMenuBar shows its items at the top
// of the form (or a form opens one of its menus with PopupMenuItems).
class TMainMenu : public TMenu {
  ORV_CLASS(TMainMenu, TMenu)

 public:
  explicit TMainMenu(TComponent* AOwner) : TMenu(AOwner) {}
};

class TPopupMenu : public TMenu {
  ORV_CLASS(TPopupMenu, TMenu)

 public:
  explicit TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {}
  ~TPopupMenu() override;

  // Shows the menu with its corner at the screen point X, Y and returns once
  // an item was chosen (its Click runs then) or the menu was dismissed.
  virtual void Popup(int X, int Y);
  TComponent* GetPopupComponent() const { return FPopupComponent; }
  void SetPopupComponent(TComponent* Value);
  bool GetAutoPopup() const { return FAutoPopup; }
  void SetAutoPopup(bool Value) { FAutoPopup = Value; }
  TPopupAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TPopupAlignment Value) { FAlignment = Value; }
  // The popup window while the menu is shown (tests and painting), else nullptr.
  HWND GetWindowHandle() const { return FWindow; }

  TNotifyEvent OnPopup;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TComponent* FPopupComponent = nullptr;
  bool FAutoPopup = true;
  TPopupAlignment FAlignment = paLeft;
  HWND FWindow = nullptr;
};

// Shows the sub-items of Parent as a popup menu with its corner at the screen
// point X, Y and returns once one was chosen (its Click runs then) or the menu
// was dismissed: the way into a form's menu, which has no bar on the screen.
void PopupMenuItems(TMenuItem* Parent, int X, int Y);

// Runs the item whose shortcut is ShortCut in a menu that serves Control:
// the popup menus of it and its parents, then the main menus of its form
// (those it owns and those its menu bars show). The menus above the item
// are clicked first, as opening them does (they prepare their items). False
// when no visible, enabled item has the shortcut.
bool RunMenuShortCut(TWinControl* Control, TShortCut ShortCut);

// Opens, from the keyboard, the menu of a menu bar on Form (or inside one of
// its containers): the first enabled item for Key 0 (F10), else the item
// whose hot key is Key (Alt+letter). False when no bar has such an item.
bool OpenMenuBarByKey(TWinControl* Form, Char Key);

// The row of a main menu's visible top-level items, placed at the top of a
// form: a click on an item runs its Click (a menu prepares its items there)
// and opens its sub-items below it.
class TMenuBar : public TCustomControl {
  ORV_CLASS(TMenuBar, TCustomControl)

 public:
  explicit TMenuBar(TComponent* AOwner);
  TMainMenu* GetMenu() const { return FMenu; }
  void SetMenu(TMainMenu* Value);
  // The place of a visible top-level item in the bar; empty for any other.
  TRect ItemRect(const TMenuItem* Item);
  // The visible top-level item at a point of the bar, or nullptr.
  TMenuItem* ItemAt(int X, int Y);
  // Opens an item's sub-items below it, as a click on it does.
  void OpenItem(TMenuItem* Item);

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TMainMenu* FMenu = nullptr;
  TMenuItem* FOpen = nullptr;  // the item whose menu is open
};
