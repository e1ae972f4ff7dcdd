// The task dialog's owner-drawn button (command links and the expand button)
// and the text helpers that split and measure multi-line captions.
#include <algorithm>

#include "platform/classes/ClassRegistry.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "sky/visual/SkyGDIPPicture.h"
#include "sky/visual/SkyGPObjects.h"
#include "sky/visual/SkyMetroTaskDialog.h"
#include "sky/visual/SkyMetroTaskDialogInternal.h"

namespace {

// Pixel sizes that Paint, TextStart and GetMultiLineTextSize share. The text offset has to stay
// larger than the picture box: 27 against 24 leaves 3 pixels between the box and the caption.
constexpr int kPictureBox = 24;         // the tinted picture's box beside the caption
constexpr int kPictureTop = 12;
constexpr int kTextAfterPicture = 27;
constexpr int kCaptionInset = 4;        // picture or bitmap from the left edge with a caption
constexpr int kHeadingGap = 4;          // below the heading line
constexpr int kLineGap = 2;             // below every further line

// A carriage return or a line feed: a line break in a caption.
bool HasCarriageReturn(const String& s) { return s.find_first_of(u"\r\n") != String::npos; }

}  // namespace

// ---- text helpers ------------------------------------------------------------------------

String TrimSpaces(const String& Text) {
  // Only the space character is trimmed; tabs and line breaks stay. A text of nothing but spaces
  // gives an empty string, which is what lets the loop in SplitLines come to an end.
  const std::size_t first = Text.find_first_not_of(u' ');
  if (first == String::npos) return String();
  const std::size_t last = Text.find_last_not_of(u' ');
  return Text.substr(first, last - first + 1);
}

bool HasLineBreak(const String& Text) {
  // The break searched for here is two characters, a backslash and an "n", as typed into a
  // property. A real carriage return or line feed is not found by this test, so callers that care
  // about both also ask HasCarriageReturn.
  const std::size_t at = Text.find(u"\\n");
  // A drive colon before a backslash and an "n" is a path, not a break.
  return at != String::npos && !(at > 0 && Text[at - 1] == u':');
}

// Appends the lines to List without clearing it first. Breaks in the middle keep their empty
// lines, while a break at the very end adds none: "A\n\nB" gives "A", "" and "B", but "A\n" gives
// just "A". A text without any break is added as it stands, untrimmed.
void SplitLines(const String& Text, TStrings* List) {
  if (Text.empty() || !List) return;
  if (!HasLineBreak(Text) && !HasCarriageReturn(Text)) {
    List->Add(Text);
    return;
  }
  String rest = TrimSpaces(Text);
  while (!rest.empty()) {
    // The first break: a "\n" pair, CR LF, a lone CR or a lone LF.
    const std::size_t nl = rest.find(u"\\n");
    const std::size_t cr = rest.find_first_of(u"\r\n");
    String line;
    if (nl != String::npos && (cr == String::npos || nl < cr)) {
      line = rest.substr(0, nl);
      rest.erase(0, nl + 2);
    } else if (cr != String::npos) {
      line = rest.substr(0, cr);
      // CR LF has to go as one break. If just the CR were removed, the LF would be found on the
      // next pass and add an empty line.
      const bool pair = rest[cr] == u'\r' && cr + 1 < rest.size() && rest[cr + 1] == u'\n';
      rest.erase(0, cr + (pair ? 2 : 1));
    } else {
      line = rest;
      rest.clear();
    }
    List->Add(TrimSpaces(line));
    rest = TrimSpaces(rest);
  }
}

