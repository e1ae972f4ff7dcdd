// The multi-column list box: construction of header and list, line drawing
// by columns, sorting, the virtual width and the stored column widths.
#include "klx/edits/KLXListBox.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <vector>

#include "klx/controls/KLXControl.h"
#include "klx/core/KLXClass.h"
#include "klx/core/KLXStrings.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Filer.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/UnitRegistry.h"

// Shows delimited strings as columns under a header, by pairing a header control with an inner
// list that share one scroll box. Each line is a single string, split at FDelimiter when it is
// drawn, sorted or read by part, so the section widths and the delimiter alone decide the layout.
// Width changes pass through UpdateVirtualWidth and Realign to AlignControls, which places both
// children at the same horizontal offset. Section widths are read from an ini store in Loaded and
// written back in the destructor. While the component is loading or being destroyed, Busy holds
// off drawing and layout.
ORV_ENUM_TYPEINFO(TKLXLBGridLines, u"glNone", u"glHorizontal", u"glVertical", u"glBoth")

namespace {
// A stored width above this is taken as damaged data.
constexpr int kMaxStoredWidth = 100000;

// Part Col of Line split at Delim, without copying.
std::u16string_view PartOf(std::u16string_view line, Char delim, int col) {
  // Skips col delimiters, then takes the text up to the next one. For "a;b;c" and col 1, start
  // moves to 2, end is 3 and the result is "b"; col 3 runs out of delimiters and gives an empty
  // view. The view points into the caller's string, which must outlive it.
  std::size_t start = 0;
  for (int i = 0; i < col; ++i) {
    const std::size_t pos = line.find(delim, start);
    if (pos == std::u16string_view::npos) return {};
    start = pos + 1;
  }
  const std::size_t end = line.find(delim, start);
  return line.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start);
}

// A decimal width (optional blanks around it), or -1.
int ParseWidth(std::u16string_view s) {
  while (!s.empty() && s.front() == u' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == u' ') s.remove_suffix(1);
  // Nine digits at most keep v below one billion, so the multiplication cannot overflow an int
  // before the limit is tested at the end.
  if (s.empty() || s.size() > 9) return -1;
  int v = 0;
  for (Char c : s) {
    if (c < u'0' || c > u'9') return -1;
    v = v * 10 + (c - u'0');
  }
  // " 80 " gives 80, while "-5", "8 0" and "100001" give -1.
  return v <= kMaxStoredWidth ? v : -1;
}
}  // namespace

ORV_COMPONENT_IMPL(TKLXMyListBox, TKLXExtListBox)

void TKLXMyListBox::MouseMove(TShiftState Shift, int X, int Y) {
  TKLXExtListBox::MouseMove(Shift, X, Y);
  // The inner list receives the mouse, so its moves are handed to the surrounding box, in the
  // inner list's coordinates. TKLXListBoxHack overrides ListMouseMove to follow the pointer.
  if (auto* owner = dynamic_cast<TKLXListBox*>(GetParent()); owner && owner->HandleAllocated())
    owner->ListMouseMove(Shift, X, Y);
}

