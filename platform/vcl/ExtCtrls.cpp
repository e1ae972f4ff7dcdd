// Bevels, panels, radio groups, splitters, images, shapes and paint boxes,
// and their registration for form data.
#include "platform/vcl/ExtCtrls.h"

#include <algorithm>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/UnitRegistry.h"

using namespace orv::detail;

// Paints seven kinds of form control and handles their input and stored properties. Many setters
// store a value and ask for a repaint; Paint then works out the look afresh from the fields, and
// Frame3D draws the nested edges of bevels and panels. Changes inside owned objects, such as a
// radio group's strings, an image's picture or a shape's pen, come back through OnChange hooks
// that the constructors set and the destructors clear. The radio group keeps one button for each
// string but waits for loading to end before making them. The splitter shares its found neighbour
// and starting size across mouse down, move and up.
ORV_ENUM_TYPEINFO(TBevelShape, u"bsBox", u"bsFrame", u"bsTopLine", u"bsBottomLine", u"bsLeftLine", u"bsRightLine",
                  u"bsSpacer")
ORV_ENUM_TYPEINFO(TBevelStyle, u"bsLowered", u"bsRaised")
ORV_ENUM_TYPEINFO(TBevelCut, u"bvNone", u"bvLowered", u"bvRaised", u"bvSpace")
ORV_ENUM_TYPEINFO(TShapeType, u"stRectangle", u"stSquare", u"stRoundRect", u"stRoundSquare", u"stEllipse",
                  u"stCircle")

namespace {
// Room between a radio group's frame and its buttons.
constexpr int kRadioGroupInset = 8;
// The thickness of a splitter made by default.
constexpr int kSplitterThickness = 3;
}  // namespace

// Each pass draws a ring one pixel wide and shrinks Rect by a pixel on every side, so calls can be
// chained to nest frames. A Rect of {0, 0, 10, 10} with Width 2 comes back as {2, 2, 8, 8}. With
// Width 0 nothing is drawn and Rect keeps its value, which lets TCustomPanel::Paint pass a border
// width of 0.
void Frame3D(TCanvas* Canvas, TRect& Rect, TColor TopColor, TColor BottomColor, int Width) {
  TPen* pen = Canvas->GetPen();
  pen->SetWidth(1);
  for (int i = 0; i < Width; ++i) {
    // Right and bottom lie just outside the rectangle, so they step in first to name its last
    // pixel column and row.
    --Rect.right;
    --Rect.bottom;
    pen->SetColor(TopColor);
    Canvas->Polyline({TPoint{Rect.left, Rect.bottom}, TPoint{Rect.left, Rect.top}, TPoint{Rect.right, Rect.top}});
    pen->SetColor(BottomColor);
    // GDI leaves out the last point of a polyline, hence the end at left - 1: it brings the pixel
    // at left into the bottom edge. Being drawn second, this colour also takes the top right and
    // bottom left corners.
    Canvas->Polyline({TPoint{Rect.right, Rect.top}, TPoint{Rect.right, Rect.bottom}, TPoint{Rect.left - 1, Rect.bottom}});
    ++Rect.left;
    ++Rect.top;
  }
}

// ---- TBevel -----------------------------------------------------------------------------

ORV_COMPONENT_IMPL_PUBLISHED(TBevel, TGraphicControl) {
  // The defaults repeat the starting values of FShape and FStyle in the class. Change both
  // together, or form data that leaves out a default value will load as something else.
  p.Enum("Shape", &TBevel::GetShape, &TBevel::SetShape, bsBox);
  p.Enum("Style", &TBevel::GetStyle, &TBevel::SetStyle, bsLowered);
}

TBevel::TBevel(TComponent* AOwner) : TGraphicControl(AOwner) {
  FControlStyle.Include(csReplicatable);
  FWidth = 50;
  FHeight = 50;
}

void TBevel::SetShape(TBevelShape Value) {
  FShape = Value;
  Invalidate();
}

void TBevel::SetStyle(TBevelStyle Value) {
  FStyle = Value;
  Invalidate();
}

