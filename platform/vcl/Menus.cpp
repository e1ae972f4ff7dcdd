// Menu items, menus and the popup menu with its window and modal loop.
#include "platform/vcl/Menus.h"

#include <algorithm>
#include <vector>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Filer.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Forms.h"

// ---- shortcuts ------------------------------------------------------------------------------

TShortCut ShortCut(WORD Key, TShiftState Shift) {
  // The key takes the low byte and the modifier flags lie above it, so a larger key code would run
  // into them.
  if (Key & 0xFF00) return scNone;
  TShortCut s = Key;
  if (Shift.Contains(ssShift)) s |= scShift;
  if (Shift.Contains(ssCtrl)) s |= scCtrl;
  if (Shift.Contains(ssAlt)) s |= scAlt;
  return s;
}

namespace {

String KeyName(WORD key) {
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return String(1, static_cast<Char>(key));
  // Function keys are numbered from their distance to VK_F1: VK_F5 lies 4 above it and gives "F5".
  if (key >= VK_F1 && key <= VK_F12) return u"F" + Utf8ToString(std::to_string(key - VK_F1 + 1));
  switch (key) {
    case VK_BACK: return u"Rück";
    case VK_TAB: return u"Tab";
    case VK_RETURN: return u"Eingabe";
    case VK_ESCAPE: return u"Esc";
    case VK_SPACE: return u"Leer";
    case VK_PRIOR: return u"Bild auf";
    case VK_NEXT: return u"Bild ab";
    case VK_END: return u"Ende";
    case VK_HOME: return u"Pos1";
    case VK_LEFT: return u"Links";
    case VK_UP: return u"Nach oben";
    case VK_RIGHT: return u"Rechts";
    case VK_DOWN: return u"Nach unten";
    case VK_INSERT: return u"Einfg";
    case VK_DELETE: return u"Entf";
    default: return String();
  }
}

}  // namespace

// The modifiers come in a fixed order, so scCtrl | scShift | 'S' reads "Umsch+Strg+S". A key
// without a name gives an empty string, even when modifiers are set; the menu code takes that as
// no shortcut to show.
String ShortCutToText(TShortCut Value) {
  const String name = KeyName(static_cast<WORD>(Value & 0xFF));
  if (name.empty()) return String();
  String s;
  if (Value & scShift) s += u"Umsch+";
  if (Value & scCtrl) s += u"Strg+";
  if (Value & scAlt) s += u"Alt+";
  return s + name;
}

// ---- TMenuItem -------------------------------------------------------------------------------

ORV_COMPONENT_IMPL_PUBLISHED(TMenuItem, TComponent) {
  p.Str("Caption", &TMenuItem::GetCaption, &TMenuItem::SetCaption);
  p.Bool("Checked", &TMenuItem::GetChecked, &TMenuItem::SetChecked, false);
  p.Bool("RadioItem", &TMenuItem::GetRadioItem, &TMenuItem::SetRadioItem, false);
  p.Int("GroupIndex", &TMenuItem::GetGroupIndex, &TMenuItem::SetGroupIndex, 0);
  p.Bool("Enabled", &TMenuItem::GetEnabled, &TMenuItem::SetEnabled, true);
  p.Bool("Visible", &TMenuItem::GetVisible, &TMenuItem::SetVisible, true);
  p.Bool("Default", &TMenuItem::GetDefault, &TMenuItem::SetDefault, false);
  p.Bool("AutoCheck", &TMenuItem::GetAutoCheck, &TMenuItem::SetAutoCheck, false);
  p.Int("ShortCut", &TMenuItem::GetShortCut, &TMenuItem::SetShortCut, 0);
  p.Int("ImageIndex", &TMenuItem::GetImageIndex, &TMenuItem::SetImageIndex, -1);
  p.Str("Hint", &TMenuItem::GetHint, &TMenuItem::SetHint);
  p.Enum("Break", &TMenuItem::GetBreak, &TMenuItem::SetBreak, mbNone);
  p.Enum("AutoHotkeys", &TMenuItem::GetAutoHotkeys, &TMenuItem::SetAutoHotkeys, maParent);
  p.Event("OnClick", &TMenuItem::OnClick);
  p.Event("OnDrawItem", &TMenuItem::OnDrawItem);
  p.Event("OnAdvancedDrawItem", &TMenuItem::OnAdvancedDrawItem);
  p.Event("OnMeasureItem", &TMenuItem::OnMeasureItem);
}

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

// Frees the sub-items first, then leaves the parent's list so that it keeps no pointer to a dead
// item. Each child has already been unlinked by Delete and so doesn't call back into this list.
TMenuItem::~TMenuItem() {
  Clear();
  if (FParent) FParent->Remove(this);
}

TMenuItem* TMenuItem::Items(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError(u"Listenindex überschreitet das Maximum (" + Utf8ToString(std::to_string(Index)) + u")");
  return FItems[static_cast<std::size_t>(Index)];
}

void TMenuItem::Add(TMenuItem* Item) { Insert(Count(), Item); }

// An item has at most one parent, so it must be removed from its old one before it is inserted
// elsewhere. An Index equal to Count appends; a null Item is ignored.
void TMenuItem::Insert(int Index, TMenuItem* Item) {
  if (!Item) return;
  if (Item->FParent) throw EInvalidOperation(u"Menüeintrag wird bereits verwendet");
  if (Index < 0 || Index > Count())
    throw EListError(u"Listenindex überschreitet das Maximum (" + Utf8ToString(std::to_string(Index)) + u")");
  FItems.insert(FItems.begin() + Index, Item);
  Item->FParent = this;
}

// Unlinks the item without freeing it; an item that isn't a direct child is ignored.
void TMenuItem::Remove(TMenuItem* Item) {
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  if (it == FItems.end()) return;
  FItems.erase(it);
  Item->FParent = nullptr;
}

void TMenuItem::Delete(int Index) {
  // Items raises EListError for a bad index, so nothing is unlinked or freed in that case.
  TMenuItem* item = Items(Index);
  Remove(item);
  item->Free();
}

// Deletes from the end, so no remaining entries have to move.
void TMenuItem::Clear() {
  while (!FItems.empty()) Delete(Count() - 1);
}

int TMenuItem::IndexOf(const TMenuItem* Item) const {
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

// Hot key marks are stripped on both sides, so "Datei" finds "&Datei". Searches the direct
// children only and returns the first match.
TMenuItem* TMenuItem::Find(const String& ACaption) const {
  const String wanted = StripHotkey(ACaption);
  for (TMenuItem* item : FItems)
    if (StripHotkey(item->FCaption) == wanted) return item;
  return nullptr;
}

// Climbs to the topmost item, as the link to the menu sits on the root item that TMenu creates.
// The result is null for a tree that hangs in no menu.
TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* item = this;
  while (item->FParent) item = item->FParent;
  return item->FMenu;
}

