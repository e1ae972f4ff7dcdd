// The icon form: never shown, it carries the image lists of the wizard's
// buttons and colour styles, reached by the other forms through it.
#pragma once
#include "platform/vcl/Forms.h"

class TImageList;

class TxFrmIcons2010 : public TForm {
  ORV_CLASS(TxFrmIcons2010, TForm)

 public:
  explicit TxFrmIcons2010(TComponent* AOwner);

  // 32 x 32: buttons on dark styles, on light styles, and the classic set of
  // the action bar and dialogs.
  TImageList* pngImageListWhite32;
  TImageList* pngImageListBlack32;
  TImageList* pngImageListClassic;
  // 48 x 48 and 256 x 64: kept for the styles, unused by the wizard.
  TImageList* pngImageListWhite;
  TImageList* pngImageListBlack;
  TImageList* pngImageListSoftwareLogos;
  // The menu buttons (32 x 32), a 24 x 24 set, and the 16 x 16 help button.
  TImageList* ImageListMenu32;
  TImageList* iListMenu24;
  TImageList* IListButtons;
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
