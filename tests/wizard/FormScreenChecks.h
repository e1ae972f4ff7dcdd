// Checks of a form as it stands on the screen, for its designer: every text
// fits the room its control gives it (measured in the control's own font),
// every visible control lies inside its parent's client area, no two
// visible siblings cover each other, and texts stand out from their
// background. And screen pictures compared with
// approved ones, with a tolerance for anti-aliasing.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "klx/controls/KLXBaseGraphicButton.h"
#include "klx/controls/KLXBaseLabel.h"
#include "klx/controls/KLXBevel.h"
#include "klx/controls/KLXButtonControl.h"
#include "klx/controls/KLXCustomGroupBox.h"
#include "klx/controls/KLXCustomSheetControl.h"
#include "klx/controls/KLXHTMLLabel.h"
#include "klx/controls/KLXHTMLUnit.h"
#include "klx/controls/KLXPageControl.h"
#include "klx/controls/KLXPanel.h"
#include "klx/controls/KLXCustomCheckBox.h"
#include "klx/controls/KLXTechnicalLine.h"
#include "klx/core/KLXGraphUtils.h"
#include "klx/edits/KLXBaseEdit.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/PngImage.h"
#include "platform/vcl/ScrollBox.h"
#include "platform/vcl/StdCtrls.h"
#include "sky/visual/SkyGDIPPictureControl.h"
#include "sky/visual/SkyHTMLabel.h"

