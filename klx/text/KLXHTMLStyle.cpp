// The style stacks and SetStyle.
#include "klx/text/KLXHTMLStyle.h"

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
}

const String& TKLXHTMLStyle::GetBaseFontSize() const {
  static const String kDefault(kDefaultBaseFontSize);
  const String& top = FBaseFontSize.Top();
  return top.empty() ? kDefault : top;
}

void TKLXHTMLStyle::SetFontStyle(TFontStyles aValue) {
  FFontStyle.Pop();
  FFontStyle.Push(aValue);
}

void TKLXHTMLStyle::SetStyle(TKLXText* aText) const {
  const TFontStyles style = GetFontStyle();
  if (!style.Empty()) aText->FontStyle = style;
  // The texts are shared with the stacks, not copied for every word.
  static const TKLXNodeString kDefaultBase(kDefaultBaseFontSize);
  const TKLXNodeString& size = FFontSize.TopField();
  const TKLXNodeString& base = FBaseFontSize.TopField();
  aText->FontSize = !size.empty() ? size : !base.empty() ? base : kDefaultBase;
  const TKLXNodeString& face = FFontFace.TopField();
  if (!face.empty()) {
    aText->FontFace = face;
  } else {
    const TKLXNodeString& baseFace = FBaseFontFace.TopField();
    if (!baseFace.empty()) aText->FontFace = baseFace;
  }
  aText->FontColor = GetFontColor();
  if (aText->FontColor == clDefault && GetBaseFontColor() != clDefault) aText->FontColor = GetBaseFontColor();
  aText->Link = GetLink();
  aText->HREF = FHREF.TopField();
  aText->TextStyle = GetTextStyle();
  aText->LightColor = GetLightColor();
  aText->LightDepth = GetLightDepth();
  aText->ShadowColor = GetShadowColor();
  aText->ShadowDepth = GetShadowDepth();
  aText->SubscriptStyle = GetSubscriptStyle();
}
