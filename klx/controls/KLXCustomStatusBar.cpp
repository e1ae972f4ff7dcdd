// The status bar, its panels and the panel controls.
#include "klx/controls/KLXCustomStatusBar.h"

#include <algorithm>

#include "klx/controls/KLXBevel.h"
#include "klx/controls/KLXRectHelpers.h"
#include "klx/core/KLX3DCaption.h"
#include "klx/core/KLXGraphUtils.h"
#include "klx/core/KLXThemes.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Filer.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"

// Lays out and paints a status bar that shows one simple text or a row of panels, and keeps the
// panels linked to their child controls. A panel's setter calls Changed, which reaches the bar
// through TKLXStatusPanels::Update: with an item that panel is redrawn, with null the cached
// rectangles are dropped and the bar is invalidated. InnerRect, FInnerValid and FPanelRects form
// the layout cache; Paint refreshes it, WM_SIZE discards it and PanelRect fills it on demand. A
// panel and its control clear their link before either is freed, and after loading the two find
// each other by a stored id.
ORV_COMPONENT_IMPL(TKLXStatusCustomPanel, TKLXCustomPanel)
ORV_COLLECTION_ITEM_IMPL(TKLXStatusPanel, TCollectionItem)
ORV_CLASS_IMPL(TKLXStatusPanels, TCollection)
ORV_COMPONENT_IMPL(TKLXCustomStatusBar, TKLXCustomBevelPanel)

namespace {
// Panel controls are registered once, by the first status bar made.
bool gStatusPanelRegistered = false;

constexpr int kBarHeight = 19;
// Room the size grip takes at the right, and what aligned children leave it.
constexpr int kGripRoom = 13;
constexpr int kGripAlignRoom = 12;
constexpr int kThemedGripWidth = 19;
// Parts of the theme's status element.
constexpr int kStatusPanePart = 1;
constexpr int kStatusGripperPanePart = 2;
constexpr int kStatusGripperPart = 3;

// Null counts as not loading. SetStyle asks this about the bar's owner, because panel controls of
// a form that is being read come from its stream.
bool Loading(const TComponent* c) {
  return c != nullptr && (c->ComponentState().Contains(csLoading) || c->ComponentState().Contains(csReading));
}
}  // namespace

ORV_UNIT(
    KLXCustomStatusBar, UnitLevel::KlxControls, 150, [] { gStatusPanelRegistered = false; },
    [] {
      // The class is unregistered only if a status bar was made; clearing the flag lets a later
      // bar register it again.
      if (gStatusPanelRegistered) UnRegisterClass(TKLXStatusCustomPanel::StaticClass());
      gStatusPanelRegistered = false;
    });

// ---- TKLXStatusCustomPanel ----

TKLXStatusCustomPanel::TKLXStatusCustomPanel(TComponent* AOwner) : TKLXCustomPanel(AOwner) {}

// The parent is still set here, so the bar can clear the panel's pointer before the control's
// memory goes. When the panel frees the control itself it has set FControl to null first, and
// ControlGone then finds no match.
TKLXStatusCustomPanel::~TKLXStatusCustomPanel() {
  if (auto* bar = dynamic_cast<TKLXCustomStatusBar*>(GetParent())) bar->ControlGone(this);
}

void TKLXStatusCustomPanel::DefineProperties(TFiler* Filer) {
  TKLXCustomPanel::DefineProperties(Filer);
  // The final true has the id written whatever its value. The panel stores its own id under the
  // same name, and ReadState compares the two.
  Filer->DefineProperty(
      u"BarPanelId", [this](TReader* r) { FId = r->ReadInteger(); }, [this](TWriter* w) { w->WriteInteger(FId); },
      true);
}

// The base call must come first, because it reads FId from the stream. The bar's panels are a
// property of the bar and so are read before its child controls. The first panel with the same id
// takes the control; without a match the control stays unlinked.
void TKLXStatusCustomPanel::ReadState(TReader* Reader) {
  TKLXCustomPanel::ReadState(Reader);
  auto* bar = dynamic_cast<TKLXCustomStatusBar*>(Reader->GetParent());
  if (bar == nullptr) return;
  for (int i = 0; i < bar->GetPanels()->Count(); ++i) {
    TKLXStatusPanel* panel = bar->GetPanels()->Items(i);
    if (panel->GetBarPanelId() == FId) {
      panel->TakeControl(this);
      return;
    }
  }
}

