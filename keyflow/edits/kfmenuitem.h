// A menu item that draws itself in an owner-drawn menu (or one with an image
// list): with the MENU parts of the visual styles when the system offers
// them, else in the classic look (flat from Windows 5.1 on, 3-D before),
// mirrored in right-to-left menus. Items with drawing handlers are left to
// their handlers.
#pragma once
#include "platform/vcl/Menus.h"

class TkfMenuItem : public TMenuItem {
  ORV_CLASS(TkfMenuItem, TMenuItem)

 public:
  explicit TkfMenuItem(TComponent* AOwner) : TMenuItem(AOwner) {}

  void AdvancedDrawItem(TCanvas* ACanvas, const TRect& ARect, TOwnerDrawState State, bool TopLevel) override;
};

// The Windows version whose menu look the items follow, (major << 8) | minor:
// 6.0 or later on this platform, whatever release it reports; a value set
// here (0 returns to the platform's) pins another look.
WORD kfMenuWindowsVersion();
void kfSetMenuWindowsVersion(WORD Version);
