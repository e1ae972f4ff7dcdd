// The style stacks and SetStyle.
#include "klx/text/KLXHTMLStyle.h"

#include <algorithm>

void TKLXHTMLStyle::Clear() {
  FFontFace.Clear();
  FFontSize.Clear();
  FBaseFontSize.Clear();
  FBaseFontFace.Clear();
  FBaseFontColor.Clear();
  FFontColor.Clear();
  FFontStyle.Clear();
  FShadowColor.Clear();
  FShadowDepth.Clear();
  FLightColor.Clear();
  FLightDepth.Clear();
  FTextStyle.Clear();
  FSubscriptStyle.Clear();
  FLink.Clear();
  FHREF.Clear();
  FLastBase = FLastFormat = TKLXTextFormatRef();
  Touch();
}

const String& TKLXHTMLStyle::GetBaseFontSize() const {
  static const String kDefault(kDefaultBaseFontSize);
  const String& top = FBaseFontSize.Top();
  return top.empty() ? kDefault : top;
}

void TKLXHTMLStyle::SetFontStyle(TFontStyles aValue) {
  FFontStyle.Pop();
  FFontStyle.Push(aValue);
  Touch();
}

const TKLXTextFormatRef& TKLXHTMLStyle::ShareFormat(const TKLXTextFormat& aFormat) const {
  // The words of a run of one look share it, and so do the runs of the
  // looks used most: a document switches between a few of them over and over.
  if (!FFormats.empty() && *FFormats.back() == aFormat) return FFormats.back();
  auto it = std::find_if(FFormats.begin(), FFormats.end(),
                         [&](const TKLXTextFormatRef& aKnown) { return *aKnown == aFormat; });
  if (it != FFormats.end()) {
    std::rotate(it, it + 1, FFormats.end());  // the last one used is tried first
  } else {
    if (FFormats.size() == kSharedFormats) FFormats.erase(FFormats.begin());
    FFormats.emplace_back(aFormat);
  }
  return FFormats.back();
}

void TKLXHTMLStyle::SetStyle(TKLXText* aText) const {
  aText->Link = GetLink();
  aText->SetHREF(FHREF.TopField());
  if (FLastVersion == FVersion && aText->Format.SameAs(FLastBase)) {
    aText->Format = FLastFormat;
    return;
  }
  FLastBase = aText->Format;
  TKLXTextFormat f = *aText->Format;
  const TFontStyles style = GetFontStyle();
  if (!style.Empty()) f.FontStyle = style;
  // The texts are shared with the stacks, not copied for every word.
  static const TKLXNodeString kDefaultBase(kDefaultBaseFontSize);
  const TKLXNodeString& size = FFontSize.TopField();
  const TKLXNodeString& base = FBaseFontSize.TopField();
  f.FontSize = !size.empty() ? size : !base.empty() ? base : kDefaultBase;
  const TKLXNodeString& face = FFontFace.TopField();
  if (!face.empty()) {
    f.FontFace = face;
  } else {
    const TKLXNodeString& baseFace = FBaseFontFace.TopField();
    if (!baseFace.empty()) f.FontFace = baseFace;
  }
  f.FontColor = GetFontColor();
  if (f.FontColor == clDefault && GetBaseFontColor() != clDefault) f.FontColor = GetBaseFontColor();
  f.TextStyle = GetTextStyle();
  f.LightColor = GetLightColor();
  f.LightDepth = GetLightDepth();
  f.ShadowColor = GetShadowColor();
  f.ShadowDepth = GetShadowDepth();
  f.SubscriptStyle = GetSubscriptStyle();
  aText->Format = ShareFormat(f);
  FLastFormat = aText->Format;
  FLastVersion = FVersion;
}