// ---- TKLXStatusPanel ----

TKLXStatusPanel::TKLXStatusPanel(TCollection* Collection)
    : TCollectionItem(Collection),
      FBevel(std::make_unique<TKLXBevel>(this)),
      FFont(std::make_unique<TFont>()),
      FFont3D(std::make_unique<TKLX3DCaption>(this)) {
  // Changes inside the bevel or the 3-D caption call Changed(false), which redraws this panel
  // without a new layout of the row.
  FBevel->SetDefaultMode(bmStandard);
  FBevel->SetOnChange([this](TObject*) { Changed(false); });
  FFont3D->SetOnChange([this](TObject*) { Changed(false); });
}

// The handlers come off first, so that nothing calls Changed on a half-destroyed item. FControl is
// cleared before Free because the control's destructor calls ControlGone, which would otherwise
// find this panel and write to it.
TKLXStatusPanel::~TKLXStatusPanel() {
  FBevel->SetOnChange(nullptr);
  FFont3D->SetOnChange(nullptr);
  if (TKLXStatusCustomPanel* control = FControl) {
    FControl = nullptr;
    control->Free();
  }
}

// Null when the item is not held by a TKLXStatusPanels; SetStyle then makes no control.
TKLXCustomStatusBar* TKLXStatusPanel::StatusBar() const {
  auto* panels = dynamic_cast<TKLXStatusPanels*>(GetCollection());
  return panels ? panels->StatusBar() : nullptr;
}

String TKLXStatusPanel::GetDisplayName() const { return FText.empty() ? TCollectionItem::GetDisplayName() : FText; }

void TKLXStatusPanel::SetAlignment(TKLXAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  Changed(false);
}

void TKLXStatusPanel::SetText(const String& Value) {
  if (Value == FText) return;
  FText = Value;
  Changed(false);
}

void TKLXStatusPanel::SetBevel(TKLXBevel* Value) {
  FBevel->Assign(Value);
  Changed(false);
}

void TKLXStatusPanel::SetFont(TFont* Value) {
  FFont->Assign(Value);
  Changed(false);
}

void TKLXStatusPanel::SetFont3D(TKLX3DCaption* Value) {
  FFont3D->Assign(Value);
  Changed(false);
}

// Index 0 is the size, any other index the left gap. Changed(true) is needed because a new extent
// moves the panels that follow as well.
void TKLXStatusPanel::SetExtent(int Index, int Value) {
  int& field = Index == 0 ? FSize : FLeft;
  if (field == Value) return;
  field = Value;
  Changed(true);
}

// Size, gap, text and alignment go straight to the fields, and the closing Changed(true) covers
// them with one new layout. The style goes through SetStyle, so that a child control is made or
// freed as needed; the source's control and its id are not taken over.
void TKLXStatusPanel::Assign(const TPersistent* Source) {
  if (auto* other = dynamic_cast<const TKLXStatusPanel*>(Source)) {
    FBevel->Assign(other->FBevel.get());
    FSize = other->FSize;
    FLeft = other->FLeft;
    SetStyle(other->FStyle);
    FText = other->FText;
    FAlignment = other->FAlignment;
    FFont->Assign(other->FFont.get());
    FFont3D->Assign(other->FFont3D.get());
    Changed(true);
    return;
  }
  TCollectionItem::Assign(Source);
}

void TKLXStatusPanel::DefineProperties(TFiler* Filer) {
  TCollectionItem::DefineProperties(Filer);
  Filer->DefineProperty(
      u"BarPanelId", [this](TReader* r) { FBarPanelId = r->ReadInteger(); },
      [this](TWriter* w) { w->WriteInteger(FBarPanelId); }, true);
}

void TKLXStatusPanel::SetStyle(TKLXStatusPanelStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  // Leaving spPanel frees the child control. The pointer is cleared first, so that ControlGone
  // does not match this panel and overwrite the style just set.
  if (Value != spPanel && FControl != nullptr) {
    TKLXStatusCustomPanel* control = FControl;
    FControl = nullptr;
    control->Free();
  }
  TKLXCustomStatusBar* bar = StatusBar();
  // No control is made while the bar's owner is loading: it then arrives from the stream and is
  // linked by TakeControl. A new control belongs to the bar's owner, not the bar, and stays hidden
  // until DrawPanel gives it bounds.
  if (Value == spPanel && FControl == nullptr && bar != nullptr && !Loading(bar->Owner())) {
    auto* control = new TKLXStatusCustomPanel(bar->Owner());
    control->SetVisible(false);
    control->SetParent(bar);
    // SetParent has already counted the new control, so on a bar without other children the first
    // id is 2 and the next 3. An id made here thus differs from 0, the value a panel starts with.
    control->SetBarPanelId(bar->ControlCount() + 1);
    FBarPanelId = control->GetBarPanelId();
    FControl = control;
  }
  Changed(false);
}