ORV_COMPONENT_IMPL_PUBLISHED(TKLXListBox, TKLXCustomScrollBox) {
  using C = TKLXListBox;
  // The 17 given for HeaderHeight is the height set in CreateHeader; change the two together.
  // Settings further down that have no field in this class go straight to the inner list or the
  // header through lambdas.
  p.Object("Items", &C::GetItems, &C::SetItems)
      .Object("HeaderSections", &C::GetHeaderSections, &C::SetHeaderSections)
      .Int("HeaderHeight", &C::GetHeaderHeight, &C::SetHeaderHeight, 17)
      .Bool("HeaderVisible", &C::GetHeaderVisible, &C::SetHeaderVisible, true)
      .Bool("HeaderFlat", &C::GetHeaderFlat, &C::SetHeaderFlat, false)
      .Bool("HeaderHotTrack", &C::GetHeaderHotTrack, &C::SetHeaderHotTrack, false)
      .Bool("AllowResize", &C::GetAllowResize, &C::SetAllowResize, true)
      .Enum("Style", &C::GetStyle, &C::SetStyle, lbStandard)
      .Bool("MultiSelect", &C::GetMultiSelect, &C::SetMultiSelect, false)
      .Bool("ExtendedSelect", &C::GetExtendedSelect, &C::SetExtendedSelect, true)
      .Bool("Sorted", &C::GetSorted, &C::SetSorted, false)
      .Int("ItemHeight", &C::GetItemHeight, &C::SetItemHeight, 16)
      .Enum("GridLines", &C::GetGridLines, &C::SetGridLines, glNone)
      .Int("GridHorzColor", &C::GetGridHorzColor, &C::SetGridHorzColor, clSilver)
      .Int("GridVertColor", &C::GetGridVertColor, &C::SetGridVertColor, clSilver)
      .Enum("GridHorzStyle", &C::GetGridHorzStyle, &C::SetGridHorzStyle, psSolid)
      .Enum("GridVertStyle", &C::GetGridVertStyle, &C::SetGridVertStyle, psSolid)
      .Int("SelectedColor", &C::GetSelectedColor, &C::SetSelectedColor, clHighlight)
      .Int("SelectedFontColor", &C::GetSelectedFontColor, &C::SetSelectedFontColor, clHighlightText)
      .Bool("AlternateColors", &C::GetAlternateColors, &C::SetAlternateColors, false)
      .Int("AltLineColor", &C::GetAltLineColor, &C::SetAltLineColor, clSilver)
      .Int("AltFontColor", &C::GetAltFontColor, &C::SetAltFontColor, clWindowText)
      .Set("ColumnOptions", &C::GetColumnOptions, &C::SetColumnOptions, TKLXLabelOptions{})
      .Int("VirtualWidth", &C::GetVirtualWidth, &C::SetVirtualWidth, 0)
      .Bool("VirtualAutoWidth", &C::GetVirtualAutoWidth, &C::SetVirtualAutoWidth, false)
      .Object("IniLink", &C::GetIniLink, &C::SetIniLink)
      .Enum("IniUse", &C::GetIniUse, &C::SetIniUse, ioNone)
      .Str("Section", &C::GetSection, &C::SetSection)
      .StoredUnless(u"Common")
      .Str("IniKey", &C::GetIniKey, &C::SetIniKey)
      .StoredUnless(u"ListBoxData")
      .Event("OnSSCompareItem", &C::OnSSCompareItem)
      .Event("OnGetLineSettings", &C::OnGetLineSettings)
      .Event("OnDrawItem", &C::OnDrawItem)
      .Event("OnPrepareDrawItem", &C::OnPrepareDrawItem)
      .Event("OnHeaderSized", &C::OnHeaderSized)
      .Event("OnHeaderSectionResize", &C::OnHeaderSectionResize)
      .Event("OnIniReadData", &C::OnIniReadData)
      .Event("OnIniWriteData", &C::OnIniWriteData)
      .Ord("Delimiter", &C::GetDelimiter, &C::SetDelimiter, u';')
      .Set("SelectedFontStyle", &C::GetSelectedFontStyle, &C::SetSelectedFontStyle, TFontStyles{})
      // The inner list's settings and events, read and written through it.
      .Bool(
          "ItemAutoHeight", [](C* c) { return c->GetLB()->GetItemAutoHeight(); },
          [](C* c, bool v) { c->GetLB()->SetItemAutoHeight(v); }, false)
      .Bool(
          "BeveledFocus", [](C* c) { return c->GetLB()->GetBeveledFocus(); },
          [](C* c, bool v) { c->GetLB()->SetBeveledFocus(v); }, false)
      .Int(
          "BevelFocusShadowColor", [](C* c) { return c->GetLB()->GetBevelFocusShadowColor(); },
          [](C* c, TColor v) { c->GetLB()->SetBevelFocusShadowColor(v); }, clGray, TypeInfoColor())
      .Int(
          "BevelFocusLightColor", [](C* c) { return c->GetLB()->GetBevelFocusLightColor(); },
          [](C* c, TColor v) { c->GetLB()->SetBevelFocusLightColor(v); }, clWhite, TypeInfoColor())
      .Event(
          "OnMeasureItem", [](C* c) { return c->GetLB()->OnMeasureItem; },
          [](C* c, const TMeasureItemEvent& e) { c->GetLB()->OnMeasureItem = e; })
      .Event(
          "OnSelect", [](C* c) { return c->GetLB()->OnSelect; },
          [](C* c, const TNotifyEvent& e) { c->GetLB()->OnSelect = e; })
      .Event(
          "OnData", [](C* c) { return c->GetLB()->OnData; }, [](C* c, const TLBGetDataEvent& e) { c->GetLB()->OnData = e; })
      .Event(
          "OnDataFind", [](C* c) { return c->GetLB()->OnDataFind; },
          [](C* c, const TLBFindDataEvent& e) { c->GetLB()->OnDataFind = e; })
      // The header's font and events.
      .Object(
          "HeaderFont", [](C* c) { return c->GetHeader()->GetFont(); },
          [](C* c, TFont* f) { c->GetHeader()->GetFont()->Assign(f); })
      .Event(
          "OnHeaderDrawSection", [](C* c) { return c->GetHeader()->OnDrawSection; },
          [](C* c, const TDrawSectionEvent& e) { c->GetHeader()->OnDrawSection = e; })
      .Event(
          "OnHeaderSectionClick", [](C* c) { return c->GetHeader()->OnSectionClick; },
          [](C* c, const TSectionNotifyEvent& e) { c->GetHeader()->OnSectionClick = e; })
      .Event(
          "OnHeaderSectionTrack", [](C* c) { return c->GetHeader()->OnSectionTrack; },
          [](C* c, const TSectionTrackEvent& e) { c->GetHeader()->OnSectionTrack = e; })
      // The scroll box's look.
      .Object("Bevel", &C::GetBevel, &C::SetBevel)
      .Bool("Transparent", &C::GetTransparent, &C::SetTransparent, false)
      .Enum("ThemeMode", &C::GetThemeMode, &C::SetThemeMode, ttmPlatform)
      .Bool("ThemeGlobalMode", &C::GetThemeGlobalMode, &C::SetThemeGlobalMode, false);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXListBoxClass, UnitLevel::KlxEdits, 5, [] { RegisterClass(TKLXListBox::StaticClass()); },
         [] { UnRegisterClass(TKLXListBox::StaticClass()); });

