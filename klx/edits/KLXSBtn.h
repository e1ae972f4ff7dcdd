// The small push buttons an KLX edit shows inside its frame. Each item of
// TKLXSpecialButtons holds the settings of one button and hands them on to a
// real KLX speed button, a child of the edit, which it creates with itself
// and frees with itself. A click reaches the item's OnClick and then the
// edit's OnBtnClick; the edit lays the buttons out.
#pragma once
#include <functional>
#include <memory>

#include "klx/core/KLXThemes.h"
#include "platform/classes/Collections.h"
#include "platform/vcl/Controls.h"

class TBitmap;
class TCustomImageList;
class TFont;
class TKLXButtonLayout;
class TKLXFxCaption;
class TKLXPNGObject;
class TKLXSpeedButton;
class TFiler;

using TKLXOnCustomBtnClick = std::function<void(TObject* Sender, int Index)>;

class TKLXSpecialButton : public TCollectionItem {
  ORV_CLASS(TKLXSpecialButton, TCollectionItem)

 public:
  explicit TKLXSpecialButton(TCollection* Collection);
  ~TKLXSpecialButton() override;

  void Assign(const TPersistent* Source) override;
  // Runs the click as if the button had been clicked.
  void DoClick();

  TKLXSpeedButton* GetBtn() const { return FBtn; }
  // Copies the given button's settings into this item's button.
  void SetBtn(TKLXSpeedButton* Value);
  const String& GetCaption() const { return FCaption; }
  void SetCaption(const String& Value) { SetString(0, Value); }
  const String& GetHint() const { return FHint; }
  void SetHint(const String& Value) { SetString(1, Value); }
  TBitmap* GetGlyph() const { return FGlyph.get(); }
  void SetGlyph(TBitmap* Value);
  TCursor GetCursor() const { return FCursor; }
  void SetCursor(TCursor Value);
  int GetGroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int Value);
  bool GetParentFont() const;
  void SetParentFont(bool Value);
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool GetAllowAllUp() const;
  void SetAllowAllUp(bool Value);
  bool GetPressed() const;
  void SetPressed(bool Value);
  TKLXButtonLayout* GetLayout() const { return FLayout.get(); }
  void SetLayout(TKLXButtonLayout* Value);
  TFont* GetFont() const { return FFont.get(); }
  void SetFont(TFont* Value);
  TKLXFxCaption* GetFontFX() const { return FFontFX.get(); }
  void SetFontFX(TKLXFxCaption* Value);
  TKLXThemeMode GetThemeMode() const { return FThemeMode; }
  void SetThemeMode(TKLXThemeMode Value);
  bool GetCtlXP() const;
  void SetCtlXP(bool Value);
  TKLXPNGObject* GetPngGlyph() const { return FPngGlyph.get(); }
  void SetPngGlyph(TKLXPNGObject* Value);
  bool GetUsePngGlyph() const { return FUsePngGlyph; }
  void SetUsePngGlyph(bool Value);
  TCustomImageList* GetImageList() const;
  void SetImageList(TCustomImageList* Value);
  int GetImageIndex() const;
  void SetImageIndex(int Value);
  int GetListIndex() const;
  void SetListIndex(int Value);
  const TKLXOnCustomBtnClick& GetOnClick() const { return FOnClick; }
  void SetOnClick(TKLXOnCustomBtnClick Value) { FOnClick = std::move(Value); }

 protected:
  virtual void CreateButton();
  void DefineProperties(TFiler* Filer) override;

 private:
  void SetString(int Index, const String& Value);
  // A settings object changed: the button takes them all over again.
  void SettingsChanged(TObject* Sender);
  void ButtonClick(TObject* Sender);

  String FHint;
  String FCaption;
  std::unique_ptr<TBitmap> FGlyph;
  TCursor FCursor = crArrow;
  int FGroupIndex = 0;
  bool FParentFont = true;
  bool FEnabled = true;
  TKLXOnCustomBtnClick FOnClick;
  std::unique_ptr<TKLXButtonLayout> FLayout;
  std::unique_ptr<TFont> FFont;
  std::unique_ptr<TKLXFxCaption> FFontFX;
  TKLXThemeMode FThemeMode = ttmNone;
  std::unique_ptr<TKLXPNGObject> FPngGlyph;
  bool FUsePngGlyph = false;
  TKLXSpeedButton* FBtn = nullptr;
};

class TKLXSpecialButtons : public TCollection {
  ORV_CLASS(TKLXSpecialButtons, TCollection)

 public:
  TKLXSpecialButtons(TWinControl* AOwner, bool Inform);
  ~TKLXSpecialButtons() override;

  TKLXSpecialButton* Add() { return static_cast<TKLXSpecialButton*>(TCollection::Add()); }
  TKLXSpecialButton* Items(int Index) const { return static_cast<TKLXSpecialButton*>(TCollection::Items(Index)); }
  TPersistent* GetOwner() const override;
  TWinControl* OwnerControl() const { return FOwner; }
  static TCollectionItemClass GetItemClass();

  TNotifyEvent OnChange;

 protected:
  // After every change: OnChange, then the owning edit is asked to lay its
  // buttons out again once the current message is handled.
  void Update(TCollectionItem* Item) override;

 private:
  TWinControl* FOwner;
  bool FInform;
};