// The bitmap is created at the first request, so the result is never null.
TBitmap* TMenuItem::GetBitmap() {
  if (!FBitmap) FBitmap = std::make_unique<TBitmap>();
  return FBitmap.get();
}

void TMenuItem::SetBitmap(TBitmap* Value) { GetBitmap()->Assign(Value); }

void TMenuItem::MeasureItem(TCanvas* ACanvas, int& Width, int& Height) {
  if (OnMeasureItem) OnMeasureItem(this, ACanvas, Width, Height);
}

void TMenuItem::DrawItem(TCanvas* ACanvas, const TRect& ARect, bool Selected) {
  if (OnDrawItem) OnDrawItem(this, ACanvas, ARect, Selected);
}

void TMenuItem::DoDrawText(TCanvas* ACanvas, const String& ACaption, TRect& ARect, bool Selected, UINT Flags) {
  HDC dc = ACanvas->GetHandle();
  RECT r = ARect;
  if (ACaption == u"-") {
    // A separator: an etched line across the middle.
    if (Flags & DT_CALCRECT) return;
    RECT line{r.left + 1, r.top + (r.bottom - r.top) / 2 - 1, r.right - 1, r.top + (r.bottom - r.top) / 2 + 1};
    DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
    return;
  }
  // An empty caption or a lone "&" is replaced by a space, so there is a character to measure and
  // the row gets a text height.
  const String text = ACaption.empty() || ACaption == u"&" ? String(u" ") : ACaption;
  ACanvas->GetBrush()->SetStyle(bsClear);
  dc = ACanvas->GetHandle();
  const int n = static_cast<int>(text.size());
  // With DT_CALCRECT the call only measures: ARect takes the size and nothing is drawn.
  if (Flags & DT_CALCRECT) {
    DrawTextW(dc, text.c_str(), n, &r, Flags);
    ARect = r;
    return;
  }
  const TColor own = ACanvas->GetFont()->GetColor();
  if (!FEnabled) {
    // A disabled item gets a light copy one pixel down and right under the grey text. On the
    // selection colour the copy is left out.
    if (!Selected) {
      ACanvas->GetFont()->SetColor(clBtnHighlight);
      dc = ACanvas->GetHandle();
      RECT shifted{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
      DrawTextW(dc, text.c_str(), n, &shifted, Flags);
    }
    ACanvas->GetFont()->SetColor(clBtnShadow);
  } else if (Selected) {
    ACanvas->GetFont()->SetColor(clHighlightText);
  }
  dc = ACanvas->GetHandle();
  DrawTextW(dc, text.c_str(), n, &r, Flags);
  ACanvas->GetFont()->SetColor(own);
}

void TMenuItem::SetChecked(bool Value) {
  if (FChecked == Value) return;
  FChecked = Value;
  // Checking a radio item clears the other radio items of its group under the same parent. Their
  // fields are set directly, so no further group handling runs. Unchecking leaves the siblings
  // alone, so a group may have none checked.
  if (Value && FRadioItem && FParent) {
    for (TMenuItem* sibling : FParent->FItems)
      if (sibling != this && sibling->FRadioItem && sibling->FGroupIndex == FGroupIndex) sibling->FChecked = false;
  }
}

// The nearest item whose setting isn't maParent decides. If none does, the menu at the root is
// asked, where anything but maManual means automatic; a tree without a menu is automatic too.
bool TMenuItem::IsAutomaticHotkeys() const {
  for (const TMenuItem* item = this; item; item = item->FParent) {
    if (item->FAutoHotkeys != maParent) return item->FAutoHotkeys == maAutomatic;
    if (item->FMenu) return item->FMenu->GetAutoHotkeys() != maManual;
  }
  return true;
}

void TMenuItem::Click() {
  if (!FEnabled) return;
  // The check mark flips before OnClick, so the handler already sees the new state.
  if (FAutoCheck) SetChecked(!FChecked);
  if (OnClick) OnClick(this);
}

namespace {

// Searches depth first. An invisible item hides its whole branch, and items with sub-items never
// match themselves. A disabled match is still returned; RunShortCutOf turns it down.
TMenuItem* ItemOfShortCut(TMenuItem* Parent, TShortCut ShortCut) {
  for (int i = 0; i < Parent->Count(); ++i) {
    TMenuItem* item = Parent->Items(i);
    if (!item->GetVisible()) continue;
    if (item->Count() == 0 && item->GetShortCut() == ShortCut) return item;
    if (TMenuItem* found = ItemOfShortCut(item, ShortCut)) return found;
  }
  return nullptr;
}

bool RunShortCutOf(TMenu* Menu, TShortCut ShortCut) {
  if (!Menu) return false;
  TMenuItem* item = ItemOfShortCut(Menu->GetItems(), ShortCut);
  if (!item) return false;
  std::vector<TMenuItem*> above;
  // Collects the items above the match, outermost first, leaving out the menu's root item.
  for (TMenuItem* p = item->GetParent(); p && p != Menu->GetItems(); p = p->GetParent()) above.insert(above.begin(), p);
  for (TMenuItem* p : above) {
    // The parents are clicked as if the user had opened each level, so their handlers can update
    // the items below. A disabled parent blocks the shortcut.
    if (!p->GetEnabled()) return false;
    p->Click();
  }
  // Checked after the parents' handlers have run, because they may have disabled or hidden the
  // item just now.
  if (!item->GetEnabled() || !item->GetVisible()) return false;
  item->Click();
  return true;
}

void MenuBarsOf(TWinControl* Parent, std::vector<TMenu*>& Menus) {
  for (int i = 0; i < Parent->ControlCount(); ++i) {
    auto* child = dynamic_cast<TWinControl*>(Parent->Controls(i));
    if (!child) continue;
    // A bar without a menu adds a null entry, which RunShortCutOf skips.
    if (auto* bar = dynamic_cast<TMenuBar*>(child)) Menus.push_back(bar->GetMenu());
    MenuBarsOf(child, Menus);
  }
}

}  // namespace

bool RunMenuShortCut(TWinControl* Control, TShortCut ShortCut) {
  // A shortcut needs a key besides its modifiers. A plain 0 would otherwise match the first item
  // that has no shortcut.
  if (!Control || (ShortCut & ~(scShift | scCtrl | scAlt)) == 0) return false;
  std::vector<TMenu*> menus;
  // The order sets the priority: popup menus from the control outwards, then the main menus among
  // the form's components, then the menus of its menu bars. The first menu that runs an item ends
  // the search.
  for (TControl* c = Control; c; c = c->GetParent()) menus.push_back(c->GetPopupMenu());
  if (TCustomForm* form = GetParentForm(Control)) {
    for (int i = 0; i < form->ComponentCount(); ++i)
      if (auto* menu = dynamic_cast<TMainMenu*>(form->Components(i))) menus.push_back(menu);
    MenuBarsOf(form, menus);
  }
  for (TMenu* menu : menus)
    if (RunShortCutOf(menu, ShortCut)) return true;
  return false;
}

void TMenuItem::GetChildren(const TGetChildProc& Proc, TComponent* Root) {
  for (TMenuItem* item : FItems) Proc(item);
}

TComponent* TMenuItem::GetParentComponent() const {
  // The root item is internal to the menu, so a top-level item names the menu itself as its
  // parent. SetParentComponent does the reverse and adds to the menu's root item.
  if (FParent && FParent->FMenu) return FParent->FMenu;
  return FParent;
}

void TMenuItem::SetParentComponent(TComponent* Value) {
  // Insert refuses an item that still has a parent, so the old link goes first.
  if (FParent) FParent->Remove(this);
  if (auto* menu = dynamic_cast<TMenu*>(Value)) menu->GetItems()->Add(this);
  else if (auto* item = dynamic_cast<TMenuItem*>(Value)) item->Add(this);
}

void TMenuItem::ReadState(TReader* Reader) {
  if (TComponent* parent = Reader->GetParent(); parent && parent != FParent && parent != FMenu)
    SetParentComponent(parent);
  TComponent::ReadState(Reader);
}

// ---- TMenu ------------------------------------------------------------------------------------

ORV_CLASS_IMPL(TMenu, TComponent)

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner) {
  // The root item has no owner and is never shown itself; its children are the menu's top level.
  // Its FMenu link is what GetParentMenu finds at the end of the climb.
  FItems = new TMenuItem(nullptr);
  FItems->FMenu = this;
}