// The base constructor runs before the header and the list exist, which is why AlignControls,
// RefreshList and DoThemeChanged test the pointers. SetBounds comes after both are made, so the
// first layout finds them.
TKLXListBox::TKLXListBox(TComponent* AOwner) : TKLXCustomScrollBox(AOwner) {
  FControlStyle.Exclude(csAcceptsControls);
  FControlStyle.Exclude(csSetCaption);
  CreateHeader();
  CreateListBox();
  // The box is no tab stop itself; SetFocus passes the focus to the inner list.
  SetTabStop(false);
  SetAutoScroll(true);
  SetBounds(GetLeft(), GetTop(), 100, 100);
  GetVertScrollBar()->SetDefaultVisible(false);
}

TKLXListBox::~TKLXListBox() {
  // The widths must be written here, while the header still exists, because GetIniString reads
  // them from its sections. The designer neither reads nor writes the store.
  if (!ComponentState().Contains(csDesigning)) DoWriteData();
  // Both handlers capture this. They are cleared because the children are not freed here and could
  // otherwise call into a box that is already half destroyed.
  if (FListBox) FListBox->OnDrawItem = nullptr;
  if (FHeader) FHeader->OnSectionResize = nullptr;
}

long TKLXListBox::QueryInterface(const TGUID& iid, void** obj) {
  if (ORV_QUERY_INTERFACES(iid, obj, IKLXErrorMessageDisplay)) return S_OK;
  return TKLXCustomScrollBox::QueryInterface(iid, obj);
}

void TKLXListBox::CreateHeader() {
  FHeader = new TKLXHeaderControl(this);
  FHeader->SetParent(this);
  // ColumnResized recomputes the layout before it raises the box's own resize events. The
  // destructor removes this handler.
  FHeader->OnSectionResize = [this](THeaderControl* h, THeaderSection* s) { ColumnResized(h, s); };
  FHeader->SetTabStop(false);
  FHeader->SetAlign(alTop);
  FHeader->SetHeight(17);
  FHeader->SetThemeGlobalMode(false);
  FHeader->SetThemeMode(ttmPlatform);
  // Starts with one section, so a box made in code has a column at once. ReadState removes it
  // again for a box that is loaded from form data.
  FHeader->GetSections()->Add();
}

void TKLXListBox::CreateListBox() {
  FListBox = new TKLXMyListBox(this);
  FListBox->SetParent(this);
  FListBox->SetBorderStyle(bsNone);
  FListBox->SetColor(clWindow);
  FListBox->OnDrawItem = [this](TWinControl* c, int i, TRect r, TOwnerDrawState s) { DrawListItem(c, i, r, s); };
  FListBox->SetAlign(alClient);
}

bool TKLXListBox::Busy() const {
  // True while properties are being streamed in or the component is going away, when the children
  // and settings may be incomplete. Drawing, alignment, resizing and the repaint on erase all test
  // it.
  const TComponentState s = ComponentState();
  return s.Contains(csLoading) || s.Contains(csReading) || s.Contains(csDestroying);
}

void TKLXListBox::RefreshList() {
  if (FListBox) FListBox->Invalidate();
}

void TKLXListBox::SetFocus() { FListBox->SetFocus(); }

// Focus in the inner list counts as focus in the box, since SetFocus puts it there.
bool TKLXListBox::Focused() { return TKLXCustomScrollBox::Focused() || FListBox->Focused(); }

void TKLXListBox::DoThemeChanged() {
  TKLXCustomScrollBox::DoThemeChanged();
  // The header keeps a theme mode of its own, so it has to be told after the base has handled the
  // change.
  if (FHeader) FHeader->SetThemeMode(GetThemeMode());
}

