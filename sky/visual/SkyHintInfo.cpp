// Hint info content.
#include "sky/visual/SkyHintInfo.h"

#include "platform/classes/TypInfo.h"

// Publishes the picture, help flag, notes and title by name, and copies or tests a hint's content;
// the picture and notes objects are made once in the constructor, so assigning copies into them
// and their pointers stay valid.
ORV_CLASS_IMPL_PUBLISHED_AS(TSkyHintInfo, TPersistent, [](TObject*) -> TObject* { return new TSkyHintInfo; }) {
  p.Object("Picture", &TSkyHintInfo::GetPicture, &TSkyHintInfo::SetPicture)
      .Bool("ShowHelp", &TSkyHintInfo::GetShowHelp, &TSkyHintInfo::SetShowHelp, false)
      .Object("Notes", &TSkyHintInfo::GetNotes, &TSkyHintInfo::SetNotes)
      .Str("Title", &TSkyHintInfo::GetTitle, &TSkyHintInfo::SetTitle);
}

TSkyHintInfo::TSkyHintInfo() : FPicture(std::make_unique<TGDIPPicture>()), FNotes(std::make_unique<TStringList>()) {}
TSkyHintInfo::~TSkyHintInfo() = default;

// The two wide texts are copied too, although they are not among the published properties.
void TSkyHintInfo::Assign(const TPersistent* Source) {
  const auto* other = dynamic_cast<const TSkyHintInfo*>(Source);
  if (!other) return;
  FTitle = other->FTitle;
  FNotes->Assign(other->FNotes.get());
  FShowHelp = other->FShowHelp;
  FPicture->Assign(other->FPicture.get());
  FWideTitle = other->FWideTitle;
  FWideNotes = other->FWideNotes;
}

bool TSkyHintInfo::IsEmpty() const { return FTitle.empty() && FNotes->GetText().empty(); }
