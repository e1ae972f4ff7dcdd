#include "fuzz/FormSupport.h"

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ExtCtrlsTimer.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/ScrollBox.h"
#include "platform/vcl/StdCtrls.h"

namespace orv::fuzz {

namespace {

// The classes register themselves when their units start; naming one class
// of each unit here links the unit into the target.
void LinkControlUnits() {
  static const TClass linked[] = {TLabel::StaticClass(),      TButton::StaticClass(),
                                  TPanel::StaticClass(),      TSpeedButton::StaticClass(),
                                  TTimer::StaticClass(),      TScrollBox::StaticClass(),
                                  TImageList::StaticClass()};
  (void)linked;
}

}  // namespace

void ReadForm(const std::function<void(TForm* form)>& read) {
  LinkControlUnits();
  TForm* form = CreateComponent<TForm>(nullptr);
  try {
    read(form);
  } catch (const Exception&) {
  }
  delete form;
}

}  // namespace orv::fuzz
