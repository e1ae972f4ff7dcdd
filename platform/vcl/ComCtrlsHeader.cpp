// THeaderControl: sections side by side from the left edge, sized by a drag
// on their right divider, pressed and clicked in the button style, and the
// header messages (hit test, item rectangle, order array).
#include <algorithm>

#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ImgList.h"

// Lays out, draws and tracks a row of sections whose positions are worked out on demand: painting,
// hit testing and the header messages read the same collection, and a section's left edge follows
// from the widths before it. A left press records either a divider in FTrackSection or a section
// in FDownSection. MouseMove turns the first into a new width, MouseUp turns the second into a
// click or a move to another index. MouseUp then sets the indices back to -1, the value for
// nothing held.
ORV_ENUM_TYPEINFO(THeaderStyle, u"hsButtons", u"hsFlat")

namespace {
// A divider catches the mouse this far on either side of a section's right edge.
constexpr int kDividerGrip = 3;
// Room between a section's edge and its text or image.
constexpr int kSectionIndent = 4;
}  // namespace

ORV_COLLECTION_ITEM_IMPL_PUBLISHED(THeaderSection, TCollectionItem) {
  p.Str("Text", &THeaderSection::GetText, &THeaderSection::SetText);
  p.Int("Width", &THeaderSection::GetWidth, &THeaderSection::SetWidth, 50);
  p.Int("MinWidth", &THeaderSection::GetMinWidth, &THeaderSection::SetMinWidth, 0);
  p.Int("MaxWidth", &THeaderSection::GetMaxWidth, &THeaderSection::SetMaxWidth, 10000);
  p.Enum("Alignment", &THeaderSection::GetAlignment, &THeaderSection::SetAlignment, taLeftJustify);
  p.Int("ImageIndex", &THeaderSection::GetImageIndex, &THeaderSection::SetImageIndex, -1);
}

THeaderSection::THeaderSection(TCollection* Collection) : TCollectionItem(Collection) {}

// The fields are copied directly rather than through the setters, so the new width is not clamped
// against the old limits and one Changed(true) covers the whole copy.
void THeaderSection::Assign(const TPersistent* Source) {
  if (const auto* s = dynamic_cast<const THeaderSection*>(Source)) {
    FText = s->FText;
    FWidth = s->FWidth;
    FMinWidth = s->FMinWidth;
    FMaxWidth = s->FMaxWidth;
    FAlignment = s->FAlignment;
    FImageIndex = s->FImageIndex;
    Changed(true);
    return;
  }
  TCollectionItem::Assign(Source);
}

void THeaderSection::SetText(const String& Value) {
  if (FText == Value) return;
  FText = Value;
  Changed(false);
}

// With MinWidth 20 and MaxWidth 100, a drag to 150 stops at 100 and one to 5 stops at 20. The
// upper bound is raised to FMinWidth because SetMinWidth may leave FMinWidth above FMaxWidth, and
// std::clamp needs a low bound that is not above the high one.
void THeaderSection::SetWidth(int Value) {
  Value = std::clamp(Value, std::max(0, FMinWidth), std::max(FMinWidth, FMaxWidth));
  if (FWidth == Value) return;
  FWidth = Value;
  Changed(true);
}

void THeaderSection::SetMinWidth(int Value) {
  FMinWidth = std::max(0, Value);
  if (FWidth < FMinWidth) SetWidth(FMinWidth);
}

// The maximum gives way to the minimum: with MinWidth 20, a value of 10 is kept as 20.
void THeaderSection::SetMaxWidth(int Value) {
  FMaxWidth = std::max(FMinWidth, Value);
  if (FWidth > FMaxWidth) SetWidth(FMaxWidth);
}

void THeaderSection::SetAlignment(TAlignment Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  Changed(false);
}

void THeaderSection::SetImageIndex(int Value) {
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  Changed(false);
}