void GetMultiLineTextSize(TCanvas* Canvas, const String& Text, TFont* HeadingFont, TFont* NormalFont, UINT Flags,
                          int& Width, int& Height, bool CommandLink) {
  // Width and Height should come in as 0: with an empty first line nothing sets them, and the
  // later lines add to what the caller passed. A command link gets extra room. With a heading of
  // 100 by 15 and a second line of 120 by 13, Width is max(108, 128) = 128 and Height is 15 + 10 +
  // 13 + 2 = 40. Without any line break the plain text size is returned, whatever CommandLink
  // says.
  if (!Canvas) return;
  TFont saved;
  // The measuring lambda replaces the canvas font for each line, so the current font is kept here
  // and put back at the end. Paint passes its own canvas and relies on that.
  saved.Assign(Canvas->GetFont());
  Flags |= DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS;
  auto measure = [&](const String& s, TFont* font) {
    Canvas->SetFont(font);
    RECT r{0, 0, 0, 0};
    DrawTextW(Canvas->GetHandle(), s.c_str(), -1, &r, Flags);
    return TSize{r.right - r.left, r.bottom - r.top};
  };
  if (HasLineBreak(Text) || HasCarriageReturn(Text)) {
    TStringList lines;
    SplitLines(Text, &lines);
    for (int i = 0; i < lines.GetCount(); ++i) {
      const String line = TrimSpaces(lines[i]);
      if (line.empty()) continue;
      if (i == 0) {
        const TSize s = measure(line, HeadingFont);
        Width = s.cx + (CommandLink ? 8 : 0);
        Height = s.cy + (CommandLink ? 10 : 0);
        continue;
      }
      const TSize s = measure(line, NormalFont);
      if (CommandLink) {
        Height += s.cy + kLineGap;
        Width = std::max(Width, s.cx + 8);
      } else {
        Height += s.cy;
        Width = std::max(Width, s.cx);
      }
    }
  } else {
    const TSize s = measure(Text, HeadingFont);
    Width = s.cx;
    Height = s.cy;
  }
  Canvas->SetFont(&saved);
}

// ---- the button --------------------------------------------------------------------------

ORV_COMPONENT_IMPL_PUBLISHED(TTaskDialogButton, TCustomControl) {
  // Declared as the constructor starts it, so that form data keeps the other value.
  p.Bool("ParentShowHint", &TTaskDialogButton::GetParentShowHint, &TTaskDialogButton::SetParentShowHint, false);
  using B = TTaskDialogButton;
  // The value after each setter is the default, which form data leaves out. A default here has to
  // agree with the value the field starts with, or a button read back from form data would differ
  // from the one saved.
  p.Object("Picture", &B::GetPicture, &B::SetPicture)
      .Object("PictureHot", &B::GetPictureHot, &B::SetPictureHot)
      .Object("PictureDown", &B::GetPictureDown, &B::SetPictureDown)
      .Object("PictureDisabled", &B::GetPictureDisabled, &B::SetPictureDisabled)
      .Object("GDIPPicture", &B::GetGDIPPicture, &B::SetGDIPPicture)
      .Object("HeadingFont", &B::GetHeadingFont, &B::SetHeadingFont)
      .Int("BackColor", &B::GetBackColor, &B::SetBackColor, clNone, TypeInfoColor())
      .Int("BorderColor", &B::GetBorderColor, &B::SetBorderColor, clNone, TypeInfoColor())
      .Int("BorderColorHot", &B::GetBorderColorHot, &B::SetBorderColorHot, clNone, TypeInfoColor())
      .Int("BorderColorDown", &B::GetBorderColorDown, &B::SetBorderColorDown, clNone, TypeInfoColor())
      .Int("ModalResult", &B::GetModalResult, &B::SetModalResult, mrNone);
}
// Form data creates it by its class name.
ORV_UNIT(TTaskDialogButtonClass, UnitLevel::SkyVisual, 5, [] { RegisterClass(TTaskDialogButton::StaticClass()); },
         [] { UnRegisterClass(TTaskDialogButton::StaticClass()); });

TTaskDialogButton::TTaskDialogButton(TComponent* AOwner)
    : TCustomControl(AOwner),
      FGlyph(std::make_unique<TBitmap>()),
      FGlyphDisabled(std::make_unique<TBitmap>()),
      FGlyphDown(std::make_unique<TBitmap>()),
      FGlyphHot(std::make_unique<TBitmap>()),
      FHeadingFont(std::make_unique<TFont>()),
      FGDIPPicture(std::make_unique<TGDIPPicture>()) {
  // The getters hand out the bitmaps themselves, so a caller can change one without going through
  // a setter. This handler repaints the button in that case too.
  FGlyph->OnChange = [this](TObject*) { Invalidate(); };
  FGlyphDisabled->OnChange = [this](TObject*) { Invalidate(); };
  SetBounds(0, 0, 23, 22);
  SetShowHint(false);
}

