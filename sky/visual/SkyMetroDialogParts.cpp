// Pieces shared by the Metro dialogs.
#include "sky/visual/SkyMetroDialogParts.h"

#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"

namespace skydlg {

// Helpers with which the dialogs measure captions, find their room on the screen and answer a
// plain key.
String WithoutAccel(const String& s) {
  String out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Skips the mark and copies what follows it, so "&Ja" gives "Ja"; a mark at the very end
    // stays.
    if (s[i] == u'&' && i + 1 < s.size()) ++i;
    out += s[i];
  }
  return out;
}

int ScreenWidth() { return Screen ? Screen->GetWidth() : 1024; }
int ScreenHeight() { return Screen ? Screen->GetHeight() : 768; }

TRect WorkArea() {
  if (Screen) {
    const TRect r = Screen->GetWorkAreaRect();
    // An empty work area falls back to the whole screen.
    if (r.Width() > 0 && r.Height() > 0) return r;
  }
  return TRect{0, 0, ScreenWidth(), ScreenHeight()};
}

bool ClickAccelButton(const std::vector<TControl*>& buttons, WORD ch) {
  for (TControl* b : buttons) {
    if (b && b->GetVisible() && b->GetEnabled() && IsAccel(ch, b->GetCaption())) {
      b->Click();
      return true;
    }
  }
  return false;
}

}  // namespace skydlg
