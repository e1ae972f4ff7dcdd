// The X side of SdlX11Clipboard.h, on the X protocol library (libxcb, opened
// with dlopen): a connection that several threads may use at once.
#include "platform/win/SdlX11Clipboard.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/os/XcbApi.h"
#include "platform/rtl/Clock.h"
#include "platform/win/SdlX11Transfer.h"

namespace orv::detail {

namespace {

// A reader gives up when the clipboard's holder sends nothing for this long.
constexpr auto kSilenceLimit = std::chrono::seconds(5);
// ... and when a read takes this long in all (milliseconds of the system's
// clock): the window that pastes takes no keys meanwhile, and a holder that
// sends a step every few seconds would hold it for minutes.
constexpr std::uint64_t kWholeReadLimitMs = 10000;
// How often a waiting reader lets its windows paint.
constexpr auto kServeStep = std::chrono::milliseconds(20);
// Data sent in steps to a requestor that stops taking them is dropped after this.
constexpr auto kSendLimit = std::chrono::seconds(30);
// The most a read takes from another program: a picture far larger is refused.
constexpr std::size_t kReadLimit = std::size_t{512} << 20;

using TBytes = std::vector<std::uint8_t>;

class TX11Clipboard {
  struct TOffer;

 public:
  static TX11Clipboard* Instance() {
    static TX11Clipboard* clipboard = [] {
      auto* c = new TX11Clipboard;  // lives to the end of the program with its thread
      if (!c->Open()) {
        delete c;
        return static_cast<TX11Clipboard*>(nullptr);
      }
      return c;
    }();
    return clipboard;
  }

  bool Offer(const TClipboardItems& items, TX11Selection which) {
    std::vector<TItem> offered;
    for (const auto& [type, data] : items)
      offered.push_back(TItem{Atom(type), std::make_shared<const TBytes>(data)});
    const auto& x = *XcbApi();
    const xcb_atom_t selection = SelectionAtom(which);
    TOffer& offer = FOffers[Index(which)];
    // A loss of the selection reported meanwhile is judged after this.
    std::lock_guard<std::mutex> owning(FOwning);
    {
      std::lock_guard<std::mutex> guard(FLock);
      // Whoever takes the selection after this is waited for again.
      if (FSilent.selection == selection) FSilent = TSilent{};
      offer.items = std::move(offered);
      offer.owner = true;
    }
    x.setSelectionOwner(FX, FWindow, selection, XCB_CURRENT_TIME);
    const bool ours = OwnerWindow(selection) == FWindow;
    if (!ours) {
      std::lock_guard<std::mutex> guard(FLock);
      offer.items.clear();
      offer.owner = false;
    }
    x.flush(FX);
    Wake();
    return ours;
  }

  // Whether this program holds the selection now; asks the X server, so that
  // a program that took it a moment ago counts even before its taking is
  // reported.
  bool Holds(TX11Selection which) {
    const xcb_atom_t selection = SelectionAtom(which);
    std::lock_guard<std::mutex> owning(FOwning);
    if (OwnerWindow(selection) == FWindow) return true;
    std::lock_guard<std::mutex> guard(FLock);
    FOffers[Index(which)] = TOffer{};
    return false;
  }