TTaskDialogButton::~TTaskDialogButton() = default;

void TTaskDialogButton::SetPicture(TBitmap* Value) {
  FGlyph->Assign(Value);
  Invalidate();
}
// The hot and down pictures are stored without a repaint. They show while the mouse is over the
// button or pressed, and the mouse handlers invalidate on those changes. Code that swaps them at
// another time must call Invalidate itself, as LoadExpandGlyphs does.
void TTaskDialogButton::SetPictureHot(TBitmap* Value) { FGlyphHot->Assign(Value); }
void TTaskDialogButton::SetPictureDown(TBitmap* Value) { FGlyphDown->Assign(Value); }
void TTaskDialogButton::SetPictureDisabled(TBitmap* Value) {
  FGlyphDisabled->Assign(Value);
  Invalidate();
}
void TTaskDialogButton::SetGDIPPicture(TGDIPPicture* Value) {
  FGDIPPicture->Assign(Value);
  Invalidate();
}
void TTaskDialogButton::SetHeadingFont(TFont* Value) { FHeadingFont->Assign(Value); }
void TTaskDialogButton::SetBackColor(TColor Value) {
  FBackColor = Value;
  Invalidate();
}

void TTaskDialogButton::Click() {
  // The form's result is set before the inherited Click, so an OnClick handler finds it in place
  // and can still change it. With mrNone, as on the expand button, a click leaves the dialog open.
  if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(FModalResult);
  TCustomControl::Click();
}

void TTaskDialogButton::KeyPress(Char& Key) {
  // The inherited call comes first and Key is passed by reference, so a handler that changes the
  // key to 0 keeps the click from happening.
  TCustomControl::KeyPress(Key);
  if (Key == u' ' || Key == u'\r') Click();
}

void TTaskDialogButton::WMGetDlgCode(TMessage& M) {
  // Enter on a focused command link is its own.
  M.Result = DLGC_WANTALLKEYS;
}

void TTaskDialogButton::DoEnter() {
  TCustomControl::DoEnter();
  // Paint chooses the frame by Focused(), so the button has to be redrawn when the focus arrives,
  // and again when it leaves in DoExit.
  Invalidate();
}

void TTaskDialogButton::DoExit() {
  TCustomControl::DoExit();
  Invalidate();
}

void TTaskDialogButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button == mbLeft) {
    FMouseDown = true;
    Invalidate();
  }
}

void TTaskDialogButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  // Cleared on the release of any mouse button, although only the left one sets it.
  FMouseDown = false;
  Invalidate();
}

void TTaskDialogButton::CMMouseEnter(TMessage& M) {
  FMouseInControl = true;
  if (FAutoFocus && CanFocus()) SetFocus();
  Invalidate();
  TCustomControl::CMMouseEnter(M);
}

void TTaskDialogButton::CMMouseLeave(TMessage& M) {
  FMouseInControl = false;
  Invalidate();
  TCustomControl::CMMouseLeave(M);
}

// Gives the caption's left edge by the same sums as Paint, so the two must be changed together.
// With a caption, a GDI+ picture gives 4 + 27 = 31, a 16 pixel wide bitmap gives 4 + 16 + 3 = 23,
// and no picture gives 2. Without a caption the picture is centred and the result follows from
// there.
int TTaskDialogButton::TextStart() {
  const bool caption = !GetCaption().empty();
  if (!FGDIPPicture->GetEmpty()) {
    FGDIPPicture->GetImageSizes();
    const int x0 = caption ? kCaptionInset : (GetWidth() - FGDIPPicture->GetWidth()) / 2;
    return x0 + kTextAfterPicture;
  }
  if (!FGlyph->GetEmpty()) {
    const int x0 = caption ? kCaptionInset : (GetWidth() - FGlyph->GetWidth()) / 2;
    return x0 + FGlyph->GetWidth() + 3;
  }
  return 2;
}

