// Docking on the page control: a control dropped on it gets a page of its
// own, follows its caption and visibility there, and is dragged out again
// by its tab.
#include <cmath>
#include <string_view>

#include "klx/controls/KLXPageControl.h"
#include "platform/vcl/Docking.h"
#include "platform/vcl/Forms.h"

namespace {
// How far the pointer must move with a button held on a docked page's tab before that page's control is dragged out.
constexpr int kDragOutDistance = 4;
}  // namespace

TKLXTabSheet* TKLXPageControl::FindDockedPage(TControl* Client) const {
  if (Client == nullptr || Client->GetHostDockSite() != this) return nullptr;
  for (TKLXCustomSheet* sheet : Sheets())
    if (Client->GetParent() == sheet) return static_cast<TKLXTabSheet*>(sheet);
  return nullptr;
}

TControl* TKLXPageControl::DockedControlAt(const TPoint& Point) const {
  if (!GetDockSite()) return nullptr;
  TKLXTabSheet* page = PageAt(Point.x, Point.y);
  if (page == nullptr || page->ControlCount() == 0) return nullptr;
  TControl* child = page->Controls(0);
  return child->GetHostDockSite() == this ? child : nullptr;
}

void TKLXPageControl::CMDockClient(TMessage& M) {
  auto* source = reinterpret_cast<TDragDockObject*>(M.LParam);
  TControl* control = source->GetControl();
  FDockMouseDown = false;
  FNewDockSheet = new TKLXTabSheet(this);
  TKLXTabSheet* page = FNewDockSheet;
  if (auto* form = dynamic_cast<TCustomForm*>(control)) page->SetCaption(form->GetCaption());
  page->SetPageControl(this);
  try {
    control->Dock(this, source->DockRect);
  } catch (...) {
    FNewDockSheet = nullptr;
    page->Free();
    throw;
  }
  page->SetTabVisible(control->GetVisible());
  page->SetCaption(control->GetName());
  if (control->GetVisible()) SetActivePage(page);
  control->SetAlign(alClient);
  FNewDockSheet = nullptr;
  M.Result = 0;
}

void TKLXPageControl::DoAddDockClient(TControl* Client, const TRect& ARect) {
  if (FNewDockSheet != nullptr) {
    Client->SetParent(FNewDockSheet);
    return;
  }
  TKLXCustomTabControl::DoAddDockClient(Client, ARect);
}

void TKLXPageControl::CMUnDockClient(TMessage& M) {
  TKLXCustomTabControl::CMUnDockClient(M);
  if (M.Result != 0) return;
  auto* client = reinterpret_cast<TControl*>(M.LParam);
  FUndockingPage = FindDockedPage(client);
  client->SetAlign(alNone);
  M.Result = 0;
}

void TKLXPageControl::DoRemoveDockClient(TControl* Client) {
  TKLXCustomTabControl::DoRemoveDockClient(Client);
  if (ComponentState().Contains(csDestroying) || FUndockingPage == nullptr) return;
  TKLXTabSheet* going = FUndockingPage;
  FUndockingPage = nullptr;
  // Freeing the page hands the view to its neighbour when it was the page on
  // show (the next included page, else the one before); a page dragged out
  // from behind the one on show leaves that one alone.
  FreePage(going);
}

void TKLXPageControl::CMDockNotification(TMessage& M) {
  auto* client = reinterpret_cast<TControl*>(M.WParam);
  auto* message = reinterpret_cast<TMessage*>(M.LParam);
  if (TKLXTabSheet* page = FindDockedPage(client); page != nullptr && message != nullptr) {
    if (message->Msg == WM_SETTEXT) {
      const auto* text = reinterpret_cast<const Char*>(message->LParam);
      std::u16string_view caption = text ? std::u16string_view(text) : std::u16string_view();
      caption = caption.substr(0, caption.find_first_of(u"\r\n"));
      page->SetCaption(String(caption));
    } else if (message->Msg == CM_VISIBLECHANGED) {
      page->SetTabVisible(message->WParam != 0);
    }
  }
  TKLXCustomTabControl::CMDockNotification(M);
}

void TKLXPageControl::GetSiteInfo(TControl* Client, TRect& InfluenceRect, const TPoint& MousePos, bool& CanDock) {
  CanDock = FindDockedPage(Client) == nullptr;
  TKLXCustomTabControl::GetSiteInfo(Client, InfluenceRect, MousePos, CanDock);
}

void TKLXPageControl::DockOver(TDragDockObject* Source, int X, int Y, TDragState State, bool& Accept) {
  DoDockOver(Source, X, Y, State, Accept);
  if (!Accept) {
    TKLXCustomTabControl::DockOver(Source, X, Y, State, Accept);
    return;
  }
  // A page fills the whole control.
  const TPoint origin =
      GetParent() ? GetParent()->ClientToScreen(TPoint{GetLeft(), GetTop()}) : TPoint{GetLeft(), GetTop()};
  Source->DockRect = TRect{origin.x, origin.y, origin.x + GetWidth(), origin.y + GetHeight()};
}

void TKLXPageControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TKLXCustomTabControl::MouseDown(Button, Shift, X, Y);
  if (TControl* docked = DockedControlAt(TPoint{X, Y})) {
    if (Shift.Contains(ssDouble)) docked->BeginDrag(true);
    FDockMouseDown = true;
    FDockMousePos = TPoint{X, Y};
  }
}

void TKLXPageControl::MouseMove(TShiftState Shift, int X, int Y) {
  TKLXCustomTabControl::MouseMove(Shift, X, Y);
  if (!FDockMouseDown) return;
  TControl* docked = DockedControlAt(TPoint{X, Y});
  if (docked == nullptr) return;
  const long distance = std::lround(std::hypot(X - FDockMousePos.x, Y - FDockMousePos.y));
  if (distance > kDragOutDistance) {
    FDockMouseDown = false;
    docked->BeginDrag(false, -1);
  }
}

void TKLXPageControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TKLXCustomTabControl::MouseUp(Button, Shift, X, Y);
  FDockMouseDown = false;
}

void TKLXPageControl::DoMouseExit() {
  TKLXCustomTabControl::DoMouseExit();
  FDockMouseDown = false;
}
