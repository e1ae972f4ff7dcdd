// The published KLX radio group.
#include "klx/controls/KLXRadioGroup.h"

#include "klx/controls/KLXBevel.h"
#include "klx/controls/KLXButtonControl.h"
#include "klx/core/KLX3DCaption.h"
#include "klx/core/KLXGlyphTextLayout.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/ImgList.h"

// Published here only; no other unit names these types in form data.
ORV_ENUM_TYPEINFO(TKLXChildHelpContextID, u"ciDefault", u"ciSameAsParent", u"ciAutoNumbered")

ORV_COMPONENT_IMPL_PUBLISHED(TKLXRadioGroup, TKLXCustomRadioGroup) {
  using G = TKLXRadioGroup;
  // The trailing value in an entry is the property's default. As in VCL streaming, a value equal
  // to its default need not be written to form data, so each default has to match what a newly
  // constructed group holds; if the two drift apart, a saved form loads back with another value.
  // ItemIndex, for example, defaults to -1, the usual "nothing selected", and GlyphSize to 13.
  // Object entries such as Items and Bevel carry no default. The names are what form data refers
  // to, so renaming one breaks forms already saved with it. HelpContextBtn relies on the enum
  // names registered above, which must keep the enum's order.
  p.Int("ItemIndex", &G::GetItemIndex, &G::SetItemIndex, -1)
      .Enum("FocusStyle", &G::GetFocusStyle, &G::SetFocusStyle, fcText)
      .Enum("HelpContextBtn", &G::GetHelpContextBtn, &G::SetHelpContextBtn, ciDefault)
      .Object("Items", &G::GetItems, &G::SetItems)
      .Enum("Alignment", &G::GetAlignment, &G::SetAlignment, gcaTopLeft)
      .Object("Bevel", &G::GetBevel, &G::SetBevel)
      .Object("BtnAlignment", &G::GetBtnAlignment, &G::SetBtnAlignment)
      .Object("CaptionFont", &G::GetCaptionFont, &G::SetCaptionFont)
      .Object("CaptionFont3D", &G::GetCaptionFont3D, &G::SetCaptionFont3D)
      .Int("CaptionOffset", &G::GetCaptionOffset, &G::SetCaptionOffset, 8)
      .Bool("CaptionParentFont", &G::GetCaptionParentFont, &G::SetCaptionParentFont, true)
      .Int("Columns", &G::GetColumns, &G::SetColumns, 1)
      .Bool("FlatGlyphs", &G::GetFlatGlyphs, &G::SetFlatGlyphs, false)
      .Int("FocusColor", &G::GetFocusColor, &G::SetFocusColor, clGray)
      .Object("Font3D", &G::GetFont3D, &G::SetFont3D)
      .Bool("GlyphFlat", &G::GetGlyphFlat, &G::SetGlyphFlat, false)
      .Int("GlyphImageIndex", &G::GetGlyphImageIndex, &G::SetGlyphImageIndex, 0)
      .Object("GlyphImageList", &G::GetGlyphImageList, &G::SetGlyphImageList)
      .Int("GlyphListIndex", &G::GetGlyphListIndex, &G::SetGlyphListIndex, 0)
      .Int("GlyphSize", &G::GetGlyphSize, &G::SetGlyphSize, 13)
      .Bool("GlyphTransparent", &G::GetGlyphTransparent, &G::SetGlyphTransparent, true)
      .Int("GlyphTransparentColor", &G::GetGlyphTransparentColor, &G::SetGlyphTransparentColor, clOlive)
      .Int("ItemHeight", &G::GetItemHeight, &G::SetItemHeight, -1)
      .Int("ItemOffset", &G::GetItemOffset, &G::SetItemOffset, 4)
      .Bool("MultiLine", &G::GetMultiLine, &G::SetMultiLine, true)
      .Bool("ReadOnly", &G::GetReadOnly, &G::SetReadOnly, false)
      .Bool("ShowAccelChar", &G::GetShowAccelChar, &G::SetShowAccelChar, true)
      .Bool("Transparent", &G::GetTransparent, &G::SetTransparent, false)
      .Bool("UseBitmap", &G::GetUseBitmap, &G::SetUseBitmap, false)
      .Bool("UseFocusColor", &G::GetUseFocusColor, &G::SetUseFocusColor, false)
      .Bool("CtlXPCaptionColor", &G::GetCtlXPCaptionColor, &G::SetCtlXPCaptionColor, true)
      .Event("OnChange", &G::GetOnChange, &G::SetOnChange);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXRadioGroupClass, UnitLevel::KlxControls, 5, [] { RegisterClass(TKLXRadioGroup::StaticClass()); },
         [] { UnRegisterClass(TKLXRadioGroup::StaticClass()); });