void TBevel::Paint() {
  TCanvas* canvas = GetCanvas();
  // Lowered makes dark the shadow colour and light the highlight; raised swaps the two, so the
  // cases below use the same strokes for both styles.
  const TColor light = FStyle == bsLowered ? clBtnHighlight : clBtnShadow;
  const TColor dark = FStyle == bsLowered ? clBtnShadow : clBtnHighlight;
  const int w = FWidth;
  const int h = FHeight;
  TPen* pen = canvas->GetPen();
  pen->SetWidth(1);
  auto line = [&](TColor color, int x1, int y1, int x2, int y2) {
    pen->SetColor(color);
    canvas->MoveTo(x1, y1);
    // LineTo stops short of its end point, so an end of w or h still covers the last pixel at w -
    // 1 or h - 1.
    canvas->LineTo(x2, y2);
  };
  switch (FShape) {
    case bsBox: {
      TRect r{0, 0, w, h};
      Frame3D(canvas, r, dark, light, 1);
      break;
    }
    case bsFrame: {
      // Two rings, each drawn in the other's colours, make an etched line.
      TRect outer{0, 0, w, h};
      TRect inner{1, 1, w, h};
      Frame3D(canvas, inner, light, light, 1);
      Frame3D(canvas, outer, dark, dark, 1);
      break;
    }
    case bsTopLine:
      line(dark, 0, 0, w, 0);
      line(light, 0, 1, w, 1);
      break;
    case bsBottomLine:
      // The pair fills the last two rows: with h at 50, dark goes on row 48 and light on row 49.
      line(dark, 0, h - 2, w, h - 2);
      line(light, 0, h - 1, w, h - 1);
      break;
    case bsLeftLine:
      line(dark, 0, 0, 0, h);
      line(light, 1, 0, 1, h);
      break;
    case bsRightLine:
      line(dark, w - 2, 0, w - 2, h);
      line(light, w - 1, 0, w - 1, h);
      break;
    // Nothing is painted, but the control still has its bounds and so can hold room open.
    case bsSpacer: break;
  }
}

// ---- TCustomPanel ----------------------------------------------------------------------------

ORV_COMPONENT_IMPL_PUBLISHED(TCustomPanel, TCustomControl) {
  // Declared as the constructor starts it, so that form data keeps the other value.
  p.Bool("ParentColor", &TCustomPanel::GetParentColor, &TCustomPanel::SetParentColor, false);
  p.Enum("Alignment", &TCustomPanel::GetAlignment, &TCustomPanel::SetAlignment, taCenter);
  p.Enum("BevelInner", &TCustomPanel::GetBevelInner, &TCustomPanel::SetBevelInner, bvNone);
  p.Enum("BevelOuter", &TCustomPanel::GetBevelOuter, &TCustomPanel::SetBevelOuter, bvRaised);
  p.Int("BevelWidth", &TCustomPanel::GetBevelWidth, &TCustomPanel::SetBevelWidth, 1);
  p.Enum("BorderStyle", &TCustomPanel::GetBorderStyle, &TCustomPanel::SetBorderStyle, bsNone);
  p.Int("BorderWidth", &TCustomPanel::GetBorderWidth, &TCustomPanel::SetBorderWidth, 0);
  p.Bool("ShowCaption", &TCustomPanel::GetShowCaption, &TCustomPanel::SetShowCaption, true);
  p.Bool("FullRepaint", &TCustomPanel::GetFullRepaint, &TCustomPanel::SetFullRepaint, true);
  p.Bool("ParentBackground", &TCustomPanel::GetParentBackground, &TCustomPanel::SetParentBackground, true);
}
ORV_COMPONENT_IMPL(TPanel, TCustomPanel)

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  // This replaces the whole set, so a style included by a base constructor is lost unless it is
  // named here.
  FControlStyle = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csOpaque,
                                csDoubleClicks, csReplicatable, csParentBackground};
  FWidth = 185;
  FHeight = 41;
  // Parent colour is switched off so that the panel starts with its own clBtnFace. FColor is
  // written directly, without a setter, so the brush has to be given the same colour by hand.
  FParentColor = false;
  FColor = clBtnFace;
  FBrush->SetColor(FColor);
}

void TCustomPanel::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  Invalidate();
}

void TCustomPanel::SetBevelInner(TBevelCut Value) {
  FBevelInner = Value;
  // The bevel counts in the frame that AdjustClientRect takes off, so aligned children need a new
  // layout as well as the panel a new painting.
  Realign();
  Invalidate();
}

