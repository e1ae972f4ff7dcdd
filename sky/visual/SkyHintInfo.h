// TSkyHintInfo: the content of a rich hint of a SKY control: a title, lines
// of notes, an optional picture and whether a help line shows.
#pragma once
#include <memory>

#include "platform/rtl/Lists.h"
#include "platform/rtl/RtlString.h"
#include "sky/visual/SkyGDIPPicture.h"

class TSkyHintInfo : public TPersistent {
  ORV_CLASS(TSkyHintInfo, TPersistent)

 public:
  TSkyHintInfo();
  ~TSkyHintInfo() override;
  // Only from another hint info; anything else is ignored.
  void Assign(const TPersistent* Source) override;
  // No title and no notes (the picture and the other texts do not count).
  bool IsEmpty() const;

  TGDIPPicture* GetPicture() const { return FPicture.get(); }
  void SetPicture(TGDIPPicture* Value) { FPicture->Assign(Value); }
  bool GetShowHelp() const { return FShowHelp; }
  void SetShowHelp(bool Value) { FShowHelp = Value; }
  TStringList* GetNotes() const { return FNotes.get(); }
  void SetNotes(TStrings* Value) { FNotes->Assign(Value); }
  const String& GetTitle() const { return FTitle; }
  void SetTitle(const String& Value) { FTitle = Value; }
  const String& GetWideTitle() const { return FWideTitle; }
  void SetWideTitle(const String& Value) { FWideTitle = Value; }
  const String& GetWideNotes() const { return FWideNotes; }
  void SetWideNotes(const String& Value) { FWideNotes = Value; }

 private:
  std::unique_ptr<TGDIPPicture> FPicture;
  bool FShowHelp = false;
  std::unique_ptr<TStringList> FNotes;
  String FTitle;
  String FWideTitle;
  String FWideNotes;
};
