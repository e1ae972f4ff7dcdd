// The shell support units. The desktop shell of this platform needs no
// item-identifier lists, desktop folder or shell allocator: the shell calls
// (platform/os/Shell.h) work on paths. So the units' start-up only loads the
// message table, and their exit clears it again.
#include "klx/core/KLXShell.h"

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/UnitRegistry.h"

ORV_COMPONENT_IMPL_PUBLISHED(TKLXShellComponent, TKLXCustomComponent) {
  p.Str("About", &TKLXShellComponent::GetAbout, &TKLXShellComponent::SetAbout);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXShellComponentClass, UnitLevel::KlxControls, 5, [] { RegisterClass(TKLXShellComponent::StaticClass()); },
         [] { UnRegisterClass(TKLXShellComponent::StaticClass()); });

namespace {

constexpr int kShellMessageCount = 2;

struct TShellMessages {
  bool loaded = false;
  String texts[kShellMessageCount];
};

TShellMessages& Messages() {
  static TShellMessages messages;  // filled and cleared by the unit below
  return messages;
}

}  // namespace

// The unit with the message table starts first and stops last.
ORV_UNIT(KLXShellMessages, UnitLevel::KlxControls, 900,
         [] {
           TShellMessages& m = Messages();
           m.texts[0] = u"Operation not supported in this version of the shell";
           m.texts[1] = u"Invalid folder";
           m.loaded = true;
         },
         [] { Messages() = TShellMessages{}; });
// The identifier-list unit: nothing to prepare on this platform.
ORV_UNIT(KLXShellIdList, UnitLevel::KlxControls, 910, [] {}, [] {});

String KLXShellMessage(int index) {
  const TShellMessages& m = Messages();
  if (!m.loaded || index < 0 || index >= kShellMessageCount) return String();
  return m.texts[index];
}
