// The style stacks of the HTML parser: nested formatting tags open and close
// style areas, one stack per style attribute, and every word made in between
// takes the values on top of the stacks.
#pragma once
#include <cstdint>
#include <vector>

#include "klx/text/KLXParsedText.h"

class TKLXStringStack {
 public:
  void Push(const String& aValue) { FItems.emplace_back(aValue); }
  void Pop() {
    if (!FItems.empty()) FItems.pop_back();
  }
  // The empty string when the stack is empty; valid until the next change.
  const String& Top() const { return TopField().Str(); }
  // The same as a node's field holds it: the words take it without a copy.
  const TKLXNodeString& TopField() const {
    static const TKLXNodeString kEmpty;
    return FItems.empty() ? kEmpty : FItems.back();
  }
  void Clear() { FItems.clear(); }
  Integer Count() const { return static_cast<Integer>(FItems.size()); }

 private:
  std::vector<TKLXNodeString> FItems;  // the top is the last item
};

// -10000 stands for "nothing pushed": a pushed -10000 reads as empty.
class TKLXIntegerStack {
 public:
  static constexpr Integer kEmpty = -10000;
  void Push(Integer aValue) { FItems.push_back(aValue); }
  void Pop() {
    if (!FItems.empty()) FItems.pop_back();
  }
  Integer Top() const { return FItems.empty() ? kEmpty : FItems.back(); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<Integer> FItems;
};

class TKLXFontStyleStack {
 public:
  void Push(TFontStyles aValue) { FItems.push_back(aValue); }
  void Pop() {
    if (!FItems.empty()) FItems.pop_back();
  }
  TFontStyles Top() const { return FItems.empty() ? TFontStyles() : FItems.back(); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<TFontStyles> FItems;
};

class TKLXHTMLStyle {
 public:
  // The point size that stands for an empty base-size stack (HTML size 1).
  static constexpr const char16_t* kDefaultBaseFontSize = u"10";

  void Clear();

  void OpenFontFaceArea(const String& aFontFace) {
    FFontFace.Push(aFontFace);
    Touch();
  }
  void CloseFontFaceArea() {
    FFontFace.Pop();
    Touch();
  }
  void OpenFontSizeArea(const String& aFontSize) {
    FFontSize.Push(aFontSize);
    Touch();
  }
  void CloseFontSizeArea() {
    FFontSize.Pop();
    Touch();
  }
  void OpenBaseFontSizeArea(const String& aFontSize) {
    FBaseFontSize.Push(aFontSize);
    Touch();
  }
  void CloseBaseFontSizeArea() {
    FBaseFontSize.Pop();
    Touch();
  }
  void OpenBaseFontFaceArea(const String& aFontFace) {
    FBaseFontFace.Push(aFontFace);
    Touch();
  }
  void CloseBaseFontFaceArea() {
    FBaseFontFace.Pop();
    Touch();
  }
  void OpenBaseFontColorArea(TColor aFontColor) {
    FBaseFontColor.Push(aFontColor);
    Touch();
  }
  void CloseBaseFontColorArea() {
    FBaseFontColor.Pop();
    Touch();
  }
  void OpenFontColorArea(TColor aFontColor) {
    FFontColor.Push(aFontColor);
    Touch();
  }
  void CloseFontColorArea() {
    FFontColor.Pop();
    Touch();
  }
  void OpenFontStyleArea(TFontStyles aFontStyle) {
    FFontStyle.Push(aFontStyle);
    Touch();
  }
  void CloseFontStyleArea() {
    FFontStyle.Pop();
    Touch();
  }
  void OpenShadowColorArea(TColor aColor) {
    FShadowColor.Push(aColor);
    Touch();
  }
  void CloseShadowColorArea() {
    FShadowColor.Pop();
    Touch();
  }
  void OpenShadowDepthArea(BYTE aDepth) {
    FShadowDepth.Push(aDepth);
    Touch();
  }
  void CloseShadowDepthArea() {
    FShadowDepth.Pop();
    Touch();
  }
  void OpenLightColorArea(TColor aColor) {
    FLightColor.Push(aColor);
    Touch();
  }
  void CloseLightColorArea() {
    FLightColor.Pop();
    Touch();
  }
  void OpenLightDepthArea(BYTE aDepth) {
    FLightDepth.Push(aDepth);
    Touch();
  }
  void CloseLightDepthArea() {
    FLightDepth.Pop();
    Touch();
  }
  void OpenTextStyleArea(TKLXTextStyle aTextStyle) {
    FTextStyle.Push(aTextStyle);
    Touch();
  }
  void CloseTextStyleArea() {
    FTextStyle.Pop();
    Touch();
  }
  void OpenSubscriptStyleArea(TKLXTextSubscriptStyle aSStyle) {
    FSubscriptStyle.Push(aSStyle);
    Touch();
  }
  void CloseSubscriptStyleArea() {
    FSubscriptStyle.Pop();
    Touch();
  }
  void OpenLinkArea() {
    FLink.Push(1);
    Touch();
  }
  void CloseLinkArea() {
    FLink.Pop();
    Touch();
  }
  void OpenHREFArea(const String& aHREF) {
    FHREF.Push(aHREF);
    Touch();
  }
  void CloseHREFArea() {
    FHREF.Pop();
    Touch();
  }

