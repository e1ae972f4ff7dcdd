// The network enumerator, its worker thread and its item lists.
#include "klx/controls/KLXSysNetworkEnumerator.h"

#include <algorithm>

#include "klx/controls/KLXSysTreeView.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/win/Threads.h"

// Walks a provider's network depth first and makes an item of each resource, kept in nested lists,
// in a flat list numbered from 1 and, with a tree view attached, behind a node. Refresh stops a
// running search, clears its results and starts Enumerate, directly or in a worker thread. The
// worker hands events and node creation to the GUI thread through Synchronize, while FLock covers
// the flat list. Whatever frees items or nodes must call CancelThread first, because the worker
// still uses them.
ORV_ENUM_TYPEINFO(TKLXSysNetScope, u"nsGlobal", u"nsContext", u"nsConnected", u"nsRemembered", u"nsRecent")
ORV_ENUM_TYPEINFO(TKLXSysNetResourceType, u"nrAny", u"nrDisk", u"nrPrint")
ORV_ENUM_TYPEINFO(TKLXSysNetUsage, u"nuConnectable", u"nuContainer")
ORV_SET_TYPEINFO(TKLXSysNetUsages, TKLXSysNetUsage)

ORV_COMPONENT_IMPL_PUBLISHED(TKLXSysNetworkEnumerator, TKLXCustomComponent) {
  using C = TKLXSysNetworkEnumerator;
  static const TTypeInfo itemEvent = MakeMethodType("TKLXSysNetItemEvent");
  p.Enum("Scope", &C::GetScope, &C::SetScope, nsGlobal)
      .Enum("ResourceType", &C::GetResourceType, &C::SetResourceType, nrAny)
      .Set("Usage", &C::GetUsage, &C::SetUsage, TKLXSysNetUsages{})
      .Object("DisplayControl", &C::GetDisplayControl, &C::SetDisplayControl)
      .Bool("AutoRetrieve", &C::GetAutoRetrieve, &C::SetAutoRetrieve, true)
      .Bool("Threaded", &C::GetThreaded, &C::SetThreaded, false)
      .Bool("ShowRoot", &C::GetShowRoot, &C::SetShowRoot, false)
      .Event("OnEnumStart", &C::OnEnumStart)
      .Event("OnEnumEnd", &C::OnEnumEnd)
      .Event("OnEnumItem", &C::OnEnumItem, &itemEvent);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXSysNetworkEnumeratorClass, UnitLevel::KlxControls, 5,
         [] { RegisterClass(TKLXSysNetworkEnumerator::StaticClass()); },
         [] { UnRegisterClass(TKLXSysNetworkEnumerator::StaticClass()); });
ORV_CLASS_IMPL(TKLXSysNetItems, TObject)
ORV_CLASS_IMPL(TKLXSysNetItem, TObject)

namespace {

const TKLXPackageID KLXSysPackage{23};
constexpr DWORD FirstBufferSize = 0x4000;
// The largest buffer a walk grows to for one oversized entry.
constexpr DWORD MaxBufferSize = 0x100000;
// Leaves the buffer size as the only limit on one answer.
constexpr DWORD AsManyAsFit = 0xFFFFFFFFu;

}  // namespace

// The worker: walks the network from the top and ends the search on the GUI thread.
class TKLXSysNetThread : public TThread {
  ORV_CLASS(TKLXSysNetThread, TThread)

 public:
  // Created suspended, so that Refresh can attach the end handler before the worker runs.
  TKLXSysNetThread(TKLXSysNetworkEnumerator* parent, TTreeNode* treeNode)
      : TThread(true), FTreeNode(treeNode), Parent(parent) {}
  using TThread::Synchronize;

 protected:
  // Passes itself along so that Enumerate can test for termination and reach the GUI thread.
  // FTreeNode is a copy of the root node, since Enumerate moves the node it is given.
  void Execute() override { Parent->Enumerate(nullptr, &Parent->FItems, FTreeNode, this); }

 private:
  TTreeNode* FTreeNode;
  TKLXSysNetworkEnumerator* Parent;
};

ORV_CLASS_IMPL(TKLXSysNetThread, TThread)

DWORD KLXSysNetScopeValue(TKLXSysNetScope scope) {
  // Indexed by the enum's ordinal, so the order here must follow TKLXSysNetScope and differs from
  // the numeric order of the constants.
  static constexpr DWORD values[] = {KLXNetScopeGlobal, KLXNetScopeContext, KLXNetScopeConnected,
                                     KLXNetScopeRemembered, KLXNetScopeRecent};
  return values[scope];
}

// The cast relies on nrAny, nrDisk and nrPrint having the values 0, 1 and 2 of the KLXNetType
// constants.
DWORD KLXSysNetTypeValue(TKLXSysNetResourceType type) { return static_cast<DWORD>(type); }

