// The print settings of a rich edit: the margins around the text (in the
// control's measurement units) and a header or footer line of three texts
// with its own font. The printing itself is kfrichprint.cpp, part of
// TkfCustomRichEdit.
#pragma once
#include <memory>

#include "platform/rtl/Objects.h"
#include "platform/rtl/RtlString.h"

class TComponent;
class TFont;

class TkfPrintMargins : public TPersistent {
  ORV_CLASS(TkfPrintMargins, TPersistent)

 public:
  explicit TkfPrintMargins(TComponent* AOwner = nullptr) {}
  // Takes the four values of another TkfPrintMargins; other sources are ignored.
  void Assign(const TPersistent* Source) override;

  double GetTop() const { return FTop; }
  void SetTop(double Value) { FTop = Value; }
  double GetBottom() const { return FBottom; }
  void SetBottom(double Value) { FBottom = Value; }
  double GetLeft() const { return FLeft; }
  void SetLeft(double Value) { FLeft = Value; }
  double GetRight() const { return FRight; }
  void SetRight(double Value) { FRight = Value; }

 private:
  double FTop = 1.0;
  double FBottom = 1.0;
  double FLeft = 1.0;
  double FRight = 1.0;
};

class TkfRTFHeaderFooter : public TPersistent {
  ORV_CLASS(TkfRTFHeaderFooter, TPersistent)

 public:
  TkfRTFHeaderFooter();
  ~TkfRTFHeaderFooter() override;
  // Takes everything of another TkfRTFHeaderFooter; other sources are ignored.
  void Assign(const TPersistent* Source) override;

  // Inches from the page's top edge (a header) or bottom edge (a footer).
  double GetVertMargin() const { return FVertMargin; }
  void SetVertMargin(double Value) { FVertMargin = Value; }
  const String& GetLeftText() const { return FLeftText; }
  void SetLeftText(const String& Value) { FLeftText = Value; }
  const String& GetCenterText() const { return FCenterText; }
  void SetCenterText(const String& Value) { FCenterText = Value; }
  const String& GetRightText() const { return FRightText; }
  void SetRightText(const String& Value) { FRightText = Value; }
  TFont* GetFont() const { return FFont.get(); }
  void SetFont(TFont* Value);
  bool GetLineSeparator() const { return FLineSeparator; }
  void SetLineSeparator(bool Value) { FLineSeparator = Value; }

 private:
  double FVertMargin = 0.5;
  String FLeftText;
  String FCenterText;
  String FRightText;
  std::unique_ptr<TFont> FFont;
  bool FLineSeparator = false;
};