void TKLXListBox::SetErrorMessage(const String& Value, int) {
  // Messages become ordinary lines of the list; an empty one is dropped.
  if (!Value.empty()) GetItems()->Add(Value);
}

void TKLXListBox::GetLastErrorMessage(String& Value) {
  // Returns the last line, whoever added it, or an empty string for an empty list.
  Value = GetItems()->GetCount() > 0 ? GetItems()->Get(GetItems()->GetCount() - 1) : String();
}

// ---- properties ----

#define KLX_LB_SETTER(Name, Type, Field) \
  void TKLXListBox::Set##Name(Type Value) { \
    if (Field == Value) return;           \
    Field = Value;                        \
    RefreshList();                        \
  }
// These setters return early on an unchanged value, so assigning the same value causes no repaint.
// A new delimiter needs nothing more than the repaint, because no split parts are kept between
// draws.
KLX_LB_SETTER(Delimiter, Char, FDelimiter)
KLX_LB_SETTER(GridLines, TKLXLBGridLines, FGridLines)
KLX_LB_SETTER(GridHorzColor, TColor, FGridHorzColor)
KLX_LB_SETTER(GridVertColor, TColor, FGridVertColor)
KLX_LB_SETTER(GridHorzStyle, TPenStyle, FGridHorzStyle)
KLX_LB_SETTER(GridVertStyle, TPenStyle, FGridVertStyle)
KLX_LB_SETTER(SelectedColor, TColor, FSelColor)
KLX_LB_SETTER(SelectedFontColor, TColor, FSelectedFontColor)
KLX_LB_SETTER(SelectedFontStyle, TFontStyles, FSelectedFontStyle)
KLX_LB_SETTER(AltLineColor, TColor, FAltColor)
KLX_LB_SETTER(AltFontColor, TColor, FAltFontColor)
KLX_LB_SETTER(ColumnOptions, TKLXLabelOptions, FOptions)
#undef KLX_LB_SETTER

void TKLXListBox::SetAlternateColors(bool Value) {
  if (FAlternateLineColors == Value) return;
  FAlternateLineColors = Value;
  // The new value is kept in either case; a hidden or loading box just skips the repaint.
  if (GetVisible() && !ComponentState().Contains(csLoading)) RefreshList();
}

void TKLXListBox::SetListColor(TColor Value) {
  // The colour has no field here: the inner list holds it, and PrepareDrawItem reads it from there
  // for unselected lines.
  if (FListBox->GetColor() == Value) return;
  FListBox->SetColor(Value);
  RefreshList();
}

void TKLXListBox::SetHeaderHeight(int Value) {
  if (FHeader->GetHeight() == Value) return;
  FHeader->SetHeight(Value);
  // The list starts below the header, so it has to be placed again when the header's height
  // changes.
  Realign();
}

void TKLXListBox::SetHeaderVisible(bool Value) {
  if (FHeader->GetVisible() == Value) return;
  FHeader->SetVisible(Value);
  Realign();
}

void TKLXListBox::SetStyle(TListBoxStyle Value) {
  if (FListBoxStyle == Value) return;
  FListBoxStyle = Value;
  // The two switches are independent: lbOwnerDrawVariable sets the first, lbVirtual the second and
  // lbVirtualOwnerDraw both.
  FListBox->SetMeasureItemEvent(Value == lbOwnerDrawVariable || Value == lbVirtualOwnerDraw);
  FListBox->SetVirtualMode(Value == lbVirtual || Value == lbVirtualOwnerDraw);
  RefreshList();
}

void TKLXListBox::SetIniLink(TKLXIniCtrl* Value) {
  if (FIniLink == Value) return;
  // The notification is withdrawn from the old link and requested from the new one, so that
  // Notification can clear FIniLink when the linked component is freed.
  if (FIniLink) FIniLink->RemoveFreeNotification(this);
  FIniLink = Value;
  if (FIniLink) FIniLink->FreeNotification(this);
}

void TKLXListBox::Notification(TComponent* AComponent, TOperation Operation) {
  TKLXCustomScrollBox::Notification(AComponent, Operation);
  if (ComponentState().Contains(csDestroying)) return;
  // Without this, Store would go on handing out a freed component.
  if (Operation == opRemove && AComponent == FIniLink) FIniLink = nullptr;
  // With ioUseLink and no link set, the next ini component that is inserted is adopted.
  if (Operation == opInsert && FIniUse == ioUseLink && !FIniLink)
    if (auto* ini = dynamic_cast<TKLXIniCtrl*>(AComponent)) SetIniLink(ini);
}

// ---- lines ----

