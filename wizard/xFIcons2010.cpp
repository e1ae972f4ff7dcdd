// The icon form and its pictures: icons of the theme compiled into the
// program, at the indexes the wizard's buttons use, empty pictures between.
#include "wizard/xFIcons2010.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "klx/controls/KLXPNGImageList.h"
#include "klx/core/KLXShapeFill.h"
#include "platform/rtl/Streams.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "wizard/xFormData.h"

std::string_view xFIcons2010FormText();

namespace {

// The icons are one-coloured shapes with soft edges (their alpha); each list
// gives them the colour its background needs.
struct TIconPicture {
  const char* icon;
  TColor colour;
};

const TEmbeddedIcon* FindIcon(const char* Name, int Size) {
  for (const TEmbeddedIcon& icon : EmbeddedIcons())
    if (icon.Size == Size && std::strcmp(icon.Name, Name) == 0) return &icon;
  return nullptr;
}

// The icon Name at Size in Colour, its alpha kept; an empty picture when
// the program carries no such icon.
std::unique_ptr<TKLXPNGObject> Coloured(const char* Name, int Size, TColor Colour) {
  auto png = std::make_unique<TKLXPNGObject>();
  const TEmbeddedIcon* icon = FindIcon(Name, Size);
  if (!icon) {
    png->SetSize(Size, Size);
    return png;
  }
  TBytesStream stream(TBytes(icon->Data, icon->Data + icon->Length));
  png->LoadFromStream(&stream);
  TSurface pixels = png->GetPixels();
  const std::uint32_t rgb = static_cast<std::uint32_t>(GetRValue(Colour)) << 16 |
                            static_cast<std::uint32_t>(GetGValue(Colour)) << 8 | GetBValue(Colour);
  for (std::uint32_t& p : pixels.pixels) p = (p & 0xFF000000u) | rgb;
  png->SetPixels(pixels);
  return png;
}

// Fills List with the pictures up to the highest index given, empty ones in
// between.
void Fill(TCustomImageList* List, const std::map<int, TIconPicture>& Pictures) {
  const int size = std::min(List->GetWidth(), List->GetHeight());
  const int count = Pictures.empty() ? 0 : Pictures.rbegin()->first + 1;
  auto* pngList = dynamic_cast<TKLXPNGImageList*>(List);
  if (auto* plain = dynamic_cast<TImageList*>(List)) plain->SetColorDepth(cd32Bit);
  // The buttons showing the list hear of it once, when it is full: each
  // picture added would have them draw their glyphs again.
  List->BeginUpdate();
  struct TEnd {
    TCustomImageList* list;
    ~TEnd() { list->EndUpdate(); }
  } end{List};
  for (int i = 0; i < count; ++i) {
    const auto it = Pictures.find(i);
    std::unique_ptr<TKLXPNGObject> png =
        it != Pictures.end() ? Coloured(it->second.icon, size, it->second.colour) : Coloured("", size, clBlack);
    if (pngList) {
      pngList->AddPng(png.release());  // the list keeps it
      continue;
    }
    TBitmap bitmap;
    bitmap.Assign(png.get());
    List->Add(&bitmap, nullptr);
  }
}

}  // namespace

ORV_CLASS_IMPL_PUBLISHED(TxFrmIcons2010, TForm) {
  using F = TxFrmIcons2010;
  p.Field("pngImageListWhite32", &F::pngImageListWhite32)
      .Field("pngImageListBlack32", &F::pngImageListBlack32)
      .Field("pngImageListClassic", &F::pngImageListClassic)
      .Field("pngImageListWhite", &F::pngImageListWhite)
      .Field("pngImageListBlack", &F::pngImageListBlack)
      .Field("pngImageListSoftwareLogos", &F::pngImageListSoftwareLogos)
      .Field("ImageListMenu32", &F::ImageListMenu32)
      .Field("iListMenu24", &F::iListMenu24)
      .Field("IListButtons", &F::IListButtons);
}

TxFrmIcons2010::TxFrmIcons2010(TComponent* AOwner) : TForm(AOwner) {
  ReadWizardForm(this, xFIcons2010FormText());
  using namespace IconIndex;
  // The classic and the menu pictures carry colours by meaning; the white
  // ones are for dark bars, the black ones for light pages.
  constexpr TColor kGreen = 0x207A20, kRed = 0x2020B0, kBlue = 0xA05A1A, kGrey = 0x505050;
  constexpr TColor kBlack = 0x202020;
  const auto buttons = [&](std::optional<TColor> only) {
    const auto in = [&](const char* icon, TColor colour) { return TIconPicture{icon, only.value_or(colour)}; };
    return std::map<int, TIconPicture>{
        {kConfirm, in("object-select", kGreen)},
        {kCancel, in("window-close", kRed)},
        {kRefresh, in("view-refresh", kBlue)},
        {kSearch, in("edit-find", kBlue)},
        {kForward, in("go-next", kBlue)},
        {kBack, in("go-previous", kBlue)},
        {kConnectionTest, in("network-transmit-receive", kGreen)},
        {kPrinters, in("printer", kGrey)},
        {kStopSearch, in("media-playback-stop", kRed)},
    };
  };
  Fill(pngImageListWhite32, buttons(clWhite));
  Fill(pngImageListBlack32, buttons(kBlack));
  Fill(pngImageListClassic, buttons(std::nullopt));
  Fill(ImageListMenu32, {
                            {kMenuFinish, {"emblem-ok", kGreen}},
                            {kMenu, {"open-menu", kBlue}},
                            {kMenuIni, {"text-x-generic", kBlue}},
                            {kMenuDirectories, {"folder", kBlue}},
                            {kMenuDatabase, {"network-server", kBlue}},
                            {kMenuCrystal, {"x-office-document", kBlue}},
                            {kMenuScanner, {"scanner", kBlue}},
                            {kMenuAssistant, {"system-run", kBlue}},
                        });
  Fill(IListButtons, {{kHelp, {"help-browser", kBlue}}});
}

TxFrmIcons2010* xFrmIcons2010() {
  // Found as form data finds it: the screen's form of that name.
  return dynamic_cast<TxFrmIcons2010*>(FindGlobalComponent(u"xFrmIcons2010"));
}
