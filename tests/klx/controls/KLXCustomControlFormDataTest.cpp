// The windowed control base's own properties travel through form data: what
// differs from the defaults is written, read back into a fresh control, and
// the theme mode survives its legacy CtlXP switch.
#include <string>

#include "klx/controls/KLXBevel.h"
#include "klx/controls/KLXCustomControl.h"
#include "platform/classes/Filer.h"
#include "platform/rtl/Streams.h"
#include "tests/platform/vcl/VclTestSupport.h"

namespace {

// Checks that a control's own properties survive being written to a stream and read back. One
// helper turns a component into readable text, so that a test can look for property lines; the
// other copies a component into a second one through a memory stream. The tests set properties on
// a small descendant, or leave them alone, and then compare the text or the getters.
class TKLXFormBox : public TKLXCustomControl {
  ORV_CLASS(TKLXFormBox, TKLXCustomControl)
 public:
  using TKLXCustomControl::TKLXCustomControl;
};
ORV_COMPONENT_IMPL(TKLXFormBox, TKLXCustomControl)

std::string AsText(TComponent* c) {
  TMemoryStream binary, text;
  WriteComponentToStream(&binary, c);
  // Writing leaves the position at the end of the data; without the rewind the converter would
  // start there and find no component.
  binary.SetPosition(0);
  ObjectBinaryToText(&binary, &text);
  // The size is passed along because the stream holds raw bytes with no terminating zero.
  return std::string(static_cast<const char*>(text.GetMemory()), static_cast<std::size_t>(text.GetSize()));
}

void RoundTrip(TComponent* from, TComponent* to) {
  TMemoryStream stream;
  WriteComponentToStream(&stream, from);
  stream.SetPosition(0);
  ReadComponentFromStream(&stream, to);
}

using KLXCustomControlFormData = VclTest;

TEST_F(KLXCustomControlFormData, OwnPropertiesAreWrittenAndReadBack) {
  TKLXFormBox source(nullptr);
  source.SetName(u"Box");
  source.SetTransparent(true);
  source.SetFlat(true);
  source.SetImageIndex(3);
  source.SetListIndex(2);
  source.SetBackFXPass(true);
  source.SetThemeGlobalMode(true);
  source.SetThemeMode(ttmNone);
  source.GetBackFX()->SetInvert(true);

  const std::string text = AsText(&source);
  // ttmNone puts both ThemeMode and CtlXP into the text, so the reader meets two entries that act
  // on the same setting.
  for (const char* written : {"Transparent = True", "Flat = True", "ImageIndex = 3", "ListIndex = 2",
                              "BackFXPass = True", "ThemeGlobalMode = True", "ThemeMode = ttmNone", "CtlXP = False"})
    EXPECT_NE(text.find(written), std::string::npos) << written << "\n" << text;

  TKLXFormBox read(nullptr);
  RoundTrip(&source, &read);
  EXPECT_TRUE(read.GetTransparent());
  EXPECT_TRUE(read.GetFlat());
  EXPECT_EQ(read.GetImageIndex(), 3);
  EXPECT_EQ(read.GetListIndex(), 2);
  EXPECT_TRUE(read.GetBackFXPass());
  EXPECT_TRUE(read.GetThemeGlobalMode());
  EXPECT_EQ(read.GetThemeMode(), ttmNone);
  EXPECT_TRUE(read.GetBackFX()->GetInvert());
}

TEST_F(KLXCustomControlFormData, DefaultsAreNotWrittenAndThemeModesSurviveCtlXP) {
  TKLXFormBox plain(nullptr);
  plain.SetName(u"Box");
  const std::string text = AsText(&plain);
  for (const char* absent : {"Transparent", "Flat", "ImageIndex", "ListIndex", "ThemeMode", "CtlXP", "ImageList"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << text;

  // Each mode gets a fresh pair of controls, so a mode left over from an earlier round cannot make
  // a later one pass.
  for (TKLXThemeMode mode : {ttmNone, ttmPlatform, ttmNative}) {
    TKLXFormBox source(nullptr), read(nullptr);
    source.SetName(u"Box");
    source.SetThemeMode(mode);
    RoundTrip(&source, &read);
    EXPECT_EQ(read.GetThemeMode(), mode) << mode;
  }
}

}  // namespace