int TKLXListBox::AddLine(std::initializer_list<String> Parts) {
  // Parts a, an empty string and c with delimiter ';' become "a;;c": empty parts keep their place.
  // A part must not contain the delimiter itself, or it is split into two columns when read back.
  String line;
  bool first = true;
  for (const String& part : Parts) {
    if (!first) line += FDelimiter;
    line += part;
    first = false;
  }
  return GetItems()->Add(line);
}

// Index goes to the list unchecked, unlike in SetItemPart.
String TKLXListBox::ItemPart(int Index, int Col) { return KLXGetStringPart(GetItems()->Get(Index), FDelimiter, Col); }

void TKLXListBox::SetItemPart(int Index, int Col, const String& PartStr) {
  // An index outside the list is ignored. Otherwise a copy of the line is edited and put back
  // whole.
  if (Index < 0 || Index >= GetItems()->GetCount()) return;
  String line = GetItems()->Get(Index);
  KLXSetStringPart(line, PartStr, FDelimiter, Col);
  GetItems()->Put(Index, line);
}

// Splits a string that need not be in the list, by the same rule as ItemPart.
String TKLXListBox::GetPartString(const String& w, int Col) const { return KLXGetStringPart(w, FDelimiter, Col); }

void TKLXListBox::SpecialSort(std::initializer_list<int> Cols) {
  // Sorts an index vector instead of the list itself, then refills the list in that order. Text,
  // attached objects, selection and top line are copied out beforehand because Clear discards
  // them. Fewer than two lines need no work.
  TStrings* items = GetItems();
  const int n = items->GetCount();
  if (n < 2) return;
  std::vector<String> lines(static_cast<std::size_t>(n));
  std::vector<TObject*> objects(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    lines[static_cast<std::size_t>(i)] = items->Get(i);
    objects[static_cast<std::size_t>(i)] = items->GetObject(i);
  }
  // The listed columns of every line, split once.
  const std::vector<int> cols(Cols);
  const std::size_t k = cols.size();
  std::vector<std::u16string_view> keys(static_cast<std::size_t>(n) * k);
  for (std::size_t i = 0; i < lines.size(); ++i)
    for (std::size_t c = 0; c < k; ++c) keys[i * k + c] = PartOf(lines[i], FDelimiter, std::max(0, cols[c]));
  const int sign = FDesc ? -1 : 1;
  auto compare = [&](std::size_t a, std::size_t b) -> int {
    // A handler replaces the column comparison altogether. Its result must order the lines
    // consistently, as std::stable_sort requires; FDesc still reverses it.
    if (OnSSCompareItem) {
      signed char r = 0;
      OnSSCompareItem(this, lines[a], lines[b], r);
      return r;
    }
    for (std::size_t c = 0; c < k; ++c) {
      // Compares character codes, so case matters and "10" sorts before "9". A later column counts
      // only when the earlier ones are equal.
      const int r = keys[a * k + c].compare(keys[b * k + c]);
      if (r != 0) return r < 0 ? -1 : 1;
    }
    return 0;
  };
  std::vector<std::size_t> order(lines.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Stable, so lines that compare equal keep their present order, also when descending, because
  // the sign is applied to the result and 0 stays 0. With no columns and no handler the order does
  // not change.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return sign * compare(a, b) < 0; });
  // The selected lines stay selected where they went.
  std::vector<char> selected(lines.size(), 0);
  for (int i = 0; i < n; ++i) selected[static_cast<std::size_t>(i)] = FListBox->GetSelected(i) ? 1 : 0;
  const int top = FListBox->GetTopIndex();
  items->BeginUpdate();
  items->Clear();
  // Moving the strings out ends the life of the keys, so nothing after this may compare again.
  for (std::size_t i : order) items->AddObject(std::move(lines[i]), objects[i]);
  items->EndUpdate();
  for (int i = 0; i < n; ++i) {
    if (!selected[order[static_cast<std::size_t>(i)]]) continue;
    if (FListBox->GetMultiSelect()) FListBox->SetSelected(i, true);
    else FListBox->SetItemIndex(i);
  }
  // Comes last because selecting a line can scroll the list. The same row number is back on top,
  // not the same text.
  FListBox->SetTopIndex(top);
}

// ---- drawing ----

void TKLXListBox::PrepareDrawItem(const TRect& Rect, TOwnerDrawState State, int Index) {
  TCanvas* canvas = FListBox->GetCanvas();
  TColor back;
  TColor text;
  // Selection wins over the alternate and the disabled colours. Otherwise lines with an odd index,
  // the second, fourth and so on, take the alternate pair, and a disabled line then changes its
  // text colour but keeps its background.
  if (State.Contains(odSelected)) {
    back = FSelColor;
    text = FSelectedFontColor;
    canvas->GetFont()->SetStyle(FSelectedFontStyle);
  } else {
    canvas->GetFont()->SetStyle(FListBox->GetFont()->GetStyle());
    if (FAlternateLineColors && Index != -1 && Index % 2 == 1) {
      back = FAltColor;
      text = FAltFontColor;
    } else {
      back = FListBox->GetColor();
      text = FListBox->GetFont()->GetColor();
    }
    if (State.Contains(odDisabled)) text = clInactiveCaption;
  }
  canvas->GetFont()->SetColor(text);
  // Called after the font is set up and before the fill, so what a handler sets on the font
  // overrides the defaults above.
  if (OnGetLineSettings) OnGetLineSettings(this, Index, State, back, canvas->GetFont());
  if (!GetTransparent()) {
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->GetBrush()->SetColor(back);
    canvas->FillRect(Rect);
  }
  // A clear brush lets the text and styled pen lines that follow leave the background as it is.
  canvas->GetBrush()->SetStyle(bsClear);
}

void TKLXListBox::DrawListItem(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState State) {
  if (Busy()) return;
  // For a style other than lbStandard the handler draws the whole line: no background, text or
  // grid is added here. Under lbStandard it is not called.
  if (FListBoxStyle != lbStandard && OnDrawItem) {
    OnDrawItem(Control, Index, Rect, State);
    return;
  }
  TCanvas* canvas = FListBox->GetCanvas();
  PrepareDrawItem(Rect, State, Index);
  if (OnPrepareDrawItem) OnPrepareDrawItem(Control, Index, Rect, State);
  // Without DT_NOPREFIX an ampersand in the data would be swallowed and underline the next
  // character.
  UINT flags = DT_NOPREFIX;
  if (FOptions.Contains(loPathEllipsis)) flags |= DT_PATH_ELLIPSIS;
  if (FOptions.Contains(loEndEllipsis)) flags |= DT_END_ELLIPSIS;
  if (FOptions.Contains(loEditControl)) flags |= DT_EDITCONTROL;
  flags = DrawTextBiDiModeFlags(flags);
  const String line = FListBox->ItemText(Index);
  const std::u16string_view view(line);
  // Characters below 33 are blanks and control codes. An empty line counts as blank too, and blank
  // lines end here with just their background.
  const bool blank = std::all_of(view.begin(), view.end(), [](Char c) { return c < 33; });
  if (blank) return;
  HDC dc = canvas->GetHandle();
  THeaderSections* sections = FHeader->GetSections();
  const int clientWidth = FListBox->GetClientWidth();
  if (sections->Count() == 0) {
    // Without sections there are no columns, so the line is drawn as it stands, delimiters
    // included, from 2 pixels in.
    RECT r{Rect.left + 2, Rect.top, Rect.right, Rect.bottom};
    DrawText(dc, line.c_str(), static_cast<int>(line.size()), &r, flags | DT_LEFT);
  } else {
    int left = Rect.left;
    std::size_t start = 0;
    for (int i = 0; i < sections->Count() && start <= view.size(); ++i) {
      // find gives npos when no delimiter is left; the min turns that into the end of the line,
      // which makes the rest the last part.
      const std::size_t end = std::min(view.find(FDelimiter, start), view.size());
      const std::u16string_view part = view.substr(start, end - start);
      THeaderSection* s = sections->Items(i);
      // With widths 50 and 60 from left 0, the first text runs from 1 to 49 and the second from 51
      // to 109. Columns are cut at the client edge; one that starts beyond it gets right less than
      // left and is skipped by the test below.
      const int right = std::min(left + s->GetWidth() - 1, clientWidth - 1);
      UINT align = DT_LEFT;
      if (s->GetAlignment() == taRightJustify) align = DT_RIGHT;
      else if (s->GetAlignment() == taCenter) align = DT_CENTER;
      RECT r{left + 1, Rect.top, right, Rect.bottom};
      if (r.right > r.left)
        DrawText(dc, part.data(), static_cast<int>(part.size()), &r, flags | align | DT_SINGLELINE | DT_VCENTER);
      left = right + 1;
      if (end == view.size()) break;  // a trailing delimiter gives no further part
      start = end + 1;
    }
  }
  if ((FGridLines == glVertical || FGridLines == glBoth) && sections->Count() > 0) {
    canvas->GetPen()->SetWidth(1);
    canvas->GetPen()->SetStyle(FGridVertStyle);
    canvas->GetPen()->SetColor(FGridVertColor);
    const int bottom = FListBox->GetClientHeight();
    int x = Rect.left;
    for (int i = 0; i < sections->Count(); ++i) {
      // The rule stands on the last pixel of its column: for a first column 50 wide, x is 50 and
      // the line is drawn at 49. A column ending within a pixel of the client's right edge gets
      // none.
      x += sections->Items(i)->GetWidth();
      if (std::abs(x - clientWidth) <= 1) continue;
      canvas->MoveTo(x - 1, 0);
      canvas->LineTo(x - 1, bottom);
    }
  }
  if (FGridLines == glHorizontal || FGridLines == glBoth) {
    canvas->GetPen()->SetWidth(1);
    canvas->GetPen()->SetStyle(FGridHorzStyle);
    canvas->GetPen()->SetColor(FGridHorzColor);
    canvas->MoveTo(Rect.left, Rect.bottom - 1);
    canvas->LineTo(Rect.right, Rect.bottom - 1);
  }
}

void TKLXListBox::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case WM_ERASEBKGND:
      // A result of 1 reports the background as erased, and the base is not called. Vertical rules
      // run over the full client height, so the list is repainted along with the box.
      M.Result = 1;
      if ((FGridLines == glVertical || FGridLines == glBoth) && FListBox && FListBox->HandleAllocated() && !Busy())
        FListBox->Invalidate();
      return;
    case CM_KLXTRANSPARENTCHANGED:
      TKLXCustomScrollBox::Dispatch(M);
      // Passed on after the base has handled the message, so that the list receives the box's
      // current value.
      if (FListBox) FListBox->SetTransparent(GetTransparent());
      return;
    default: TKLXCustomScrollBox::Dispatch(M); return;
  }
}