// The picture in the hot border colour: every pixel takes the tint's red,
// green and blue and keeps its own alpha.
void TTaskDialogButton::DrawTinted(const TRect& Box) {
  // The box loses 2 pixels on each side and the largest centred square in the rest takes the
  // picture, so a box that isn't square doesn't distort it. A box of 24 by 24 gives a 20 pixel
  // square; one of 24 by 30 gives the same square, moved down by 3.
  TRect r = Rect(Box.left + 2, Box.top + 2, Box.right - 2, Box.bottom - 2);
  const int side = std::min(r.Width(), r.Height());
  const TRect square = Rect(r.left + (r.Width() - side) / 2, r.top + (r.Height() - side) / 2,
                     r.left + (r.Width() - side) / 2 + side, r.top + (r.Height() - side) / 2 + side);
  // The stream is declared before the image and so outlives it. It must be rewound after saving,
  // because the image is read from the current position.
  TMemoryStream stream;
  FGDIPPicture->SaveToStream(&stream);
  stream.SetPosition(0);
  TGPImage image(&stream);
  const ARGB tint = ARGBFromColorAlpha(255, static_cast<TColor>(ColorToRGB(FBorderColorHot)));
  ColorMatrix matrix;
  // GDI+ multiplies each pixel, as the row (R, G, B, A, 1), by this matrix. Row 3 carries the
  // alpha through and row 4 adds a constant from 0 to 1 to each colour: a tint of 255, 128, 0 adds
  // 1, about 0.5 and 0.
  matrix.m[3][3] = 1;
  matrix.m[4][0] = ARGBRed(tint) / 255.0f;
  matrix.m[4][1] = ARGBGreen(tint) / 255.0f;
  matrix.m[4][2] = ARGBBlue(tint) / 255.0f;
  TGPImageAttributes attributes;
  attributes.SetColorMatrix(matrix);
  TGPGraphics g(GetCanvas()->GetHandle());
  g.SetSmoothingMode(SmoothingModeAntiAlias);
  g.DrawImage(&image, GPRectFOf(square.left, square.top, side, side), 0, 0, image.GetWidth(), image.GetHeight(),
              UnitPixel, &attributes);
}