// Taking the same control again must do nothing, or it would be freed while still in use. An
// earlier control is unlinked before it is freed, which keeps ControlGone from turning the panel
// back to spText.
void TKLXStatusPanel::TakeControl(TKLXStatusCustomPanel* Control) {
  if (FControl == Control) return;
  if (TKLXStatusCustomPanel* old = FControl) {
    FControl = nullptr;
    old->Free();
  }
  FControl = Control;
}

// ---- TKLXStatusPanels ----

TKLXStatusPanels::TKLXStatusPanels(TKLXCustomStatusBar* StatusBar)
    : TCollection(TKLXStatusPanel::StaticClass()), FStatusBar(StatusBar) {}

TPersistent* TKLXStatusPanels::GetOwner() const { return FStatusBar; }

// A null item means that the collection as a whole changed, for example its count or a panel's
// size. The rectangles are then stale, but InnerRect stays valid because the bar's own size is the
// same.
void TKLXStatusPanels::Update(TCollectionItem* Item) {
  if (Item != nullptr)
    FStatusBar->PanelChanged(static_cast<TKLXStatusPanel*>(Item));
  else {
    FStatusBar->FPanelRects.clear();
    FStatusBar->Invalidate();
  }
}

// ---- TKLXCustomStatusBar ----

TKLXCustomStatusBar::TKLXCustomStatusBar(TComponent* AOwner)
    : TKLXCustomBevelPanel(AOwner),
      FFont3D(std::make_unique<TKLX3DCaption>(this)),
      FPanels(std::make_unique<TKLXStatusPanels>(this)) {
  TControlStyle style = GetControlStyle();
  // Without csAcceptsControls the form designer does not drop controls on the bar; SetStyle adds
  // panel controls by code. csOpaque declares that the bar covers its whole client area.
  style.Exclude(csAcceptsControls);
  style.Exclude(csParentBackground);
  style.Include(csOpaque);
  style.Include(csCaptureMouse);
  style.Include(csClickEvents);
  style.Include(csDoubleClicks);
  SetControlStyle(style);
  FFont3D->SetOnChange([this](TObject*) { ObjectChange(nullptr); });
  SetShowGrip(true);
  SetAlign(alBottom);
  SetHeight(kBarHeight);
  // The class must be registered before form data is read, since the reader creates panel controls
  // by class name.
  if (!gStatusPanelRegistered) {
    RegisterClass(TKLXStatusCustomPanel::StaticClass());
    gStatusPanelRegistered = true;
  }
}

// FPanels is reset while the bar is still whole, because the panels free their child controls,
// whose destructors look for the bar. The reset empties the pointer before it deletes the panels,
// so ControlGone returns at once.
TKLXCustomStatusBar::~TKLXCustomStatusBar() {
  if (!ComponentState().Contains(csDestroying)) Destroying();
  FFont3D->SetOnChange(nullptr);
  FFont3D.reset();
  FPanels.reset();
}

long TKLXCustomStatusBar::QueryInterface(const TGUID& iid, void** obj) {
  if (ORV_QUERY_INTERFACES(iid, obj, IKLXErrorMessageDisplay)) return S_OK;
  return TKLXCustomBevelPanel::QueryInterface(iid, obj);
}

// Both directions use the same panel: any index of an existing panel.
void TKLXCustomStatusBar::SetErrorMessage(const String& Value, int) {
  // The error level is not used. Outside simple mode a number without a panel drops the message:
  // with two panels, 0 and 1 are shown and 2 is not.
  if (FSimplePanel) {
    SetSimpleText(Value);
    return;
  }
  if (FValidationPanelNumber >= 0 && FValidationPanelNumber < FPanels->Count())
    FPanels->Items(FValidationPanelNumber)->SetText(Value);
}