// Adds up the widths of the sections before this one: after widths 50 and 80 the third section
// starts at 130. The sum is made anew on each call, so nothing needs updating when a width or an
// index changes.
int THeaderSection::Left() const {
  const TCollection* c = GetCollection();
  int x = 0;
  if (!c) return 0;
  for (int i = 0; i < GetIndex(); ++i) x += static_cast<const THeaderSection*>(c->Items(i))->GetWidth();
  return x;
}

ORV_CLASS_IMPL(THeaderSections, TOwnedCollection)

THeaderSections::THeaderSections(THeaderControl* HeaderControl)
    : TOwnedCollection(HeaderControl, THeaderSection::StaticClass()), FHeaderControl(HeaderControl) {}

void THeaderSections::Update(TCollectionItem* Item) { FHeaderControl->Invalidate(); }

ORV_COMPONENT_IMPL_PUBLISHED(THeaderControl, TCustomControl) {
  p.Object("Sections", &THeaderControl::GetSections, &THeaderControl::SetSections);
  p.Enum("Style", &THeaderControl::GetStyle, &THeaderControl::SetStyle, hsButtons);
  p.Bool("HotTrack", &THeaderControl::GetHotTrack, &THeaderControl::SetHotTrack, false);
  p.Bool("DragReorder", &THeaderControl::GetDragReorder, &THeaderControl::SetDragReorder, false);
  p.Object("Images", &THeaderControl::GetImages, &THeaderControl::SetImages);
  p.Event("OnSectionClick", &THeaderControl::OnSectionClick);
  p.Event("OnSectionResize", &THeaderControl::OnSectionResize);
  p.Event("OnSectionTrack", &THeaderControl::OnSectionTrack);
  p.Event("OnDrawSection", &THeaderControl::OnDrawSection);
}

THeaderControl::THeaderControl(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle = TControlStyle{csCaptureMouse, csClickEvents, csOpaque};
  FAlign = alTop;
  FWidth = 200;
  FHeight = 17;
  FColor = clBtnFace;
  FBrush->SetColor(FColor);
  FSections = std::make_unique<THeaderSections>(this);
}

THeaderControl::~THeaderControl() = default;

void THeaderControl::SetSections(THeaderSections* Value) { FSections->Assign(Value); }

void THeaderControl::SetStyle(THeaderStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  Invalidate();
}

// The free notification makes the list report its destruction to Notification, which clears
// FImages; the old list is released from that duty before the pointer changes.
void THeaderControl::SetImages(TCustomImageList* Value) {
  if (FImages == Value) return;
  if (FImages) FImages->RemoveFreeNotification(this);
  FImages = Value;
  if (FImages) FImages->FreeNotification(this);
  Invalidate();
}

void THeaderControl::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FImages) FImages = nullptr;
}

// X alone decides, so a caller that cares about the height tests Y itself. A right edge at 50
// answers for X from 47 to 52.
int THeaderControl::DividerAt(int X) {
  // From the right, so that a zero-width section can still be widened.
  for (int i = FSections->Count() - 1; i >= 0; --i) {
    const int r = FSections->Items(i)->Right();
    if (X >= r - kDividerGrip && X < r + kDividerGrip) return i;
  }
  return -1;
}

// Ranges are half open: with widths 50 and 80, X 49 is section 0 and X 50 is section 1. A section
// of width 0 is never hit.
int THeaderControl::SectionAt(int X, int Y) {
  if (Y < 0 || Y >= FHeight) return -1;
  for (int i = 0, x = 0; i < FSections->Count(); ++i) {
    const int w = FSections->Items(i)->GetWidth();
    if (X >= x && X < x + w) return i;
    x += w;
  }
  return -1;
}

void THeaderControl::SetHotTrack(bool Value) {
  if (FHotTrack == Value) return;
  FHotTrack = Value;
  // Without this the highlighted section would keep its colour until the mouse left, as MouseMove
  // stops updating FHotSection once tracking is off.
  if (!Value && FHotSection >= 0) {
    FHotSection = -1;
    Invalidate();
  }
}

