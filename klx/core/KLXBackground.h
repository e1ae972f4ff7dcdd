// The background interface: controls that can supply the picture behind
// transparent controls on them offer IKLXBackground, and the routines below
// find the provider for a control (its parent, or a provider component on
// its form), ask it for the bitmap, its palette and coordinates, and tell
// the provider's other clients to repaint.
#pragma once
#include "platform/classes/Interfaces.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/rtl/WinDef.h"

class TBitmap;
class TCanvas;
class TComponent;
class TControl;
class TObject;

struct IKLXBackground : public IInterface {
  ORV_INTERFACE("{0068598D-C5C6-488F-8E00-D813525C9163}")
  virtual TBitmap* BackBitmap() = 0;
  virtual bool BackBitmapCheck() = 0;
  virtual bool BackDrawArea(TCanvas* Canvas, const TRect& dest, const TPoint& src, WORD flags) = 0;
  virtual bool isTransparentSet() = 0;
  virtual TPoint BackMapPoint(const TPoint& aValue) = 0;
  virtual HPALETTE BackBitmapPalette() = 0;
  virtual void BackUpdate() = 0;
  virtual TControl* BackControl(int index) = 0;
  virtual int BackControlCount() = 0;

 protected:
  ~IKLXBackground() = default;
};

// The first component owned by Form that is not a control and offers the interface.
bool KLXFindBackgroundProvider(TComponent* Form, IKLXBackground*& Provider);
TBitmap* KLXGetParentBackBitmap(TControl* Control);
bool ParentBackgroundAvailable(TControl* Control);
TPoint KLXParentBackMapPoint(TControl* Control, const TPoint& Point);
HPALETTE KLXParentBackBitmapPalette(TControl* Control);
// Tells every client of the provider (Provider's interface, else Sender's)
// except Sender to update its background.
void KLXBackUpdateClients(TObject* Sender, TObject* Provider);
void KLXBackUpdateChildren(TControl* Control);