// Freeing the root item frees the whole tree through TMenuItem::Clear.
TMenu::~TMenu() { FItems->Free(); }

void TMenu::SetImages(TComponent* Value) {
  if (FImages == Value) return;
  // The notification moves along with the reference, so that Notification can clear FImages when
  // the component is destroyed first.
  if (FImages) FImages->RemoveFreeNotification(this);
  FImages = Value;
  if (Value) Value->FreeNotification(this);
}

void TMenu::GetChildren(const TGetChildProc& Proc, TComponent* Root) { FItems->GetChildren(Proc, Root); }

void TMenu::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FImages) FImages = nullptr;
}

ORV_COMPONENT_IMPL(TMainMenu, TMenu)

// ---- the popup window -----------------------------------------------------------------------------

namespace {

constexpr int kFrame = 3;           // raised edge and one pixel of menu colour
constexpr int kCheckGutter = 18;    // room for the check mark before the text
constexpr int kTextRightGap = 8;    // after the caption, before the shortcut
constexpr int kShortCutGap = 12;    // after the shortcut
constexpr int kItemPadding = 6;     // added to the text height
constexpr int kSeparatorHeight = 8;
constexpr int kSubMenuArrowWidth = 12;
constexpr int kBarBreakWidth = 4;   // the etched line before a column that starts with mbBarBreak

// The captions as shown: with automatic hot keys an item without an "&" gets
// one on the first letter or digit that no other item of the menu uses.
std::vector<String> ShownCaptions(const std::vector<TMenuItem*>& items, bool automatic) {
  std::vector<String> captions;
  for (TMenuItem* item : items) captions.push_back(item->GetCaption());
  if (!automatic) return captions;
  auto hotkey = [](const String& caption) -> Char {
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
      if (caption[i] != u'&') continue;
      if (caption[i + 1] != u'&') return AnsiUpperChar(caption[i + 1]);
      // "&&" stands for a plain ampersand, so both characters are passed over and the search for a
      // real mark goes on.
      ++i;
    }
    return 0;
  };
  // The marks already written in the captions are collected before any is handed out, so an
  // automatic one can't take a letter that a later item claims. "&Öffnen", "Neu", "Notiz" become
  // "&Öffnen", "&Neu", "N&otiz", as N is taken by then.
  std::vector<Char> used;
  for (const String& c : captions)
    if (Char k = hotkey(c)) used.push_back(k);
  for (std::size_t n = 0; n < captions.size(); ++n) {
    String& c = captions[n];
    if (items[n]->IsLine() || hotkey(c)) continue;
    for (std::size_t i = 0; i < c.size(); ++i) {
      const Char k = AnsiUpperChar(c[i]);
      // Letters and digits qualify, and so does any character beyond ASCII, such as ä. An item
      // whose usable characters are all taken stays without a hot key.
      const bool usable = (k >= u'A' && k <= u'Z') || (k >= u'0' && k <= u'9') || k > 0x7F;
      if (c[i] == u'&' || !usable || std::find(used.begin(), used.end(), k) != used.end()) continue;
      used.push_back(k);
      c.insert(i, 1, u'&');
      break;
    }
  }
  return captions;
}