  TX11ReadResult Read(const std::string& type, TBytes& data, TX11Selection which,
                      const TX11WhileWaiting& whileWaiting) {
    const xcb_atom_t target = Atom(type);
    const xcb_atom_t selection = SelectionAtom(which);
    {
      std::lock_guard<std::mutex> guard(FLock);
      const TOffer& offer = FOffers[Index(which)];
      if (offer.owner) {
        for (const TItem& item : offer.items)
          if (item.type == target) {
            data = *item.data;
            return TX11ReadResult::Read;
          }
        return TX11ReadResult::NoSuchType;
      }
    }
    const xcb_window_t owner = OwnerWindow(selection);
    Wake();
    if (owner == XCB_NONE) return TX11ReadResult::NoOwner;
    std::unique_lock<std::mutex> lock(FLock);
    // One reader at a time: the GUI thread is the only one. A read asked for
    // by a window painted while another waits gets nothing.
    if (FRead.active) return TX11ReadResult::Failed;
    // A holder that just let a read run out gets no second wait soon after:
    // the reads of one paste (each form of the text, ...) wait once in all.
    if (FSilent.owner == owner && FSilent.selection == selection && std::chrono::steady_clock::now() < FSilent.until)
      return TX11ReadResult::Failed;
    FRead = TRead{};
    FRead.active = true;
    FRead.selection = selection;
    FRead.target = target;
    FRead.receive = TX11Receive(target, FIncr, kReadLimit);
    FRead.lastHeard = std::chrono::steady_clock::now();
    const std::uint64_t started = GetTickCount64();
    const auto& x = *XcbApi();
    x.deleteProperty(FX, FWindow, FTransfer);
    x.convertSelection(FX, FWindow, selection, target, FTransfer, XCB_CURRENT_TIME);
    x.flush(FX);
    TX11ReadResult result = TX11ReadResult::Failed;
    while (!FRead.done) {
      const auto now = std::chrono::steady_clock::now();
      const auto silent = FRead.lastHeard + kSilenceLimit;
      if (now >= silent || GetTickCount64() - started >= kWholeReadLimitMs) {
        FSilent = TSilent{selection, owner, now + kSilenceLimit};
        break;
      }
      FChanged.wait_until(lock, std::min(silent, now + kServeStep));
      if (!FRead.done && whileWaiting) {
        lock.unlock();
        const bool wait = whileWaiting();
        lock.lock();
        if (!wait && !FRead.done) {
          // The reads of the same paste give up at once too.
          FSilent = TSilent{selection, owner, std::chrono::steady_clock::now() + kSilenceLimit};
          result = TX11ReadResult::Cancelled;
          break;
        }
      }
    }
    if (FRead.done && FRead.ok) {
      data = std::move(FRead.receive.Data());
      result = TX11ReadResult::Read;
    } else if (FRead.done && FRead.refused) {
      result = TX11ReadResult::NoSuchType;
    } else if (!FRead.done) {
      Abandon();
    }
    FRead = TRead{};
    return result;
  }

 private:
  struct TItem {
    xcb_atom_t type = XCB_NONE;
    std::shared_ptr<const TBytes> data;
  };
  // What this program offers on one selection.
  struct TOffer {
    bool owner = false;
    std::vector<TItem> items;
  };
  // Data sent to a requestor in steps: each step once it deleted the last.
  struct TSend {
    xcb_window_t requestor = XCB_NONE;
    xcb_atom_t property = XCB_NONE;
    xcb_atom_t type = XCB_NONE;
    std::shared_ptr<const TBytes> data;
    std::size_t offset = 0;
    bool ended = false;  // the closing empty step was sent
    std::chrono::steady_clock::time_point lastStep;
  };
  struct TRead {
    bool active = false;
    bool done = false;
    bool ok = false;
    bool refused = false;  // the holder has no data of the type
    xcb_atom_t selection = XCB_NONE;
    xcb_atom_t target = XCB_NONE;
    TX11Receive receive{XCB_NONE, XCB_NONE, 0};
    std::chrono::steady_clock::time_point lastHeard;
  };

  // A holder that sent nothing for the silence limit, remembered for a while.
  struct TSilent {
    xcb_atom_t selection = XCB_NONE;
    xcb_window_t owner = XCB_NONE;
    std::chrono::steady_clock::time_point until;
  };