// An empty set gives 0, which the SMB provider takes as no filter; both members give 3.
DWORD KLXSysNetUsageValue(TKLXSysNetUsages usage) {
  return (usage.Contains(nuConnectable) ? KLXNetUsageConnectable : 0) |
         (usage.Contains(nuContainer) ? KLXNetUsageContainer : 0);
}

TKLXSysNetScope KLXSysNetScopeOf(DWORD value) {
  switch (value) {
    case KLXNetScopeConnected: return nsConnected;
    case KLXNetScopeRemembered: return nsRemembered;
    case KLXNetScopeRecent: return nsRecent;
    case KLXNetScopeContext: return nsContext;
    default: return nsGlobal;
  }
}

TKLXSysNetResourceType KLXSysNetTypeOf(DWORD value) {
  return value == KLXNetTypeDisk ? nrDisk : value == KLXNetTypePrint ? nrPrint : nrAny;
}

TKLXSysNetUsages KLXSysNetUsageOf(DWORD value) {
  TKLXSysNetUsages usage;
  if (value & KLXNetUsageConnectable) usage.Include(nuConnectable);
  if (value & KLXNetUsageContainer) usage.Include(nuContainer);
  return usage;
}

TKLXSysNetDisplay KLXSysNetDisplayOf(DWORD value) {
  // Generic, out-of-range and domain values are settled before the cast, which therefore sees only
  // 2 to 11.
  if (value == KLXNetDisplayGeneric || value > 11) return ndGeneric;
  if (value == KLXNetDisplayDomain) return ndDomain;
  return static_cast<TKLXSysNetDisplay>(value);
}

TKLXSysNetItems::~TKLXSysNetItems() { Clear(); }

// The list owns its items: deleting one also destroys its FSubItems and so the whole branch below.
// Index counts from 0 and must be in range.
void TKLXSysNetItems::Delete(int Index) {
  auto at = FList.begin() + Index;
  delete *at;
  FList.erase(at);
}

void TKLXSysNetItems::Clear() {
  while (!FList.empty()) Delete(0);
}

TKLXSysNetworkEnumerator::TKLXSysNetworkEnumerator(TComponent* AOwner)
    : TKLXCustomComponent(AOwner), FLock(std::make_unique<TCriticalSection>()) {}

TKLXSysNetworkEnumerator::~TKLXSysNetworkEnumerator() {
  // The handlers go first because CancelThread may still run pending hand-overs, which would
  // otherwise call into the owner during destruction.
  OnEnumEnd = nullptr;
  OnEnumItem = nullptr;
  CancelThread();
  // The flat list only borrows its pointers, so it is emptied before FItems frees the items.
  FInternal.clear();
  FItems.Clear();
}

TKLXPackageID TKLXSysNetworkEnumerator::getKLXPackage() { return KLXSysPackage; }

int TKLXSysNetworkEnumerator::ItemIdxCount() const {
  FLock->Acquire();
  int count = static_cast<int>(FInternal.size());
  FLock->Release();
  return count;
}

// Index counts from 1, as in the item's own Index; 0 or a number past the end gives nullptr. The
// lock covers the lookup only: the item itself lives until the results are cleared.
TKLXSysNetItem* TKLXSysNetworkEnumerator::ItemIdx(int Index) const {
  FLock->Acquire();
  TKLXSysNetItem* item =
      Index >= 1 && Index <= static_cast<int>(FInternal.size()) ? FInternal[static_cast<std::size_t>(Index - 1)] : nullptr;
  FLock->Release();
  return item;
}

// In these states the setters only store their value. This avoids a search per property while a
// form loads; Loaded then starts a single one if FAuto is set.
bool TKLXSysNetworkEnumerator::Settling() const {
  const TComponentState state = ComponentState();
  return state.Contains(csDesigning) || state.Contains(csLoading) || state.Contains(csDestroying);
}

void TKLXSysNetworkEnumerator::SetScope(TKLXSysNetScope Value) {
  if (FScope == Value) return;
  FScope = Value;
  if (!Settling()) Refresh();
}

void TKLXSysNetworkEnumerator::SetResourceType(TKLXSysNetResourceType Value) {
  if (FResourceType == Value) return;
  FResourceType = Value;
  if (!Settling()) Refresh();
}

void TKLXSysNetworkEnumerator::SetUsage(TKLXSysNetUsages Value) {
  if (FUsage == Value) return;
  FUsage = Value;
  if (!Settling()) Refresh();
}

void TKLXSysNetworkEnumerator::SetShowRoot(bool Value) {
  if (FShowRoot == Value) return;
  FShowRoot = Value;
  if (!Settling()) Refresh();
}