namespace wizard_test {

// ---- how a developer finds a control and a place --------------------------------------

inline std::string RectText(const TRect& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ") " + std::to_string(r.Width()) + "x" + std::to_string(r.Height());
}

// Its name; a control without one by its class and text.
inline std::string ControlName(TControl* c) {
  if (!c->GetName().empty()) return StringToUtf8(c->GetName());
  String caption = c->GetText();
  if (caption.size() > 30) caption = caption.substr(0, 27) + u"...";
  const std::string text = StringToUtf8(caption);
  return "unnamed " + StringToUtf8(c->ClassName()) + (text.empty() ? "" : " \"" + text + "\"");
}

// The control with its bounds and the chain of its parents.
inline std::string Describe(TControl* c) {
  std::string path;
  for (TWinControl* p = c->GetParent(); p && !dynamic_cast<TCustomForm*>(p); p = p->GetParent())
    path = ControlName(p) + (path.empty() ? "" : "/" + path);
  return ControlName(c) + " " + RectText(c->GetBoundsRect()) + (path.empty() ? "" : " in " + path);
}

// ---- texts and their room -------------------------------------------------------------

// The size of a text in a font: on one line, or wrapped at WrapWidth when it is > 0.
inline TSize TextSize(TFont* Font, const String& Text, int WrapWidth = 0, bool Prefix = true) {
  TBitmap bitmap;
  bitmap.SetSize(1, 1);
  TCanvas* canvas = bitmap.GetCanvas();
  canvas->SetFont(Font);
  RECT r{0, 0, WrapWidth, 0};
  UINT flags = DT_CALCRECT | DT_EXPANDTABS | (WrapWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE);
  if (!Prefix) flags |= DT_NOPREFIX;
  DrawText(canvas->GetHandle(), Text.c_str(), static_cast<int>(Text.size()), &r, flags);
  return TSize{r.right - r.left, r.bottom - r.top};
}

// A text a control shows, the size it needs and the room the control gives it.
struct TTextRoom {
  String text;
  TSize need{};
  TSize room{};
};

// A check box's or radio button's box and the gap before its caption.
constexpr int kCheckMarkRoom = 13 + 4;
// Where a group box's caption starts, and the frame at its right.
constexpr int kGroupCaptionIndent = 9;
constexpr int kGroupFrame = 2;
// A speed button's edge on each side.
constexpr int kButtonEdge = 1;

// The room of a speed button's caption beside (or above, below) its glyph.
inline TTextRoom SpeedButtonRoom(TSpeedButton* b) {
  TTextRoom t{b->GetCaption(), TextSize(b->GetFont(), b->GetCaption())};
  const TBitmap* glyph = b->GetGlyph();
  const int cells = std::max(1, static_cast<int>(b->GetNumGlyphs()));
  const TSize g = glyph && !glyph->GetEmpty() ? TSize{glyph->GetWidth() / cells, glyph->GetHeight()} : TSize{0, 0};
  const int spacing = g.cx > 0 ? std::max(0, b->GetSpacing()) : 0;
  const int margin = std::max(0, b->GetMargin());
  t.room = TSize{b->GetWidth() - 2 * kButtonEdge, b->GetHeight() - 2 * kButtonEdge};
  if (b->GetLayout() == blGlyphLeft || b->GetLayout() == blGlyphRight)
    t.room.cx -= g.cx + spacing + margin;
  else
    t.room.cy -= g.cy + spacing + margin;
  return t;
}

// Glyph and caption as the control last laid them out (painted), together,
// against its client area less a pixel on each side: a caption too long for
// its control pushes the block over the edges.
inline TTextRoom LaidOutRoom(TControl* c, const String& text, const TRect& textRect, const TRect& glyphRect) {
  TRect block = textRect;
  if (glyphRect.right > glyphRect.left) {
    block = TRect{std::min(block.left, glyphRect.left), std::min(block.top, glyphRect.top),
                  std::max(block.right, glyphRect.right), std::max(block.bottom, glyphRect.bottom)};
  }
  const TRect client = c->GetClientRect();
  return {text, TSize{block.Width(), block.Height()}, TSize{client.Width() - 2, client.Height()}};
}

// The text of an HTML label as its renderer laid it out, inside the label's bevel.
inline TTextRoom HtmlLabelRoom(TKLXCustomHTMLLabel* label) {
  const TKLXBevel* b = label->GetBevel();
  const int inset = b->GetBorderWidth() + b->GetWidthInner() + b->GetWidthOuter() + b->GetBorderInnerWidth();
  const TRect client = label->GetClientRect();
  return {label->GetCaption(), label->GetRender()->GetData()->GetTextSize(),
          TSize{client.Width() - 2 * inset, client.Height() - 2 * inset}};
}

// The texts a control shows with their rooms. Known is false for a control
// that shows a text this check cannot measure: the check is to learn its class.
inline std::vector<TTextRoom> TextRooms(TControl* c, bool& Known) {
  Known = true;
  std::vector<TTextRoom> rooms;
  const TRect client = c->GetClientRect();
  const TSize clientSize{client.Width(), client.Height()};
  // A label's text in the whole client area, wrapped there when it wraps.
  const auto labelRoom = [&](TFont* font, const String& text, bool wrap, bool prefix) {
    if (!text.empty()) rooms.push_back({text, TextSize(font, text, wrap ? clientSize.cx : 0, prefix), clientSize});
  };
  if (dynamic_cast<TKLXBaseEdit*>(c) || dynamic_cast<TKLXCustomSheet*>(c) || dynamic_cast<TKLXCustomSheetControl*>(c)) {
    // An edit's text scrolls; the pages' tabs are hidden.
  } else if (auto* html = dynamic_cast<TKLXCustomHTMLLabel*>(c)) {
    if (!html->GetCaption().empty()) rooms.push_back(HtmlLabelRoom(html));
  } else if (auto* klxLabel = dynamic_cast<TKLXBaseLabel*>(c)) {
    labelRoom(klxLabel->GetFont(), klxLabel->GetCaption(), klxLabel->GetMultiLine(), klxLabel->GetShowAccelChar());
  } else if (auto* klxButton = dynamic_cast<TKLXBaseGraphicButton*>(c)) {
    const String text = klxButton->GetUseCaption() ? klxButton->GetCaption() : String();
    if (!text.empty()) rooms.push_back(LaidOutRoom(c, text, klxButton->GetTextRect(), klxButton->GetGlyphRect()));
  } else if (auto* klxCheck = dynamic_cast<TKLXButtonControl*>(c)) {
    const String text = klxCheck->GetCaption();
    const TKLXWhereRect& at = klxCheck->GetItemPositions();
    if (!text.empty()) rooms.push_back(LaidOutRoom(c, text, at[KLXWhereText], at[KLXWhereGlyph]));
  } else if (auto* klxGroup = dynamic_cast<TKLXCustomGroupBox*>(c)) {
    // The radio group's items are buttons of their own.
    const String text = klxGroup->GetCaption();
    if (!text.empty())
      rooms.push_back({text, TextSize(klxGroup->GetCaptionFont(), text),
                       TSize{c->GetWidth() - 2 * klxGroup->GetCaptionOffset(), klxGroup->GetCaptionHeight()}});
  } else if (auto* klxPanel = dynamic_cast<TKLXCustomPanel*>(c)) {
    labelRoom(klxPanel->GetFont(), klxPanel->GetCaption(), false, true);
  } else if (auto* skyLabel = dynamic_cast<TSkyHTMLabel*>(c)) {
    // The laid-out HTML at the label's width against its client area.
    rooms.push_back({u"(HTML text)", skyLabel->GetSizeWithMaxWidth(clientSize.cx), clientSize});
  } else if (c->InheritsFrom("TSkyCustomGlowButton")) {
    // The caption on one line inside the button's two-pixel edges. (The
    // glow button's header and the platform's buttons name one type each.)
    const String text = c->GetText();
    if (!text.empty()) rooms.push_back({text, TextSize(c->GetFont(), text), TSize{clientSize.cx - 4, clientSize.cy}});
  } else if (dynamic_cast<TSkyGDIPPicture*>(c) || dynamic_cast<TPaintBox*>(c)) {
    // Pictures and painted areas show no text of their own.
  } else if (auto* label = dynamic_cast<TCustomLabel*>(c)) {
    labelRoom(label->GetFont(), label->GetCaption(), label->GetWordWrap(), label->GetShowAccelChar());
  } else if (auto* check = dynamic_cast<TCustomCheckBox*>(c)) {
    const String text = check->GetCaption();
    if (!text.empty())
      rooms.push_back({text, TextSize(check->GetFont(), text), TSize{clientSize.cx - kCheckMarkRoom, clientSize.cy}});
  } else if (auto* button = dynamic_cast<TSpeedButton*>(c)) {
    if (!button->GetCaption().empty()) rooms.push_back(SpeedButtonRoom(button));
  } else if (auto* group = dynamic_cast<TCustomGroupBox*>(c)) {
    // The radio group's items are radio buttons of their own.
    const String text = group->GetCaption();
    if (!text.empty()) {
      const TSize need = TextSize(group->GetFont(), text);
      rooms.push_back({text, need, TSize{c->GetWidth() - kGroupCaptionIndent - kGroupFrame, need.cy}});
    }
  } else if (auto* panel = dynamic_cast<TCustomPanel*>(c)) {
    const String text = panel->GetCaption();
    if (!text.empty()) rooms.push_back({text, TextSize(panel->GetFont(), text), clientSize});
  } else if (dynamic_cast<TCustomEdit*>(c) || dynamic_cast<TCustomComboBox*>(c) ||
             dynamic_cast<TCustomForm*>(c) || dynamic_cast<TTabSheet*>(c)) {
    // An edit's text scrolls; a form's caption is on its frame; the pages'
    // tabs are hidden.
  } else {
    Known = c->GetText().empty();
  }
  return rooms;
}

// ---- the checks --------------------------------------------------------------------------

// Two visible siblings that cover each other on purpose.
struct TAllowedOverlap {
  const char16_t* first;
  const char16_t* second;
  const char* reason;
};

class TLayoutCheck {
 public:
  explicit TLayoutCheck(std::vector<TAllowedOverlap> Allowed = {}) : FAllowed(std::move(Allowed)) {}

