// Check boxes and radio buttons inside the text, and platform controls
// created by class name and placed over it.
#include <algorithm>
#include <memory>

#include "klx/controls/KLXHTMLUnit.h"
#include "klx/controls/KLXHTMLUnitInternal.h"
#include "klx/core/KLXHookComponent.h"
#include "klx/core/KLXList.h"
#include "klx/core/KLXThemes.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtils.h"

// Keeps the state of check boxes and radio buttons embedded in laid-out text, paints them, and
// creates real platform controls from a class name in the mark-up. An input item changes through
// SetChecked and SetValue, which tell the owner's render, and the painter made in SetInputType
// reads that state back at each paint. A control item builds its control in ApplyAttributes, holds
// it through a hook and sets its properties by name from the same attribute list. GetHTMLText
// turns the current state of either kind into mark-up again.
ORV_CLASS_IMPL(TKLXHTMLInputItem, TKLXHTMLItem)
ORV_CLASS_IMPL(TKLXHTMLControlPainter, TObject)
ORV_CLASS_IMPL(TKLXHTMLCheckBoxPainter, TKLXHTMLControlPainter)
ORV_CLASS_IMPL(TKLXHTMLControlItem, TKLXHTMLItem)

namespace {

String Quoted(const String& s) { return u"\"" + s + u"\""; }

// Part and state numbers of the themed check box and radio button.
constexpr int kPartRadioButton = 2;
constexpr int kPartCheckBox = 3;
constexpr int kStateUncheckedNormal = 1;
constexpr int kStateUncheckedHot = 2;
constexpr int kStateCheckedNormal = 5;
constexpr int kStateCheckedHot = 6;

}  // namespace

// ---- input items ----

TKLXHTMLInputItem::TKLXHTMLInputItem(TKLXHTMLData* AOwner) : TKLXHTMLItem(AOwner) { FItemType = hitInput; }

TKLXHTMLInputItem::~TKLXHTMLInputItem() = default;

void TKLXHTMLInputItem::SetChecked(bool Value) {
  if (Value == FChecked) return;
  // Checking a grouped radio button clears the others that share its FTag, written straight to
  // FChecked so that no notification goes out for them. A tag of 0 counts as no group, and such a
  // button leaves the others alone.
  if (Value && FInputType == itRadioButton && FTag > 0 && FOwner != nullptr) {
    for (PKLXBiDynNode n = FOwner->GetControlsArray()->FirstItem(); n != nullptr; n = n->next) {
      auto* other = dynamic_cast<TKLXHTMLInputItem*>(static_cast<TKLXHTMLItem*>(n->item));
      if (other != nullptr && other != this && other->FTag == FTag) other->FChecked = false;
    }
  }
  // The state is stored before the render is told, so a handler that reads the item sees the new
  // value.
  FChecked = Value;
  if (FOwner != nullptr && FOwner->GetRender() != nullptr) FOwner->GetRender()->DoInputItemChecked(this);
}

void TKLXHTMLInputItem::SetValue(const String& Value) {
  // An equal value ends here, so setting the same text twice notifies once.
  if (Value == FValue) return;
  FValue = Value;
  if (FOwner != nullptr && FOwner->GetRender() != nullptr) FOwner->GetRender()->DoInputItemTextChanged(this);
}

void TKLXHTMLInputItem::SetInputType(TKLXHTMLInputType Value) {
  // The painter test lets the first call through even when Value equals the type the item already
  // has; otherwise the item would have nothing to paint with.
  if (Value == FInputType && FControlPainter) return;
  FInputType = Value;
  FControlPainter = std::make_unique<TKLXHTMLCheckBoxPainter>(this);
  // Radio buttons are grouped by name: the tag is the name's index in the owner's radio list plus
  // one, so index 0 gives tag 1 and 0 stays free for no group. FName must therefore be set before
  // this call.
  if (FInputType == itRadioButton && !FName.empty() && FOwner != nullptr) {
    TStringList* groups = FOwner->GetRadioList();
    int index = groups->IndexOf(FName);
    if (index < 0) index = groups->Add(FName);
    FTag = index + 1;
  }
}