void TCustomPanel::SetBevelOuter(TBevelCut Value) {
  FBevelOuter = Value;
  Realign();
  Invalidate();
}

void TCustomPanel::SetBevelWidth(TBevelWidth Value) {
  // The width is held to at least 1; a bevel is turned off with bvNone, not with a width of 0.
  FBevelWidth = std::max(1, Value);
  Realign();
  Invalidate();
}

void TCustomPanel::SetBorderStyle(TBorderStyle Value) {
  FBorderStyle = Value;
  Realign();
  Invalidate();
}

void TCustomPanel::SetShowCaption(bool Value) {
  FShowCaption = Value;
  Invalidate();
}

// The sum must match the rings that Paint draws, or children would overlap the frame or leave a
// gap. BorderWidth 4, a single border and two bevels of width 2 give 4 + 1 + 2 + 2 = 9.
int TCustomPanel::FrameWidth() const {
  int w = FBorderWidth + (FBorderStyle == bsSingle ? 1 : 0);
  // Only bvNone takes no room. bvSpace shows no edge, yet it keeps its width here and in Paint.
  if (FBevelOuter != bvNone) w += FBevelWidth;
  if (FBevelInner != bvNone) w += FBevelWidth;
  return w;
}

void TCustomPanel::AdjustClientRect(TRect& Rect) {
  TCustomControl::AdjustClientRect(Rect);
  const int w = FrameWidth() - FBorderWidth;  // the inherited rectangle is inside BorderWidth already
  // In the example of FrameWidth, 9 - 4 leaves 5 more pixels to take off each side; without the
  // subtraction BorderWidth would count twice.
  Rect.left += w;
  Rect.top += w;
  Rect.right -= w;
  Rect.bottom -= w;
}

