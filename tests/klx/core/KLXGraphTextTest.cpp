// Text measuring and DrawText of the KLX graphics unit, clipboard text, window
// placement and enabling of control trees.
#include <gtest/gtest.h>

#include <memory>

#include "klx/core/KLXGraph.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/WinUser.h"

namespace {

// A bitmap canvas with a pinned font.
struct TTextCanvas {
  TTextCanvas() : Bitmap(200, 60) {
    Bitmap.GetCanvas()->GetFont()->SetName(u"DejaVu Sans");
    Bitmap.GetCanvas()->GetFont()->SetHeight(-12);
  }
  TCanvas* Canvas() { return Bitmap.GetCanvas(); }
  HDC DC() { return Bitmap.GetCanvas()->GetHandle(); }
  TBitmap Bitmap;
};

TEST(KLXGraphText, Extents) {
  TTextCanvas t;
  EXPECT_GT(KLXTextWidth(t.Canvas(), u"Hello"), KLXTextWidth(t.Canvas(), u"Hell"));
  EXPECT_EQ(KLXTextHeight(t.Canvas(), u"Hello"), t.Canvas()->TextExtent(u"Wq").cy);
  EXPECT_EQ(KLXFontTextHeight(t.Canvas()->GetFont()), t.Canvas()->TextExtent(u"Wq").cy);
  EXPECT_EQ(KLXFontTextHeight(nullptr), 0);
  EXPECT_TRUE(KLXExtTextOut(t.Canvas(), 0, 0, 0, nullptr, u"Hello", 99));
}

TEST(KLXGraphText, DrawTextMeasuresAndShortens) {
  TTextCanvas t;
  const int lineHeight = t.Canvas()->TextExtent(u"W").cy;
  // An empty text: an empty rectangle at the top-left, result 0.
  TRect r{10, 10, 50, 50};
  EXPECT_EQ(KLXDrawText(t.DC(), u"", -1, r, 0), 0);
  EXPECT_EQ(r, (TRect{10, 10, 10, 10}));
  // Measuring into a rectangle without right and bottom.
  r = TRect{10, 10, 0, 0};
  EXPECT_EQ(KLXDrawText(t.DC(), u"Hello", -1, r, DT_CALCRECT | KLXDrawTextEmulate), lineHeight);
  EXPECT_EQ(r, (TRect{10, 10, 10 + KLXTextWidth(t.Canvas(), u"Hello"), 10 + lineHeight}));
  // Prefixes: "&&" shows one "&", "&x" shows x, and without prefixes both stay.
  struct Case {
    const char16_t* text;
    UINT format;
    const char16_t* shown;
  };
  for (const Case& c : {Case{u"A&&B", 0, u"A&B"}, Case{u"&Datei", 0, u"Datei"}, Case{u"&Datei", DT_NOPREFIX, u"&Datei"}}) {
    r = TRect{0, 0, 0, 0};
    KLXDrawText(t.DC(), c.text, -1, r, DT_CALCRECT | DT_SINGLELINE | c.format);
    EXPECT_EQ(r.right, KLXTextWidth(t.Canvas(), c.shown)) << static_cast<int>(c.text[1]);
  }
  // Count limits the text.
  r = TRect{0, 0, 0, 0};
  KLXDrawText(t.DC(), u"Hello", 2, r, DT_CALCRECT);
  EXPECT_EQ(r.right, KLXTextWidth(t.Canvas(), u"He"));
  // An end ellipsis keeps the line inside the width and hands back what is shown.
  const String longText(60, u'x');
  String shown;
  r = TRect{0, 0, 50, 20};
  KLXDrawText(t.DC(), longText, -1, r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING, &shown);
  ASSERT_GE(shown.size(), 4u);
  EXPECT_EQ(shown.substr(shown.size() - 3), u"...");
  EXPECT_LE(KLXTextWidth(t.Canvas(), shown), 50);
  EXPECT_EQ(longText, String(60, u'x'));
}

TEST(KLXGraphText, CentresInRectanglesLeftOfTheOrigin) {
  // Scrolled content: the rectangle lies at negative x and is still centred.
  TTextCanvas t;
  t.Canvas()->GetBrush()->SetColor(clWhite);
  t.Canvas()->FillRect(TRect{0, 0, 200, 60});
  SetViewportOrgEx(t.DC(), 150, 0, nullptr);
  SetTextColor(t.DC(), RGB(0, 0, 0));
  SetBkMode(t.DC(), TRANSPARENT);
  TRect r{-140, 0, -20, 20};
  KLXDrawText(t.DC(), u"\u2588", -1, r, DT_SINGLELINE | DT_CENTER);
  SetViewportOrgEx(t.DC(), 0, 0, nullptr);
  EXPECT_EQ(t.Canvas()->GetPixel(70, 8), clBlack);  // the centre, -80 + 150
  EXPECT_EQ(t.Canvas()->GetPixel(12, 8), clWhite);
}

TEST(KLXGraphText, UnderlinedPrefixCharacter) {
  TTextCanvas t;
  t.Canvas()->GetBrush()->SetColor(clWhite);
  t.Canvas()->FillRect(TRect{0, 0, 200, 60});
  SetTextColor(t.DC(), RGB(0, 0, 0));
  SetBkMode(t.DC(), TRANSPARENT);
  TRect r{0, 0, 200, 60};
  KLXDrawText(t.DC(), u"&__", -1, r, DT_SINGLELINE);
  TEXTMETRICW tm{};
  GetTextMetricsW(t.DC(), &tm);
  // The row below the first character's baseline carries the underline.
  const int w = KLXTextWidth(t.Canvas(), u"_");
  EXPECT_EQ(t.Canvas()->GetPixel(w / 2, tm.tmAscent + 1), clBlack);
}

TEST(KLXClipboard, BothTextFormats) {
  struct Case {
    String text;
    String ansi;
  };
  for (const Case& c : {Case{u"Plain Latin text", u"Plain Latin text"}, Case{u"Grüße", u"Grüße"},
                        Case{u"Ωμέγα ✓", u"????? ?"}}) {
    KLXClipboardSetText(c.text);
    String back;
    KLXClipboardGetText(back);
    EXPECT_EQ(back, c.text);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE ansi = GetClipboardData(CF_TEXT);
    ASSERT_NE(ansi, nullptr);
    EXPECT_EQ(AnsiToString(static_cast<const char*>(GlobalLock(ansi))), c.ansi);
    GlobalUnlock(ansi);
    CloseClipboard();
  }
  // An open clipboard cannot be opened again.
  ASSERT_TRUE(OpenClipboard(nullptr));
  String text;
  EXPECT_THROW(KLXClipboardGetText(text), Exception);
  CloseClipboard();
}

TEST(KLXWindowRoutines, PositionAndRelativeRects) {
  TRect r;
  KLXGetRelativeRect(brScreen, r);
  const TRect screen = Screen->GetDesktopRect();
  EXPECT_EQ(r, screen);
  KLXGetRelativeRect(brMainForm, r);
  EXPECT_EQ(r, screen);

  auto form = std::make_unique<TForm>(nullptr);
  form->SetBounds(0, 0, 200, 100);
  HWND wnd = form->GetHandle();
  struct Case {
    TKLXDlgPosition pos;
    TRect area;
    TPoint at;
  };
  const Case cases[] = {
      {bpTopLeft, {10, 20, 410, 320}, {10, 20}},
      {bpCenter, {10, 20, 410, 320}, {110, 120}},
      {bpBottomRight, {10, 20, 410, 320}, {210, 220}},
      {bpTopCenter, {0, 0, 401, 100}, {100, 0}},
      // A rectangle beyond the desktop keeps the window's right and bottom edges on it.
      {bpBottomRight, {-100, -100, screen.right + 500, screen.bottom + 500}, {screen.right - 200, screen.bottom - 100}},
      {bpTopLeft, {-100, -100, 50, 50}, {0, 0}},
  };
  for (const Case& c : cases) {
    KLXPositionWindow(wnd, c.area, c.pos, false);
    TRect w{};
    GetWindowRect(wnd, &w);
    EXPECT_EQ(w.left, c.at.x) << c.pos;
    EXPECT_EQ(w.top, c.at.y) << c.pos;
    EXPECT_EQ(w.Width(), 200);
  }
}

TEST(KLXWindowRoutines, EnableChildControlsDescendsIntoContainers) {
  auto form = std::make_unique<TForm>(nullptr);
  auto* panel = new TPanel(form.get());
  panel->SetParent(form.get());
  auto* inner = new TButton(form.get());
  inner->SetParent(panel);
  auto* edit = new TEdit(form.get());
  edit->SetParent(form.get());
  KLXEnableChildControls(form.get(), false);
  EXPECT_TRUE(form->GetEnabled());
  EXPECT_FALSE(panel->GetEnabled());
  EXPECT_FALSE(inner->GetEnabled());
  EXPECT_FALSE(edit->GetEnabled());
  KLXEnableChildControls(panel, true);
  EXPECT_TRUE(inner->GetEnabled());
  EXPECT_FALSE(panel->GetEnabled());
}

}  // namespace
