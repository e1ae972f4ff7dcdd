// TKLXValidationEntity.
#include "klx/controls/KLXValidationEntity.h"

#include "platform/classes/TypInfo.h"

// Publishes the About string for the abstract validator base; the error level and active flag are
// not published here.
ORV_CLASS_IMPL_PUBLISHED(TKLXValidationEntity, TKLXCustomComponent) {
  p.Str("About", &TKLXValidationEntity::GetAbout, &TKLXValidationEntity::SetAbout);
}

TKLXValidationEntity::TKLXValidationEntity(TComponent* AComponent) : TKLXCustomComponent(AComponent) {}