void TKLXHTMLInputItem::Click() {
  if (FInputType == itRadioButton && !FChecked)
    SetChecked(true);
  else
    SetChecked(!FChecked);
  // Change comes after SetChecked, so the new state is already in place when it runs.
  if (FOwner != nullptr && FOwner->GetRender() != nullptr) FOwner->GetRender()->Change();
}

// Space toggles a check box but only ever checks a radio button; on one already checked,
// SetChecked returns at once and nothing is notified.
void TKLXHTMLInputItem::KeyDownTransfer(WORD& Key, TShiftState) {
  if (Key != VK_SPACE) return;
  if (FInputType == itCheckBox)
    SetChecked(!FChecked);
  else
    SetChecked(true);
}

void TKLXHTMLInputItem::Assign(const TKLXHTMLItem* Source) {
  TKLXHTMLItem::Assign(Source);
  if (const auto* other = dynamic_cast<const TKLXHTMLInputItem*>(Source)) {
    // The name goes first because SetInputType looks the group up by it. State and value are
    // copied straight into the fields, so these copies send no notification and clear no other
    // button of the group.
    FName = other->FName;
    FChecked = other->FChecked;
    SetInputType(other->FInputType);
    FValue = other->FValue;
  }
}

String TKLXHTMLInputItem::GetHTMLText() const {
  String s = u"<input type=" + Quoted(FInputType == itCheckBox ? u"checkbox" : u"radio") + u" ";
  // Empty attributes are left out, and an unchecked item is told by the absence of the checked
  // attribute.
  if (!FName.empty()) s += u"name=" + Quoted(FName) + u" ";
  if (FChecked) s += u"checked=" + Quoted(u"True") + u" ";
  if (!FValue.empty()) s += u"value=" + Quoted(FValue) + u" ";
  return s + u">";
}

void TKLXHTMLCheckBoxPainter::PaintTo(TCanvas* Canvas, const TRect& ARect) {
  const bool radio = FInputItem->GetInputType() == itRadioButton;
  const bool checked = FInputItem->GetChecked();
  TKLXHTMLData* data = FInputItem->GetOwner();
  TKLXThemeServices* themes = GetThemeServices();
  if (themes != nullptr && themes->ThemesEnabled(ttmPlatform)) {
    // An item counts as hot while it is the data's active item; one without an owner is drawn in
    // its normal state.
    const bool hot = data != nullptr && data->GetActiveItem() == FInputItem;
    TThemedElementDetails details;
    details.Element = teButton;
    details.Part = radio ? kPartRadioButton : kPartCheckBox;
    details.State = checked ? (hot ? kStateCheckedHot : kStateCheckedNormal)
                            : (hot ? kStateUncheckedHot : kStateUncheckedNormal);
    themes->DrawElement(ttmPlatform, Canvas->GetHandle(), details, ARect);
  } else {
    // The glyph is made for the part of the box the canvas shows: a box of
    // the mark-up's size may be far larger than any surface.
    TRect part = ARect;
    RECT clip{};
    if (GetClipBox(Canvas->GetHandle(), &clip) != ERROR)
      part = TRect{std::max<LONG>(part.left, clip.left), std::max<LONG>(part.top, clip.top),
                   std::min<LONG>(part.right, clip.right), std::min<LONG>(part.bottom, clip.bottom)};
    // When the box lies wholly outside the clip, one of these is zero or negative and no bitmap is
    // made.
    const int w = part.right - part.left, h = part.bottom - part.top;
    if (w > 0 && h > 0) {
      TBitmap glyph;
      glyph.SetSize(w, h);
      // The frame gets the whole box in the glyph's own coordinates, not just the visible part, so
      // the mark keeps its size and place when cut off. With a box from 10 to 30 and a clip
      // starting at 15, r runs from -5 to 15 in a bitmap 15 wide.
      RECT r{ARect.left - part.left, ARect.top - part.top, ARect.right - part.left, ARect.bottom - part.top};
      DrawFrameControl(glyph.GetCanvas()->GetHandle(), &r, DFC_BUTTON,
                       (radio ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK) | (checked ? UINT{DFCS_CHECKED} : 0u));
      Canvas->CopyRect(part, glyph.GetCanvas(), TRect{0, 0, w, h});
    }
  }
  if (data != nullptr && data->GetSelectedItem() == FInputItem) {
    Canvas->GetBrush()->SetStyle(bsSolid);
    Canvas->DrawFocusRect(ARect);
  }
}

