// The rich-text unit's start-up: the rich edit found, the clipboard formats
// registered under their names, the conversion chain passing bytes through.
#include "klx/edits/KLXRTFRichEdit.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "platform/classes/ClassRegistry.h"
#include "platform/rtl/Streams.h"
#include "platform/win/WinUser.h"

namespace {

TEST(KLXRTFRichEdit, StartUpFindsTheRichEditAndRegistersTheFormats) {
  // The platform's rich edit takes the typography options.
  EXPECT_EQ(KLXRichEditVersion(), 3);

  const UINT formats[] = {KLXCFEmbeddedObject(), KLXCFLinkSource(), KLXCFRtf(), KLXCFRtfNoObjs()};
  EXPECT_EQ(std::set<UINT>(std::begin(formats), std::end(formats)).size(), 4u);
  // Another program asking for the same name gets the same format.
  EXPECT_EQ(RegisterClipboardFormat(u"Rich Text Format"), KLXCFRtf());
  EXPECT_EQ(RegisterClipboardFormat(u"Rich Text Format Without Objects"), KLXCFRtfNoObjs());
  for (UINT f : formats) EXPECT_GE(f, 0xC000u);

  const TKLXConversionFormat* txt = KLXConversionFormatList();
  ASSERT_NE(txt, nullptr);
  ASSERT_NE(txt->Next, nullptr);
  EXPECT_EQ(txt->Extension, u"txt");
  EXPECT_EQ(txt->Next->Extension, u"rtf");
  EXPECT_EQ(txt->Next->Next, nullptr);

  // The conversion made through the class reference passes bytes unchanged.
  std::unique_ptr<TObject> made(CreateInstance(txt->Next->ConversionClass, nullptr));
  auto* conversion = dynamic_cast<TKLXConversion*>(made.get());
  ASSERT_NE(conversion, nullptr);
  TMemoryStream stream;
  char text[] = "{\\rtf1 abc}";
  EXPECT_EQ(conversion->ConvertWriteStream(&stream, text, 11), 11);
  stream.SetPosition(0);
  char back[16] = {};
  EXPECT_EQ(conversion->ConvertReadStream(&stream, back, 16), 11);
  EXPECT_STREQ(back, text);
}

}  // namespace