void TCustomPanel::Paint() {
  TCanvas* canvas = GetCanvas();
  TRect r = GetClientRect();
  // Each call narrows r through Frame3D, so the order of the calls below is the order of the rings
  // from the outside in, and r ends as the area left for background and caption.
  auto bevel = [&](TBevelCut cut) {
    if (cut == bvNone) return;
    if (cut == bvSpace) {
      Frame3D(canvas, r, FColor, FColor, FBevelWidth);
      return;
    }
    const bool raised = cut == bvRaised;
    Frame3D(canvas, r, raised ? clBtnHighlight : clBtnShadow, raised ? clBtnShadow : clBtnHighlight, FBevelWidth);
  };
  // frame: border, outer bevel, border width, inner bevel
  if (FBorderStyle == bsSingle) Frame3D(canvas, r, clWindowFrame, clWindowFrame, 1);
  bevel(FBevelOuter);
  // The gap between the bevels is painted in the panel's colour here, because the background fill
  // below covers only what is left of r.
  Frame3D(canvas, r, FColor, FColor, FBorderWidth);
  bevel(FBevelInner);
  // background
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(FColor);
  canvas->FillRect(r);
  // caption
  if (FShowCaption) {
    // FAlignment is used as the index, so the entries must keep the order of TAlignment: left,
    // right, centre.
    static constexpr UINT kAlign[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
    const String text = GetText();
    canvas->SetFont(GetFont());
    // The colour comes after SetFont, which would otherwise bring in the font's own colour over
    // it.
    canvas->GetFont()->SetColor(ControlTextColor(this));
    // A clear brush keeps the text from painting a box behind its letters.
    canvas->GetBrush()->SetStyle(bsClear);
    RECT tr = r;
    DrawText(canvas->GetHandle(), text.c_str(), static_cast<int>(text.size()), &tr,
             DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS | kAlign[FAlignment]);
  }
}

void TCustomPanel::Dispatch(TMessage& M) {
  TCustomControl::Dispatch(M);
  // The panel paints the caption itself, so a new text or font shows only after a repaint.
  if (M.Msg == CM_TEXTCHANGED || M.Msg == CM_FONTCHANGED) Invalidate();
}

// ---- TCustomRadioGroup ------------------------------------------------------------------------

ORV_COMPONENT_IMPL_PUBLISHED(TCustomRadioGroup, TCustomGroupBox) {
  p.Object("Items", &TCustomRadioGroup::GetItems, &TCustomRadioGroup::SetItems);
  // An index has to be read after its items: the OnChange handler of the list cuts FItemIndex down
  // to the present count even during loading.
  p.Int("ItemIndex", &TCustomRadioGroup::GetItemIndex, &TCustomRadioGroup::SetItemIndex, -1);
  p.Int("Columns", &TCustomRadioGroup::GetColumns, &TCustomRadioGroup::SetColumns, 1);
}
ORV_COMPONENT_IMPL(TRadioGroup, TCustomRadioGroup)

TCustomRadioGroup::TCustomRadioGroup(TComponent* AOwner) : TCustomGroupBox(AOwner) {
  FControlStyle.Exclude(csAcceptsControls);
  FItems = std::make_unique<TStringList>();
  FItems->OnChange = [this](TObject*) {
    // When items go, the index falls back to the last one left: index 4 with 3 items remaining
    // becomes 2, and an emptied list gives -1, no choice.
    if (FItemIndex >= FItems->GetCount()) FItemIndex = FItems->GetCount() - 1;
    UpdateButtons();
  };
}

// The handler captures this, so it is unhooked before the members are destroyed and cannot run on
// a half-destroyed group.
TCustomRadioGroup::~TCustomRadioGroup() { FItems->OnChange = nullptr; }

TStrings* TCustomRadioGroup::GetItems() const { return FItems.get(); }
// The strings are assigned into the group's own list, so the list object and its OnChange hook
// stay in place.
void TCustomRadioGroup::SetItems(TStrings* Value) { FItems->Assign(Value); }

void TCustomRadioGroup::SetColumns(int Value) {
  // The lower bound also keeps ArrangeButtons from dividing by zero.
  Value = std::clamp(Value, 1, 16);
  if (FColumns == Value) return;
  FColumns = Value;
  ArrangeButtons();
}

void TCustomRadioGroup::SetItemIndex(int Value) {
  // During loading the buttons do not exist yet, so the raw value is kept unchecked and Loaded
  // applies it later.
  if (ComponentState().Contains(csLoading)) {
    FItemIndex = Value;
    return;
  }
  Value = std::clamp(Value, -1, FItems->GetCount() - 1);
  if (FItemIndex == Value) return;
  // SetChecked may raise the button's OnClick; the flag makes ButtonClick ignore it, so setting
  // the index from code does not call Click.
  FUpdating = true;
  // The test against FButtons matters because UpdateButtons can leave fewer buttons than items
  // while the group loads or is destroyed.
  if (FItemIndex >= 0 && FItemIndex < static_cast<int>(FButtons.size())) FButtons[static_cast<std::size_t>(FItemIndex)]->SetChecked(false);
  FItemIndex = Value;
  if (Value >= 0 && Value < static_cast<int>(FButtons.size())) FButtons[static_cast<std::size_t>(Value)]->SetChecked(true);
  FUpdating = false;
}

// The inherited call comes first, because UpdateButtons and SetItemIndex both stop short while
// csLoading is set.
void TCustomRadioGroup::Loaded() {
  TCustomGroupBox::Loaded();
  UpdateButtons();
  const int index = FItemIndex;
  // Resetting to -1 keeps SetItemIndex from returning early on an equal value, so the stored index
  // is clamped and its button checked. A loaded index of 5 with 3 items ends as 2.
  FItemIndex = -1;
  SetItemIndex(index);
}

// Brings the buttons in line with Items: surplus ones are deleted from the end, lacking ones are
// added, and then all get their caption, check and enabled state again. Button i therefore belongs
// to item i, even after an insertion in the middle.
void TCustomRadioGroup::UpdateButtons() {
  if (ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying)) return;
  while (static_cast<int>(FButtons.size()) > FItems->GetCount()) {
    delete FButtons.back();
    FButtons.pop_back();
  }
  while (static_cast<int>(FButtons.size()) < FItems->GetCount()) {
    // The button is made without an owner and tied to the group only by SetParent and FButtons.
    auto* button = CreateComponent<TRadioButton>(nullptr);
    button->OnClick = [this](TObject* sender) { ButtonClick(sender); };
    button->SetParent(this);
    FButtons.push_back(button);
  }
  // The checks set in this loop are not clicks by the user, so ButtonClick must ignore them.
  FUpdating = true;
  for (int i = 0; i < static_cast<int>(FButtons.size()); ++i) {
    TRadioButton* b = FButtons[static_cast<std::size_t>(i)];
    b->SetCaption(FItems->Get(i));
    b->SetChecked(i == FItemIndex);
    b->SetEnabled(FEnabled);
  }
  FUpdating = false;
  ArrangeButtons();
}