// ---- control items ----

TKLXHTMLControlItem::TKLXHTMLControlItem(TKLXHTMLData* AOwner)
    : TKLXHTMLItem(AOwner),
      FControlHook(std::make_unique<TKLXHookComponent>(nullptr)),
      FControlPropList(std::make_unique<TStringList>()) {
  FItemType = hitControl;
}

// The body runs before the members are destroyed, so the hook is still there for FreeControl to
// ask.
TKLXHTMLControlItem::~TKLXHTMLControlItem() { FreeControl(); }

// The hook follows the control: when the control's parent or owner frees it
// first, the hook lets go of it.
TControl* TKLXHTMLControlItem::GetControl() const { return FControlHook->GetControl(); }

void TKLXHTMLControlItem::FreeControl() {
  TControl* control = GetControl();
  // The hook lets go before the delete, so GetControl no longer hands out a control that is being
  // destroyed.
  FControlHook->SetControl(nullptr);
  // A visible control without a parent was taken over by someone else.
  if (control != nullptr && (!control->GetVisible() || control->GetParent() != nullptr)) delete control;
}

void TKLXHTMLControlItem::ApplyAttributes(TStringList* Params) {
  if (Params == nullptr) return;
  const String cls = KLXHTMLStripQuotes(Params->GetValues(u"vclclass"));
  // The same class again keeps the existing control and just reapplies the attributes. The name is
  // stored before the lookup, so a class that cannot be made leaves the item without a control and
  // is not tried again until the name changes.
  if (!cls.empty() && cls != FControlClass) {
    FreeControl();
    FControlClass = cls;
    TKLXHTMLRender* render = FOwner != nullptr ? FOwner->GetRender() : nullptr;
    TControl* shown = render != nullptr ? render->GetControl() : nullptr;
    TClass cref = GetClass(cls);
    if (shown != nullptr && cref != nullptr && cref->InheritsFrom(TControl::StaticClass())) {
      auto* created = static_cast<TControl*>(CreateInstance(cref, shown));
      created->SetBounds(0, 0, created->GetWidth(), created->GetHeight());
      // Stays hidden until DrawTextEx has placed it and set its visibility. A hidden control is
      // also one that FreeControl deletes even without a parent.
      created->SetVisible(false);
      if (auto* win = dynamic_cast<TWinControl*>(shown))
        created->SetParent(win);
      else if (shown->GetParent() != nullptr)
        created->SetParent(shown->GetParent());
      // The control's own size is the default, replaced below where the mark-up gives a width or
      // height.
      FWidth = created->GetWidth();
      FHeight = created->GetHeight();
      FControlHook->SetControl(created);
    }
  }
  TControl* control = GetControl();
  FControlPropList->Assign(Params);
  // Both sizes share one try block, so a width that is not a number also skips the height. Values
  // are kept within 0 to 65535: 70000 becomes 65535 and -5 becomes 0.
  try {
    String v = KLXHTMLStripQuotes(Params->GetValues(u"width"));
    if (!v.empty()) {
      FWidth = KLXHTMLClampSize(StrToInt(v));
      if (control != nullptr) control->SetWidth(FWidth);
    }
    v = KLXHTMLStripQuotes(Params->GetValues(u"height"));
    if (!v.empty()) {
      FHeight = KLXHTMLClampSize(StrToInt(v));
      if (control != nullptr) control->SetHeight(FHeight);
    }
  } catch (const Exception&) {
  }
  if (control == nullptr) return;
  for (int i = 0; i < Params->GetCount(); ++i) {
    const String name = Params->GetNames(i);
    PPropInfo prop = GetPropInfo(control, name);
    if (prop == nullptr || !prop->HasSetter()) continue;
    const String value = KLXHTMLStripQuotes(Params->GetValueFromIndex(i));
    try {
      switch (prop->Kind()) {
        case tkInteger:
        case tkChar:
        case tkWChar:
        case tkInt64: {
          Integer color = 0;
          // A value starting with cl, in either case, is looked up as a colour name; an unknown
          // name throws and is caught below.
          if (value.size() >= 2 && SameText(value.substr(0, 2), u"cl")) {
            if (!IdentToColor(value, color)) throw EConvertError(u"'" + value + u"' ist kein gültiger Farbwert");
            SetOrdProp(control, prop, color);
          } else {
            // A leading # is dropped and the rest read as a number, so #13 gives 13.
            SetOrdProp(control, prop, StrToInt64(!value.empty() && value.front() == u'#' ? value.substr(1) : value));
          }
          break;
        }
        case tkEnumeration: {
          const Int64 e = GetEnumValue(prop->PropType, value);
          if (e < 0) throw EConvertError(u"'" + value + u"'");
          SetOrdProp(control, prop, e);
          break;
        }
        case tkFloat:
          SetFloatProp(control, prop, StrToFloat(value));
          break;
        case tkSet:
          SetOrdProp(control, prop, StringToSet(prop, value));
          break;
        case tkClass:
        case tkMethod:
          break;
        default:
          SetStrProp(control, prop, value);
          break;
      }
    } catch (const Exception&) {
      // A bad value leaves that property as it was.
    }
  }
  if (auto* win = dynamic_cast<TWinControl*>(control)) {
    // Done after the property loop, so a tab stop set by the mark-up is switched off again. The
    // render hears of windowed controls only, and on each call that gets this far, not just when
    // the control is created.
    win->SetTabStop(false);
    if (FOwner != nullptr && FOwner->GetRender() != nullptr) FOwner->GetRender()->DoControlCreated(control);
  }
}