void TKLXCustomStatusBar::GetLastErrorMessage(String& Value) {
  if (FSimplePanel) {
    Value = FSimpleText;
    return;
  }
  // With no such panel, Value keeps what the caller passed in.
  if (FValidationPanelNumber >= 0 && FValidationPanelNumber < FPanels->Count())
    Value = FPanels->Items(FValidationPanelNumber)->GetText();
}

void TKLXCustomStatusBar::SetAlignment(TKLXAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  Invalidate();
}

void TKLXCustomStatusBar::SetSimpleText(const String& Value) {
  if (Value == FSimpleText) return;
  FSimpleText = Value;
  Invalidate();
}

void TKLXCustomStatusBar::SetAutoSizeLastPanel(bool Value) {
  if (Value == FAutoSizeLastPanel) return;
  FAutoSizeLastPanel = Value;
  Invalidate();
}

void TKLXCustomStatusBar::SetOldStyle(bool Value) {
  if (Value == FOldStyle) return;
  FOldStyle = Value;
  Invalidate();
}

void TKLXCustomStatusBar::SetSimplePanel(bool Value) {
  if (Value == FSimplePanel) return;
  FSimplePanel = Value;
  Invalidate();
}

void TKLXCustomStatusBar::AdjustClientRect(TRect& Rect) {
  TKLXCustomBevelPanel::AdjustClientRect(Rect);
  if (GetShowGrip()) Rect.right -= kGripAlignRoom;
}

// A maximized form cannot be sized by its corner, so the grip is hidden there. The form is looked
// for in Owner, not in the parent; with another kind of owner the setting alone decides.
bool TKLXCustomStatusBar::GripShown() {
  if (!GetShowGrip()) return false;
  auto* form = dynamic_cast<TCustomForm*>(Owner());
  return form == nullptr || form->GetWindowState() != wsMaximized;
}

// Must give the same rectangle that Paint stores in InnerRect, or hit tests before the first paint
// would differ from later ones. Old style therefore takes off the grip's 13 pixels and then the
// margin, in Paint's order; otherwise the grip lies over the last panel and takes nothing here.
TRect TKLXCustomStatusBar::ContentRect() {
  TRect I = GetFaceBevel()->ClientRect(GetClientRect());
  if (FOldStyle && GetShowGrip()) I.right -= kGripRoom;
  if (FOldStyle) klx::rects::Grow(I, -1, -1);
  return I;
}

// A panel's left is the gap after the panel before it, not a position. With I.left 2 and two
// panels of gap 3 and size 50, the first spans 5 to 55 and the second 58 to 108.
void TKLXCustomStatusBar::LayoutPanels(const TRect& I) {
  FPanelRects.clear();
  const int count = FPanels->Count();
  int position = I.left;
  for (int i = 0; i < count; ++i) {
    TKLXStatusPanel* panel = FPanels->Items(i);
    position += panel->GetLeft();
    TRect r{position, I.top, position + panel->GetSize(), I.bottom};
    // The last panel is stretched but not cut: with I.right at 300 an end of 108 becomes 300,
    // while an end of 320 stays.
    if (i == count - 1 && FAutoSizeLastPanel) r.right = std::max(r.right, static_cast<int>(I.right));
    FPanelRects.push_back(r);
    position += panel->GetSize();
  }
}

TRect TKLXCustomStatusBar::PanelRect(int Index) {
  if (!FInnerValid) {
    InnerRect = ContentRect();
    FInnerValid = true;
  }
  // A count that differs from the number of panels marks the layout as stale, which is why
  // clearing FPanelRects is enough to force a new one. An index outside the row gives an empty
  // rectangle.
  if (FPanelRects.size() != static_cast<std::size_t>(FPanels->Count())) LayoutPanels(InnerRect);
  if (Index < 0 || Index >= static_cast<int>(FPanelRects.size())) return TRect{0, 0, 0, 0};
  return FPanelRects[static_cast<std::size_t>(Index)];
}

// The lowest index wins where panels overlap, which a negative left can cause.
int TKLXCustomStatusBar::PanelAt(int X, int Y) {
  if (FOldStyle || FSimplePanel) return -1;
  for (int i = 0; i < FPanels->Count(); ++i)
    if (klx::rects::Holds(PanelRect(i), TPoint{X, Y})) return i;
  return -1;
}