// Fills the columns from top to bottom, then left to right. With 7 items in 3 columns there are (7
// + 3 - 1) / 3 = 3 rows, and item 4 lands in column 4 / 3 = 1, row 4 % 3 = 1.
void TCustomRadioGroup::ArrangeButtons() {
  if (FButtons.empty()) return;
  TRect r = GetClientRect();
  // The buttons are placed by hand, so the area within the group's frame has to be worked out
  // here.
  AdjustClientRect(r);
  const int count = static_cast<int>(FButtons.size());
  const int rows = (count + FColumns - 1) / FColumns;
  // An inner width of 188 in 3 columns gives (188 - 8) / 3 = 60 for each, of which a button takes
  // 58 and leaves a gap of 2.
  const int colWidth = std::max<int>(1, (r.Width() - kRadioGroupInset) / FColumns);
  const int rowHeight = std::max<int>(1, r.Height() / std::max(1, rows));
  for (int i = 0; i < count; ++i) {
    const int col = i / rows;
    const int row = i % rows;
    // A button is at most 20 high; in a taller row it stays at the top of the row.
    FButtons[static_cast<std::size_t>(i)]->SetBounds(r.left + kRadioGroupInset + col * colWidth,
                                                     r.top + row * rowHeight, colWidth - 2, std::min(rowHeight, 20));
  }
}

void TCustomRadioGroup::ButtonClick(TObject* Sender) {
  if (FUpdating) return;
  // The index comes from the button's place in FButtons, which is the same as that of its item.
  const auto it = std::find(FButtons.begin(), FButtons.end(), Sender);
  if (it == FButtons.end()) return;
  // The index is stored before Click, so a handler that reads ItemIndex sees the new choice.
  FItemIndex = static_cast<int>(it - FButtons.begin());
  Click();
}

void TCustomRadioGroup::Dispatch(TMessage& M) {
  TCustomGroupBox::Dispatch(M);
  switch (M.Msg) {
    case WM_SIZE:
    case CM_FONTCHANGED: ArrangeButtons(); break;
    case CM_ENABLEDCHANGED:
      // The buttons carry their own enabled state, so they are switched along with the group.
      for (TRadioButton* b : FButtons) b->SetEnabled(FEnabled);
      break;
    default: break;
  }
}

// ---- TSplitter -------------------------------------------------------------------------------

ORV_COMPONENT_IMPL_PUBLISHED(TSplitter, TGraphicControl) {
  // Declared as the constructor starts it, so that form data keeps the other value.
  p.Enum("Align", &TSplitter::GetAlign, &TSplitter::SetAlign, alLeft)
      .Int("Cursor", &TSplitter::GetCursor, &TSplitter::SetCursor, crHSplit, TypeInfoCursor());
  p.Int("MinSize", &TSplitter::GetMinSize, &TSplitter::SetMinSize, 30);
  p.Bool("AutoSnap", &TSplitter::GetAutoSnap, &TSplitter::SetAutoSnap, true);
  p.Event("OnMoved", &TSplitter::OnMoved);
}

TSplitter::TSplitter(TComponent* AOwner) : TGraphicControl(AOwner) {
  FAlign = alLeft;
  FWidth = kSplitterThickness;
  FHeight = 100;
  FCursor = crHSplit;
}

// Only the coordinate across the splitter is compared. With a left-aligned neighbour covering 0 to
// 100 and the splitter at 100, the edge is 99, which lies inside 0 <= 99 < 100.
TControl* TSplitter::FindControl() {
  if (!FParent) return nullptr;
  // The neighbour aligned the same way whose edge touches the splitter's near side.
  TPoint edge;
  switch (FAlign) {
    case alLeft: edge = TPoint{FLeft - 1, FTop}; break;
    case alRight: edge = TPoint{FLeft + FWidth, FTop}; break;
    case alTop: edge = TPoint{FLeft, FTop - 1}; break;
    case alBottom: edge = TPoint{FLeft, FTop + FHeight}; break;
    default: return nullptr;
  }
  for (int i = 0; i < FParent->ControlCount(); ++i) {
    TControl* c = FParent->Controls(i);
    // Hidden controls are passed over, so a neighbour that ApplySize has hidden at size 0 is not
    // found by a later mouse down.
    if (c == this || !c->GetVisible() || c->GetAlign() != FAlign) continue;
    const TRect b = c->GetBoundsRect();
    const bool touches = Vertical() ? (edge.x >= b.left && edge.x < b.right) : (edge.y >= b.top && edge.y < b.bottom);
    if (touches) return c;
  }
  return nullptr;
}

