// TKLXSysNetworkEnumerator: walks the network neighbourhood (networks,
// domains, servers, shares) of a network provider, keeps what it found as a
// tree of items and a flat 1-based list, can show it in a TKLXSysNetTreeView,
// and reports start, items and end through events. The walk runs inline or
// on a worker thread TKLXSysNetThread that hands every item to the GUI thread.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "klx/controls/KLXSysNetProvider.h"
#include "klx/core/KLXCustomComponent.h"
#include "platform/classes/SetOf.h"
#include "platform/classes/TypInfo.h"

class TCriticalSection;
class TKLXSysNetTreeView;
class TKLXSysNetThread;
class TTreeNode;

enum TKLXSysNetScope { nsGlobal, nsContext, nsConnected, nsRemembered, nsRecent };
enum TKLXSysNetResourceType { nrAny, nrDisk, nrPrint };
enum TKLXSysNetUsage { nuConnectable, nuContainer };
using TKLXSysNetUsages = SetOf<TKLXSysNetUsage>;
enum TKLXSysNetDisplay {
  ndDomain, ndGeneric, ndServer, ndShare, ndFile, ndGroup,
  ndNetwork, ndRoot, ndShareAdmin, ndDirectory, ndTree, ndNDSContainer
};
template <> PTypeInfo TypeInfoOf<TKLXSysNetScope>();
template <> PTypeInfo TypeInfoOf<TKLXSysNetResourceType>();
template <> PTypeInfo TypeInfoOf<TKLXSysNetUsage>();
template <> PTypeInfo TypeInfoOf<TKLXSysNetUsages>();

// Mappings between the provider's numbers and the enumerations.
DWORD KLXSysNetScopeValue(TKLXSysNetScope scope);
DWORD KLXSysNetTypeValue(TKLXSysNetResourceType type);
DWORD KLXSysNetUsageValue(TKLXSysNetUsages usage);
TKLXSysNetScope KLXSysNetScopeOf(DWORD value);
TKLXSysNetResourceType KLXSysNetTypeOf(DWORD value);
TKLXSysNetUsages KLXSysNetUsageOf(DWORD value);
TKLXSysNetDisplay KLXSysNetDisplayOf(DWORD value);

class TKLXSysNetItem;

// A list of owned items.
class TKLXSysNetItems : public TObject {
  ORV_CLASS(TKLXSysNetItems, TObject)

 public:
  TKLXSysNetItems() = default;
  ~TKLXSysNetItems() override;
  int Count() const { return static_cast<int>(FList.size()); }
  TKLXSysNetItem* Item(int Index) const { return FList.at(static_cast<std::size_t>(Index)); }
  void Add(TKLXSysNetItem* Item) { FList.push_back(Item); }
  void Delete(int Index);
  void Clear();

 private:
  std::vector<TKLXSysNetItem*> FList;
};

class TKLXSysNetItem : public TObject {
  ORV_CLASS(TKLXSysNetItem, TObject)

 public:
  TKLXSysNetItem() = default;
  TKLXSysNetScope Scope = nsGlobal;
  TKLXSysNetResourceType ResourceType = nrAny;
  TKLXSysNetDisplay Display = ndGeneric;
  TKLXSysNetUsages Usage;
  int Index = 0;
  String LocalName;
  String RemoteName;
  String Comment;
  String Provider;
  TKLXSysNetItems* GetSubItems() { return &FSubItems; }

 private:
  friend class TKLXSysNetworkEnumerator;
  TKLXSysNetResource FResource;  // as the provider gave it, to open it as a container
  TKLXSysNetItems FSubItems;
};

using TKLXSysNetItemEvent = std::function<void(TObject* Sender, TKLXSysNetItem* Item)>;

class TKLXSysNetworkEnumerator : public TKLXCustomComponent {
  ORV_CLASS(TKLXSysNetworkEnumerator, TKLXCustomComponent)