// Called after the section's own drawing, so a handler paints over the finished edge, image and
// text.
void THeaderControl::DrawSection(THeaderSection* Section, const TRect& Rect, bool Pressed) {
  if (OnDrawSection) OnDrawSection(this, Section, Rect, Pressed);
}

void THeaderControl::Paint() {
  TCanvas* canvas = GetCanvas();
  HDC dc = canvas->GetHandle();
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(FColor);
  canvas->FillRect(GetClientRect());
  canvas->SetFont(GetFont());
  int right = 0;
  for (int i = 0; i < FSections->Count(); ++i) {
    THeaderSection* s = FSections->Items(i);
    TRect r{s->Left(), 0, s->Right(), FHeight};
    right = r.right;
    const bool pressed = i == FPressedSection && FStyle == hsButtons;
    RECT edge = r;
    DrawEdge(dc, &edge, pressed ? EDGE_SUNKEN : (FStyle == hsFlat ? BDR_RAISEDINNER : EDGE_RAISED), BF_RECT);
    TRect t{r.left + kSectionIndent, r.top, r.right - kSectionIndent, r.bottom};
    if (pressed) {
      t.left++;
      t.right++;
      t.top++;
      t.bottom++;
    }
    if (FImages && s->GetImageIndex() >= 0 && s->GetImageIndex() < FImages->GetCount()) {
      FImages->Draw(canvas, t.left, r.top + (r.Height() - FImages->GetHeight()) / 2, s->GetImageIndex(), true);
      t.left += FImages->GetWidth() + 2;
    }
    UINT flags = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
    if (s->GetAlignment() == taRightJustify) flags |= DT_RIGHT;
    else if (s->GetAlignment() == taCenter) flags |= DT_CENTER;
    canvas->GetBrush()->SetStyle(bsClear);
    // Set on each pass because the sections share the canvas font: the highlight of one would
    // otherwise carry over to the next.
    canvas->GetFont()->SetColor(i == FHotSection ? clHotLight : GetFont()->GetColor());
    RECT tr = t;
    DrawText(canvas->GetHandle(), s->GetText().c_str(), static_cast<int>(s->GetText().size()), &tr, flags);
    canvas->GetBrush()->SetStyle(bsSolid);
    DrawSection(s, r, pressed);
  }
  // The space behind the last section gets an edge too. Its right side lies 2 pixels beyond the
  // control, which keeps a closing edge out of sight.
  if (right < FWidth) {
    RECT rest{right, 0, FWidth + 2, FHeight};
    DrawEdge(dc, &rest, FStyle == hsFlat ? BDR_RAISEDINNER : EDGE_RAISED, BF_RECT);
  }
}

void THeaderControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft && FEnabled) {
    // The divider is asked first, since its grip lies over the ends of the neighbouring sections.
    FTrackSection = DividerAt(X);
    if (FTrackSection >= 0) {
      THeaderSection* s = FSections->Items(FTrackSection);
      // The distance between pointer and edge is kept for the drag, or the divider would jump to
      // the pointer on the first move: an edge at 50 caught at 52 gives 2.
      FTrackOffset = X - s->Right();
      if (OnSectionTrack) OnSectionTrack(this, s, s->GetWidth(), tsTrackBegin);
    } else {
      // FDownSection is set in both styles because reordering works in the flat style too;
      // FPressedSection stays -1 there, as it drives the sunken look.
      FDownSection = SectionAt(X, Y);
      FPressedSection = FStyle == hsButtons ? FDownSection : -1;
      if (FPressedSection >= 0) Invalidate();
    }
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void THeaderControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (FTrackSection >= 0 && FTrackSection < FSections->Count()) {
    THeaderSection* s = FSections->Items(FTrackSection);
    const int old = s->GetWidth();
    // The wanted width is the pointer less the grip offset and the section's start: pointer 72,
    // offset 2 and start 0 give 70, which SetWidth then clamps.
    s->SetWidth(X - FTrackOffset - s->Left());
    if (OnSectionTrack) OnSectionTrack(this, s, s->GetWidth(), tsTrackMove);
    if (s->GetWidth() != old && OnSectionResize) OnSectionResize(this, s);
  } else if (FHotTrack) {
    const int hot = SectionAt(X, Y);
    if (hot != FHotSection) {
      FHotSection = hot;
      Invalidate();
    }
  }
  TCustomControl::MouseMove(Shift, X, Y);
}

void THeaderControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) {
    if (FTrackSection >= 0 && FTrackSection < FSections->Count()) {
      THeaderSection* s = FSections->Items(FTrackSection);
      if (OnSectionTrack) OnSectionTrack(this, s, s->GetWidth(), tsTrackEnd);
    } else if (FDownSection >= 0 && FDownSection < FSections->Count()) {
      // The index is copied and the state cleared before a section is moved or a click reported,
      // so a handler that opens a window finds no section held down.
      const int down = FDownSection;
      // Y is clamped into the bar, so a release above or below it still counts for the section at
      // X: in a bar 17 high, Y 40 becomes 16.
      const int at = SectionAt(X, std::clamp(Y, 0, std::max(0, FHeight - 1)));
      FPressedSection = -1;
      FDownSection = -1;
      Invalidate();
      // With reordering on, a release over another section moves the held one and reports no
      // click: A dropped on C in A, B, C gives B, C, A.
      if (FDragReorder && at >= 0 && at != down) {
        // Dropped on another section: the dragged one takes its place.
        FSections->Items(down)->SetIndex(at);
      } else if (at == down && FStyle == hsButtons && OnSectionClick) {
        OnSectionClick(this, FSections->Items(down));
      }
    }
    FTrackSection = -1;
    FPressedSection = -1;
    FDownSection = -1;
  }
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

void THeaderControl::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case HDM_HITTEST: {
      auto* info = reinterpret_cast<HDHITTESTINFO*>(M.LParam);
      if (!info) {
        M.Result = -1;
        return;
      }
      const int divider = DividerAt(info->pt.x);
      const int section = SectionAt(info->pt.x, info->pt.y);
      // The divider wins over the section beneath it, but within the bar's height, which DividerAt
      // does not test.
      if (info->pt.y >= 0 && info->pt.y < FHeight && divider >= 0) {
        info->flags = HHT_ONDIVIDER;
        info->iItem = divider;
      } else if (section >= 0) {
        info->flags = HHT_ONHEADER;
        info->iItem = section;
      } else {
        info->flags = HHT_NOWHERE;
        info->iItem = -1;
      }
      M.Result = info->iItem;
      return;
    }
    case HDM_GETITEMRECT: {
      const int index = static_cast<int>(M.WParam);
      if (index < 0 || index >= FSections->Count() || !M.LParam) {
        M.Result = 0;
        return;
      }
      const THeaderSection* s = FSections->Items(index);
      *reinterpret_cast<RECT*>(M.LParam) = RECT{s->Left(), 0, s->Right(), FHeight};
      M.Result = 1;
      return;
    }
    case HDM_GETORDERARRAY: {
      // Sections keep their collection order.
      auto* order = reinterpret_cast<int*>(M.LParam);
      // WParam is the room in the caller's array, so no more entries than that are written.
      const int n = std::min(static_cast<int>(M.WParam), FSections->Count());
      for (int i = 0; order && i < n; ++i) order[i] = i;
      M.Result = order ? 1 : 0;
      return;
    }
    case CM_MOUSELEAVE:
      if (FHotSection >= 0) {
        FHotSection = -1;
        Invalidate();
      }
      TCustomControl::Dispatch(M);
      return;
    default: TCustomControl::Dispatch(M); return;
  }
}
