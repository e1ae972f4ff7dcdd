// The themed header: section states from the mouse, and themed painting.
#include "klx/edits/KLXHeaderControl.h"

#include <vector>

#include "klx/core/KLXClass.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/ImgList.h"

namespace {
// Ordinals of the header-item states of the theme services.
constexpr int kHeaderItemNormal = 2;
// DrawThemedSection casts these numbers to TThemedHeader, so they must stay in step with that
// enumeration.
constexpr int kHeaderItemHot = 3;
constexpr int kHeaderItemPressed = 4;
}  // namespace

ORV_COMPONENT_IMPL_PUBLISHED(TKLXHeaderControl, THeaderControl) {
  // Declared as the constructor starts it, so that form data keeps the other value.
  p.Enum("Align", &TKLXHeaderControl::GetAlign, &TKLXHeaderControl::SetAlign, alTop);
  using C = TKLXHeaderControl;
  p.Enum("ThemeMode", &C::GetThemeMode, &C::SetThemeMode, ttmPlatform)
      .Bool("ThemeGlobalMode", &C::GetThemeGlobalMode, &C::SetThemeGlobalMode, false);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXHeaderControlClass, UnitLevel::KlxEdits, 5, [] { RegisterClass(TKLXHeaderControl::StaticClass()); },
         [] { UnRegisterClass(TKLXHeaderControl::StaticClass()); });

TKLXHeaderControl::TKLXHeaderControl(TComponent* AOwner) : THeaderControl(AOwner) {}

// Worked out anew for each drawing call, so a change of the application's mode needs no copy
// updated here.
TKLXThemeMode TKLXHeaderControl::UseThemeMode() {
  const TKLXThemeMode mode = FThemeGlobalMode ? KLXApplication()->GetThemeGlobalMode() : FThemeMode;
  return GetThemeServices()->UseTheme(mode);
}

void TKLXHeaderControl::SetThemeMode(TKLXThemeMode Value) {
  if (FThemeMode == Value) return;
  FThemeMode = Value;
  // While the global mode rules, UseThemeMode ignores FThemeMode, so the new value is only stored.
  if (!FThemeGlobalMode) DoThemeChanged();
}

void TKLXHeaderControl::SetThemeGlobalMode(bool Value) {
  if (FThemeGlobalMode == Value) return;
  FThemeGlobalMode = Value;
  DoThemeChanged();
}

// With drag reordering, Index is a place counted from the left, and the order array turns it into
// the control's item number: with the order 2, 0, 1, Index 0 asks for item 2. An Index outside the
// sections returns an empty rectangle before the array is read.
TRect TKLXHeaderControl::GetSectionRect(int Index) {
  RECT r{0, 0, 0, 0};
  int item = Index;
  if (GetDragReorder()) {
    std::vector<int> order(static_cast<std::size_t>(GetSections()->Count()));
    if (Index < 0 || Index >= static_cast<int>(order.size())) return r;
    Perform(HDM_GETORDERARRAY, order.size(), reinterpret_cast<LPARAM>(order.data()));
    item = order[static_cast<std::size_t>(Index)];
  }
  Perform(HDM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r));
  return r;
}

void TKLXHeaderControl::PaintSection(TCanvas* Canvas, int Index, bool Hot, bool Pressed, TRect& Rect) {
  // Rect is purely a result; Paint needs it for the owner's drawing and to find where the sections
  // end.
  Rect = GetSectionRect(Index);
  TRect out;
  DrawThemedSection(Canvas, GetSections()->Items(Index), Hot, Pressed, Rect, out);
}

void TKLXHeaderControl::DrawThemedSection(TCanvas* Canvas, THeaderSection* Section, bool Hot, bool Pressed,
                                          const TRect& Rect, TRect& OutRect) {
  int state = kHeaderItemNormal;
  // A press on a divider resizes a section, so during it the sections are drawn in the normal
  // state. Otherwise pressed wins over hot.
  if (!FMouseDownOnDivider) {
    if (Pressed) state = kHeaderItemPressed;
    else if (Hot) state = kHeaderItemHot;
  }
  const TThemedElementDetails details = GetElementDetails(static_cast<TThemedHeader>(state));
  HDC dc = Canvas->GetHandle();
  GetThemeServices()->DrawElement(UseThemeMode(), dc, details, Rect);
  // The text area is 2 pixels narrower on each side and sits 1 pixel higher: a section of 0, 0,
  // 100, 20 gives 2, -1, 98, 19.
  TRect t{Rect.left + 2, Rect.top - 1, Rect.right - 2, Rect.bottom - 1};
  DWORD flags = DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
  if (Section->GetAlignment() == taRightJustify) flags |= DT_RIGHT;
  else if (Section->GetAlignment() == taCenter) flags |= DT_CENTER;
  TCustomImageList* images = GetImages();
  // An index of -1 or one past the end of the list leaves the section with its text alone.
  if (images && Section->GetImageIndex() >= 0 && Section->GetImageIndex() < images->GetCount()) {
    images->Draw(Canvas, t.left, Rect.top + (Rect.Height() - images->GetHeight()) / 2, Section->GetImageIndex(),
                 true);
    // The text starts one pixel behind the image: with a left edge of 2 and a width of 16, at 19.
    t.left += images->GetWidth() + 1;
  }
  GetThemeServices()->DrawThemeText(UseThemeMode(), dc, details, Section->GetText(),
                                    static_cast<int>(Section->GetText().size()), flags, 0, t);
  OutRect = Rect;
}