// The standard look of an item in Rect: hot fill, check mark, caption, the
// shortcut in a column ShortcutWidth wide (0: its own width) before the room
// of the sub-menu arrow, and that arrow; right to left, everything mirrored.
void DrawStandardItem(TCanvas* canvas, TMenuItem* item, const TRect& r, const String& caption, bool hot,
                      int shortcutWidth, bool rtl) {
  if (item->IsLine()) {
    RECT line{r.left + 1, r.top + r.Height() / 2 - 1, r.right - 1, r.top + r.Height() / 2 + 1};
    DrawEdge(canvas->GetHandle(), &line, EDGE_ETCHED, BF_TOP);
    return;
  }
  // Mirrors a rectangle given left to right.
  auto place = [&](int left, int top, int right, int bottom) {
    // Mirroring swaps the distances to the two sides: in an item from 100 to 200, a mark at 102 to
    // 114 lands at 186 to 198 right to left.
    return rtl ? TRect{r.left + r.right - right, top, r.left + r.right - left, bottom} : TRect{left, top, right, bottom};
  };
  canvas->GetBrush()->SetColor(hot ? clHighlight : clMenu);
  canvas->FillRect(r);
  const TColor fontColor = canvas->GetFont()->GetColor();
  const TFontStyles fontStyle = canvas->GetFont()->GetStyle();
  if (item->GetDefault()) canvas->GetFont()->SetStyle(TFontStyles{fsBold});
  if (item->GetChecked()) {
    // Centres the 12 pixel mark in the row; a height of 19 leaves 3 pixels above it.
    const int top = r.top + (r.Height() - 12) / 2;
    RECT mark = place(r.left + 2, top, r.left + 14, top + 12);
    DrawFrameControl(canvas->GetHandle(), &mark, DFC_MENU, item->GetRadioItem() ? DFCS_MENUBULLET : DFCS_MENUCHECK);
  }
  canvas->GetBrush()->SetStyle(bsClear);
  const TRect text = place(r.left + kCheckGutter, r.top, r.right - kSubMenuArrowWidth, r.bottom);
  const String sc = ShortCutToText(item->GetShortCut());
  auto draw = [&](TColor color, int dx) {
    canvas->GetFont()->SetColor(color);
    // The offset moves the caption and the shortcut together, so the highlight copy of a disabled
    // item covers both.
    TRect t{text.left + dx, text.top + dx, text.right + dx, text.bottom + dx};
    String shown = caption;
    TTextFormat format{tfVerticalCenter, tfSingleLine};
    format.Include(rtl ? tfRight : tfLeft);
    if (rtl) format.Include(tfRtlReading);
    canvas->TextRect(t, shown, format);
    if (!sc.empty()) {
      // With the column's common width, the shortcuts of all its items start at the same place.
      // With 0, the shortcut is just as wide as its own text.
      const int w = shortcutWidth > 0 ? shortcutWidth : canvas->TextWidth(sc);
      TRect s = rtl ? TRect{t.left, t.top, t.left + w, t.bottom} : TRect{t.right - w, t.top, t.right, t.bottom};
      String shownShortCut = sc;
      canvas->TextRect(s, shownShortCut, TTextFormat{tfLeft, tfVerticalCenter, tfSingleLine, tfNoPrefix});
    }
  };
  if (!item->GetEnabled()) {
    // The classic embossed look: a highlight copy below and right of the grey text.
    draw(clBtnHighlight, 1);
    draw(clGrayText, 0);
  } else {
    draw(hot ? clHighlightText : clMenuText, 0);
  }
  if (item->Count() > 0) {
    const int top = r.top + (r.Height() - 10) / 2;
    RECT arrow = place(r.right - kSubMenuArrowWidth, top, r.right - 2, top + 10);
    DrawFrameControl(canvas->GetHandle(), &arrow, DFC_MENU, DFCS_MENUARROW);
  }
  // The canvas is shared by several items, so the font colour and style and the solid brush are
  // put back for the next one.
  canvas->GetFont()->SetColor(fontColor);
  canvas->GetFont()->SetStyle(fontStyle);
  canvas->GetBrush()->SetStyle(bsSolid);
}

// A canvas on a context of the caller's.
class TBorrowedCanvas : public TCanvas {
 public:
  explicit TBorrowedCanvas(HDC dc) { SetHandle(dc); }
  // Lets go of the context before the base destructor runs, because the context belongs to the
  // caller.
  ~TBorrowedCanvas() override { SetHandle(nullptr); }
};

// The window of one menu level. TrackPopup constructs it, then calls Place and then ShowWindowNow;
// ItemRect, hit testing and painting rely on the layout that Place fills in. Item indexes here
// count the visible items only, and the vectors with one entry per item share that index.
class TPopupMenuWindow : public TCustomControl {
 public:
  TPopupMenuWindow(TMenuItem* Parent, TFont* Font) : TCustomControl(nullptr), FParentItem(Parent) {
    FVisible = false;
    FParentColor = false;
    FColor = clMenu;
    FBrush->SetColor(clMenu);
    FFont->Assign(Font);
    // Hidden items are left out once, here; an item whose visibility changes later doesn't alter a
    // menu that is already open.
    for (int i = 0; i < Parent->Count(); ++i)
      if (Parent->Items(i)->GetVisible()) FItems.push_back(Parent->Items(i));
    FCaptions = ShownCaptions(FItems, Parent->IsAutomaticHotkeys());
    if (TMenu* menu = Parent->GetParentMenu()) {
      // An image list also switches to owner drawing, so such items are measured with MeasureItem
      // and painted through AdvancedDrawItem.
      FOwnerDraw = menu->GetOwnerDraw() || menu->GetImages();
      FRightToLeft = menu->IsRightToLeft();
    }
  }