void TKLXCustomStatusBar::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TKLXCustomBevelPanel::MouseDown(Button, Shift, X, Y);
  // The event comes when the button goes down, not on release, and for the left button alone.
  if (Button != mbLeft || FOldStyle) return;
  const int index = PanelAt(X, Y);
  if (index >= 0 && OnPanelClick) OnPanelClick(this, index);
}

// Shared by Paint and PaintPanel. The bevel is drawn in R, and P, the area it leaves, holds the
// content. The font is set before the switch, so an owner-draw handler finds the panel's font on
// the canvas.
void TKLXCustomStatusBar::DrawPanel(int Index, const TRect& R, bool Fill) {
  TKLXStatusPanel* panel = FPanels->Items(Index);
  TCanvas* canvas = GetCanvas();
  const TRect P = panel->GetBevel()->PaintBevel(canvas, R, IsBackTransparent());
  canvas->SetFont(panel->GetFont());
  switch (panel->GetStyle()) {
    case spText: {
      // Paint has just drawn the background, but PaintPanel has not, so the old text must be
      // covered before the new one is drawn.
      if (Fill) {
        canvas->GetBrush()->SetStyle(bsSolid);
        canvas->GetBrush()->SetColor(GetColor());
        canvas->FillRect(P);
      }
      WORD flags = KLXDrawTextBit(dtClip);
      if (GetEnabled()) flags |= KLXDrawTextBit(dtEnabled);
      KLXDrawCaptionText(canvas, panel->GetText(), panel->GetFont3D(), P,
                         DT_SINGLELINE | DT_EXPANDTABS | DT_NOPREFIX | KLXAlignmentTextFormat[panel->GetAlignment()],
                         flags, nullptr);
      break;
    }
    case spOwnerDraw:
      if (OnOwnerDrawPanel) OnOwnerDrawPanel(this, Index, P, canvas);
      break;
    case spPanel:
      if (TKLXStatusCustomPanel* control = panel->GetControl()) {
        TRect c = P;
        // The last panel may reach under the grip. Its control would hide the grip there, so it
        // ends 13 pixels earlier.
        if (Index == FPanels->Count() - 1 && GripShown()) c.right -= kGripRoom;
        control->SetBoundsRect(c);
        control->SetVisible(true);
      }
      break;
  }
}

void TKLXCustomStatusBar::Paint() {
  PaintBackground();
  TRect I = GetFaceBevel()->PaintBevel(GetCanvas(), GetClientRect(), IsBackTransparent());
  // A failing owner-drawn panel must not take the window's painting down;
  // the bar then shows what was drawn so far.
  try {
    if (FOldStyle) {
      if (GetShowGrip()) DrawGrip(I);
      klx::rects::Grow(I, -1, -1);
    }
    InnerRect = I;
    FInnerValid = true;
    TCanvas* canvas = GetCanvas();
    const TKLXThemeMode mode = UseThemeMode();
    if (FSimplePanel) {
      canvas->SetFont(GetFont());
      if (mode != ttmNone)
        GetThemeServices()->DrawElement(mode, canvas->GetHandle(), TThemedElementDetails{teStatus, kStatusPanePart, 0},
                                        I);
      WORD flags = KLXDrawTextBit(dtClip);
      if (GetEnabled()) flags |= KLXDrawTextBit(dtEnabled);
      KLXDrawCaptionText(canvas, FSimpleText, FFont3D.get(), I,
                         DT_SINGLELINE | DT_EXPANDTABS | DT_NOPREFIX | KLXAlignmentTextFormat[FAlignment], flags,
                         nullptr);
    } else if (!FOldStyle) {
      LayoutPanels(I);
      for (int i = 0; i < FPanels->Count(); ++i) {
        const TRect& r = FPanelRects[static_cast<std::size_t>(i)];
        // The themed pane runs from the panel's left edge to the end of the bar, so each one
        // covers the tail of the one before. This works only from left to right.
        if (mode != ttmNone)
          GetThemeServices()->DrawElement(mode, canvas->GetHandle(),
                                          TThemedElementDetails{teStatus, kStatusPanePart, 0},
                                          TRect{r.left, I.top, I.right, I.bottom});
        DrawPanel(i, r, false);
      }
    }
    // Drawn last, so that it lies on top of the last panel. InnerRect was copied before and keeps
    // its full width.
    if (!FOldStyle && GripShown()) DrawGrip(I);
  } catch (...) {
  }
}

