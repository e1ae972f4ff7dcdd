// The record view's picture fields on the SDL back end and a virtual X server,
// worked at the real keyboard and mouse beside another program that uses the
// X clipboard (xclip): a picture clicked or tabbed to takes the focus and
// shows it; Ctrl+C hands it to the other program byte for byte, Ctrl+V takes
// that program's PNG or BMP, Ctrl+X and Delete empty the field, and OK posts
// what the sqlite3 client then reads back. Pictures larger than one X request
// travel in steps both ways.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "keyflow/dialogs/kfrcdvw.h"
#include "platform/data/DB.h"
#include "platform/data/DBFields.h"
#include "platform/data/DBTables.h"
#include "platform/gdi/ImageCodecs.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ScrollBox.h"
#include "platform/win/WinUser.h"
#include "tests/support/ImageTools.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using RecordViewImageSdl = SdlDisplayTest;

constexpr int kPictures = 4;
const char16_t* const kFields[kPictures] = {u"PIC", u"PIC2", u"PIC3", u"PIC4"};

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const std::uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The other program: xclip on the test's display.
std::string Xclip(const std::string& display, const std::string& args) {
  return orv::test::RunTool("DISPLAY=" + display + " xclip -selection clipboard " + args + " 2>/dev/null");
}
std::vector<std::uint8_t> XclipOut(const std::string& display, const std::string& type) {
  const std::string out = Xclip(display, "-t " + type + " -o");
  return std::vector<std::uint8_t>(out.begin(), out.end());
}
// xclip takes the clipboard with a file's data of one type and serves it in
// the background until another program takes the clipboard.
void XclipIn(const std::string& display, const std::string& type, const std::string& file) {
  Xclip(display, "-t " + type + " -i '" + file + "' >/dev/null");
}
// Waits until the clipboard offers `type` and does (or does not) offer `other`:
// which program holds it then is plain from the types.
bool WaitForTargets(const std::string& display, const std::string& type, const std::string& other, bool withOther) {
  return WaitUntil([&] {
    const std::string targets = Xclip(display, "-t TARGETS -o");
    return targets.find(type) != std::string::npos && (targets.find(other) != std::string::npos) == withOther;
  });
}

std::string Sqlite3(const std::string& file, const std::string& sql) {
  const std::string script = file + ".sql";
  {
    std::ofstream out(script, std::ios::binary);
    out << sql << "\n";
  }
  return orv::test::RunTool("sqlite3 -batch -noheader '" + file + "' < '" + script + "' 2>&1");
}