  // Measures the items and places the window at X, Y (kept on the screen).
  // An item with a break starts a new column; each column is as wide as its
  // widest item.
  void Place(int X, int Y, TPopupAlignment Alignment) {
    // Measures on a memory context, since the window has no handle of its own until the size is
    // known.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FFont->GetHandle());
    SIZE probe;
    // The row height comes from one sample with a tall letter and a descender, so rows are equally
    // high whatever their captions: a text height of 13 gives 19.
    GetTextExtentPoint32W(dc, u"Wg", 2, &probe);
    FItemHeight = probe.cy + kItemPadding;
    // The results of an earlier call are dropped, as the loops below append to these vectors.
    FColumns.clear();
    FItemColumn.clear();
    FItemTop.clear();
    FItemHeights.clear();
    FTextWidths.clear();
    FShortCutWidths.clear();
    std::vector<int> widths;
    for (std::size_t i = 0; i < FItems.size(); ++i) {
      TMenuItem* item = FItems[i];
      int textWidth = 0, shortcutWidth = 0;
      if (!item->IsLine()) {
        const String caption = StripHotkey(FCaptions[i]);
        SIZE s;
        GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &s);
        textWidth = s.cx;
        const String sc = ShortCutToText(item->GetShortCut());
        if (!sc.empty()) {
          GetTextExtentPoint32W(dc, sc.c_str(), static_cast<int>(sc.size()), &s);
          shortcutWidth = s.cx;
        }
      }
      int height = item->IsLine() ? kSeparatorHeight : FItemHeight;
      // For a text of 50 and a shortcut of 40 this is 18 + 50 + 8 + 52 + 12 = 140, and 88 without
      // the shortcut. MeasureItem gets it as the starting value; a standard column computes its
      // width again below.
      int width = kCheckGutter + textWidth + kTextRightGap + (shortcutWidth ? shortcutWidth + kShortCutGap : 0) +
                  kSubMenuArrowWidth;
      if (FOwnerDraw) {
        // The menu font is taken out of the context while the canvas works with it, and selected
        // again once the canvas has let go. The canvas must be detached first, or both would be
        // selecting fonts on the same context.
        SelectObject(dc, old);
        TBorrowedCanvas canvas(dc);
        canvas.GetFont()->Assign(FFont.get());
        item->MeasureItem(&canvas, width, height);
        canvas.SetHandle(nullptr);
        old = SelectObject(dc, FFont->GetHandle());
      }
      // A handler may set any height; a negative one counts as 0, so the items below can't move up
      // over earlier ones.
      FItemHeights.push_back(std::max(0, height));
      widths.push_back(width);
      FTextWidths.push_back(textWidth);
      FShortCutWidths.push_back(shortcutWidth);
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    int height = 0, top = kFrame;
    for (std::size_t i = 0; i < FItems.size(); ++i) {
      TMenuItem* item = FItems[i];
      // The first visible item always opens a column, and a break on it has no further effect:
      // with no column before it there is no line to draw either.
      if (FColumns.empty() || (i > 0 && item->GetBreak() != mbNone)) {
        Column col;
        col.bar = !FColumns.empty() && item->GetBreak() == mbBarBreak;
        FColumns.push_back(col);
        top = kFrame;
      }
      Column& col = FColumns.back();
      FItemColumn.push_back(static_cast<int>(FColumns.size()) - 1);
      FItemTop.push_back(top);
      top += FItemHeights[i];
      // The tallest column sets the height of the window, with the frame added below its last
      // item.
      height = std::max(height, top + kFrame);
      if (FOwnerDraw) {
        col.ownerWidth = std::max(col.ownerWidth, widths[i]);
      } else {
        col.textWidth = std::max(col.textWidth, FTextWidths[i]);
        col.shortcutWidth = std::max(col.shortcutWidth, FShortCutWidths[i]);
      }
    }
    int width = kFrame;
    for (Column& col : FColumns) {
      if (col.bar) width += kBarBreakWidth;
      col.left = width;
      // Text and shortcut widths are maxima taken separately. One item with text 50 and no
      // shortcut and another with text 30 and shortcut 40 need 88 and 120, but the column becomes
      // 140, so that captions and shortcuts never overlap.
      col.width = FOwnerDraw ? col.ownerWidth
                             : kCheckGutter + col.textWidth + kTextRightGap +
                                   (col.shortcutWidth ? col.shortcutWidth + kShortCutGap : 0) + kSubMenuArrowWidth;
      width += col.width;
    }
    // Two columns of 100, the second with a bar, start at 3 and 107, and the window becomes 210
    // wide.
    width += kFrame;
    // X names the right edge for paRight and the middle for paCenter, so it is moved to the left
    // edge once the width is known.
    if (Alignment == paRight) X -= width;
    else if (Alignment == paCenter) X -= width / 2;
    if (Screen) {
      // Too far right, the window slides left until it fits. Too far down, it flips above Y
      // instead: with Y 700, height 200 and a screen of 768, it opens at 500.
      if (X + width > Screen->GetWidth()) X = Screen->GetWidth() - width;
      if (Y + height > Screen->GetHeight()) Y = std::max(0, Y - height);
    }
    // Clamping to 0 comes last, so a window larger than the screen still shows its top left
    // corner. The minimum height leaves room for both frames.
    SetBounds(std::max(0, X), std::max(0, Y), width, std::max(height, 2 * kFrame));
  }