void TKLXHeaderControl::Paint() {
  if (!IsThemed()) {
    THeaderControl::Paint();
    return;
  }
  if (GetWidth() <= 0 || GetHeight() <= 0) return;
  TCanvas* canvas = GetCanvas();
  canvas->SetFont(GetFont());
  int right = 0;
  for (int i = 0; i < GetSections()->Count(); ++i) {
    TRect r;
    // The same flag goes to the themed and the owner's drawing. The latter calls the inherited
    // DrawSection by its qualified name, because the override would paint the themed section once
    // more over it.
    const bool pressed = i == FActiveSection && FMouseDown;
    PaintSection(canvas, i, i == FActiveSection && !FMouseDown, pressed, r);
    // The owner's drawing goes over the themed section, as over the plain one.
    THeaderControl::DrawSection(GetSections()->Items(i), r, pressed);
    right = std::max<int>(right, r.right);
  }
  // The strip behind the last section is drawn as a normal item that runs 2 pixels past the
  // control, where its right edge is cut off. Sections ending at 150 in a width of 200 leave 150
  // to 202.
  if (right < GetWidth() + 2)
    GetThemeServices()->DrawElement(UseThemeMode(), canvas->GetHandle(),
                                    GetElementDetails(static_cast<TThemedHeader>(kHeaderItemNormal)),
                                    TRect{right, 0, GetWidth() + 2, GetHeight()});
}

void TKLXHeaderControl::DrawSection(THeaderSection* Section, const TRect& Rect, bool Pressed) {
  THeaderControl::DrawSection(Section, Rect, Pressed);
  if (!IsThemed()) return;
  TRect out;
  DrawThemedSection(GetCanvas(), Section, false, Pressed, Rect, out);
}

void TKLXHeaderControl::UpdateActiveSection(int X, int Y, bool Repaint) {
  FOldActiveSection = FActiveSection;
  FActiveSection = -1;
  for (int i = 0; i < GetSections()->Count(); ++i) {
    const TRect r = GetSectionRect(i);
    // Right and bottom edges are exclusive, so x = 100 between sections 0 to 100 and 100 to 200
    // belongs to the second. Outside every section FActiveSection stays -1.
    if (X >= r.left && X < r.right && Y >= r.top && Y < r.bottom) {
      FActiveSection = i;
      break;
    }
  }
  // Repainting only on a change of section avoids flicker at every mouse move.
  if (Repaint && FActiveSection != FOldActiveSection && !FDragging) Invalidate();
}

void TKLXHeaderControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (IsThemed()) {
    HDHITTESTINFO info{POINT{X, Y}, 0, -1};
    // Sent for its side effect: Dispatch handles this message and sets FMouseOnDivider, which the
    // next lines read. The result in info is not used here.
    Perform(HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
    if (Button == mbLeft && !FMouseOnDivider && GetStyle() == hsButtons) {
      FMouseDown = true;
      Invalidate();
    }
    FMouseDownOnDivider = Button == mbLeft && FMouseOnDivider;
  }
  THeaderControl::MouseDown(Button, Shift, X, Y);
}

void TKLXHeaderControl::MouseMove(TShiftState Shift, int X, int Y) {
  THeaderControl::MouseMove(Shift, X, Y);
  if (!IsThemed()) return;
  // During a drag the active section is left alone, so the pressed one keeps its look while the
  // mouse passes over others.
  FDragging = FMouseDown && GetDragReorder();
  if (!ComponentState().Contains(csDesigning) && !FDragging) UpdateActiveSection(X, Y, true);
  if (FMouseDownOnDivider) Invalidate();
}

void TKLXHeaderControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  THeaderControl::MouseUp(Button, Shift, X, Y);
  // Must be cleared before UpdateActiveSection, which does not repaint during a drag.
  FDragging = false;
  FMouseDownOnDivider = false;
  FActiveSection = -1;
  FOldActiveSection = -1;
  if (Button == mbLeft && !ComponentState().Contains(csDesigning) && GetStyle() == hsButtons && IsThemed()) {
    UpdateActiveSection(X, Y, true);
    // Needed even if the active section comes out as -1 again, because the pressed look must go.
    // Invalidate only requests painting, so Paint runs after FMouseDown is cleared below.
    Invalidate();
  }
  FMouseDown = false;
}

void TKLXHeaderControl::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case WM_ERASEBKGND:
      if (IsThemed()) {
        // The themed Paint covers the whole control, so erasing first would only flicker; 1 tells
        // the system that the background is done.
        M.Result = 1;
        return;
      }
      break;
    case CM_MOUSEENTER:
      THeaderControl::Dispatch(M);
      if (!ComponentState().Contains(csDesigning) && !FMouseDown && IsThemed()) Invalidate();
      return;
    case CM_MOUSELEAVE:
      THeaderControl::Dispatch(M);
      if (!ComponentState().Contains(csDesigning) && IsThemed()) {
        // Without this the section last under the mouse would stay hot after the mouse has left.
        FActiveSection = -1;
        FOldActiveSection = -1;
        if (!FMouseDown) Invalidate();
      }
      return;
    case HDM_HITTEST:
      // The inherited handling comes first because it fills in the flags. The comparison is exact,
      // so the divider of a section of zero width, reported by another flag, does not count.
      THeaderControl::Dispatch(M);
      if (M.LParam) FMouseOnDivider = reinterpret_cast<HDHITTESTINFO*>(M.LParam)->flags == HHT_ONDIVIDER;
      return;
    default: break;
  }
  THeaderControl::Dispatch(M);
}
