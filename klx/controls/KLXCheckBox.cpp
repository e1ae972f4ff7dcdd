// The published KLX check box.
#include "klx/controls/KLXCheckBox.h"

#include "klx/core/KLX3DCaption.h"
#include "klx/core/KLXGlyphTextLayout.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/UnitRegistry.h"

// Adds no behaviour of its own: it publishes the accessors of TKLXCustomCheckBox under the names
// used in form data, with defaults that decide whether a value is stored, and registers the class
// while the unit is running.
ORV_COMPONENT_IMPL_PUBLISHED(TKLXCheckBox, TKLXCustomCheckBox) {
  // Declared as the constructor starts it, so that form data keeps the other value.
  p.Bool("TabStop", &TKLXCheckBox::GetTabStop, &TKLXCheckBox::SetTabStop, true);
  using C = TKLXCheckBox;
  // The last argument of the Int, Bool and Enum entries is the default. A property equal to it is
  // not written, so it has to match the state a new check box starts in, or a loaded form would
  // show something else: GlyphSize 13 is left out of the form data, 16 is stored. Object and event
  // entries take no default here.
  p.Enum("State", &C::GetState, &C::SetState, cbUnchecked)
      .Bool("Checked", &C::GetChecked, &C::SetChecked, false)
      .Enum("FocusStyle", &C::GetFocusStyle, &C::SetFocusStyle, fcText)
      .Bool("ParentBackground", &C::GetParentBackground, &C::SetParentBackground, true)
      .Bool("AllowGrayed", &C::GetAllowGrayed, &C::SetAllowGrayed, false)
      .Object("Alignment", &C::GetAlignment, &C::SetAlignment)
      .Object("Font3D", &C::GetFont3D, &C::SetFont3D)
      .Int("FocusColor", &C::GetFocusColor, &C::SetFocusColor, clGray)
      .Bool("GlyphFlat", &C::GetGlyphFlat, &C::SetGlyphFlat, false)
      .Int("GlyphNumber", &C::GetGlyphNumber, &C::SetGlyphNumber, 3)
      .Int("GlyphSize", &C::GetGlyphSize, &C::SetGlyphSize, 13)
      .Bool("GlyphTransparent", &C::GetGlyphTransparent, &C::SetGlyphTransparent, false)
      .Int("GlyphTransparentColor", &C::GetGlyphTransparentColor, &C::SetGlyphTransparentColor, clOlive)
      .Bool("MultiLine", &C::GetMultiLine, &C::SetMultiLine, true)
      .Bool("ReadOnly", &C::GetReadOnly, &C::SetReadOnly, false)
      .Bool("Transparent", &C::GetTransparent, &C::SetTransparent, false)
      .Bool("UseBitmap", &C::GetUseBitmap, &C::SetUseBitmap, false)
      .Bool("UseFocusColor", &C::GetUseFocusColor, &C::SetUseFocusColor, false)
      .Bool("Flat", &C::GetFlat, &C::SetFlat, false)
      .Event("OnChange", &C::GetOnChange, &C::SetOnChange);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXCheckBoxClass, UnitLevel::KlxControls, 5, [] { RegisterClass(TKLXCheckBox::StaticClass()); },
         [] { UnRegisterClass(TKLXCheckBox::StaticClass()); });