  void ShowWindowNow() {
    HandleNeeded();
    // SWP_NOACTIVATE leaves the activation and the keyboard focus where they are, which is why
    // TrackPopup takes key messages from the queue itself.
    SetWindowPos(FHandle, HWND_TOPMOST, FLeft, FTop, FWidth, FHeight, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    UpdateWindow(FHandle);
  }

  TRect ItemRect(int Index) const {
    const auto i = static_cast<std::size_t>(Index);
    const Column& col = FColumns[static_cast<std::size_t>(FItemColumn[i])];
    return TRect{col.left, FItemTop[i], col.left + col.width, FItemTop[i] + FItemHeights[i]};
  }

  // Points on the frame, in the room of a bar or below the end of a short column hit no item and
  // give -1.
  int ItemAt(int X, int Y) const {
    if (X < 0 || X >= FWidth) return -1;
    for (int i = 0; i < static_cast<int>(FItems.size()); ++i) {
      const TRect r = ItemRect(i);
      if (X >= r.left && X < r.right && Y >= r.top && Y < r.bottom) return i;
    }
    return -1;
  }

  // Takes any index, -1 included, so results of ItemAt and Hot can be passed in unchecked.
  // Separators and disabled items are refused.
  bool Selectable(int Index) const {
    if (Index < 0 || Index >= static_cast<int>(FItems.size())) return false;
    TMenuItem* item = FItems[static_cast<std::size_t>(Index)];
    return !item->IsLine() && item->GetEnabled();
  }

  void SetHot(int Index) {
    // Mouse moves within one item end here, without repainting the window.
    if (Index == FHot) return;
    FHot = Index;
    Invalidate();
  }

  void MoveHot(int Step) {
    const int n = static_cast<int>(FItems.size());
    int i = FHot;
    for (int k = 0; k < n; ++k) {
      // Adding n keeps the index from going negative: with five items, one step up from 0 gives (0
      // - 1 + 5) % 5 = 4. Without a hot item, Down starts at the first item and Up at the last.
      i = i < 0 ? (Step > 0 ? 0 : n - 1) : (i + Step + n) % n;
      if (Selectable(i)) {
        SetHot(i);
        return;
      }
    }
  }

  // Moves the hot item to the next or previous column, to the selectable item
  // nearest the same height; false when there is no such column.
  bool MoveColumn(int Step) {
    if (FHot < 0 || FColumns.size() < 2) return false;
    const int target = FItemColumn[static_cast<std::size_t>(FHot)] + Step;
    if (target < 0 || target >= static_cast<int>(FColumns.size())) return false;
    const int y = FItemTop[static_cast<std::size_t>(FHot)];
    int best = -1;
    for (int i = 0; i < static_cast<int>(FItems.size()); ++i) {
      if (FItemColumn[static_cast<std::size_t>(i)] != target || !Selectable(i)) continue;
      // Only a strictly smaller distance replaces the best item so far, so of two equally near
      // items the upper one wins.
      if (best < 0 || std::abs(FItemTop[static_cast<std::size_t>(i)] - y) <
                          std::abs(FItemTop[static_cast<std::size_t>(best)] - y))
        best = i;
    }
    // A column without any selectable item counts as missing, and the hot item stays where it was.
    if (best < 0) return false;
    SetHot(best);
    return true;
  }

  int Hot() const { return FHot; }
  TMenuItem* Item(int Index) const { return FItems[static_cast<std::size_t>(Index)]; }
  const String& ShownCaption(int Index) const { return FCaptions[static_cast<std::size_t>(Index)]; }
  int ItemCount() const { return static_cast<int>(FItems.size()); }

 protected:
  bool CanBeTopLevel() const override { return true; }

  void CreateParams(TCreateParams& Params) override {
    TCustomControl::CreateParams(Params);
    // The styles replace those of the inherited call: a popup window without parent, kept above
    // others, that doesn't become active when it is clicked.
    Params.Style = WS_POPUP;
    Params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
    Params.WndParent = nullptr;
    Params.WinClassName = u"TPopupMenuWindow";
  }

  void Paint() override {
    TCanvas* canvas = GetCanvas();
    const TRect client = GetClientRect();
    canvas->GetBrush()->SetColor(clMenu);
    canvas->FillRect(client);
    RECT edge = client;
    DrawEdge(canvas->GetHandle(), &edge, EDGE_RAISED, BF_RECT);
    for (const Column& col : FColumns) {
      if (!col.bar) continue;
      // The line lies in the room Place left before the column: for a column starting at 107,
      // between 104 and 106.
      RECT line{col.left - kBarBreakWidth + 1, kFrame, col.left - 1, client.bottom - kFrame};
      DrawEdge(canvas->GetHandle(), &line, EDGE_ETCHED, BF_LEFT);
    }
    for (int i = 0; i < static_cast<int>(FItems.size()); ++i) PaintItem(canvas, i);
  }

  void PaintItem(TCanvas* canvas, int Index) {
    TMenuItem* item = FItems[static_cast<std::size_t>(Index)];
    const Column& col = FColumns[static_cast<std::size_t>(FItemColumn[static_cast<std::size_t>(Index)])];
    const TRect r = ItemRect(Index);
    const bool hot = Index == FHot && item->GetEnabled();
    // The font is set anew for each item, because drawing the one before may have changed it.
    canvas->GetFont()->Assign(FFont.get());
    if (!FOwnerDraw) {
      DrawStandardItem(canvas, item, r, FCaptions[static_cast<std::size_t>(Index)], hot, col.shortcutWidth,
                       FRightToLeft);
      return;
    }
    TOwnerDrawState state;
    if (hot) state.Include(odSelected);
    if (!item->GetEnabled()) state.Include(odDisabled).Include(odGrayed);
    if (item->GetChecked()) state.Include(odChecked);
    if (item->GetDefault()) state.Include(odDefault);
    // Gives each handler the same starting colours, independent of what the previous item's
    // handler left behind.
    canvas->GetBrush()->SetColor(clMenu);
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->GetPen()->SetColor(clBlack);
    canvas->GetFont()->SetColor(clMenuText);
    const int saved = SaveDC(canvas->GetHandle());
    // A handler's drawing is clipped to its own item; RestoreDC below lifts the clipping for the
    // next one.
    IntersectClipRect(canvas->GetHandle(), r.left, r.top, r.right, r.bottom);
    item->AdvancedDrawItem(canvas, r, state, false);
    RestoreDC(canvas->GetHandle(), saved);
    // RestoreDC has changed the selected objects behind the canvas's back, so the canvas has to
    // select its own again.
    canvas->Refresh();
  }

 private:
  struct Column {
    bool bar = false;  // an etched line before it
    int left = 0;
    int width = 0;
    int textWidth = 0;
    int shortcutWidth = 0;
    int ownerWidth = 0;  // the widest measured item, for owner-drawn items
  };
  TMenuItem* FParentItem;
  bool FOwnerDraw = false;
  bool FRightToLeft = false;
  std::vector<int> FItemHeights;
  std::vector<int> FTextWidths;
  std::vector<int> FShortCutWidths;
  // The items belong to their parent item; the window only points to them.
  std::vector<TMenuItem*> FItems;
  std::vector<String> FCaptions;
  std::vector<Column> FColumns;
  std::vector<int> FItemColumn;
  std::vector<int> FItemTop;
  int FItemHeight = 18;
  // Index of the highlighted item, -1 for none.
  int FHot = -1;
};

// Runs the menu of Parent at X, Y until an item is chosen (returned) or the
// menu is dismissed (nullptr). Sub-menus open to the right of their item.
TMenuItem* TrackPopup(TMenuItem* Parent, int X, int Y, TPopupAlignment Alignment, HWND* Shown) {
  // Without a Screen the menu uses a default font, which must outlive the constructor call that
  // copies it.
  TFont* font = Screen ? Screen->GetMenuFont() : nullptr;
  TFont fallback;
  TPopupMenuWindow window(Parent, font ? font : &fallback);
  window.Place(X, Y, Alignment);
  window.ShowWindowNow();
  HWND wnd = window.GetHandle();
  // The caller can see through Shown that the menu is open; it is reset once the window is gone.
  if (Shown) *Shown = wnd;
  // With the capture, mouse messages from outside the window arrive here too, and that is how a
  // click elsewhere closes the menu.
  SetCapture(wnd);
  TMenuItem* chosen = nullptr;
  bool done = false;
  // Called for a click, Enter or a hot key. An item without sub-items ends the loop; one with
  // sub-items runs its own nested loop first. Unselectable indexes, -1 included, do nothing.
  auto choose = [&](int index) {
    if (!window.Selectable(index)) return;
    TMenuItem* item = window.Item(index);
    if (item->Count() > 0) {
      // An item's handler runs as its submenu opens, to prepare the sub-items.
      item->Click();
      const TRect r = window.ItemRect(index);
      const TPoint corner = window.ClientToScreen(TPoint{r.right, r.top});
      // The nested call returns the chosen item, which then ends each level on the way out. A null
      // result means that only the sub-menu was dismissed, and this level stays open.
      chosen = TrackPopup(item, corner.x, corner.y, paLeft, nullptr);
      // The nested loop has taken and released the capture, so this window needs it back before it
      // reads on.
      SetCapture(wnd);
      if (chosen) done = true;
      return;
    }
    chosen = item;
    done = true;
  };
  while (!done) {
    MSG msg;
    const BOOL got = GetMessage(&msg, nullptr, 0, 0);
    if (got <= 0) {
      // GetMessage has taken WM_QUIT out of the queue; posting it again lets the outer loops end
      // as well. An error result just ends the menu.
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    // Key messages are handled whatever window they are addressed to, as the menu never has the
    // focus. They aren't dispatched, so the focused control doesn't react to them.
    if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
      switch (msg.wParam) {
        case VK_ESCAPE: done = true; break;
        case VK_LEFT:
          // Without a column to the left, this level closes; in a sub-menu that leads back to the
          // parent menu.
          if (!window.MoveColumn(-1)) done = true;
          break;
        case VK_UP: window.MoveHot(-1); break;
        case VK_DOWN: window.MoveHot(1); break;
        case VK_RETURN: choose(window.Hot()); break;
        case VK_RIGHT:
          // An item with sub-items opens at once, while one without first tries to move to the
          // next column.
          if (window.Hot() >= 0 && window.Item(window.Hot())->Count() == 0 && window.MoveColumn(1)) break;
          choose(window.Hot());
          break;
        default:
          // A hot key is a character of the layout (ä, ж), not the key's
          // place: it arrives as the character the key writes.
          TranslateMessage(&msg);
          break;
      }
      continue;
    }
    if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
      // Compares with the captions as shown, so automatically assigned hot keys work too. The
      // first match is taken, even if it is disabled and choose ignores it.
      for (int i = 0; i < window.ItemCount(); ++i)
        if (IsAccel(static_cast<WORD>(msg.wParam), window.ShownCaption(i))) {
          choose(i);
          break;
        }
      continue;
    }
    if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP) continue;
    if (msg.hwnd == wnd && msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) {
      // With the capture, positions left of or above the window are negative; these macros keep
      // the sign.
      const int x = GET_X_LPARAM(msg.lParam);
      const int y = GET_Y_LPARAM(msg.lParam);
      const bool inside = x >= 0 && y >= 0 && x < window.GetWidth() && y < window.GetHeight();
      const int index = inside ? window.ItemAt(x, y) : -1;
      switch (msg.message) {
        case WM_MOUSEMOVE: window.SetHot(window.Selectable(index) ? index : -1); break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
          // A press closes the menu only outside the window; inside, the choice is made on
          // release, so the user can still slide to another item.
          if (!inside) done = true;
          break;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
          // A release outside is ignored, so letting go of the button that opened the menu doesn't
          // close it.
          if (inside) choose(index);
          break;
        default: break;
      }
      continue;
    }
    if (msg.message == WM_CANCELMODE) {
      done = true;
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    // A dispatched message may have given the capture to another window. The menu would then miss
    // clicks outside it, so it closes.
    if (GetCapture() != wnd) done = true;
  }
  // The capture is released only if it is still this window's, so as not to take it from a new
  // holder.
  if (GetCapture() == wnd) ReleaseCapture();
  window.DestroyHandle();
  if (Shown) *Shown = nullptr;
  return chosen;
}

}  // namespace