void TTaskDialogButton::Paint() {
  TCanvas* c = GetCanvas();
  const TRect R = GetClientRect();
  if (FBackColor != clNone) {
    c->GetBrush()->SetColor(FBackColor);
    c->GetPen()->SetColor(FBackColor);
    c->FillRect(R);
  }
  // Later tests win. Pressed comes before hovered, a disabled button loses its frame, and the
  // focus overrides them all, so a focused button under the mouse has the pressed colour and not
  // the hot one.
  TColor frame = clNone;
  if (FMouseDown) frame = FBorderColorDown;
  else if (FMouseInControl) frame = FBorderColorHot;
  if (!GetEnabled()) frame = clNone;
  if (Focused()) frame = FBorderColorDown;

  TBitmap* glyph = FGlyph.get();
  // A state's picture is used only when it has been set; otherwise the normal one stays. The
  // disabled picture is tested last and so wins over hot and down.
  if (FMouseDown && !FGlyphDown->GetEmpty()) glyph = FGlyphDown.get();
  else if (FMouseInControl && !FGlyphHot->GetEmpty()) glyph = FGlyphHot.get();
  if (!GetEnabled() && !FGlyphDisabled->GetEmpty()) glyph = FGlyphDisabled.get();

  const String caption = GetCaption();
  const bool hasCaption = !caption.empty();
  int textStart = R.left + 2;
  if (!FGDIPPicture->GetEmpty()) {
    FGDIPPicture->GetImageSizes();
    const int x0 = hasCaption ? kCaptionInset : (GetWidth() - FGDIPPicture->GetWidth()) / 2;
    // The box starts 12 pixels below the top of the centred picture. For a picture 48 high in a
    // button 60 high, y0 is 6 and the 24 pixel box runs from 18 to 42, which is the middle of the
    // button.
    const int y0 = (GetHeight() - FGDIPPicture->GetHeight()) / 2;
    DrawTinted(Rect(x0, y0 + kPictureTop, x0 + kPictureBox, y0 + kPictureTop + kPictureBox));
    textStart = x0 + kTextAfterPicture;
  } else if (!glyph->GetEmpty()) {
    const int x0 = hasCaption ? kCaptionInset : (GetWidth() - glyph->GetWidth()) / 2;
    glyph->SetTransparent(true);
    c->Draw(x0, (GetHeight() - glyph->GetHeight()) / 2, glyph);
    textStart = x0 + glyph->GetWidth() + 3;
  }

  if (hasCaption) {
    // With a clear brush the text is drawn without a filled background, so what lies behind the
    // caption stays visible.
    c->GetBrush()->SetStyle(bsClear);
    if (!HasLineBreak(caption) && !HasCarriageReturn(caption)) {
      c->SetFont(FHeadingFont.get());
      RECT r{textStart, R.top, R.right, R.bottom};
      DrawTextW(c->GetHandle(), caption.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS);
    } else {
      TStringList lines;
      SplitLines(caption, &lines);
      int w = 0, hT = 0;
      GetMultiLineTextSize(c, caption, FHeadingFont.get(), GetFont(), 0, w, hT, true);
      // The block is centred by its measured height and moved down by 2. In a button 60 high a
      // block of 40 starts at 12. The measure must use the same two fonts as the loop below, or
      // the text would sit off centre.
      int y = (GetHeight() - hT) / 2 + 2;
      for (int i = 0; i < lines.GetCount(); ++i) {
        const String line = lines[i];
        if (i == 0) {
          if (line.empty()) continue;
          c->SetFont(FHeadingFont.get());
          // The height of "gh" covers letters that reach up and down, so the line pitch doesn't
          // depend on the words in a line. A heading of 15 at y 12 puts the next line at 12 + 15 +
          // 4 = 31.
          RECT r{textStart, y, R.right, y + c->TextHeight(u"gh")};
          DrawTextW(c->GetHandle(), line.c_str(), -1, &r, DT_SINGLELINE | DT_EXPANDTABS);
          y += c->TextHeight(u"gh") + kHeadingGap;
        } else {
          c->SetFont(GetFont());
          RECT r{textStart, y, R.right, y + c->TextHeight(u"gh")};
          DrawTextW(c->GetHandle(), line.c_str(), -1, &r, DT_SINGLELINE | DT_EXPANDTABS);
          y += c->TextHeight(u"gh") + kLineGap;
        }
      }
    }
  }
  if (frame != clNone) {
    c->GetBrush()->SetStyle(bsClear);
    // The frame is drawn last so that neither background nor picture covers it, and with a clear
    // brush so that it doesn't fill the button.
    c->GetPen()->SetColor(frame);
    c->RoundRect(R.left, R.top, R.right, R.bottom, 2, 2);
  }
}

// ---- shared helpers ----------------------------------------------------------------------

namespace skytask {

String HtmlBreaks(const String& s) {
  String out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Unlike HasLineBreak, this also takes a backslash with a capital "N". The index moves one
    // further so that the letter isn't copied after the tag: "a\nb" becomes "a<br>b".
    if (s[i] == u'\\' && i + 1 < s.size() && (s[i + 1] == u'n' || s[i + 1] == u'N')) {
      out += u"<br>";
      ++i;
    } else if (s[i] == u'\n') {
      out += u"<br>";
    } else if (s[i] == u'\r') {
      // CR LF is one break.
      if (i + 1 >= s.size() || s[i + 1] != u'\n') out += u"<br>";
    } else {
      out += s[i];
    }
  }
  return out;
}

String PlainBreaks(const String& s) {
  // Text without a break by HasLineBreak's rule comes back unchanged, so a path such as "C:\new"
  // keeps its backslash. Otherwise each pair becomes a carriage return, at which DrawText starts a
  // new line.
  if (!HasLineBreak(s)) return s;
  String out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'\\' && i + 1 < s.size() && s[i + 1] == u'n') {
      out += u'\r';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Name, size and style are all set on each call, so calling it again also undoes the bold style or
// a button's font that was put on the canvas for one measurement. The colour is left alone.
void SetMetroFont(TCanvas* c, int size, bool bold) {
  c->GetFont()->SetName(GetDefaultUIFontName());
  c->GetFont()->SetSize(size);
  c->GetFont()->SetStyle(bold ? TFontStyles{fsBold} : TFontStyles{});
}

}  // namespace skytask
