// The status bar: panels with their bevels and texts, or one simple text.
#include <algorithm>

#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/ComCtrls.h"

// Draws a bar that shows either a row of panels or, with SimplePanel on, one text across its whole
// width. The panels keep their data when the simple text is shown, and Paint picks the mode anew
// on each run. Panel setters report through Changed, and TStatusPanels::Update answers by
// invalidating the bar. Positions are not stored: PanelRect derives them from the widths at paint
// time.
ORV_ENUM_TYPEINFO(TStatusPanelBevel, u"pbNone", u"pbLowered", u"pbRaised")

namespace {
// The gap between two panels, and the text's distance from a panel's edges.
constexpr int kPanelGap = 2;
constexpr int kTextIndent = 3;
constexpr int kBarHeight = 19;
}  // namespace

ORV_COLLECTION_ITEM_IMPL_PUBLISHED(TStatusPanel, TCollectionItem) {
  p.Str("Text", &TStatusPanel::GetText, &TStatusPanel::SetText);
  p.Int("Width", &TStatusPanel::GetWidth, &TStatusPanel::SetWidth, 50);
  p.Enum("Bevel", &TStatusPanel::GetBevel, &TStatusPanel::SetBevel, pbLowered);
  p.Enum("Alignment", &TStatusPanel::GetAlignment, &TStatusPanel::SetAlignment, taLeftJustify);
}

TStatusPanel::TStatusPanel(TCollection* Collection) : TCollectionItem(Collection) {}

// Copies the fields without the setters, so the whole panel is reported as one change instead of
// up to four.
void TStatusPanel::Assign(const TPersistent* Source) {
  if (const auto* s = dynamic_cast<const TStatusPanel*>(Source)) {
    FText = s->FText;
    FWidth = s->FWidth;
    FBevel = s->FBevel;
    FAlignment = s->FAlignment;
    Changed(false);
    return;
  }
  TCollectionItem::Assign(Source);
}

void TStatusPanel::SetText(const String& Value) {
  if (FText == Value) return;
  FText = Value;
  Changed(false);
}

void TStatusPanel::SetWidth(int Value) {
  Value = std::max(Value, 0);
  if (FWidth == Value) return;
  FWidth = Value;
  Changed(false);
}

void TStatusPanel::SetBevel(TStatusPanelBevel Value) {
  if (FBevel == Value) return;
  FBevel = Value;
  Changed(false);
}

void TStatusPanel::SetAlignment(TAlignment Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  Changed(false);
}

ORV_CLASS_IMPL(TStatusPanels, TOwnedCollection)

TStatusPanels::TStatusPanels(TStatusBar* StatusBar)
    : TOwnedCollection(StatusBar, TStatusPanel::StaticClass()), FStatusBar(StatusBar) {}

// The changed panel does not matter here: a new width shifts the panels after it, so the whole bar
// is repainted.
void TStatusPanels::Update(TCollectionItem*) { FStatusBar->Invalidate(); }

ORV_COMPONENT_IMPL_PUBLISHED(TStatusBar, TCustomControl) {
  p.Enum("Align", &TStatusBar::GetAlign, &TStatusBar::SetAlign, alBottom);
  p.Object("Panels", &TStatusBar::GetPanels, &TStatusBar::SetPanels);
  p.Bool("SimplePanel", &TStatusBar::GetSimplePanel, &TStatusBar::SetSimplePanel, false);
  p.Str("SimpleText", &TStatusBar::GetSimpleText, &TStatusBar::SetSimpleText);
}

TStatusBar::TStatusBar(TComponent* AOwner) : TCustomControl(AOwner), FPanels(std::make_unique<TStatusPanels>(this)) {
  FControlStyle = TControlStyle{csOpaque};
  FAlign = alBottom;
  FWidth = 200;
  FHeight = kBarHeight;
  FColor = clBtnFace;
}

TStatusBar::~TStatusBar() = default;

void TStatusBar::SetPanels(TStatusPanels* Value) {
  if (Value) FPanels->Assign(Value);
}

void TStatusBar::SetSimplePanel(bool Value) {
  if (FSimplePanel == Value) return;
  FSimplePanel = Value;
  Invalidate();
}

void TStatusBar::SetSimpleText(const String& Value) {
  if (FSimpleText == Value) return;
  FSimpleText = Value;
  // While the panels are showing, the new text is just stored; SetSimplePanel repaints when the
  // mode changes.
  if (FSimplePanel) Invalidate();
}

// Index must lie between 0 and Count() - 1. The last panel ignores its own width and runs to the
// bar's end: with widths 50 and 60 in a bar of 200, the first covers 0 to 50 and the second 52 to
// 200. If the panels before it already fill the bar, std::max leaves it empty rather than giving
// it a negative width.
TRect TStatusBar::PanelRect(int Index) const {
  int left = 0;
  for (int i = 0; i < Index; ++i) left += FPanels->Items(i)->GetWidth() + kPanelGap;
  const bool last = Index == FPanels->Count() - 1;
  const int right = last ? std::max(left, FWidth) : left + FPanels->Items(Index)->GetWidth();
  return TRect{left, 0, right, FHeight};
}

void TStatusBar::Paint() {
  TCanvas* canvas = GetCanvas();
  HDC dc = canvas->GetHandle();
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(FColor);
  canvas->FillRect(GetClientRect());
  canvas->SetFont(GetFont());
  canvas->GetBrush()->SetStyle(bsClear);
  // Shared by both modes. The brush was set to bsClear just above, so the text does not wipe out
  // the bar's colour, and too long a text ends in an ellipsis.
  auto drawText = [&](const String& text, TRect r, TAlignment alignment) {
    RECT t{r.left + kTextIndent, r.top, r.right - kTextIndent, r.bottom};
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    if (alignment == taCenter) format |= DT_CENTER;
    if (alignment == taRightJustify) format |= DT_RIGHT;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t, format);
  };
  if (FSimplePanel) {
    drawText(FSimpleText, GetClientRect(), taLeftJustify);
    return;
  }
  for (int i = 0; i < FPanels->Count(); ++i) {
    TStatusPanel* panel = FPanels->Items(i);
    const TRect r = PanelRect(i);
    if (panel->GetBevel() != pbNone) {
      RECT edge{r.left, r.top, r.right, r.bottom};
      DrawEdge(dc, &edge, panel->GetBevel() == pbLowered ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    }
    drawText(panel->GetText(), r, panel->GetAlignment());
  }
}