  // The texts are read in place, each word takes them: valid until the
  // next change of the style.
  const String& GetFontFace() const { return FFontFace.Top(); }
  const String& GetFontSize() const { return FFontSize.Top(); }
  const String& GetBaseFontSize() const;
  const String& GetBaseFontFace() const { return FBaseFontFace.Top(); }
  TColor GetBaseFontColor() const { return Or(FBaseFontColor, clDefault); }
  TColor GetFontColor() const { return Or(FFontColor, clDefault); }
  TFontStyles GetFontStyle() const { return FFontStyle.Top(); }
  // Replaces the top of the font-style stack (pushes on an empty stack).
  void SetFontStyle(TFontStyles aValue);
  TColor GetShadowColor() const { return Or(FShadowColor, clBtnShadow); }
  BYTE GetShadowDepth() const { return static_cast<BYTE>(Or(FShadowDepth, 1)); }
  TColor GetLightColor() const { return Or(FLightColor, clBtnHighlight); }
  BYTE GetLightDepth() const { return static_cast<BYTE>(Or(FLightDepth, 1)); }
  TKLXTextStyle GetTextStyle() const { return static_cast<TKLXTextStyle>(Or(FTextStyle, tsNormal)); }
  TKLXTextSubscriptStyle GetSubscriptStyle() const {
    return static_cast<TKLXTextSubscriptStyle>(Or(FSubscriptStyle, tssNone));
  }
  bool GetLink() const { return Or(FLink, 0) != 0; }
  const String& GetHREF() const { return FHREF.Top(); }

  // Gives a word the current style. The look is worked out once per change
  // of the style: the words after it take the same shared look.
  void SetStyle(TKLXText* aText) const;

 private:
  // Every change of a stack makes the look worked out last stale.
  void Touch() { ++FVersion; }
  static Integer Or(const TKLXIntegerStack& aStack, Integer aDefault) {
    const Integer top = aStack.Top();
    return top == TKLXIntegerStack::kEmpty ? aDefault : top;
  }

  TKLXStringStack FFontFace;
  TKLXStringStack FFontSize;
  TKLXStringStack FBaseFontSize;
  TKLXStringStack FBaseFontFace;
  TKLXIntegerStack FBaseFontColor;
  TKLXIntegerStack FFontColor;
  TKLXFontStyleStack FFontStyle;
  TKLXIntegerStack FShadowColor;
  TKLXIntegerStack FShadowDepth;
  TKLXIntegerStack FLightColor;
  TKLXIntegerStack FLightDepth;
  TKLXIntegerStack FTextStyle;
  TKLXIntegerStack FSubscriptStyle;
  TKLXIntegerStack FLink;
  TKLXStringStack FHREF;
  // The shared copy of a look: one of the looks given last, or a new one.
  const TKLXTextFormatRef& ShareFormat(const TKLXTextFormat& aFormat) const;
  static constexpr size_t kSharedFormats = 32;
  // The looks given last, the last one used at the end.
  mutable std::vector<TKLXTextFormatRef> FFormats;
  // The look SetStyle gave last, for a word that had the look FLastBase
  // (a new word's default), at the change FLastVersion.
  std::uint64_t FVersion = 1;
  mutable std::uint64_t FLastVersion = 0;
  mutable TKLXTextFormatRef FLastBase;
  mutable TKLXTextFormatRef FLastFormat;
};
