// A platform control placed inside the text: an edit box, button, check box
// or radio button made from an INPUT or CONTROL tag. The control is made the
// first time the node is measured or drawn, as a child of the window that
// hosts the text, and moved to where the layout puts the node; when no
// control can be made the node draws an empty box of the requested size.
#pragma once
#include "klx/text/KLXParsedText.h"

class TKLXEmbdControl : public TKLXPieceOfText {
  ORV_CLASS(TKLXEmbdControl, TKLXPieceOfText)

 public:
  explicit TKLXEmbdControl(TKLXParsedTextList* aParent) : TKLXPieceOfText(aParent) {}
  TKLXEmbdControl(TKLXParsedTextList* aParent, const String& aClass, const String& aName, const String& aWidth,
                  const String& aHeight, TKLXEmbdControlEvent aEventHandler);
  ~TKLXEmbdControl() override;

  // The classes a document may name: the controls INPUT makes.
  static bool IsAllowedClass(const String& aClassName);

  // The requested size; 1 when the text is empty or not a number.
  Integer GetWidth() const;
  Integer GetHeight() const;
  const String& GetControlClass() const { return FControlClass; }
  TControl* GetControl() const { return FControl; }

  bool LayoutChanged(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                     bool aWordWrap) override;
  void CalcClientSize(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                      bool aWordWrap) override;
  void Render(TCanvas* aCanvas, const TRect& aRect, const TPoint& aOffset, TFont* aDefFont, TColor aBkColor,
              bool aAutoSize, bool aWordWrap, bool aMask) override;
  void Store(TKLXWriter* AWriter) override;

  // The name the document gives the control. It is handed to the event, but
  // never made the component's name: documents reuse names (radio groups)
  // and use names that are no identifiers.
  String ControlName;
  String ControlText;  // kept, not used by the node
  String ControlCaption;

 protected:
  TKLXBaseText* NewInstance(TKLXParsedTextList* aParent) const override { return new TKLXEmbdControl(aParent); }
  void CopyTo(TKLXBaseText* aCopy) const override;

 private:
  void CreateControl();

  String FControlClass;
  String FWidth;
  String FHeight;
  TControl* FControl = nullptr;
  TControl* FOwner = nullptr;
  TKLXEmbdControlEvent FEventHandler;
};