  // The faults of the visible controls on and under Root, one line each.
  std::vector<std::string> Faults(TWinControl* Root) {
    std::vector<std::string> faults;
    Walk(Root, faults);
    return faults;
  }

 private:
  static bool Visible(TControl* c) { return c->Showing(); }

  bool Allowed(TControl* a, TControl* b) const {
    for (const TAllowedOverlap& o : FAllowed)
      if ((a->GetName() == o.first && b->GetName() == o.second) ||
          (a->GetName() == o.second && b->GetName() == o.first))
        return true;
    return false;
  }

  void Walk(TWinControl* parent, std::vector<std::string>& faults) {
    const TRect client = parent->GetClientRect();
    // A scroll box's content may run on below its visible area.
    const bool scrolls = dynamic_cast<TScrollingWinControl*>(parent) && !dynamic_cast<TCustomForm*>(parent);
    std::vector<TControl*> shown;
    for (int i = 0; i < parent->ControlCount(); ++i)
      if (TControl* c = parent->Controls(i); Visible(c)) shown.push_back(c);
    for (TControl* c : shown) {
      CheckText(c, faults);
      const TRect b = c->GetBoundsRect();
      const bool inside = b.left >= client.left && b.right <= client.right &&
                          (scrolls || (b.top >= client.top && b.bottom <= client.bottom));
      if (!inside) faults.push_back("outside its parent: " + Describe(c) + ", parent client " + RectText(client));
      if (auto* w = dynamic_cast<TWinControl*>(c)) Walk(w, faults);
    }
    for (std::size_t i = 0; i < shown.size(); ++i)
      for (std::size_t j = i + 1; j < shown.size(); ++j) {
        const TRect a = shown[i]->GetBoundsRect(), b = shown[j]->GetBoundsRect();
        const TRect common{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                           std::min(a.bottom, b.bottom)};
        if (common.left < common.right && common.top < common.bottom && !Allowed(shown[i], shown[j]))
          faults.push_back("overlap " + RectText(common) + ": " + Describe(shown[i]) + " and " + Describe(shown[j]));
      }
  }

