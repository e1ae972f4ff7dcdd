// The icon form: never shown, it carries the image lists of the wizard's
// buttons and colour styles, reached by the other forms through it. The
// lists are design data (xFIcons2010.dfm); their pictures are drawn here.
#pragma once
#include "platform/vcl/Forms.h"

class TImageList;
class TKLXPNGImageList;

class TxFrmIcons2010 : public TForm {
  ORV_CLASS(TxFrmIcons2010, TForm)

 public:
  explicit TxFrmIcons2010(TComponent* AOwner);

  // 32 x 32: buttons on dark styles, on light styles, and the classic set of
  // the action bar and dialogs.
  TKLXPNGImageList* pngImageListWhite32 = nullptr;
  TKLXPNGImageList* pngImageListBlack32 = nullptr;
  TKLXPNGImageList* pngImageListClassic = nullptr;
  // 48 x 48 and 256 x 64: kept for the styles, unused by the wizard.
  TKLXPNGImageList* pngImageListWhite = nullptr;
  TKLXPNGImageList* pngImageListBlack = nullptr;
  TKLXPNGImageList* pngImageListSoftwareLogos = nullptr;
  // The menu buttons (32 x 32), a 24 x 24 set, and the 16 x 16 help button.
  TImageList* ImageListMenu32 = nullptr;
  TImageList* iListMenu24 = nullptr;
  TImageList* IListButtons = nullptr;
};

// The icon form once it exists (named "xFrmIcons2010"), else nullptr.
TxFrmIcons2010* xFrmIcons2010();

// Indexes of the pictures the wizard uses.
namespace IconIndex {
constexpr int kConfirm = 1, kCancel = 2, kRefresh = 3, kSearch = 4, kForward = 9, kBack = 10;
constexpr int kConnectionTest = 23, kPrinters = 30, kStopSearch = 45;
constexpr int kMenuFinish = 25, kMenu = 99, kMenuIni = 104, kMenuDirectories = 105, kMenuDatabase = 106;
constexpr int kMenuCrystal = 107, kMenuScanner = 108, kMenuAssistant = 109;
constexpr int kHelp = 1;
}  // namespace IconIndex

// A picture compiled into the program: the icon's name in its theme, its
// size in pixels and its PNG bytes.
struct TEmbeddedIcon {
  const char* Name;
  int Size;
  const unsigned char* Data;
  std::size_t Length;
};
const std::vector<TEmbeddedIcon>& EmbeddedIcons();
