// The HTML label: a windowless label that shows its caption as KLX mark-up
// through a renderer of its own, with links (hand cursor, link-click event),
// word wrap to its width and automatic sizing.
#pragma once
#include <memory>

#include "klx/controls/KLXGraphicControl.h"
#include "klx/controls/KLXHTMLUnit.h"
#include "platform/vcl/StdCtrls.h"

class TKLXCustomHTMLLabel : public TKLXGraphicControl {
  ORV_CLASS(TKLXCustomHTMLLabel, TKLXGraphicControl)

 public:
  explicit TKLXCustomHTMLLabel(TComponent* AOwner);
  ~TKLXCustomHTMLLabel() override;

  bool IsBlank() override;
  void DoMouseEnter() override;
  void DoMouseExit() override;
  // Lays the caption out again at the label's width.
  virtual void RebuildText();

  TAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  const String& GetCaption() const { return FCaption; }
  void SetCaption(const String& Value);
  TTextLayout GetLayout() const { return FTextLayout; }
  void SetLayout(TTextLayout Value);
  int GetLineGap() const { return FLineGap; }
  void SetLineGap(int Value);
  bool GetWordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  TKLXHTMLRender* GetRender() const { return FRender.get(); }

  const TKLXHTMLLinkClickEvent& GetOnLinkClick() const { return FOnLinkClick; }
  void SetOnLinkClick(TKLXHTMLLinkClickEvent Value) { FOnLinkClick = std::move(Value); }
  void SetOnImageNeeded(TKLXHTMLImageNeededEvent Value) { FOnImageNeeded = std::move(Value); }
  void SetOnVariableNeeded(TKLXHTMLVariableNeededEvent Value) { FOnVariableNeeded = std::move(Value); }
  void SetOnControlCreated(TKLXHTMLControlCreatedEvent Value) { FOnControlCreated = std::move(Value); }
  void SetOnAdjustControlPosition(TKLXHTMLControlPositionNeededEvent Value) {
    FOnAdjustControlPosition = std::move(Value);
  }
  void SetOnTagFound(TKLXHTMLTagFoundEvent Value) { FOnTagFound = std::move(Value); }
  const TKLXHTMLImageNeededEvent& GetOnImageNeeded() const { return FOnImageNeeded; }
  const TKLXHTMLVariableNeededEvent& GetOnVariableNeeded() const { return FOnVariableNeeded; }
  const TKLXHTMLControlCreatedEvent& GetOnControlCreated() const { return FOnControlCreated; }
  const TKLXHTMLControlPositionNeededEvent& GetOnAdjustControlPosition() const { return FOnAdjustControlPosition; }
  const TKLXHTMLTagFoundEvent& GetOnTagFound() const { return FOnTagFound; }

 protected:
  void Loaded() override;
  void Paint() override;
  void Click() override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void Resize() override;
  void AdjustSize() override;
  void CMFontChanged(TMessage& M) override;

 private:
  // The bevel's widths together: the inset of the text on each side.
  int TextInset() const;
  void AdjustBounds();
  // Where the text lies in the client area, for the mouse.
  TRect GetTextRect();
  bool LinkAt(int X, int Y, String& HRef);

  TAlignment FAlignment = taLeftJustify;
  bool FAlreadyInSetBounds = false;
  String FCaption;
  TCursor FCursor = crDefault;
  int FLineGap = 0;
  TKLXHTMLLinkClickEvent FOnLinkClick;
  TKLXHTMLImageNeededEvent FOnImageNeeded;
  TKLXHTMLVariableNeededEvent FOnVariableNeeded;
  std::unique_ptr<TKLXHTMLRender> FRender;
  TTextLayout FTextLayout = tlTop;
  bool FWordWrap = true;
  bool FUpdating = false;
  TKLXHTMLControlPositionNeededEvent FOnAdjustControlPosition;
  TKLXHTMLControlCreatedEvent FOnControlCreated;
  TKLXHTMLTagFoundEvent FOnTagFound;
};

class TKLXHTMLLabel : public TKLXCustomHTMLLabel {
  ORV_CLASS(TKLXHTMLLabel, TKLXCustomHTMLLabel)

 public:
  using TKLXCustomHTMLLabel::TKLXCustomHTMLLabel;
};