  static void CheckText(TControl* c, std::vector<std::string>& faults) {
    bool known = true;
    for (const TTextRoom& t : TextRooms(c, known))
      if (t.need.cx > t.room.cx || t.need.cy > t.room.cy)
        faults.push_back("text cut off: " + Describe(c) + " needs " + std::to_string(t.need.cx) + "x" +
                         std::to_string(t.need.cy) + " for \"" + StringToUtf8(t.text) + "\", has " +
                         std::to_string(t.room.cx) + "x" + std::to_string(t.room.cy));
    if (!known)
      faults.push_back("no text measure for class " + StringToUtf8(c->ClassName()) + ": " + Describe(c));
  }

  std::vector<TAllowedOverlap> FAllowed;
};

// ---- screen pictures ---------------------------------------------------------------------

// Pixels as 0xRRGGBB, row by row.
struct TScreenImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;
};

inline void SavePng(const TScreenImage& image, const std::filesystem::path& path) {
  TSurface surface(image.width, image.height);
  for (std::size_t i = 0; i < image.rgb.size(); ++i) surface.pixels[i] = 0xFF000000u | image.rgb[i];
  TPngImage png;
  png.SetPixels(surface);
  std::filesystem::create_directories(path.parent_path());
  png.SaveToFile(Utf8ToString(path.string()));
}

// Empty when the file is missing.
inline TScreenImage LoadPng(const std::filesystem::path& path) {
  TScreenImage image;
  if (!std::filesystem::exists(path)) return image;
  TPngImage png;
  png.LoadFromFile(Utf8ToString(path.string()));
  const TSurface& s = png.GetPixels();
  image.width = s.width;
  image.height = s.height;
  for (std::uint32_t p : s.pixels) image.rgb.push_back(p & 0xFFFFFFu);
  return image;
}

// Anti-aliased edges may shift a little with the font engine: a pixel counts
// as different only past this difference in one channel, and a picture only
// when more than this share of its pixels differ. A changed word differs in
// more pixels than that.
constexpr int kChannelTolerance = 48;
constexpr double kDifferingShare = 0.0002;

struct TImageComparison {
  bool same = false;
  int differing = 0;
  // The actual picture faded, the differing pixels in red.
  TScreenImage diff;
};

inline TImageComparison CompareImages(const TScreenImage& actual, const TScreenImage& approved) {
  TImageComparison result;
  if (actual.width != approved.width || actual.height != approved.height) {
    result.differing = actual.width * actual.height;
    result.diff = actual;
    return result;
  }
  result.diff = actual;
  const auto channel = [](std::uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); };
  for (std::size_t i = 0; i < actual.rgb.size(); ++i) {
    const std::uint32_t a = actual.rgb[i], b = approved.rgb[i];
    int most = 0;
    for (int shift : {0, 8, 16}) most = std::max(most, std::abs(channel(a, shift) - channel(b, shift)));
    if (most > kChannelTolerance) {
      ++result.differing;
      result.diff.rgb[i] = 0xFF0000u;
    } else {
      // A faded grey of the actual pixel, so that the red stands out.
      const int grey = 160 + (channel(a, 0) + channel(a, 8) + channel(a, 16)) / 3 * 95 / 255;
      result.diff.rgb[i] = static_cast<std::uint32_t>(grey * 0x010101);
    }
  }
  result.same = result.differing <= static_cast<int>(kDifferingShare * static_cast<double>(actual.rgb.size()));
  return result;
}

// ---- contrast ----------------------------------------------------------------------------