 public:
  explicit TKLXSysNetworkEnumerator(TComponent* AOwner);
  ~TKLXSysNetworkEnumerator() override;
  TKLXPackageID getKLXPackage() override;

  // The network provider walked; by default the SMB browser. Not owned.
  void SetProvider(IKLXSysNetProvider* Value) { FProvider = Value; }
  IKLXSysNetProvider* GetProvider() const { return FProvider; }

  TKLXSysNetItems* GetItems() { return &FItems; }
  // Entries of the flat list, safe to read while a worker appends to it.
  int ItemIdxCount() const;
  // The item with 1-based `Index`, or nullptr outside 1..ItemIdxCount.
  TKLXSysNetItem* ItemIdx(int Index) const;

  TKLXSysNetScope GetScope() const { return FScope; }
  void SetScope(TKLXSysNetScope Value);
  TKLXSysNetResourceType GetResourceType() const { return FResourceType; }
  void SetResourceType(TKLXSysNetResourceType Value);
  TKLXSysNetUsages GetUsage() const { return FUsage; }
  void SetUsage(TKLXSysNetUsages Value);
  bool GetShowRoot() const { return FShowRoot; }
  void SetShowRoot(bool Value);
  TKLXSysNetTreeView* GetDisplayControl() const { return FTree; }
  void SetDisplayControl(TKLXSysNetTreeView* Value);
  bool GetThreaded() const { return FThreaded; }
  void SetThreaded(bool Value);
  bool GetAutoRetrieve() const { return FAuto; }
  void SetAutoRetrieve(bool Value) { FAuto = Value; }
  // True while a worker searches (until its end handler has run).
  bool Searching() const { return FSearching; }

  TNotifyEvent OnEnumStart;
  TNotifyEvent OnEnumEnd;
  TKLXSysNetItemEvent OnEnumItem;

  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Refresh();
  // Stops a running worker and waits for it.
  void CancelThread();
  // Clears tree, flat list and items; does nothing while a worker searches.
  void Clear();

 private:
  friend class TKLXSysNetThread;
  bool Settling() const;
  // Walks one container (nullptr: the top) into `into`; `worker` is set on the worker thread.
  void Enumerate(const TKLXSysNetResource* container, TKLXSysNetItems* into, TTreeNode*& parent,
                 TKLXSysNetThread* worker);
  TTreeNode* AddNode(TTreeNode* parent, TKLXSysNetItem* item);
  void ThreadEnded(TKLXSysNetThread* thread);

  TKLXSysNetItems FItems;
  std::vector<TKLXSysNetItem*> FInternal;
  std::unique_ptr<TCriticalSection> FLock;
  TKLXSysNetScope FScope = nsGlobal;
  TKLXSysNetResourceType FResourceType = nrAny;
  TKLXSysNetUsages FUsage;
  TKLXSysNetTreeView* FTree = nullptr;
  std::unique_ptr<TKLXSysNetThread> FThread;
  // Workers stopped from inside one of their own hand-overs, which cannot be
  // waited for there; they end at once and are waited for later.
  std::vector<std::unique_ptr<TKLXSysNetThread>> FRetired;
  int FHandOver = 0;  // > 0 while the GUI thread runs a worker's hand-over
  bool FSearching = false;
  bool FAuto = true;
  bool FThreaded = false;
  bool FShowRoot = false;
  TTreeNode* FTreeNode = nullptr;
  IKLXSysNetProvider* FProvider = nullptr;
};

// The provider shared by enumerators that were given no other: the SMB
// browser, unless another was set in its place.
IKLXSysNetProvider* KLXSysNetDefaultProvider();
// Puts Provider (not owned) in the SMB browser's place for every enumerator
// given no provider of its own, also for those form data makes; nullptr
// restores the SMB browser. Answers the provider set before (nullptr: the
// SMB browser), to be set again.
IKLXSysNetProvider* KLXSysNetSetDefaultProvider(IKLXSysNetProvider* Provider);
