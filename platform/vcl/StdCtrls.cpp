// The standard controls' shared pieces: type information of their
// enumerations, the class registrations that let form data create them, and
// TCustomLabel.
#include "platform/vcl/StdCtrls.h"

#include <algorithm>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Forms.h"

// Gives the standard controls' enumerations their names for the property system, implements the
// label, and registers the controls' classes for creation by name. A label is measured in
// CanAutoSize and drawn in Paint; both take their flags from TextFlags and their text from
// GetLabelText, so that size and picture agree. Setters that can change the text's extent call
// AdjustSize and Invalidate, while the rest only repaint. Measuring is refused during loading and
// made up for in Loaded.
ORV_ENUM_TYPEINFO(TAlignment, u"taLeftJustify", u"taRightJustify", u"taCenter")
ORV_ENUM_TYPEINFO(TTextLayout, u"tlTop", u"tlCenter", u"tlBottom")
ORV_ENUM_TYPEINFO(TEllipsisPosition, u"epNone", u"epPathEllipsis", u"epEndEllipsis", u"epWordEllipsis")
ORV_ENUM_TYPEINFO(TEditCharCase, u"ecNormal", u"ecUpperCase", u"ecLowerCase")
ORV_ENUM_TYPEINFO(TScrollStyle, u"ssNone", u"ssHorizontal", u"ssVertical", u"ssBoth")
ORV_ENUM_TYPEINFO(TCheckBoxState, u"cbUnchecked", u"cbChecked", u"cbGrayed")
ORV_ENUM_TYPEINFO(TListBoxStyle, u"lbStandard", u"lbOwnerDrawFixed", u"lbOwnerDrawVariable", u"lbVirtual",
                  u"lbVirtualOwnerDraw")
ORV_ENUM_TYPEINFO(TComboBoxStyle, u"csDropDown", u"csSimple", u"csDropDownList", u"csOwnerDrawFixed",
                  u"csOwnerDrawVariable")

namespace orv::detail {

TColor ControlTextColor(TControl* Control) {
  return Control->GetEnabled() ? Control->GetFont()->GetColor() : clGrayText;
}

TRect MeasureText(TCanvas* Canvas, const String& Text, int MaxWidth, UINT Flags) {
  RECT r{0, 0, MaxWidth, 0};
  // An empty text is measured as a space to get the height of one line, and its width is then set
  // back to 0.
  const String s = Text.empty() ? String(u" ") : Text;
  DrawText(Canvas->GetHandle(), s.c_str(), static_cast<int>(s.size()), &r, Flags | DT_CALCRECT);
  if (Text.empty()) r.right = r.left;
  return r;
}

}  // namespace orv::detail

using namespace orv::detail;

// ---- TCustomLabel ------------------------------------------------------------------------

ORV_COMPONENT_IMPL_PUBLISHED(TCustomLabel, TGraphicControl) {
  // The last argument of the plain properties is their default and has to agree with a new label's
  // state: Transparent false goes with csOpaque in the constructor, AutoSize true with FAutoSize.
  // Change both together.
  p.Enum("Alignment", &TCustomLabel::GetAlignment, &TCustomLabel::SetAlignment, taLeftJustify);
  p.Enum("Layout", &TCustomLabel::GetLayout, &TCustomLabel::SetLayout, tlTop);
  p.Bool("WordWrap", &TCustomLabel::GetWordWrap, &TCustomLabel::SetWordWrap, false);
  p.Bool("Transparent", &TCustomLabel::GetTransparent, &TCustomLabel::SetTransparent, false);
  p.Bool("ShowAccelChar", &TCustomLabel::GetShowAccelChar, &TCustomLabel::SetShowAccelChar, true);
  p.Enum("EllipsisPosition", &TCustomLabel::GetEllipsisPosition, &TCustomLabel::SetEllipsisPosition, epNone);
  p.Object("FocusControl", &TCustomLabel::GetFocusControl, &TCustomLabel::SetFocusControl);
  p.Bool("AutoSize", &TCustomLabel::GetAutoSize, &TCustomLabel::SetAutoSize, true);
}
ORV_COMPONENT_IMPL(TLabel, TCustomLabel)

TCustomLabel::TCustomLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
  FControlStyle = TControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csOpaque, csReplicatable,
                                csDoubleClicks};
  FWidth = 65;
  FHeight = 17;
  FAutoSize = true;
}