// Draws outside Paint, so the window must exist. The last panel shares its area with the grip and
// therefore takes a full repaint; the others are drawn directly after a fresh layout, and an empty
// rectangle is skipped.
void TKLXCustomStatusBar::PaintPanel(int Index) {
  if (FOldStyle || FSimplePanel || !HandleAllocated()) return;
  if (Index == FPanels->Count() - 1) {
    Invalidate();
    return;
  }
  FPanelRects.clear();
  const TRect r = PanelRect(Index);
  if (klx::rects::Empty(r)) return;
  DrawPanel(Index, r, true);
}

void TKLXCustomStatusBar::PanelChanged(TKLXStatusPanel* Panel) { PaintPanel(Panel->GetIndex()); }

// FPanels is null while the bar is being destroyed. Otherwise the panel that loses its control
// falls back to spText, with the field set directly and the whole bar invalidated.
void TKLXCustomStatusBar::ControlGone(TKLXStatusCustomPanel* Control) {
  if (!FPanels) return;
  for (int i = 0; i < FPanels->Count(); ++i) {
    TKLXStatusPanel* panel = FPanels->Items(i);
    if (panel->FControl == Control) {
      panel->FControl = nullptr;
      panel->FStyle = spText;
      Invalidate();
    }
  }
}

void TKLXCustomStatusBar::DrawGrip(TRect& I) {
  TCanvas* c = GetCanvas();
  const int R = I.right, B = I.bottom;
  const TKLXThemeMode mode = UseThemeMode();
  if (mode != ttmNone) {
    const TRect g{R - kThemedGripWidth, I.top + 1, R, B - 1};
    GetThemeServices()->DrawElement(mode, c->GetHandle(), TThemedElementDetails{teStatus, kStatusGripperPanePart, 0},
                                    g);
    GetThemeServices()->DrawElement(mode, c->GetHandle(), TThemedElementDetails{teStatus, kStatusGripperPart, 0}, g);
  } else {
    c->GetBrush()->SetStyle(bsSolid);
    c->GetBrush()->SetColor(GetColor());
    c->GetPen()->SetColor(GetColor());
    c->GetPen()->SetWidth(1);
    c->Rectangle(R - kGripRoom, B - kGripRoom, R, B);
    const auto stroke = [c](TColor color, int width, int x1, int y1, int x2, int y2) {
      c->GetPen()->SetColor(color);
      c->GetPen()->SetWidth(width);
      c->MoveTo(x1, y1);
      c->LineTo(x2, y2);
    };
    // Three diagonals move towards the corner in steps of 4, each made of a shadow, a white and a
    // background stroke. The shadow runs from (R-2, B-12) to (R-12, B-2) for i = 0, and from (R-2,
    // B-4) to (R-4, B-2) for i = 2.
    for (int i = 0; i < 3; ++i) {
      stroke(clBtnShadow, 2, R - 2, B + 4 * i - 12, R + 4 * i - 12, B - 2);
      stroke(clWhite, 1, R - 2, B + 4 * i - 13, R + 4 * i - 14, B - 1);
      stroke(GetColor(), 1, R - 1, B + 4 * i - 11, R + 4 * i - 11, B - 1);
    }
    c->GetPen()->SetWidth(1);
    // With a bevel extend of 1 or more, the right and bottom edges are redrawn in the button
    // colour over the ends of the strokes.
    if (GetFaceBevel()->GetBevelExtend() >= 1) {
      c->GetPen()->SetColor(clBtnFace);
      c->MoveTo(R - 1, B - 13);
      c->LineTo(R - 1, B - 1);
      c->LineTo(R - 14, B - 1);
      c->SetPixel(R - 1, B - 1, clBtnFace);
    }
  }
  I.right -= kGripRoom;
}

void TKLXCustomStatusBar::Dispatch(TMessage& Message) {
  if (Message.Msg == WM_SIZE) {
    // The cache is dropped before the base class handles the message, so that nothing called from
    // there sees the old rectangles. The whole bar is then repainted, since the grip and a
    // stretched last panel depend on the right edge.
    FInnerValid = false;
    FPanelRects.clear();
    if (ComponentState().Contains(csLoading)) return;
    TKLXCustomBevelPanel::Dispatch(Message);
    Repaint();
    return;
  }
  TKLXCustomBevelPanel::Dispatch(Message);
}