void TKLXSysNetworkEnumerator::SetDisplayControl(TKLXSysNetTreeView* Value) {
  if (FTree == Value) return;
  // The old tree's nodes refer to this search; a running worker must not reach it.
  CancelThread();
  if (FTree) {
    FTree->GetItems()->Clear();
    FTree->RemoveFreeNotification(this);
  }
  FTree = Value;
  if (FTree) FTree->FreeNotification(this);
  if (!Settling()) Refresh();
}

void TKLXSysNetworkEnumerator::SetThreaded(bool Value) {
  if (FThreaded == Value) return;
  const TComponentState state = ComponentState();
  // Unlike Settling this leaves out csDestroying: a worker is stopped even then, and only the new
  // search is skipped.
  if (!state.Contains(csDesigning) && !state.Contains(csLoading)) CancelThread();
  FThreaded = Value;
  if (!Settling()) Refresh();
}

void TKLXSysNetworkEnumerator::Loaded() {
  TKLXCustomComponent::Loaded();
  if (FAuto && !ComponentState().Contains(csDesigning)) Refresh();
}

void TKLXSysNetworkEnumerator::Notification(TComponent* AComponent, TOperation Operation) {
  TKLXCustomComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent != nullptr && AComponent == FTree) {
    // Forget the tree first: the worker's pending hand-overs run while it is waited for.
    FTree = nullptr;
    FTreeNode = nullptr;
    CancelThread();
  }
}

// Stops the worker and, where possible, waits for it. Called from within a hand-over it must not
// wait, as the worker itself is waiting for that hand-over to return; the thread is then set aside
// in FRetired.
void TKLXSysNetworkEnumerator::CancelThread() {
  if (FThread) {
    FThread->Terminate();
    // Reset here because ThreadEnded ignores a retired thread, and Clear would refuse to work
    // while the flag is set.
    FSearching = false;
    if (FHandOver > 0) {
      // The worker waits for the hand-over that called this: it stops as soon
      // as that returns, touching nothing of the search.
      FRetired.push_back(std::move(FThread));
      return;
    }
    // The wait serves the worker's pending hand-overs and its end handler.
    FThread->WaitFor();
    FThread.reset();
  }
  // Retired threads are waited for and freed by the first call made outside a hand-over.
  if (FHandOver == 0) {
    for (auto& thread : FRetired) thread->WaitFor();
    FRetired.clear();
  }
}

void TKLXSysNetworkEnumerator::Clear() {
  // A running worker still uses the items and nodes, so nothing is cleared until CancelThread or
  // ThreadEnded has reset the flag.
  if (FSearching) return;
  if (FTree) FTree->GetItems()->Clear();
  FTreeNode = nullptr;
  FLock->Acquire();
  FInternal.clear();
  FLock->Release();
  FItems.Clear();
}

void TKLXSysNetworkEnumerator::Refresh() {
  CancelThread();
  Clear();
  FTreeNode = nullptr;
  if (FShowRoot && FTree) {
    FTreeNode = FTree->GetItems()->Add(nullptr, u"Network");
    FTreeNode->SetImageIndex(0);
    FTreeNode->SetSelectedIndex(0);
  }
  if (OnEnumStart) OnEnumStart(this);
  if (FThreaded) {
    FThread = std::make_unique<TKLXSysNetThread>(this, FTreeNode);
    TKLXSysNetThread* thread = FThread.get();
    // The handler carries its own thread's pointer, by which ThreadEnded tells the current worker
    // from a retired one.
    FThread->OnTerminate = [this, thread](TObject*) { ThreadEnded(thread); };
    FSearching = true;
    FThread->Start();
  } else {
    // Enumerate moves the node it is given by reference; the copy keeps FTreeNode at the root.
    TTreeNode* parent = FTreeNode;
    Enumerate(nullptr, &FItems, parent, nullptr);
    if (OnEnumEnd) OnEnumEnd(this);
  }
}

void TKLXSysNetworkEnumerator::ThreadEnded(TKLXSysNetThread* thread) {
  // A stopped worker's end is no end of the current search. The thread
  // object stays owned until the next search or destruction; it cannot be
  // freed from its own end handler.
  if (thread != FThread.get()) return;
  FSearching = false;
  // Counts as a hand-over, so a handler that calls Refresh retires this thread instead of freeing
  // it while its end handler runs. Leave restores the count even if the handler throws.
  ++FHandOver;
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{FHandOver};
  if (OnEnumEnd) OnEnumEnd(this);
}