// ---- columns and layout ----

int TKLXListBox::ColumnsWidth() {
  int sum = 0;
  for (int i = 0; i < SectionCount(); ++i) sum += FHeader->GetSectionWidth(i);
  return sum;
}

void TKLXListBox::UpdateVirtualWidth() {
  if (!FVirtualAutoWidth) return;
  // With a client width of 200 and columns of 120 and 130, the virtual width becomes 250. The
  // field is written directly, as SetVirtualWidth calls this method in automatic mode; callers
  // have to Realign afterwards. When the columns fit, SetVirtualWidth(0) restores the plain
  // layout.
  if (GetClientWidth() < ColumnsWidth()) FVirtualWidth = ColumnsWidth();
  else SetVirtualWidth(0);
}

void TKLXListBox::SetVirtualWidth(int Value) {
  // Negative and unchanged values are ignored. The test for an unchanged value also ends the
  // recursion between this method and UpdateVirtualWidth.
  if (Value == FVirtualWidth || Value < 0) return;
  FVirtualWidth = Value;
  // In automatic mode the passed value does not last: 500 with 250 pixels of columns becomes 250
  // in a 200 pixel client and 0 in a 300 pixel one.
  if (FVirtualAutoWidth) UpdateVirtualWidth();
  if (FVirtualWidth != 0) {
    GetHorzScrollBar()->SetRange(FVirtualWidth);
    GetHorzScrollBar()->SetPosition(0);
    // Alignment is switched off because alClient and alTop would tie both children to the client
    // width and undo the wider layout.
    FListBox->SetAlign(alNone);
    FHeader->SetAlign(alNone);
    FListBox->SetLeft(0);
    FHeader->SetLeft(0);
    FListBox->SetWidth(FVirtualWidth);
  } else {
    FListBox->SetAlign(alClient);
    FListBox->Invalidate();
    FHeader->SetAlign(alTop);
  }
  Realign();
}