UINT TCustomLabel::TextFlags() const {
  // Both tables are indexed by the enumeration's value, so their order must follow it: for the
  // alignment, right comes before centre.
  static constexpr UINT kAlign[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
  static constexpr UINT kEllipsis[] = {0, DT_PATH_ELLIPSIS, DT_END_ELLIPSIS, DT_WORD_ELLIPSIS};
  UINT flags = DT_EXPANDTABS | kAlign[FAlignment];
  // Word wrap takes precedence: the ellipsis flags are used only for a single line.
  if (FWordWrap) flags |= DT_WORDBREAK;
  else flags |= DT_SINGLELINE | kEllipsis[FEllipsisPosition];
  if (!FShowAccelChar) flags |= DT_NOPREFIX;
  return DrawTextBiDiModeFlags(flags);
}

// Virtual, so a descendant can show another text; measuring and drawing both follow it. The
// accelerator check reads GetText instead.
String TCustomLabel::GetLabelText() { return GetText(); }

// Rect goes both ways: with DT_CALCRECT nothing is drawn and it comes back as the extent of the
// text.
void TCustomLabel::DoDrawText(TRect& Rect, UINT Flags) {
  TCanvas* canvas = GetCanvas();
  canvas->SetFont(GetFont());
  String text = GetLabelText();
  // An empty text, or a lone prefix character that would draw nothing, is measured as a space so
  // that the label keeps the height of a line.
  if ((Flags & DT_CALCRECT) && (text.empty() || (FShowAccelChar && text == u"&"))) text.assign(1, u' ');
  // A clear brush keeps the text from painting a box behind its letters, which would spoil a
  // transparent label.
  canvas->GetBrush()->SetStyle(bsClear);
  canvas->GetFont()->SetColor(ControlTextColor(this));
  RECT r = Rect;
  DrawText(canvas->GetHandle(), text.c_str(), static_cast<int>(text.size()), &r, Flags);
  Rect = r;
}

void TCustomLabel::Paint() {
  TCanvas* canvas = GetCanvas();
  const TRect client = GetClientRect();
  // background
  if (!GetTransparent()) {
    canvas->GetBrush()->SetColor(FColor);
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->FillRect(client);
  }
  // text, moved down for the layout
  TRect r = client;
  const UINT flags = TextFlags();
  // DrawText aligns vertically only for single lines, so the text is measured at the client width
  // and placed by hand. Text 16 high in a client height of 40 starts at 24 for tlBottom and at 12
  // for tlCenter. Centred text that is too tall gets a negative top and is cut equally at both
  // ends.
  if (FLayout != tlTop) {
    TRect calc = client;
    DoDrawText(calc, flags | DT_CALCRECT);
    const int h = calc.Height();
    const int top = FLayout == tlBottom ? client.bottom - h : (client.Height() - h) / 2;
    r.top = top;
    r.bottom = top + h;
  }
  DoDrawText(r, flags);
}

bool TCustomLabel::CanAutoSize(int& NewWidth, int& NewHeight) {
  // Properties are still being read, so a size computed now could rest on half of them; Loaded
  // calls AdjustSize afterwards.
  if (ComponentState().Contains(csLoading)) return false;
  // Width 0 is enough without wrapping, since a single line widens the rectangle to its text.
  // Wrapping needs the real width to break at.
  TRect r{0, 0, FWordWrap ? FWidth : 0, 0};
  if (!FParent || !FParent->HandleAllocated()) {
    // Without a parent window the canvas has no context yet, and asking for one
    // would create windows that may not have a parent either: measure on a
    // screen context.
    HDC dc = GetDC(nullptr);
    TCanvas canvas;
    canvas.SetHandle(dc);
    canvas.SetFont(GetFont());
    // The ellipsis flags are masked out because an auto-sized label should be given room for its
    // whole text. MeasureText adds DT_CALCRECT itself; the other branch has to pass it.
    r = MeasureText(&canvas, GetLabelText(), FWordWrap ? FWidth : 0,
                    (TextFlags() & ~static_cast<UINT>(DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)));
    // Detached before the release, so that the canvas does not keep a context that is gone.
    canvas.SetHandle(nullptr);
    ReleaseDC(nullptr, dc);
  } else {
    DoDrawText(r, (TextFlags() & ~static_cast<UINT>(DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) |
                      DT_CALCRECT);
  }
  // A wrapped label keeps its width and only its height follows the text: three lines of 13 pixels
  // at width 65 give 65 by 39.
  NewWidth = FWordWrap ? FWidth : r.Width();
  NewHeight = r.Height();
  return true;
}

void TCustomLabel::SetAutoSize(bool Value) { TGraphicControl::SetAutoSize(Value); }

void TCustomLabel::TextChanged() {
  AdjustSize();
  Invalidate();
}

void TCustomLabel::Loaded() {
  TGraphicControl::Loaded();
  // Comes after the inherited call, because CanAutoSize refuses as long as csLoading is set.
  AdjustSize();
}

void TCustomLabel::SetAlignment(TAlignment Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  Invalidate();
}

void TCustomLabel::SetLayout(TTextLayout Value) {
  if (FLayout == Value) return;
  FLayout = Value;
  Invalidate();
}

void TCustomLabel::SetWordWrap(bool Value) {
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  AdjustSize();
  Invalidate();
}

// There is no field of its own for this: the property is the absence of csOpaque in the control
// style.
void TCustomLabel::SetTransparent(bool Value) {
  if (GetTransparent() == Value) return;
  if (Value) FControlStyle.Exclude(csOpaque);
  else FControlStyle.Include(csOpaque);
  Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool Value) {
  if (FShowAccelChar == Value) return;
  FShowAccelChar = Value;
  // The width changes with the setting: "&Open" is measured as "Open" when it is on and with the
  // ampersand when it is off.
  AdjustSize();
  Invalidate();
}

// No AdjustSize is needed, as CanAutoSize leaves the ellipsis flags out.
void TCustomLabel::SetEllipsisPosition(TEllipsisPosition Value) {
  if (FEllipsisPosition == Value) return;
  FEllipsisPosition = Value;
  Invalidate();
}

void TCustomLabel::SetFocusControl(TWinControl* Value) {
  if (FFocusControl == Value) return;
  if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
  FFocusControl = Value;
  // Asks to be told when the control is destroyed; Notification then clears the pointer, so that
  // an accelerator never reaches a destroyed control.
  if (Value) Value->FreeNotification(this);
}

void TCustomLabel::Notification(TComponent* AComponent, TOperation Operation) {
  TGraphicControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FFocusControl) FFocusControl = nullptr;
}

void TCustomLabel::Dispatch(TMessage& M) {
  if (M.Msg == CM_DIALOGCHAR) {
    CMDialogChar(M);
    return;
  }
  TGraphicControl::Dispatch(M);
  // An auto-sized label takes the size of its text in its new font, its own
  // or one taken from its parent.
  if (M.Msg == CM_FONTCHANGED) AdjustSize();
}

void TCustomLabel::CMDialogChar(TMessage& M) {
  // With the caption "&Name", N moves the focus to the linked control. Result is set only when
  // that happens; otherwise it stays as it was, and the sender can see that the character was not
  // taken.
  if (FFocusControl && FEnabled && FShowAccelChar && IsAccel(static_cast<WORD>(M.WParam), GetText()) &&
      FFocusControl->CanFocus()) {
    FFocusControl->SetFocus();
    M.Result = 1;
  }
}

// ---- registration --------------------------------------------------------------------------

ORV_UNIT(VclStdCtrls, UnitLevel::Vcl, 20,
         [] {
           RegisterClasses({TLabel::StaticClass(), TEdit::StaticClass(), TMemo::StaticClass(),
                            TButton::StaticClass(), TCheckBox::StaticClass(), TRadioButton::StaticClass(),
                            TGroupBox::StaticClass(), TListBox::StaticClass(), TComboBox::StaticClass()});
         },
         [] {
           // Must name the same classes as the registration above; a class added to one list
           // belongs in the other.
           for (TClass c : {TLabel::StaticClass(), TEdit::StaticClass(), TMemo::StaticClass(),
                            TButton::StaticClass(), TCheckBox::StaticClass(), TRadioButton::StaticClass(),
                            TGroupBox::StaticClass(), TListBox::StaticClass(), TComboBox::StaticClass()})
             UnRegisterClass(c);
         });