// The relative luminance of a 0xRRGGBB colour (sRGB), 0 for black to 1 for white.
inline double Luminance(std::uint32_t rgb) {
  const auto linear = [](std::uint32_t channel) {
    const double c = static_cast<double>(channel & 0xFF) / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(rgb >> 16) + 0.7152 * linear(rgb >> 8) + 0.0722 * linear(rgb);
}

// The contrast ratio of two colours, 1 (the same) to 21 (black on white).
inline double ContrastRatio(std::uint32_t a, std::uint32_t b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A TColor (system colours resolved) as 0xRRGGBB.
inline std::uint32_t ScreenRgb(TColor Color) {
  const auto c = static_cast<std::uint32_t>(ColorToRGB(Color));
  return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

// Text, and the technical lines that lead the eye, must stand out from what
// lies behind them: a contrast ratio of at least 3:1 between the colour a
// control draws in and its background as the screen shows it. The background
// is read around the control's edge (inside a button's frame, right of a
// check box's mark), where its texts and lines leave room; its middle colour
// by luminance counts, so that a few pixels of text touching the edge do not.
class TContrastCheck {
 public:
  static constexpr double kLeastRatio = 3.0;

  // The faults of the visible, enabled controls under Root; Picture is the
  // client area of Form on the screen.
  std::vector<std::string> Faults(TWinControl* Root, TCustomForm* Form, const TScreenImage& Picture) {
    std::vector<std::string> faults;
    FOrigin = Form->ClientToScreen(TPoint{0, 0});
    Walk(Root, Picture, faults);
    return faults;
  }

 private:
  struct TInk {
    std::uint32_t rgb;
    TRect edge;  // in the control's client coordinates
  };

  static std::optional<TInk> InkOf(TControl* c) {
    const TRect all{0, 0, c->GetWidth(), c->GetHeight()};
    constexpr int kButtonFrame = 3, kCheckMarkRoom = 20;
    if (auto* line = dynamic_cast<TKLXTechnicalLine*>(c)) return TInk{ScreenRgb(line->GetLineSettings()->GetColor()), all};
    if (auto* label = dynamic_cast<TCustomLabel*>(c)) {
      if (label->GetCaption().empty()) return std::nullopt;
      return TInk{ScreenRgb(label->GetFont()->GetColor()), all};
    }
    if (auto* html = dynamic_cast<TKLXCustomHTMLLabel*>(c)) return TInk{ScreenRgb(html->GetFont()->GetColor()), all};
    if (auto* check = dynamic_cast<TKLXCustomCheckBox*>(c)) {
      if (check->GetCaption().empty()) return std::nullopt;
      return TInk{ScreenRgb(check->GetFont()->GetColor()), TRect{kCheckMarkRoom, 0, all.right, all.bottom}};
    }
    if (auto* button = dynamic_cast<TKLXBaseGraphicButton*>(c)) {
      if (button->GetCaption().empty()) return std::nullopt;
      return TInk{ScreenRgb(button->GetFont()->GetColor()),
                  TRect{kButtonFrame, kButtonFrame, all.right - kButtonFrame, all.bottom - kButtonFrame}};
    }
    return std::nullopt;
  }

  void Walk(TWinControl* parent, const TScreenImage& picture, std::vector<std::string>& faults) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
      TControl* c = parent->Controls(i);
      if (!c->Showing()) continue;
      if (auto* w = dynamic_cast<TWinControl*>(c)) Walk(w, picture, faults);
      // Disabled texts are meant to recede.
      if (!c->GetEnabled()) continue;
      const std::optional<TInk> ink = InkOf(c);
      if (!ink) continue;
      const std::vector<std::uint32_t> ring = EdgePixels(c, ink->edge, picture);
      if (ring.empty()) continue;
      std::vector<std::pair<double, std::uint32_t>> byLuminance;
      for (std::uint32_t p : ring) byLuminance.emplace_back(Luminance(p), p);
      std::nth_element(byLuminance.begin(), byLuminance.begin() + static_cast<std::ptrdiff_t>(byLuminance.size() / 2),
                       byLuminance.end());
      const std::uint32_t background = byLuminance[byLuminance.size() / 2].second;
      const double ratio = ContrastRatio(ink->rgb, background);
      if (ratio < kLeastRatio) {
        char text[160];
        std::snprintf(text, sizeof text, "too little contrast %.2f:1 of #%06X on #%06X: ", ratio, ink->rgb, background);
        faults.push_back(text + Describe(c));
      }
    }
  }

  // The pixels along the rectangle's edge, as far as they are on the picture.
  std::vector<std::uint32_t> EdgePixels(TControl* c, const TRect& edge, const TScreenImage& picture) const {
    const TPoint at = c->ClientToScreen(TPoint{edge.left, edge.top});
    const int left = at.x - FOrigin.x, top = at.y - FOrigin.y;
    const int right = left + edge.Width() - 1, bottom = top + edge.Height() - 1;
    std::vector<std::uint32_t> ring;
    const auto take = [&](int x, int y) {
      if (x >= 0 && y >= 0 && x < picture.width && y < picture.height)
        ring.push_back(picture.rgb[static_cast<std::size_t>(y) * picture.width + x]);
    };
    if (right < left || bottom < top) return ring;
    for (int x = left; x <= right; ++x) {
      take(x, top);
      if (bottom != top) take(x, bottom);
    }
    for (int y = top + 1; y < bottom; ++y) {
      take(left, y);
      if (right != left) take(right, y);
    }
    return ring;
  }

  TPoint FOrigin{};
};

}  // namespace wizard_test