void TMenuItem::AdvancedDrawItem(TCanvas* ACanvas, const TRect& ARect, TOwnerDrawState State, bool) {
  // If either handler is set, the standard look is left out entirely. With both set, OnDrawItem
  // draws first and OnAdvancedDrawItem over it.
  if (OnDrawItem || OnAdvancedDrawItem) {
    DrawItem(ACanvas, ARect, State.Contains(odSelected));
    if (OnAdvancedDrawItem) OnAdvancedDrawItem(this, ACanvas, ARect, State);
    return;
  }
  TMenu* menu = GetParentMenu();
  // The width 0 makes the shortcut take its own width, as the column isn't known here. The caption
  // is the stored one, without an automatically assigned hot key.
  DrawStandardItem(ACanvas, this, ARect, FCaption, State.Contains(odSelected) && FEnabled, 0,
                   menu && menu->IsRightToLeft());
}

ORV_ENUM_TYPEINFO(TPopupAlignment, u"paLeft", u"paRight", u"paCenter")
ORV_ENUM_TYPEINFO(TMenuBreak, u"mbNone", u"mbBreak", u"mbBarBreak")
ORV_ENUM_TYPEINFO(TMenuAutoFlag, u"maAutomatic", u"maManual", u"maParent")

// ---- TPopupMenu ------------------------------------------------------------------------------------

ORV_COMPONENT_IMPL_PUBLISHED(TPopupMenu, TMenu) {
  p.Bool("AutoPopup", &TPopupMenu::GetAutoPopup, &TPopupMenu::SetAutoPopup, true);
  p.Enum("Alignment", &TPopupMenu::GetAlignment, &TPopupMenu::SetAlignment, paLeft);
  p.Enum("AutoHotkeys", &TPopupMenu::GetAutoHotkeys, &TPopupMenu::SetAutoHotkeys, maAutomatic);
  p.Bool("OwnerDraw", &TPopupMenu::GetOwnerDraw, &TPopupMenu::SetOwnerDraw, false);
  p.Event("OnPopup", &TPopupMenu::OnPopup);
}

TPopupMenu::~TPopupMenu() = default;

void TPopupMenu::SetPopupComponent(TComponent* Value) {
  if (FPopupComponent == Value) return;
  // As with TMenu::SetImages, the notification follows the reference, so Notification can clear it
  // when the component goes.
  if (FPopupComponent) FPopupComponent->RemoveFreeNotification(this);
  FPopupComponent = Value;
  if (Value) Value->FreeNotification(this);
}

void TPopupMenu::Notification(TComponent* AComponent, TOperation Operation) {
  TMenu::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FPopupComponent) FPopupComponent = nullptr;
}

namespace {

// Shows the items of Parent and clicks the one chosen; nothing when none is visible.
void PopupItems(TMenuItem* Parent, int X, int Y, TPopupAlignment Alignment, HWND* Shown) {
  bool anyVisible = false;
  for (int i = 0; i < Parent->Count(); ++i) anyVisible = anyVisible || Parent->Items(i)->GetVisible();
  // Leaves before any window is created, so a menu with nothing to show doesn't flash an empty
  // frame.
  if (!anyVisible) return;
  if (Application) Application->CancelHint();
  TMenuItem* chosen = TrackPopup(Parent, X, Y, Alignment, Shown);
  // The character of a hot key that chose the item belongs to the menu, not
  // to whatever takes the keyboard next (an edit the item opens).
  MSG pending;
  while (PeekMessage(&pending, nullptr, WM_CHAR, WM_CHAR, PM_REMOVE)) {
  }
  // The click comes after all menu windows are destroyed and the capture is released, so the
  // handler may open windows or another menu.
  if (chosen) chosen->Click();
}

}  // namespace

void TPopupMenu::Popup(int X, int Y) {
  // The handler runs before the visible items are counted, so it can still add, hide or change
  // items.
  if (OnPopup) OnPopup(this);
  // FWindow is set while the modal loop runs. That loop dispatches messages, so another request
  // can arrive here and must not open the menu twice.
  if (FWindow) return;  // already shown
  PopupItems(FItems, X, Y, FAlignment, &FWindow);
}