  bool Open() {
    const TXcbApi* api = XcbApi();
    if (!api || !std::getenv("DISPLAY")) return false;
    const auto& x = *api;
    int number = 0;
    FX = x.connect(nullptr, &number);
    if (!FX || x.hasError(FX)) return false;
    xcb_screen_iterator_t screen = x.roots(x.setup(FX));
    for (int i = 0; i < number && screen.rem > 0; ++i) x.nextScreen(&screen);
    if (screen.rem <= 0) return false;
    FWindow = x.generateId(FX);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    x.createWindow(FX, XCB_COPY_FROM_PARENT, FWindow, screen.data->root, -10, -10, 1, 1, 0,
                   XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    FClipboard = Atom("CLIPBOARD");
    FPrimary = XCB_ATOM_PRIMARY;
    FTargets = Atom("TARGETS");
    FTimestamp = Atom("TIMESTAMP");
    FIncr = Atom("INCR");
    FTransfer = Atom("ORV_CLIPBOARD_DATA");
    // Steps well below the largest request the server takes.
    FStep = std::clamp<std::size_t>(static_cast<std::size_t>(x.maximumRequestLength(FX)) * 4 / 2, 4096, 256 * 1024);
    if (pipe(FWake) != 0) return false;
    x.flush(FX);
    if (x.hasError(FX)) return false;
    std::thread([this] { Serve(); }).detach();
    return true;
  }

  xcb_atom_t Atom(const std::string& name) {
    const auto& x = *XcbApi();
    const xcb_intern_atom_cookie_t cookie = x.internAtom(FX, 0, static_cast<std::uint16_t>(name.size()), name.c_str());
    xcb_intern_atom_reply_t* reply = x.internAtomReply(FX, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
  }

  static std::size_t Index(TX11Selection which) { return which == TX11Selection::Primary ? 1 : 0; }
  xcb_atom_t SelectionAtom(TX11Selection which) const {
    return which == TX11Selection::Primary ? FPrimary : FClipboard;
  }
  TOffer* OfferOf(xcb_atom_t selection) {
    if (selection == FClipboard) return &FOffers[0];
    if (selection == FPrimary) return &FOffers[1];
    return nullptr;
  }

  xcb_window_t OwnerWindow(xcb_atom_t selection) {
    const auto& x = *XcbApi();
    xcb_get_selection_owner_reply_t* reply =
        x.getSelectionOwnerReply(FX, x.getSelectionOwner(FX, selection), nullptr);
    const xcb_window_t owner = reply ? reply->owner : XCB_NONE;
    std::free(reply);
    return owner;
  }

  // Events the X library read while another thread waited for a reply lie
  // in its queue, where a poll on the connection does not see them: the
  // serving thread looks again.
  void Wake() {
    const char c = 0;
    [[maybe_unused]] const auto n = write(FWake[1], &c, 1);
  }

  void Serve() {
    const auto& x = *XcbApi();
    pollfd fds[2] = {{x.fileDescriptor(FX), POLLIN, 0}, {FWake[0], POLLIN, 0}};
    for (;;) {
      while (xcb_generic_event_t* event = x.pollForEvent(FX)) {
        Handle(event);
        std::free(event);
      }
      x.flush(FX);
      if (x.hasError(FX)) {
        // The display went away: readers stop waiting.
        std::lock_guard<std::mutex> guard(FLock);
        FRead.done = true;
        FChanged.notify_all();
        return;
      }
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents & POLLIN) {
        char buffer[64];
        [[maybe_unused]] const auto n = read(FWake[0], buffer, sizeof buffer);
      }
    }
  }

  void Handle(xcb_generic_event_t* event) {
    switch (event->response_type & 0x7F) {
      case XCB_SELECTION_REQUEST: Answer(*reinterpret_cast<xcb_selection_request_event_t*>(event)); break;
      case XCB_SELECTION_CLEAR: {
        const auto& e = *reinterpret_cast<xcb_selection_clear_event_t*>(event);
        TOffer* offer = OfferOf(e.selection);
        if (!offer) break;
        // A loss reported before this program took the selection again is
        // no loss: the holder now is what counts.
        std::lock_guard<std::mutex> owning(FOwning);
        if (OwnerWindow(e.selection) == FWindow) break;
        std::lock_guard<std::mutex> guard(FLock);
        offer->items.clear();
        offer->owner = false;
        break;
      }
      case XCB_SELECTION_NOTIFY: Received(*reinterpret_cast<xcb_selection_notify_event_t*>(event)); break;
      case XCB_PROPERTY_NOTIFY: PropertyChanged(*reinterpret_cast<xcb_property_notify_event_t*>(event)); break;
      default: break;
    }
  }

  void Answer(const xcb_selection_request_event_t& request) {
    const auto& x = *XcbApi();
    // Old clients name no property: the target's name serves.
    const xcb_atom_t property = request.property != XCB_NONE ? request.property : request.target;
    bool answered = false;
    std::shared_ptr<const TBytes> data;
    std::vector<xcb_atom_t> targets;
    {
      std::lock_guard<std::mutex> guard(FLock);
      const TOffer* offer = OfferOf(request.selection);
      if (offer && offer->owner) {
        targets = {FTargets, FTimestamp};
        for (const TItem& item : offer->items) {
          targets.push_back(item.type);
          if (item.type == request.target) data = item.data;
        }
      }
    }
    if (!targets.empty() && request.target == FTargets) {
      x.changeProperty(FX, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                       static_cast<std::uint32_t>(targets.size()), targets.data());
      answered = true;
    } else if (!targets.empty() && request.target == FTimestamp) {
      const std::uint32_t time = request.time;
      x.changeProperty(FX, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER, 32, 1, &time);
      answered = true;
    } else if (data && data->size() <= FStep) {
      x.changeProperty(FX, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target, 8,
                       static_cast<std::uint32_t>(data->size()), data->data());
      answered = true;
    } else if (data) {
      // In steps: the size first; each step follows the requestor's
      // deletion of the one before, which its property events tell.
      const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
      x.changeWindowAttributes(FX, request.requestor, XCB_CW_EVENT_MASK, &events);
      const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(data->size(), UINT32_MAX));
      x.changeProperty(FX, XCB_PROP_MODE_REPLACE, request.requestor, property, FIncr, 32, 1, &size);
      // Requestors that went away without taking their data are forgotten.
      const auto now = std::chrono::steady_clock::now();
      std::erase_if(FSends, [&](const TSend& send) { return now - send.lastStep > kSendLimit; });
      FSends.push_back(TSend{request.requestor, property, request.target, data, 0, false, now});
      answered = true;
    }
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = answered ? property : XCB_NONE;
    x.sendEvent(FX, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    x.flush(FX);
  }

  void PropertyChanged(const xcb_property_notify_event_t& e) {
    const auto& x = *XcbApi();
    if (e.state == XCB_PROPERTY_DELETE) {
      for (auto it = FSends.begin(); it != FSends.end(); ++it) {
        if (it->requestor != e.window || it->property != e.atom) continue;
        if (it->ended) {
          FSends.erase(it);
          return;
        }
        const std::size_t n = std::min(FStep, it->data->size() - it->offset);
        // The last step is empty.
        x.changeProperty(FX, XCB_PROP_MODE_REPLACE, it->requestor, it->property, it->type, 8,
                         static_cast<std::uint32_t>(n), it->data->data() + it->offset);
        it->offset += n;
        it->lastStep = std::chrono::steady_clock::now();
        if (n == 0) it->ended = true;
        x.flush(FX);
        return;
      }
      return;
    }
    if (e.window != FWindow || e.state != XCB_PROPERTY_NEW_VALUE) return;
    std::lock_guard<std::mutex> guard(FLock);
    if (e.atom != FTransfer || !FRead.active || !FRead.receive.Stepwise() || FRead.done) return;
    xcb_get_property_reply_t* reply = TakeProperty();
    if (reply) FRead.lastHeard = std::chrono::steady_clock::now();
    Take(reply ? FRead.receive.Step(*reply) : TX11Received::Failed);
    std::free(reply);
  }

  void Received(const xcb_selection_notify_event_t& e) {
    std::lock_guard<std::mutex> guard(FLock);
    // (An answer to an earlier read that gave up names another type.)
    if (!FRead.active || FRead.done || e.requestor != FWindow || e.selection != FRead.selection ||
        e.target != FRead.target || (e.property != XCB_NONE && e.property != FTransfer))
      return;
    if (e.property == XCB_NONE) {
      FRead.refused = true;
      Finish(false);
      return;
    }
    xcb_get_property_reply_t* reply = TakeProperty();
    if (reply) FRead.lastHeard = std::chrono::steady_clock::now();
    Take(reply ? FRead.receive.Answer(*reply) : TX11Received::Failed);
    std::free(reply);
  }

  // Reads and deletes the transfer property of the program's window: the
  // server's reply (to be freed), nullptr where it gave none.
  xcb_get_property_reply_t* TakeProperty() {
    const auto& x = *XcbApi();
    xcb_get_property_reply_t* reply = x.getPropertyReply(
        FX, x.getProperty(FX, 1, FWindow, FTransfer, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4), nullptr);
    x.flush(FX);
    return reply;
  }

  // What a read made of the holder's answer or step.
  void Take(TX11Received received) {
    switch (received) {
      case TX11Received::More: return;
      case TX11Received::Done: return Finish(true);
      case TX11Received::Refused: FRead.refused = true; return Finish(false);
      case TX11Received::Failed: return Finish(false);
    }
  }

  // A read given up while its holder may still send: its steps go on
  // arriving in the transfer property as the next read deletes it, so the
  // next read takes a property of its own. (Called with FLock held.)
  void Abandon() {
    FTransfer = Atom("ORV_CLIPBOARD_DATA_" + std::to_string(++FAbandoned));
  }

  void Finish(bool ok) {
    FRead.done = true;
    FRead.ok = ok;
    FChanged.notify_all();
  }

  xcb_connection_t* FX = nullptr;
  xcb_window_t FWindow = XCB_NONE;
  xcb_atom_t FClipboard = XCB_NONE, FPrimary = XCB_NONE, FTargets = XCB_NONE, FTimestamp = XCB_NONE, FIncr = XCB_NONE,
             FTransfer = XCB_NONE;
  std::size_t FStep = 0;
  unsigned FAbandoned = 0;  // reads given up so far (guarded by FLock with FTransfer)
  int FWake[2] = {-1, -1};
  std::mutex FOwning;  // held while the program takes or loses the clipboard
  std::mutex FLock;
  std::condition_variable FChanged;
  TOffer FOffers[2];  // the clipboard's and the primary selection's
  std::vector<TSend> FSends;  // the serving thread's only
  TRead FRead;
  TSilent FSilent;
};

}  // namespace

bool X11ClipboardAvailable() { return TX11Clipboard::Instance() != nullptr; }

bool X11ClipboardOffer(const TClipboardItems& items, TX11Selection which) {
  TX11Clipboard* c = TX11Clipboard::Instance();
  return c && c->Offer(items, which);
}

bool X11SelectionHeld(TX11Selection which) {
  TX11Clipboard* c = TX11Clipboard::Instance();
  return c && c->Holds(which);
}

bool X11ClipboardRead(const std::string& type, std::vector<std::uint8_t>& data, TX11Selection which,
                      const TX11WhileWaiting& whileWaiting) {
  return X11SelectionRead(type, data, which, whileWaiting) == TX11ReadResult::Read;
}

TX11ReadResult X11SelectionRead(const std::string& type, std::vector<std::uint8_t>& data, TX11Selection which,
                                const TX11WhileWaiting& whileWaiting) {
  TX11Clipboard* c = TX11Clipboard::Instance();
  return c ? c->Read(type, data, which, whileWaiting) : TX11ReadResult::NoOwner;
}

}  // namespace orv::detail