String TKLXHTMLControlItem::GetHTMLText() const {
  TControl* control = GetControl();
  if (control == nullptr) return {};
  String s = u"<control vclclass=" + Quoted(control->ClassName()) + u" ";
  // Names come from the attribute list last applied, values from the control as it is now: later
  // changes to those properties are written, properties the mark-up did not name are not.
  for (int i = 0; i < FControlPropList->GetCount(); ++i) {
    const String name = FControlPropList->GetNames(i);
    PPropInfo prop = GetPropInfo(control, name);
    if (prop == nullptr) continue;
    String value;
    switch (prop->Kind()) {
      case tkInteger:
      case tkChar:
      case tkWChar:
      case tkInt64: {
        // Colour names only for colours: a length of 0 is no "clBlack".
        const Int64 v = GetOrdProp(control, prop);
        String ident;
        const bool colour = prop->PropType == TypeInfoColor() && ColorToIdent(static_cast<Integer>(v), ident);
        value = colour ? ident : IntToStr(v);
        break;
      }
      case tkEnumeration:
        value = GetEnumName(prop->PropType, GetOrdProp(control, prop));
        break;
      case tkFloat:
        value = FloatToStr(GetFloatProp(control, prop));
        break;
      case tkSet:
        value = SetToString(prop, GetOrdProp(control, prop), false);
        break;
      case tkClass:
      case tkMethod:
        // This continues the for loop, not the switch, so such a property writes no attribute.
        continue;
      default:
        value = GetStrProp(control, prop);
        break;
    }
    s += name + u"=" + Quoted(value) + u" ";
  }
  return s + u">";
}