// Needs a parent, which a successful FindControl implies. In a client 400 wide with a splitter of
// 3 and an alClient control at MinSize 30, the neighbour may take 400 - 3 - 30 = 367.
int TSplitter::MaxSize() {
  TRect client = FParent->GetClientRect();
  FParent->AdjustClientRect(client);
  int room = Vertical() ? client.Width() : client.Height();
  // Everything aligned along the same axis but the neighbour keeps its size; an alClient control keeps MinSize.
  for (int i = 0; i < FParent->ControlCount(); ++i) {
    TControl* c = FParent->Controls(i);
    // Only the neighbour is left out; the splitter itself is among the children and its own
    // thickness is taken off too.
    if (c == FControl || !c->GetVisible()) continue;
    const TAlign a = c->GetAlign();
    const bool sameAxis = Vertical() ? (a == alLeft || a == alRight) : (a == alTop || a == alBottom);
    if (sameAxis) room -= Vertical() ? c->GetWidth() : c->GetHeight();
    else if (a == alClient) room -= FMinSize;
  }
  // When the others already need more than the client has, the answer is 0, not a negative size.
  return std::max(0, room);
}

void TSplitter::ApplySize(int NewSize) {
  if (!FControl) return;
  bool accept = true;
  // The handler runs before the limits below, so a size it writes into NewSize is still held to
  // them.
  if (OnCanResize) OnCanResize(this, NewSize, accept);
  if (!accept) return;
  // With MinSize 30 and AutoSnap, 14 becomes 0 and 15 to 29 become 30; without AutoSnap all of
  // them become 30.
  if (NewSize < FMinSize) NewSize = FAutoSnap && NewSize < FMinSize / 2 ? 0 : FMinSize;
  // The room left comes last and wins over MinSize: with only 20 free, a size of 30 ends as 20.
  NewSize = std::min(NewSize, MaxSize());
  if (Vertical()) {
    // A right-aligned neighbour keeps its far edge, so its left moves instead: at left 300 and
    // width 100, a new size of 120 gives left 280.
    if (FAlign == alRight) FControl->SetBounds(FControl->GetLeft() + FControl->GetWidth() - NewSize, FControl->GetTop(),
                                               NewSize, FControl->GetHeight());
    else FControl->SetWidth(NewSize);
  } else {
    if (FAlign == alBottom) FControl->SetBounds(FControl->GetLeft(), FControl->GetTop() + FControl->GetHeight() - NewSize,
                                                FControl->GetWidth(), NewSize);
    else FControl->SetHeight(NewSize);
  }
  if (NewSize == 0) FControl->SetVisible(false);
}

void TSplitter::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  // When no neighbour is found FDragging stays false, and the later moves and the release do
  // nothing more.
  FControl = FindControl();
  if (!FControl) return;
  // The splitter moves with the layout while it is dragged, which shifts its client coordinates
  // under the pointer. Screen coordinates stay comparable from start to end.
  FDownPos = ClientToScreen(TPoint{X, Y});
  FStartSize = Vertical() ? FControl->GetWidth() : FControl->GetHeight();
  FDragging = true;
}

void TSplitter::MouseMove(TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseMove(Shift, X, Y);
  if (!FDragging) return;
  const TPoint p = ClientToScreen(TPoint{X, Y});
  int delta = Vertical() ? p.x - FDownPos.x : p.y - FDownPos.y;
  // On these sides the neighbour lies beyond the splitter, so moving right or down makes it
  // smaller: from 100, a move of 25 gives 75.
  if (FAlign == alRight || FAlign == alBottom) delta = -delta;
  // The size is worked out from the start of the drag each time, so moves cut off by a limit do
  // not add up to an offset.
  ApplySize(FStartSize + delta);
}