TEST_F(RecordViewImageSdl, PicturesTakeTheFocusAndTravelThroughTheXClipboard) {
  if (FindProgram("xclip").empty()) ORV_SKIP_WITHOUT_TOOL() << "xclip is not installed";
  orv::test::ScratchDir dir;
  const std::string small = dir / "small.png", wide = dir / "wide.bmp", other = dir / "other.bmp",
                    big = dir / "big.png", db = dir / "pictures.sqlite";
  // A noisy picture larger than one X request, which travels in steps.
  orv::test::RunTool(std::string(orv::test::kConvert) + " \\( -size 24x16 plasma:fractal -alpha set -channel A" +
                     " -fx 'i<12?1:0.4' +channel -write 'PNG32:" + small + "' +delete \\)" +
                     " \\( -size 300x30 gradient:navy-gold -type TrueColor -write 'BMP3:" + wide + "' +delete \\)" +
                     " \\( -size 40x20 gradient:red-blue -type TrueColor -write 'BMP3:" + other + "' +delete \\)" +
                     " -size 600x600 xc:gray +noise Random 'PNG24:" + big + "'");
  const auto smallBytes = orv::test::ReadFile(small), wideBytes = orv::test::ReadFile(wide),
             otherBytes = orv::test::ReadFile(other), bigBytes = orv::test::ReadFile(big);
  ASSERT_GT(bigBytes.size(), 512u * 1024u) << "ImageMagick made no large picture";
  ASSERT_FALSE(smallBytes.empty() || wideBytes.empty() || otherBytes.empty());
  ASSERT_EQ(Sqlite3(db, "CREATE TABLE T (ID INTEGER PRIMARY KEY, PIC GRAPHIC, PIC2 GRAPHIC, PIC3 GRAPHIC, "
                        "PIC4 GRAPHIC); INSERT INTO T VALUES (1, readfile('" + small + "'), NULL, readfile('" +
                        wide + "'), readfile('" + small + "'));"),
            "");

  RunOnSdlDisplay([&](TXUser& user) {
    TTable table(nullptr);
    table.SetDatabaseName(Utf8ToString(db));
    table.SetTableName(u"T");
    table.Open();
    TDataSource source(nullptr);
    source.SetDataSet(&table);
    TkfRecordViewDialog dialog(nullptr);
    dialog.SetDataSource(&source);

    // What the person reads of the form: the picture with the focus, and
    // each field's length (-1: null); refreshed on the person's request.
    std::atomic<int> focused{-2}, lengths[kPictures];
    std::atomic<int> picX{0}, picY{0}, picW{0}, picH{0}, okX{0}, okY{0};
    std::atomic<bool> ready{false}, asked{false};
    std::atomic<HWND> form{nullptr};
    dialog.OnInitDialog = [&](TkfRecordViewForm* f) {
      auto previous = f->GetWindowProc();
      f->SetWindowProc([&, f, previous](TMessage& m) {
        if (m.Msg == WM_USER + 17 || m.Msg == WM_USER + 19) {
          int now = -1;
          for (int i = 0; i < f->ScrollBox->ControlCount(); ++i) {
            auto* image = dynamic_cast<TkfDBImage*>(f->ScrollBox->Controls(i));
            if (!image) continue;
            for (int k = 0; k < kPictures; ++k)
              if (image->GetDataField() == kFields[k]) {
                if (image->Focused()) now = k;
                if (k == 0 && m.Msg == WM_USER + 17) {
                  const TPoint p = image->ClientToScreen(TPoint{0, 0});
                  picX = p.x;
                  picY = p.y;
                  picW = image->GetWidth();
                  picH = image->GetHeight();
                }
              }
          }
          for (int k = 0; k < kPictures; ++k) {
            TField* field = table.FieldByName(kFields[k]);
            lengths[k] = field->IsNull() ? -1 : static_cast<int>(field->GetAsBytes().size());
          }
          focused = now;
          asked = false;
          if (m.Msg == WM_USER + 17) {
            const TPoint p = dialog.OKBtn->ClientToScreen(TPoint{dialog.OKBtn->GetWidth() / 2, 4});
            okX = p.x;
            okY = p.y;
            ready = true;
          }
        }
        previous(m);
      });
      PostMessage(f->GetHandle(), WM_USER + 17, 0, 0);
      form = f->GetHandle();
    };

    std::thread person([&, display = user.DisplayName()] {
      TXUser hand(display);
      WaitUntil([&] { return ready.load(); });
      // Waits until the form reports what `holds` asks for.
      const auto await = [&](const char* what, const std::function<bool()>& holds) {
        const bool ok = WaitUntil([&] {
          // One question at a time: each answer copies the pictures, and
          // posted messages come before the keys, so a flood of questions
          // on a slow machine would keep the keys from the form.
          if (!asked.exchange(true)) PostMessage(form.load(), WM_USER + 19, 0, 0);
          std::this_thread::sleep_for(std::chrono::milliseconds(kXWaitStepMs));
          return holds();
        });
        if (!ok)
          ADD_FAILURE() << what << " (focus on picture " << focused.load() << ", lengths " << lengths[0].load() << " "
                        << lengths[1].load() << " " << lengths[2].load() << " " << lengths[3].load() << ")";
        return ok;
      };
      const auto chord = [&](unsigned long modifier, unsigned long key) {
        hand.Key(modifier, true);
        hand.PressKey(key);
        hand.Key(modifier, false);
      };
      if (!hand.WaitForShownWindows(1)) ADD_FAILURE() << "the record view did not appear";
      // The first picture's frame line, without and with the focus.
      const int x = picX, y = picY, w = picW - 4, cx = picX + picW / 2, cy = picY + picH / 2;
      const std::vector<std::uint32_t> plain = hand.Grab(x, y + 1, w, 1);
      hand.FocusWindowAt(cx, cy);
      hand.Click(cx, cy);
      await("a click gave the picture no focus", [&] { return focused == 0; });
      if (!WaitUntil([&] { return hand.Grab(x, y + 1, w, 1) != plain; }))
        ADD_FAILURE() << "the picture with the focus looks as without it";

      // 1. Copied: another program reads the PNG as stored and a BMP of it.
      chord(XK_Control_L, XK_c);
      if (WaitForTargets(display, "image/png", "image/bmp", true)) {
        EXPECT_TRUE(XclipOut(display, "image/png") == smallBytes) << "the PNG came out changed";
        const auto bmp = XclipOut(display, "image/bmp");
        const TDecodedImage pixels = DecodeImage(bmp.data(), bmp.size());
        EXPECT_EQ(pixels.surface.width, 24);
        EXPECT_EQ(pixels.surface.height, 16);
      } else {
        ADD_FAILURE() << "Ctrl+C offered no PNG and BMP";
      }

      // 2. Tab to the empty field; the other program's large PNG pasted,
      // then copied back to it.
      hand.PressKey(XK_Tab);
      await("Tab gave the next picture no focus", [&] { return focused == 1; });
      XclipIn(display, "image/png", big);
      if (!WaitForTargets(display, "image/png", "image/bmp", false)) ADD_FAILURE() << "xclip took no clipboard";
      chord(XK_Control_L, XK_v);
      await("Ctrl+V pasted no large PNG", [&] { return lengths[1] == static_cast<int>(bigBytes.size()); });
      chord(XK_Control_L, XK_c);
      EXPECT_TRUE(WaitForTargets(display, "image/png", "image/bmp", true)) << "Ctrl+C offered no PNG and BMP";
      EXPECT_TRUE(XclipOut(display, "image/png") == bigBytes) << "the large PNG came back changed";

      // 3. Cut: the BMP as stored goes out, the field empties.
      hand.PressKey(XK_Tab);
      await("Tab gave the third picture no focus", [&] { return focused == 2; });
      chord(XK_Control_L, XK_x);
      await("Ctrl+X left the picture", [&] { return lengths[2] == -1; });
      EXPECT_TRUE(WaitForTargets(display, "image/bmp", "image/png", true)) << "Ctrl+X offered no BMP and PNG";
      EXPECT_TRUE(XclipOut(display, "image/bmp") == wideBytes) << "the BMP came out changed";

      // 4. Back to the first: the other program's BMP replaces its PNG.
      chord(XK_Shift_L, XK_Tab);
      chord(XK_Shift_L, XK_Tab);
      await("Shift+Tab gave the first picture no focus", [&] { return focused == 0; });
      XclipIn(display, "image/bmp", other);
      if (!WaitForTargets(display, "image/bmp", "image/png", false)) ADD_FAILURE() << "xclip took no clipboard";
      chord(XK_Control_L, XK_v);
      await("Ctrl+V pasted no BMP", [&] { return lengths[0] == static_cast<int>(otherBytes.size()); });

      // 5. Delete empties the last one.
      for (int i = 0; i < 3; ++i) hand.PressKey(XK_Tab);
      await("Tab gave the last picture no focus", [&] { return focused == 3; });
      hand.PressKey(XK_Delete);
      await("Delete left the picture", [&] { return lengths[3] == -1; });
      hand.Click(okX, okY);
    });
    const bool accepted = dialog.Execute();
    person.join();
    EXPECT_TRUE(accepted);
    EXPECT_EQ(table.GetState(), dsBrowse);
    table.Close();
  });
  // What was posted, as the sqlite3 client reads it.
  EXPECT_TRUE(Sqlite3(db, "SELECT hex(PIC) FROM T;") == Hex(otherBytes) + "\n") << "the pasted BMP was not posted as it came";
  EXPECT_TRUE(Sqlite3(db, "SELECT hex(PIC2) FROM T;") == Hex(bigBytes) + "\n") << "the pasted PNG was not posted as it came";
  EXPECT_EQ(Sqlite3(db, "SELECT PIC3 IS NULL, PIC4 IS NULL FROM T;"), "1|1\n");
}

}  // namespace
