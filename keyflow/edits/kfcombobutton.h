// The button every Keyflow combo, picker and spin control draws at its edge:
// TkfComboButton, a windowless button that behaves like a speed button
// (glyph and caption, flat look, groups of exclusive buttons, actions), and
// its spin variant TkfSpinControlButton. Their glyph images are kept in
// image lists shared between all buttons whose glyph cells have the same
// size (TGlyphList, TGlyphCache). TkfComboButtonEffects is the button
// effects object of the controls that host such a button.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "keyflow/common/KFEditFrame.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ImgList.h"

class TkfComboButton;

// An image list of one image size whose slots are handed out and given back.
class TGlyphList : public TImageList {
  ORV_CLASS(TGlyphList, TImageList)

 public:
  TGlyphList(int width, int height);
  // Puts Image into a free slot, Mask colour transparent; answers the slot.
  int AddMasked(TBitmap* image, TColor maskColor) override;
  // Frees the slot; its image stays for the next one.
  void Delete(int index) override;
  // Slots in use.
  int Count() const { return FCount; }

 private:
  int AllocateIndex();
  std::vector<bool> FUsed;
  int FCount = 0;
};

// The glyph lists of all buttons, one per image size.
class TGlyphCache : public TObject {
  ORV_CLASS(TGlyphCache, TObject)

 public:
  TGlyphCache() = default;
  ~TGlyphCache() override;
  // The list for images of that size, made when there is none.
  TGlyphList* GetList(int width, int height);
  // Frees a list none of whose slots is in use.
  void ReturnList(TGlyphList* list);
  bool Empty() const { return FGlyphLists.empty(); }
  int ListCount() const { return static_cast<int>(FGlyphLists.size()); }

 private:
  std::vector<TGlyphList*> FGlyphLists;
};

// The shared glyph cache; nullptr while no glyph image is built.
TGlyphCache* kfGlyphCache();
// The buttons alive.
int kfComboButtonCount();

// A button's glyph: the bitmap as set, holding one to four cells (up,
// disabled, down, exclusive), and the images built from it per state.
class TkfComboButtonGlyph : public TObject {
  ORV_CLASS(TkfComboButtonGlyph, TObject)

 public:
  explicit TkfComboButtonGlyph(TControl* comboButton);
  ~TkfComboButtonGlyph() override;

  TBitmap* GetGlyph() const { return FOriginal.get(); }
  void SetGlyph(TBitmap* value);
  TNumGlyphs GetNumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(TNumGlyphs value);
  // The image of a state in the glyph list, built on first use; -1 without a glyph.
  int CreateButtonGlyph(TButtonState state);
  TGlyphList* GetGlyphList() const { return FGlyphList; }
  // Draws glyph and caption in client; answers the caption's rectangle.
  TRect Draw(TCanvas* canvas, const TRect& client, const TPoint& offset, const String& caption,
             TButtonLayout layout, int margin, int spacing, TButtonState state, bool transparent,
             bool rightToLeft);
  // Forgets the built images (the system colours changed).
  void Invalidate();

  TNotifyEvent OnChange;
  TControl* ComboButton;

 private:
  void GlyphChanged(TObject* sender);
  void DrawButtonGlyph(TCanvas* canvas, const TPoint& pos, TButtonState state, bool transparent);
  void DrawButtonText(TCanvas* canvas, const String& caption, const TRect& r, TButtonState state);
  void CalcButtonLayout(TCanvas* canvas, const TRect& client, const TPoint& offset, const String& caption,
                        TButtonLayout layout, int margin, int spacing, TPoint& glyphPos, TRect& textBounds,
                        bool rightToLeft);

  std::unique_ptr<TBitmap> FOriginal;
  TGlyphList* FGlyphList = nullptr;
  int FIndexs[4] = {-1, -1, -1, -1};
  TColor FTransparentColor = clOlive;
  TNumGlyphs FNumGlyphs = 1;
};

// The link of a combo button to its action: Checked sets Down while the
// button's group allows all up and agrees with the action, and GroupIndex
// passes while both have the same one.
class TkfComboButtonActionLink : public TControlActionLink {
  ORV_CLASS(TkfComboButtonActionLink, TControlActionLink)

 public:
  explicit TkfComboButtonActionLink(TControl* client);
  bool IsCheckedLinked() const override;
  bool IsGroupIndexLinked() const override;