void PopupMenuItems(TMenuItem* Parent, int X, int Y) { PopupItems(Parent, X, Y, paLeft, nullptr); }

// ---- the menu bar

namespace {
// Room left and right of an item's caption.
constexpr int kBarItemPadding = 7;
constexpr int kBarHeight = 20;
}  // namespace

ORV_COMPONENT_IMPL(TMenuBar, TCustomControl)

TMenuBar::TMenuBar(TComponent* AOwner) : TCustomControl(AOwner) {
  SetHeight(kBarHeight);
  SetColor(clBtnFace);
  // The bar stays out of the tab order; from the keyboard it is opened through OpenMenuBarByKey.
  SetTabStop(false);
}

void TMenuBar::SetMenu(TMainMenu* Value) {
  if (FMenu == Value) return;
  if (FMenu) FMenu->RemoveFreeNotification(this);
  FMenu = Value;
  if (FMenu) FMenu->FreeNotification(this);
  Invalidate();
}

void TMenuBar::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FMenu) {
    FMenu = nullptr;
    // The open item belongs to the menu that is going away, so this pointer must not survive it.
    FOpen = nullptr;
  }
}

// Adds up the widths of the visible items from the left. Captions of 30 and 40 pixels give 0 to 44
// and 44 to 98 with the padding. A hidden item, or one that isn't in the menu's top level, gives
// an empty rectangle.
TRect TMenuBar::ItemRect(const TMenuItem* Item) {
  if (!FMenu || !Item) return TRect();
  TCanvas* canvas = GetCanvas();
  canvas->GetFont()->Assign(Screen ? Screen->GetMenuFont() : GetFont());
  int left = 0;
  TMenuItem* items = FMenu->GetItems();
  for (int i = 0; i < items->Count(); ++i) {
    TMenuItem* it = items->Items(i);
    if (!it->GetVisible()) continue;
    const int width = canvas->TextWidth(StripHotkey(it->GetCaption())) + 2 * kBarItemPadding;
    if (it == Item) return TRect{left, 0, left + width, GetClientHeight()};
    left += width;
  }
  return TRect();
}

TMenuItem* TMenuBar::ItemAt(int X, int Y) {
  if (!FMenu || Y < 0 || Y >= GetClientHeight()) return nullptr;
  TMenuItem* items = FMenu->GetItems();
  for (int i = 0; i < items->Count(); ++i) {
    TMenuItem* it = items->Items(i);
    if (!it->GetVisible()) continue;
    // Uses the same rectangles as Paint, so a click always matches what is drawn.
    const TRect r = ItemRect(it);
    if (X >= r.left && X < r.right) return it;
  }
  return nullptr;
}

void TMenuBar::OpenItem(TMenuItem* Item) {
  if (!Item || !Item->GetVisible() || !Item->GetEnabled()) return;
  const TRect r = ItemRect(Item);
  // A menu's handler runs as it opens, to prepare its items.
  Item->Click();
  // Tested after the click, since the handler may just have filled the menu. An item that still
  // has no sub-items acts as a plain button.
  if (Item->Count() == 0) return;
  const TPoint corner = ClientToScreen(TPoint{r.left, r.bottom});
  // Paint highlights the item while FOpen names it. PopupMenuItems returns only after the menu has
  // closed, so the highlight lasts exactly that long.
  FOpen = Item;
  Invalidate();
  PopupMenuItems(Item, corner.x, corner.y);
  FOpen = nullptr;
  Invalidate();
}

bool OpenMenuBarByKey(TWinControl* Form, Char Key) {
  if (!Form) return false;
  for (int i = 0; i < Form->ControlCount(); ++i) {
    TControl* c = Form->Controls(i);
    if (auto* bar = dynamic_cast<TMenuBar*>(c)) {
      if (!bar->GetMenu() || !bar->Showing()) continue;
      TMenuItem* items = bar->GetMenu()->GetItems();
      for (int k = 0; k < items->Count(); ++k) {
        TMenuItem* item = items->Items(k);
        if (!item->GetVisible() || !item->GetEnabled()) continue;
        // A Key of 0 opens the first visible and enabled item; any other key has to match the hot
        // key in a caption.
        if (Key ? !IsAccel(static_cast<WORD>(Key), item->GetCaption()) : false) continue;
        bar->OpenItem(item);
        // True means the key was used, even if the item had no sub-items and was merely clicked.
        return true;
      }
    } else if (auto* inner = dynamic_cast<TWinControl*>(c); inner && inner->Showing()) {
      // Bars may sit inside panels, so visible containers are searched too, in the order of the
      // controls.
      if (OpenMenuBarByKey(inner, Key)) return true;
    }
  }
  return false;
}

void TMenuBar::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  // A click beside the items gives null from ItemAt, which OpenItem ignores.
  if (Button == mbLeft) OpenItem(ItemAt(X, Y));
}

void TMenuBar::Paint() {
  TCanvas* canvas = GetCanvas();
  const TRect all = GetClientRect();
  canvas->GetBrush()->SetColor(GetColor());
  canvas->FillRect(all);
  if (!FMenu) return;
  TMenuItem* items = FMenu->GetItems();
  for (int i = 0; i < items->Count(); ++i) {
    TMenuItem* it = items->Items(i);
    if (!it->GetVisible()) continue;
    // ItemRect also puts the menu font into the canvas, and the caption below is drawn with it.
    TRect r = ItemRect(it);
    const bool open = it == FOpen;
    canvas->GetBrush()->SetColor(open ? clHighlight : GetColor());
    if (open) canvas->FillRect(r);
    // Grey comes first, so a disabled item looks disabled even if it is open.
    canvas->GetFont()->SetColor(!it->GetEnabled() ? clGrayText : open ? clHighlightText : clMenuText);
    canvas->GetBrush()->SetStyle(bsClear);
    DrawText(canvas->GetHandle(), it->GetCaption().c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    // The brush goes back to solid because the next open item and the next Paint fill with it.
    canvas->GetBrush()->SetStyle(bsSolid);
  }
}

// Form data creates them by their class names: the menus forms and
// controls name and the items they hold.
ORV_UNIT(VclMenus, UnitLevel::Vcl, 27,
         [] { RegisterClasses({TMainMenu::StaticClass(), TPopupMenu::StaticClass(), TMenuItem::StaticClass()}); },
         [] {
           // Unregisters in the reverse order of registration.
           UnRegisterClass(TMenuItem::StaticClass());
           UnRegisterClass(TPopupMenu::StaticClass());
           UnRegisterClass(TMainMenu::StaticClass());
         });
