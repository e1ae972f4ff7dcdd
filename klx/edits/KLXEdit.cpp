// The published face of the edit with embedded buttons.
#include "klx/edits/KLXEdit.h"

#include "klx/controls/KLXBevel.h"
#include "klx/core/KLX3DCaption.h"
#include "klx/edits/KLXCaret.h"
#include "klx/edits/KLXEditAutoComplete.h"
#include "klx/edits/KLXSBtn.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/StdCtrls.h"

ORV_COMPONENT_IMPL_PUBLISHED(TKLXEdit, TKLXCustomEdit) {
  using C = TKLXEdit;
  p.Object("Bevel", &C::GetBevel, &C::SetBevel)
      .Object("AutoComplete", &C::GetAutoComplete, &C::SetAutoComplete)
      .Enum("Alignment", &C::GetAlignment, &C::SetAlignment, taLeftJustify)
      .Object("CustomButtons", &C::GetCustomButtons, &C::SetCustomButtons)
      .Enum("CustomButtonsStyle", &C::GetCustomButtonsStyle, &C::SetCustomButtonsStyle, ubsIntegrated)
      .Int("CustomButtonWidth", &C::GetCustomButtonWidth, &C::SetCustomButtonWidth, 16)
      .Bool("CustomButtonParentCtlXP", &C::GetCustomButtonParentCtlXP, &C::SetCustomButtonParentCtlXP, true)
      // Always stored: an edit that is not themed starts without it, so the
      // declared True would otherwise be lost on reading.
      .NoDefaultValue()
      .Ord("PasswordChar", &C::GetPasswordChar, &C::SetPasswordChar, 0)
      .Bool("ReadOnly", &C::GetReadOnly, &C::SetReadOnly, false)
      .Bool("TabOnEnter", &C::GetTabOnEnter, &C::SetTabOnEnter, false)
      .Str("Text", &C::GetText, &C::SetText)
      .Event("OnBtnClick", &C::GetOnBtnClick, &C::SetOnBtnClick);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXEditClass, UnitLevel::KlxEdits, 5, [] { RegisterClass(TKLXEdit::StaticClass()); },
         [] { UnRegisterClass(TKLXEdit::StaticClass()); });
