#include "wizard/xFormData.h"

#include <vector>

#include "klx/controls/KLXPageControl.h"
#include "klx/controls/KLXPanelFill.h"
#include "klx/controls/KLXSpeedButton.h"
#include "klx/controls/KLXSysNetworkEnumerator.h"
#include "klx/controls/KLXSysTreeView.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/rtl/RtlString.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// The classes the forms name that no other unit registers; registered while
// the program runs, and taken out again by the classes this unit added.
std::vector<TClass>& Added() {
  static std::vector<TClass>* added = nullptr;
  if (!added) added = new std::vector<TClass>();
  return *added;
}

std::vector<TClass> FormClasses() {
  return {
      // The server search dialog.
      TKLXSysNetworkEnumerator::StaticClass(),
      TKLXSysNetTreeView::StaticClass(),
      TKLXPanelFill::StaticClass(),
      TKLXSpeedButton::StaticClass(),
      TKLXPageControl::StaticClass(),
      TPanel::StaticClass(),
      TSplitter::StaticClass(),
      TLabel::StaticClass(),
      TListBox::StaticClass(),
      TCheckBox::StaticClass(),
      TRadioGroup::StaticClass(),
  };
}

void RegisterFormClasses() {
  for (TClass cls : FormClasses()) {
    if (GetClass(cls->ClassName())) continue;
    RegisterClass(cls);
    Added().push_back(cls);
  }
}

void UnregisterFormClasses() {
  for (TClass cls : Added()) UnRegisterClass(cls);
  Added().clear();
}

}  // namespace

void ReadWizardForm(TCustomForm* Form, std::string_view Text) { Form->ReadFormText(Utf8ToString(Text)); }

ORV_UNIT(xFormData, UnitLevel::Wizard, 10, RegisterFormClasses, UnregisterFormClasses);