void TKLXListBox::SetVirtualAutoWidth(bool Value) {
  if (FVirtualAutoWidth == Value) return;
  FVirtualAutoWidth = Value;
  if (Value) {
    UpdateVirtualWidth();
    Realign();
    FListBox->Invalidate();
  } else {
    // Leaving automatic mode drops the virtual width to 0, not to a value set earlier.
    SetVirtualWidth(0);
  }
}

void TKLXListBox::AlignControls(TControl* AControl, TRect& Rect) {
  // Before both children exist, or while Busy, the base does the alignment alone.
  if (Busy() || !FHeader || !FListBox) {
    TKLXCustomScrollBox::AlignControls(AControl, Rect);
    return;
  }
  TKLXCustomScrollBox::AlignControls(AControl, Rect);
  // Moving the children below would ask for another alignment and re-enter this method.
  // EnableAlign must balance it.
  DisableAlign();
  if (FVirtualWidth <= 0) {
    GetHorzScrollBar()->SetRange(0);
  } else {
    GetHorzScrollBar()->SetRange(FVirtualWidth);
    if (FListBox->GetAlign() == alClient) FListBox->SetAlign(alNone);
    // A scroll position of 40 puts both children at -40, which keeps the columns under their
    // headings. With a header of 17 in a client height of 100, the list starts at 17 and is 83
    // high; the max keeps the height from going negative in a very low box.
    const int shift = -GetHorzScrollBar()->GetPosition();
    int top = 0;
    if (FHeader->GetVisible()) {
      FHeader->SetBounds(shift, 0, FVirtualWidth, FHeader->GetHeight());
      top = FHeader->GetHeight();
    }
    FListBox->SetBounds(shift, top, FVirtualWidth, std::max(0, GetClientHeight() - top));
  }
  EnableAlign();
}