TTreeNode* TKLXSysNetworkEnumerator::AddNode(TTreeNode* parent, TKLXSysNetItem* item) {
  TTreeNode* node = FTree->GetItems()->AddChild(parent, item->RemoteName);
  int image = -1;
  switch (item->Display) {
    case ndDomain: image = 2; break;
    case ndServer: image = 3; break;
    case ndShare: image = item->ResourceType == nrDisk ? 4 : item->ResourceType == nrPrint ? 5 : -1; break;
    case ndNetwork: image = 1; break;
    default: break;
  }
  node->SetImageIndex(image);
  node->SetSelectedIndex(image);
  // The node stores the item's number rather than its address; ItemIdx turns it back into the
  // item. Numbers start at 1, so 0 never stands for an item.
  node->SetData(reinterpret_cast<void*>(static_cast<std::intptr_t>(item->Index)));
  return node;
}

// Lists one container into the given list and calls itself for containers found in it. A null
// container is the top of the network, a null worker means the call runs directly on the caller's
// thread. A container that cannot be opened is passed over and the walk goes on.
void TKLXSysNetworkEnumerator::Enumerate(const TKLXSysNetResource* container, TKLXSysNetItems* into,
                                         TTreeNode*& parent, TKLXSysNetThread* worker) {
  IKLXSysNetProvider* provider = FProvider ? FProvider : KLXSysNetDefaultProvider();
  if (!provider) return;
  void* handle = provider->OpenEnum(KLXSysNetScopeValue(FScope), KLXSysNetTypeValue(FResourceType),
                                    KLXSysNetUsageValue(FUsage), container);
  if (!handle) return;
  DWORD bufferSize = FirstBufferSize;
  std::vector<TKLXSysNetResource> entries;
  for (;;) {
    if (worker && worker->Terminated()) break;
    DWORD count = AsManyAsFit;
    DWORD size = bufferSize;
    entries.clear();
    const DWORD result = provider->EnumResource(handle, count, entries, size);
    // If 0x4000 bytes were offered and 0x6000 are needed, the same entry is fetched again with
    // 0x6000. A request no larger than the current buffer would repeat forever, so it ends this
    // container.
    if (result == KLXNetMoreData) {
      // One entry does not fit: grow to the size asked for, within reason.
      if (size <= bufferSize || size > MaxBufferSize) break;
      bufferSize = size;
      continue;
    }
    if (result != KLXNetNoError) break;  // done, or an error that ends this container
    if (entries.empty()) break;
    entries.resize(std::min<std::size_t>(entries.size(), count));
    for (const TKLXSysNetResource& entry : entries) {
      if (worker && worker->Terminated()) break;
      auto* item = new TKLXSysNetItem;
      item->Scope = KLXSysNetScopeOf(entry.Scope);
      item->ResourceType = KLXSysNetTypeOf(entry.Type);
      item->Display = KLXSysNetDisplayOf(entry.DisplayType);
      item->Usage = KLXSysNetUsageOf(entry.Usage);
      item->LocalName = entry.LocalName;
      item->RemoteName = entry.RemoteName;
      item->Comment = entry.Comment;
      item->Provider = entry.Provider;
      // The resource is kept as the provider gave it, since the recursive call passes it back as
      // the container to open.
      item->FResource = entry;
      // Adding and numbering happen under one lock, so ItemIdx never returns an item without its
      // number. The size after the addition is the number: the first item gets 1.
      FLock->Acquire();
      FInternal.push_back(item);
      item->Index = static_cast<int>(FInternal.size());
      into->Add(item);
      FLock->Release();

      TTreeNode* saved = parent;
      if (worker) {
        // Synchronize returns only after the GUI thread has run the block, so capturing locals by
        // reference is sound.
        worker->Synchronize([&] {
          // A count above 0 tells CancelThread that the worker is waiting here.
          ++FHandOver;
          struct Leave {
            int& depth;
            ~Leave() { --depth; }
          } leave{FHandOver};
          if (OnEnumItem) OnEnumItem(this, item);
          // The handler may have stopped this worker and cleared the search.
          if (!worker->Terminated() && FTree && !item->RemoteName.empty()) parent = AddNode(parent, item);
        });
        // The handler may have cleared the results, and item may be gone: it must not be touched
        // after termination.
        if (worker->Terminated()) break;
      } else {
        if (FTree && !item->RemoteName.empty()) parent = AddNode(parent, item);
        if (OnEnumItem) OnEnumItem(this, item);
      }
      // In the context scope the walk stays on one level. Elsewhere parent is by now the item's
      // own node, so the children hang below it; an item without a remote name has no node, and
      // its children join the current one.
      if (item->Usage.Contains(nuContainer) && FScope != nsContext)
        Enumerate(&item->FResource, &item->FSubItems, parent, worker);
      // Goes back up, so the next entry becomes a sibling and not a child.
      parent = saved;
    }
  }
  provider->CloseEnum(handle);
}