void TSplitter::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseUp(Button, Shift, X, Y);
  if (!FDragging) return;
  FDragging = false;
  // Fires once at the end of a drag, even when the size came out the same; FDragging is already
  // off by then.
  if (OnMoved) OnMoved(this);
}

void TSplitter::Paint() {
  TCanvas* canvas = GetCanvas();
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(FColor);
  canvas->FillRect(GetClientRect());
}

// ---- TImage ----------------------------------------------------------------------------------

ORV_COMPONENT_IMPL_PUBLISHED(TImage, TGraphicControl) {
  p.Object("Picture", &TImage::GetPicture, &TImage::SetPicture);
  p.Bool("Stretch", &TImage::GetStretch, &TImage::SetStretch, false);
  p.Bool("Center", &TImage::GetCenter, &TImage::SetCenter, false);
  p.Bool("Proportional", &TImage::GetProportional, &TImage::SetProportional, false);
  p.Bool("Transparent", &TImage::GetTransparent, &TImage::SetTransparent, false);
}

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), FPicture(std::make_unique<TPicture>()) {
  FControlStyle.Include(csReplicatable);
  FWidth = 105;
  FHeight = 105;
  FPicture->OnChange = [this](TObject* sender) { PictureChanged(sender); };
}

TImage::~TImage() { FPicture->OnChange = nullptr; }

// FPicture itself is not replaced, so the OnChange hook stays on it.
void TImage::SetPicture(TPicture* Value) { FPicture->Assign(Value); }

void TImage::SetStretch(bool Value) {
  FStretch = Value;
  Invalidate();
}
void TImage::SetCenter(bool Value) {
  FCenter = Value;
  Invalidate();
}
void TImage::SetProportional(bool Value) {
  FProportional = Value;
  Invalidate();
}

void TImage::SetTransparent(bool Value) {
  FTransparent = Value;
  // The graphic keeps a transparent flag of its own, which is set both ways here; with no graphic
  // only the field is kept for PictureChanged.
  if (TGraphic* g = FPicture->GetGraphic()) g->SetTransparent(Value);
  Invalidate();
}

void TImage::PictureChanged(TObject* Sender) {
  // A newly set graphic takes over the image's wish for transparency. One that is already
  // transparent is left alone, so a change notice raised by the setting itself would not set it
  // again.
  if (TGraphic* g = FPicture->GetGraphic(); g && FTransparent && !g->GetTransparent()) g->SetTransparent(true);
  AdjustSize();
  Invalidate();
}

bool TImage::CanAutoSize(int& NewWidth, int& NewHeight) {
  // Without a picture there is no size to follow, and the control keeps the one it has.
  if (FPicture->GetWidth() <= 0 || FPicture->GetHeight() <= 0) return false;
  NewWidth = FPicture->GetWidth();
  NewHeight = FPicture->GetHeight();
  return true;
}

// Proportional alone only shrinks a picture that is too large; with Stretch it also enlarges. A
// 200 by 100 picture in a 105 by 105 image becomes 105 wide and 100 * 105 / 200 = 52 high;
// centred, its top is (105 - 52) / 2 = 26.
TRect TImage::DestRect() {
  int w = FPicture->GetWidth();
  int h = FPicture->GetHeight();
  const int cw = FWidth;
  const int ch = FHeight;
  if (FStretch || (FProportional && (w > cw || h > ch))) {
    // The test for positive sizes guards the divisions below.
    if (FProportional && w > 0 && h > 0) {
      // The largest size of the picture's shape that fits.
      if (static_cast<long long>(cw) * h > static_cast<long long>(ch) * w) {
        // The control is wider in shape than the picture, so the height sets the limit. The wider
        // type keeps the products from overflowing an int.
        w = static_cast<int>(static_cast<long long>(w) * ch / h);
        h = ch;
      } else {
        h = static_cast<int>(static_cast<long long>(h) * cw / w);
        w = cw;
      }
    } else {
      w = cw;
      h = ch;
    }
  }
  TRect r{0, 0, w, h};
  if (FCenter) {
    // A picture larger than the control gets a negative offset, so its middle stays in view: (105
    // - 200) / 2 = -47.
    r.left = (cw - w) / 2;
    r.top = (ch - h) / 2;
    r.right = r.left + w;
    r.bottom = r.top + h;
  }
  return r;
}