void TKLXListBox::Resize() {
  TKLXCustomScrollBox::Resize();
  if (Busy()) return;
  // A new client width can switch the automatic virtual width on or off, so it is worked out
  // before the layout.
  UpdateVirtualWidth();
  Realign();
  if (FListBox) FListBox->Invalidate();
}

void TKLXListBox::ColumnResized(THeaderControl* Header, THeaderSection* Section) {
  // Layout comes before the events, so handlers find the columns already in place. Both events are
  // raised for the same change.
  UpdateVirtualWidth();
  Realign();
  FListBox->Invalidate();
  if (OnHeaderSized) OnHeaderSized(Header, Section->GetIndex(), Section->GetWidth());
  if (OnHeaderSectionResize) OnHeaderSectionResize(Header, Section);
}

// ---- loading and the stored widths ----

void TKLXListBox::ReadState(TReader* Reader) {
  // Removes the section CreateHeader added, so that the columns come from the form data. Data
  // without sections leaves none, and DrawListItem then draws undivided lines.
  FHeader->GetSections()->Clear();
  TKLXCustomScrollBox::ReadState(Reader);
}

void TKLXListBox::Loaded() {
  TKLXCustomScrollBox::Loaded();
  // The inner list gets the input, so the box's handlers are handed to it. This happens once, on
  // loading; a handler assigned to the box later is not passed on here.
  FListBox->OnClick = OnClick;
  FListBox->OnDblClick = OnDblClick;
  FListBox->OnEnter = OnEnter;
  FListBox->OnExit = OnExit;
  FListBox->OnMouseDown = OnMouseDown;
  FListBox->OnMouseMove = OnMouseMove;
  FListBox->OnMouseUp = OnMouseUp;
  FListBox->OnKeyDown = OnKeyDown;
  FListBox->OnKeyUp = OnKeyUp;
  FListBox->OnKeyPress = OnKeyPress;
  // Stored widths replace those of the form data and must be in place before UpdateVirtualWidth
  // adds them up.
  if (!ComponentState().Contains(csDesigning)) DoReadData();
  UpdateVirtualWidth();
  Realign();
}

String TKLXListBox::GetIniString() {
  // Widths in section order, such as "80,120"; empty when there are no sections.
  String value;
  for (int i = 0; i < SectionCount(); ++i) {
    if (i > 0) value += u',';
    value += IntToStr(FHeader->GetSectionWidth(i));
  }
  return value;
}

void TKLXListBox::SetIniString(const String& w) {
  const std::u16string_view view(w);
  std::size_t start = 0;
  for (int i = 0; i < SectionCount() && start <= view.size(); ++i) {
    // With three sections, "80,x,120" sets the first and third and leaves the second alone.
    // Sections without an entry keep their width, and surplus entries are ignored.
    const std::size_t end = std::min(view.find(u',', start), view.size());
    const int width = ParseWidth(view.substr(start, end - start));
    if (width >= 0) FHeader->GetSections()->Items(i)->SetWidth(width);
    if (end == view.size()) break;
    start = end + 1;
  }
}

TKLXIniCtrl* TKLXListBox::Store() {
  // May return null: with no link set, no application object, or another FIniUse. Callers have to
  // test the result.
  if (FIniUse == ioUseLink) return FIniLink;
  if (FIniUse == ioUseGlobal) return KLXApplication() ? KLXApplication()->Ini() : nullptr;
  return nullptr;
}

void TKLXListBox::DoReadData() {
  TKLXIniCtrl* store = Store();
  if (store) {
    const String value = store->ReadString(FSection, FKey, String());
    // An absent or empty entry leaves the present widths as they are.
    if (!value.empty()) SetIniString(value);
  }
  // Raised even when there is no store, so handlers must expect a null one. It comes last and can
  // override the widths just read.
  if (OnIniReadData) OnIniReadData(this, store, FSection);
}

void TKLXListBox::DoWriteData() {
  TKLXIniCtrl* store = Store();
  if (store) {
    const String value = GetIniString();
    // Without sections there is nothing to keep, so an older entry is removed instead of being
    // left with stale widths.
    if (value.empty()) store->DeleteKey(FSection, FKey);
    else store->WriteString(FSection, FKey, value);
  }
  // Called from the destructor, so a handler receives a box that is being destroyed, and the store
  // may be null.
  if (OnIniWriteData) OnIniWriteData(this, store, FSection);
}
