// The stored styles of the style manager (INI text) and the face
// controller's file (setting objects, then the states). The first byte picks
// the format. Styles that load are applied to a panel, as a form applies
// them; a controller file that loads is resolved against a panel.
#include "fuzz/FuzzSupport.h"
#include "klx/controls/KLXFaceController.h"
#include "klx/controls/KLXStyleMan.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/ExtCtrls.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  TPanel panel(nullptr);
  if ((data[0] & 1) == 0) {
    orv::fuzz::TInputStream input(data + 1, size - 1);
    TKLXStyleManager styles(nullptr);
    try {
      styles.LoadFromStream(&input);
      for (Integer i = 0; i < styles.StyleNames().GetCount(); ++i)
        styles.ApplyStyle(&panel, styles.StyleNames().GetStrings(i), true, u"hot");
      styles.ApplyStyle(&panel, u"", true, String());
    } catch (const Exception&) {
    }
    return 0;
  }
  const std::string path = orv::fuzz::TempPath("face.cfc");
  orv::fuzz::WriteInputFile(path, data + 1, size - 1);
  TKLXFaceController controller(nullptr);
  try {
    controller.LoadFromFile(Utf8ToString(path));
  } catch (const Exception&) {
    return 0;
  }
  controller.findState(&panel);
  controller.GetBackColor(&panel);
  return 0;
}
