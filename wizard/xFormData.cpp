/*
 * Makes the component classes named in the wizard's form text findable by name, and loads such
 * text into a form. A start routine registers the classes that are not yet known and notes each
 * one in a shared list; the matching end routine removes just the noted ones. Reading a form
 * relies on the start routine having run, since the text holds class names and not types.
 */
#include "wizard/xFormData.h"

#include <vector>

#include "klx/controls/KLXCheckBox.h"
#include "klx/controls/KLXCustomNImage.h"
#include "klx/controls/KLXHTMLLabel.h"
#include "klx/controls/KLXPNGImageList.h"
#include "klx/controls/KLXPageControl.h"
#include "klx/controls/KLXPanelFill.h"
#include "klx/controls/KLXRadioGroup.h"
#include "klx/controls/KLXScrollBox.h"
#include "klx/controls/KLXSpeedButton.h"
#include "klx/controls/KLXSysNetworkEnumerator.h"
#include "klx/controls/KLXSysTreeView.h"
#include "klx/controls/KLXTechnicalLine.h"
#include "klx/core/KLXStarter.h"
#include "klx/edits/KLXBrowseEdit.h"
#include "klx/edits/KLXDBAliasNamesComboBox.h"
#include "klx/edits/KLXDBDriverComboBox.h"
#include "klx/edits/KLXEdit.h"
#include "klx/edits/KLXFileEdit.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/data/ADODB.h"
#include "platform/rtl/RtlString.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/StdCtrls.h"
#include "sky/netupdate/NUpdate.h"
#include "sky/netupdate/NUpdateLanguagesU.h"
#include "sky/netupdate/NUpdateWiz.h"

namespace {

// The classes the forms name that no other unit registers; registered while
// the program runs, and taken out again by the classes this unit added.
std::vector<TClass>& Added() {
  // Allocated on first use and not deleted, so no static destructor can take the list away before
  // UnregisterFormClasses reads it at the end.
  static std::vector<TClass>* added = nullptr;
  if (!added) added = new std::vector<TClass>();
  return *added;
}

// Built anew on each call, so the StaticClass calls run when registration asks for them, not
// during static initialisation. A component class newly used in a form must be added here unless
// other code registers it.
std::vector<TClass> FormClasses() {
  return {
      // The main form and the icon form.
      TLabel::StaticClass(), TEdit::StaticClass(), TComboBox::StaticClass(), TImageList::StaticClass(),
      TKLXPanelFill::StaticClass(), TKLXSpeedButton::StaticClass(), TKLXPageControl::StaticClass(),
      TKLXTabSheet::StaticClass(), TKLXHTMLLabel::StaticClass(), TKLXTechnicalLine::StaticClass(),
      TKLXScrollBox::StaticClass(), TKLXCheckBox::StaticClass(), TKLXRadioGroup::StaticClass(),
      TKLXNImage::StaticClass(), TKLXPNGImageList::StaticClass(), TKLXFileOpenEdit::StaticClass(),
      TKLXBrowseEdit::StaticClass(), TKLXEdit::StaticClass(), TKLXDBDriverComboBox::StaticClass(),
      TKLXDBAliasNamesComboBox::StaticClass(), TKLXStarter::StaticClass(), TNetUpdate::StaticClass(),
      TNetUpdateWizard::StaticClass(), TNetUpdateWizardGerman::StaticClass(), TADOConnection::StaticClass(),
      // The server search dialog.
      TKLXSysNetworkEnumerator::StaticClass(), TKLXSysNetTreeView::StaticClass(), TPanel::StaticClass(),
      TSplitter::StaticClass(), TListBox::StaticClass(), TCheckBox::StaticClass(), TRadioGroup::StaticClass(),
  };
}

void RegisterFormClasses() {
  for (TClass cls : FormClasses()) {
    // A name already registered is skipped and not noted, so UnregisterFormClasses leaves that
    // entry to whoever made it.
    if (GetClass(cls->ClassName())) continue;
    RegisterClass(cls);
    Added().push_back(cls);
  }
}

void UnregisterFormClasses() {
  for (TClass cls : Added()) UnRegisterClass(cls);
  // Emptied so that a second call removes nothing and a later registration starts a fresh list.
  Added().clear();
}

}  // namespace

void ReadWizardForm(TCustomForm* Form, std::string_view Text) { Form->ReadFormText(Utf8ToString(Text)); }

ORV_UNIT(xFormData, UnitLevel::Wizard, 10, RegisterFormClasses, UnregisterFormClasses);
