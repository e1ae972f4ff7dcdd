// The background routines.
#include "klx/core/KLXBackground.h"

#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"

namespace {

// Finds what supplies the picture behind a control and passes questions on to it. A control
// directly on a form uses the first non-control component of the form that offers IKLXBackground;
// any other control uses its parent, if that offers it. Bitmap, availability and point mapping
// each make this split themselves, the palette builds on the first two, and the update routines
// walk a provider's clients.
IKLXBackground* BackgroundOf(TObject* object) {
  IKLXBackground* intf = nullptr;
  return object && Supports(object, intf) ? intf : nullptr;
}

// The provider for a control whose parent is a form.
IKLXBackground* FormProvider(TControl* control) {
  auto* form = dynamic_cast<TCustomForm*>(control->GetParent());
  IKLXBackground* provider = nullptr;
  return form && KLXFindBackgroundProvider(form, provider) ? provider : nullptr;
}

}  // namespace

bool KLXFindBackgroundProvider(TComponent* Form, IKLXBackground*& Provider) {
  Provider = nullptr;
  if (!Form) return false;
  for (int i = 0; i < Form->ComponentCount(); ++i) {
    TComponent* c = Form->Components(i);
    if (dynamic_cast<TControl*>(c)) continue;
    // The assignment is intended: a miss stores null again, so Provider is null whenever the
    // search answers false.
    if ((Provider = BackgroundOf(c))) return true;
  }
  return false;
}

TBitmap* KLXGetParentBackBitmap(TControl* Control) {
  if (!Control || !Control->GetParent()) return nullptr;
  if (dynamic_cast<TCustomForm*>(Control->GetParent())) {
    IKLXBackground* provider = FormProvider(Control);
    return provider ? provider->BackBitmap() : nullptr;
  }
  IKLXBackground* parent = BackgroundOf(Control->GetParent());
  return parent ? parent->BackBitmap() : nullptr;
}

bool ParentBackgroundAvailable(TControl* Control) {
  IKLXBackground* self = BackgroundOf(Control);
  if (!self || !Control->GetParent()) return false;
  if (dynamic_cast<TCustomForm*>(Control->GetParent())) {
    IKLXBackground* provider = FormProvider(Control);
    // On a form the control's own isTransparentSet is not asked; under any other parent it must be
    // true.
    return provider && provider->BackBitmapCheck();
  }
  IKLXBackground* parent = BackgroundOf(Control->GetParent());
  return parent && self->isTransparentSet() && parent->BackBitmapCheck();
}

TPoint KLXParentBackMapPoint(TControl* Control, const TPoint& Point) {
  if (!Control || !Control->GetParent()) return Point;
  if (dynamic_cast<TCustomForm*>(Control->GetParent())) {
    if (!FormProvider(Control)) return Point;
    // A point (5, 5) in a control at left 10, top 20 becomes (15, 25).
    return TPoint{Point.x + Control->GetLeft(), Point.y + Control->GetTop()};
  }
  IKLXBackground* parent = BackgroundOf(Control->GetParent());
  if (!parent) return Point;
  // The parent maps the control's corner into its own background; if it answers (30, 40), point
  // (5, 5) becomes (35, 45).
  const TPoint origin = parent->BackMapPoint(TPoint{Control->GetLeft(), Control->GetTop()});
  return TPoint{Point.x + origin.x, Point.y + origin.y};
}

HPALETTE KLXParentBackBitmapPalette(TControl* Control) {
  // This check also demands that the control itself offers IKLXBackground, which
  // KLXGetParentBackBitmap does not.
  if (!ParentBackgroundAvailable(Control)) return nullptr;
  TBitmap* bmp = KLXGetParentBackBitmap(Control);
  return bmp ? bmp->GetPalette() : nullptr;
}

void KLXBackUpdateClients(TObject* Sender, TObject* Provider) {
  IKLXBackground* provider = BackgroundOf(Provider);
  if (!provider) provider = BackgroundOf(Sender);
  if (!provider) return;
  for (int i = 0; i < provider->BackControlCount(); ++i) {
    TControl* client = provider->BackControl(i);
    if (client == Sender) continue;
    if (IKLXBackground* c = BackgroundOf(client)) c->BackUpdate();
  }
}

// Control is both provider and sender here, so it is skipped should it appear among its own
// clients.
void KLXBackUpdateChildren(TControl* Control) { KLXBackUpdateClients(Control, Control); }