 protected:
  void SetChecked(bool value) override;
  void SetGroupIndex(int value) override;

  TkfComboButton* FClient;
};

class TkfComboButton : public TGraphicControl {
  ORV_CLASS(TkfComboButton, TGraphicControl)

 public:
  explicit TkfComboButton(TComponent* owner);
  ~TkfComboButton() override;

  void Click() override;
  void Loaded() override;

  int GetGroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int value);
  bool GetDown() const { return FDown; }
  void SetDown(bool value);
  bool GetAllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool value);
  TButtonLayout GetLayout() const { return FLayout; }
  void SetLayout(TButtonLayout value);
  int GetSpacing() const { return FSpacing; }
  void SetSpacing(int value);
  bool GetTransparent() const { return FTransparent; }
  void SetTransparent(bool value);
  int GetMargin() const { return FMargin; }
  void SetMargin(int value);
  bool GetFlat() const { return FFlat; }
  void SetFlat(bool value);
  TBitmap* GetGlyph() const { return FGlyph->GetGlyph(); }
  void SetGlyph(TBitmap* value);
  TNumGlyphs GetNumGlyphs() const { return FGlyph->GetNumGlyphs(); }
  void SetNumGlyphs(TNumGlyphs value);
  bool GetEllipsis() const { return FEllipsis; }
  void SetEllipsis(bool value) { FEllipsis = value; }
  TButtonState GetState() const { return FState; }
  bool GetMouseInControl() const { return FMouseInControl; }
  TkfComboButtonGlyph* GetGlyphObject() const { return FGlyph.get(); }

  // What a combo's own button answers from its combo.
  virtual bool ParentThemedLook() { return false; }
  virtual bool UseVistaDropDownPart() { return false; }
  virtual bool ParentMouseInControl() { return false; }
  virtual bool ParentDroppedDown() { return false; }

 protected:
  void Dispatch(TMessage& m) override;
  void Paint() override;
  // The face without visual styles: frame, pattern, glyph and caption.
  void PaintPlain();
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void ActionChange(TObject* sender, bool checkDefaults) override;
  TControlActionLinkClass GetActionLinkClass() const override;

  // Fixes the state after an enabled change; a disabled button stops dragging.
  void FixState();
  void UpdateExclusive();
  void UpdateTracking();

  int FGroupIndex = 0;
  bool FDown = false;
  bool FDragging = false;
  bool FAllowAllUp = false;
  TButtonLayout FLayout = blGlyphLeft;
  int FSpacing = 4;
  bool FTransparent = true;
  int FMargin = -1;
  bool FFlat = false;
  bool FMouseInControl = false;
  bool FEllipsis = false;
  std::unique_ptr<TkfComboButtonGlyph> FGlyph;
  TButtonState FState = bsUp;

 private:
  friend class TkfComboButtonActionLink;
  void CMButtonPressed(TMessage& m);
  void CMDialogChar(TMessage& m);
};

enum TkfSpinButtonDirection { kfsdUp, kfsdDown };

// The up or down half of a spin control.
class TkfSpinControlButton : public TkfComboButton {
  ORV_CLASS(TkfSpinControlButton, TkfComboButton)

 public:
  using TkfComboButton::TkfComboButton;
  TkfSpinButtonDirection GetScrollDirection() const { return FScrollDirection; }
  void SetScrollDirection(TkfSpinButtonDirection value) { FScrollDirection = value; }

 protected:
  void Paint() override;

  TkfSpinButtonDirection FScrollDirection = kfsdUp;
};

// The button effects of a control with a combo or spin button: a change of
// Flat or Transparent restyles the control through the routine it gives.
class TkfComboButtonEffects : public TkfButtonEffects {
  ORV_CLASS(TkfComboButtonEffects, TkfButtonEffects)

 public:
  TkfComboButtonEffects(TComponent* owner, TControl* button, std::function<void()> refresh)
      : TkfButtonEffects(owner, button), FRefresh(std::move(refresh)) {}
  void Refresh() override {
    if (FRefresh) FRefresh();
  }

 private:
  std::function<void()> FRefresh;
};

// The drop-down arrow of a flat button: a small black triangle on the
// button's transparent colour, set as its glyph.
void kfLoadDropDownGlyph(TkfComboButton* Button);