void TImage::Paint() {
  TGraphic* graphic = FPicture->GetGraphic();
  if (!graphic || graphic->GetEmpty()) return;
  GetCanvas()->StretchDraw(DestRect(), graphic);
}

// ---- TShape and TPaintBox ----------------------------------------------------------------------

ORV_COMPONENT_IMPL_PUBLISHED(TShape, TGraphicControl) {
  p.Enum("Shape", &TShape::GetShape, &TShape::SetShape, stRectangle);
  p.Object("Pen", &TShape::GetPen, &TShape::SetPen);
  p.Object("Brush", &TShape::GetBrush, &TShape::SetBrush);
}

TShape::TShape(TComponent* AOwner)
    : TGraphicControl(AOwner), FPen(std::make_unique<TPen>()), FBrush(std::make_unique<TBrush>()) {
  FWidth = 65;
  FHeight = 65;
  // Editing the pen or brush in place bypasses SetPen and SetBrush, so the repaint is tied to the
  // objects themselves.
  FPen->OnChange = [this](TObject*) { Invalidate(); };
  FBrush->OnChange = [this](TObject*) { Invalidate(); };
}

TShape::~TShape() {
  // Both handlers capture this and must not run once the shape is being destroyed.
  FPen->OnChange = nullptr;
  FBrush->OnChange = nullptr;
}

void TShape::SetShape(TShapeType Value) {
  FShape = Value;
  Invalidate();
}

void TShape::Paint() {
  TCanvas* canvas = GetCanvas();
  canvas->SetPen(FPen.get());
  canvas->SetBrush(FBrush.get());
  const int pw = FPen->GetWidth();
  // The outline is centred on its path, so the figure is moved in by half the pen to stay inside
  // the control. With width 65 and a pen of 3, x is 1 and w is 63.
  int x = pw / 2;
  int y = x;
  int w = FWidth - pw + 1;
  int h = FHeight - pw + 1;
  // A pen of width 0 still draws one pixel, so it gets the same figure as a pen of width 1.
  if (pw == 0) {
    --w;
    --h;
  }
  const bool square = FShape == stSquare || FShape == stRoundSquare || FShape == stCircle;
  if (square) {
    // Square shapes take the smaller side, centred.
    const int s = std::min(w, h);
    // With w at 100 and h at 60, s is 60 and x moves in by 20.
    x += (w - s) / 2;
    y += (h - s) / 2;
    w = h = s;
  }
  switch (FShape) {
    case stRectangle:
    case stSquare: canvas->Rectangle(x, y, x + w, y + h); break;
    case stRoundRect:
    // The corner is a quarter of the smaller side, so it grows with the shape: a side of 65 gives
    // 16.
    case stRoundSquare: canvas->RoundRect(x, y, x + w, y + h, std::min(w, h) / 4, std::min(w, h) / 4); break;
    case stEllipse:
    case stCircle: canvas->Ellipse(x, y, x + w, y + h); break;
  }
}

ORV_COMPONENT_IMPL_PUBLISHED(TPaintBox, TGraphicControl) { p.Event("OnPaint", &TPaintBox::OnPaint); }

TPaintBox::TPaintBox(TComponent* AOwner) : TGraphicControl(AOwner) {
  FWidth = 105;
  FHeight = 105;
}

void TPaintBox::Paint() {
  // Without a handler the box paints nothing of its own.
  if (OnPaint) OnPaint(this);
}

// ---- registration ------------------------------------------------------------------------------

ORV_UNIT(VclExtCtrls, UnitLevel::Vcl, 22,
         [] {
           // The classes listed are the ones form data may name; the TCustomPanel and
           // TCustomRadioGroup bases are not registered.
           RegisterClasses({TBevel::StaticClass(), TPanel::StaticClass(), TRadioGroup::StaticClass(),
                            TSplitter::StaticClass(), TImage::StaticClass(), TShape::StaticClass(),
                            TPaintBox::StaticClass()});
         },
         [] {
           // This list must stay the same as the one above, or a class would remain registered
           // after the unit ends.
           for (TClass c : {TBevel::StaticClass(), TPanel::StaticClass(), TRadioGroup::StaticClass(),
                            TSplitter::StaticClass(), TImage::StaticClass(), TShape::StaticClass(),
                            TPaintBox::StaticClass()})
             UnRegisterClass(c);
         });
