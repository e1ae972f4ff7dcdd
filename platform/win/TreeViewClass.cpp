// The tree view window "SysTreeView32" (its label editor is in
// TreeViewLabelEdit.cpp).
//
// The window owns the hierarchy and the item states; texts, images and the
// child flag may be asked back from the parent (callbacks). One layout
// routine gives every shown item its row and its parts (indent columns,
// button column, state slot, image slot, text); painting, item rectangles and
// hit testing all read it, so that a point hit-tests as the part painted under
// it. Painting offers every stage to the parent through NM_CUSTOMDRAW and
// draws an item itself only where the parent does not skip it.
#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/win/CommCtrl.h"
#include "platform/win/Messages.h"
#include "platform/win/WindowInternal.h"

// Serves a tree control from linked nodes whose addresses are the HTREEITEM handles. TreeProc
// makes one Tree per window at WM_NCCREATE, hangs it on the window as a property and routes later
// messages through TreeMessage, which brings the scroll state up to date before a message that
// reads the layout. Changes mostly mark the row list and scroll bar stale; Rows rebuilds the list
// from the links when it is next asked. A notification runs parent code that may delete items or
// destroy the window, so Valid and Live test pointers afterwards, and depth keeps the Tree alive
// until the outermost message returns.
struct TREEITEM {
  TREEITEM* parent = nullptr;
  TREEITEM* first = nullptr;  // children
  TREEITEM* last = nullptr;
  TREEITEM* next = nullptr;  // siblings
  TREEITEM* prev = nullptr;
  String text;
  // While set, text stays empty and Text asks the parent each time it is called. An answer
  // carrying TVIF_DI_SETITEM is stored in text and clears this.
  bool textCallback = false;
  // An index into the normal image list, or I_IMAGECALLBACK to have Image ask the parent. A
  // negative index draws nothing, yet the image slot keeps its width.
  int image = 0;
  int selectedImage = 0;
  int children = -2;  // the child flag: -2 unset (the children decide), I_CHILDRENCALLBACK, 0 or 1
  LPARAM lParam = 0;
  // TVIS flags together with the state image index in the TVIS_STATEIMAGEMASK bits. The selected
  // and drop highlight bits mirror Tree::caret and Tree::drop, so Insert and SetItem mask them out
  // of what a caller passes.
  UINT state = 0;
  bool deleting = false;  // out of the hierarchy, its deletion being told
};

namespace {

constexpr Char kStateProp[] = u"OrvTreeView";
constexpr int kDefaultIndent = 19;
constexpr int kTextPad = 2;       // on each side of a label's text
constexpr int kImageGap = 1;      // between the image and the label
// The buffers are made one place longer and zeroed, so a text that fills all 260 places is still
// followed by a zero.
constexpr int kMaxText = 260;     // the buffer a text request offers
constexpr int kMaxTip = 1024;     // the buffer an info tip request offers
constexpr int kButtonSize = 9;    // the expand button's box
constexpr int kButtonMarkInset = 2;  // the plus and minus inside the box
constexpr int kRowPad = 2;        // a row's height beyond the text's
constexpr int kRowImagePad = 1;   // a row's height beyond an image's
constexpr int kEditBorder = 1;    // the label editor's frame, outside the label
constexpr int kWheelLines = 3;
constexpr UINT_PTR kEditTimer = 1;

// A null handle and TVI_ROOT both name the hidden root here. Select reads null differently, as no
// selection, so handles meant for it must not pass through this test.
bool IsRoot(HTREEITEM h) { return h == nullptr || h == TVI_ROOT; }

// The state of one window, from WM_NCCREATE until Finish deletes it, which may be after the window
// itself has gone. Its methods run on the thread of the window and may be entered again while a
// notification is out.
struct Tree {
  HWND wnd = nullptr;
  HWND notify = nullptr;
  UINT_PTR id = 0;
  // It is not in items, so Valid refuses its address, and its own parent is null, which is where
  // Level and Descends stop climbing.
  TREEITEM root;  // the parent of the top items; always expanded
  // Owns the items: Insert releases a new one into the set, DeleteTree erases and deletes it. The
  // other item pointers in this struct are borrowed and have to be cleared before their item is
  // freed.
  std::unordered_set<TREEITEM*> items;
  TREEITEM* caret = nullptr;
  TREEITEM* drop = nullptr;
  TREEITEM* hot = nullptr;
  // The item the last info tip request was about, so that further mouse moves over the same item
  // do not ask again.
  TREEITEM* tipItem = nullptr;
  int indent = kDefaultIndent;
  int itemHeight = -1;  // -1: the font's
  // The image lists are borrowed: TVM_SETIMAGELIST hands the former one back to the sender and
  // nothing here destroys them.
  HIMAGELIST normal = nullptr;
  HIMAGELIST stateList = nullptr;
  // These markers stand for system colours, which are looked up at drawing time. TVM_GETBKCOLOR
  // and its relatives return the marker itself, not the colour it resolves to.
  COLORREF bk = CLR_NONE, fg = CLR_NONE, line = CLR_DEFAULT;
  HFONT font = nullptr;  // set by WM_SETFONT, not owned
  // A memory device context that keeps the current font selected, so that texts can be measured
  // outside painting. WM_SETFONT must select the new font here too, or label widths would still
  // follow the old one.
  HDC measure = nullptr;
  HWND tooltips = nullptr;
  int top = 0;  // the first shown row
  bool redraw = true;
  bool focused = false;
  bool inScrollUpdate = false;
  HWND edit = nullptr;
  TREEITEM* editItem = nullptr;
  TREEITEM* pendingEdit = nullptr;  // a click on the selected label edits it unless a double click follows
  std::vector<TREEITEM*> rows;
  // Built together with rows and good only while rowsValid is set. DeleteTree also looks here to
  // learn whether a leaving item had a row.
  std::unordered_map<const TREEITEM*, int> rowOf;  // the place of each item in rows
  bool rowsValid = false;
  bool scrollStale = true;  // the scroll bar and the first row wait for the next look at the layout
  // A parent may destroy the window while told of something; the state then
  // lives on until the outermost message of the window has returned.
  int depth = 0;          // messages of the window being handled, one inside another
  bool destroyed = false; // the window is gone: the parent hears only of deleted items

  DWORD Style() const { return static_cast<DWORD>(GetWindowLong(wnd, GWL_STYLE)); }
  bool Has(DWORD style) const { return (Style() & style) != 0; }
  HFONT Font() const { return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }
  // Looks the address up without dereferencing it, so a handle from the parent or a pointer kept
  // across a notification can be tested even if the item has been freed. It still holds while an
  // item's deletion is being told.
  bool Valid(HTREEITEM h) const { return h && items.count(h) != 0; }
  // An item that is in the hierarchy (not one whose deletion is being told).
  bool Live(HTREEITEM h) const { return Valid(h) && !h->deleting; }
  // Null here means the handle was refused, not the root: a null or TVI_ROOT handle gives the
  // root's address, and an item on its way out takes no more children.
  TREEITEM* ParentOf(HTREEITEM h) { return IsRoot(h) ? &root : (Live(h) ? h : nullptr); }

  // ---- notifications ---------------------------------------------------------------

  LRESULT Notify(UINT code, NMHDR& hdr) {
    hdr.hwndFrom = wnd;
    hdr.idFrom = id;
    hdr.code = code;
    // After the window is gone only deletion notices still go out, so the parent can release what
    // it keeps behind lParam. Other codes then answer 0, which the asking callers read as no
    // objection.
    if ((destroyed && code != TVN_DELETEITEMW) || !notify || !IsWindow(notify)) return 0;
    return SendMessage(notify, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&hdr));
  }

  // Describes the item without its text, so building a notification never sends a text request of
  // its own. A null item leaves the structure as it was.
  static void Describe(TVITEMW& out, TREEITEM* it) {
    if (!it) return;
    out.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    out.hItem = it;
    out.state = it->state;
    out.stateMask = 0xFFFF;
    out.lParam = it->lParam;
  }

  // For TVN_SELCHANGING and TVN_ITEMEXPANDING a nonzero result is the parent's refusal. Items
  // passed in may have been deleted by the time this returns.
  LRESULT NotifyTree(UINT code, UINT action, TREEITEM* oldItem, TREEITEM* newItem, POINT pt = POINT{}) {
    NMTREEVIEWW nm;
    nm.action = action;
    Describe(nm.itemOld, oldItem);
    Describe(nm.itemNew, newItem);
    nm.ptDrag = pt;
    return Notify(code, nm.hdr);
  }

  // ---- callbacks -------------------------------------------------------------------

  String Text(TREEITEM* it) {
    if (!it->textCallback) return it->text;
    std::vector<Char> buffer(kMaxText + 1, 0);
    NMTVDISPINFOW nm;
    nm.item.mask = TVIF_TEXT;
    nm.item.hItem = it;
    nm.item.state = it->state;
    nm.item.lParam = it->lParam;
    // The parent may fill this buffer or point pszText at a string of its own, so the pointer is
    // read again after the call instead of assuming the buffer was used.
    nm.item.pszText = buffer.data();
    nm.item.cchTextMax = kMaxText;
    Notify(TVN_GETDISPINFOW, nm.hdr);
    String text;
    if (nm.item.pszText && nm.item.pszText != LPSTR_TEXTCALLBACKW) {
      const Char* p = nm.item.pszText;
      // An answer in our buffer stays inside it; one in the parent's own buffer ends at its zero.
      const std::size_t limit = p == buffer.data() ? kMaxText : static_cast<std::size_t>(-1);
      std::size_t n = 0;
      while (n < limit && p[n]) ++n;
      text.assign(p, n);
    }
    // The parent may have deleted the item while answering, and Insert asks for one that is not in
    // items yet. In both cases the answer is returned but not stored.
    if (Valid(it) && (nm.item.mask & TVIF_DI_SETITEM)) {
      it->text = text;
      it->textCallback = false;
    }
    return text;
  }

  int Image(TREEITEM* it, bool selected) {
    // Refers into the item itself, so after the notification it may be written only once Valid has
    // confirmed that the item survived.
    int& slot = selected ? it->selectedImage : it->image;
    if (slot != I_IMAGECALLBACK) return slot;
    NMTVDISPINFOW nm;
    nm.item.mask = selected ? TVIF_SELECTEDIMAGE : TVIF_IMAGE;
    nm.item.hItem = it;
    nm.item.state = it->state;
    nm.item.lParam = it->lParam;
    Notify(TVN_GETDISPINFOW, nm.hdr);
    const int answer = selected ? nm.item.iSelectedImage : nm.item.iImage;
    if (Valid(it) && (nm.item.mask & TVIF_DI_SETITEM)) slot = answer;
    return answer;
  }

  // The child flag as TVM_GETITEM reports it.
  int ChildFlag(TREEITEM* it) {
    // Existing children outweigh the stored flag. Without them a flag of 1 still answers 1, which
    // gives a button to a branch the parent fills during TVN_ITEMEXPANDING, while -2 and 0 answer
    // 0.
    if (it->first) return 1;
    if (it->children == I_CHILDRENCALLBACK) {
      NMTVDISPINFOW nm;
      nm.item.mask = TVIF_CHILDREN;
      nm.item.hItem = it;
      nm.item.state = it->state;
      nm.item.lParam = it->lParam;
      Notify(TVN_GETDISPINFOW, nm.hdr);
      return nm.item.cChildren > 0 ? 1 : 0;
    }
    return it->children > 0 ? 1 : 0;
  }
  bool HasKids(TREEITEM* it) { return ChildFlag(it) != 0; }

  // ---- structure -------------------------------------------------------------------

  static int Level(const TREEITEM* it) {
    int level = 0;
    // The root is not counted: a top item's parent is the root, whose parent is null, so the loop
    // ends at 0, and a child of a top item gets 1.
    for (const TREEITEM* p = it->parent; p && p->parent; p = p->parent) ++level;
    return level;
  }
  bool Expanded(const TREEITEM* it) const { return it == &root || (it->state & TVIS_EXPANDED); }
  // The item has a row: every ancestor is open.
  bool Shown(const TREEITEM* it) const {
    // The parent link is kept while a deletion is told, so the flag has to be tested first; the
    // ancestors alone could make a leaving item look shown. Whether the item itself is open does
    // not matter.
    if (it->deleting) return false;
    for (const TREEITEM* p = it->parent; p && p != &root; p = p->parent)
      if (!(p->state & TVIS_EXPANDED)) return false;
    return true;
  }
  static bool Descends(const TREEITEM* it, const TREEITEM* ancestor) {
    // An item counts as descending from itself. Delete relies on that to catch a selection on the
    // deleted item, while Expand excludes it with a separate test.
    for (const TREEITEM* p = it; p; p = p->parent)
      if (p == ancestor) return true;
    return false;
  }
  // The rows may have changed: they are made again, and the scroll bar
  // follows, when the layout is next looked at (Sync).
  void Changed() {
    rowsValid = false;
    Moved();
  }
  // The rows stay as they are; their number or height may not.
  void Moved() {
    // Nothing is laid out here, so a long run of inserts can share one rebuild, made when a
    // message next reads the layout.
    scrollStale = true;
    Invalidate();
  }
  void Sync() {
    if (scrollStale) UpdateScroll();
  }

  // Walks the open part of the tree in display order, following the links without recursion. The
  // reference is to the member, which a later call may rebuild, so a caller that lets the parent
  // run while it goes through the rows needs a copy, as Paint takes.
  const std::vector<TREEITEM*>& Rows() {
    if (rowsValid) return rows;
    rows.clear();
    rowOf.clear();
    for (TREEITEM* it = root.first; it;) {
      rowOf[it] = static_cast<int>(rows.size());
      rows.push_back(it);
      if (it->first && Expanded(it)) {
        it = it->first;
        continue;
      }
      // With no open children to enter, the walk climbs to the nearest ancestor that has a next
      // sibling, and reaching the root ends it. If an open first item has one child and a second
      // top item follows, the climb goes from the child to the first item and then on to the
      // second.
      while (it && !it->next) {
        it = it->parent;
        if (it == &root) it = nullptr;
      }
      if (it) it = it->next;
    }
    rowsValid = true;
    return rows;
  }
  // Gives -1 when a closed ancestor hides the item or the item has left the tree. The pointer
  // serves only as a key and is not dereferenced.
  int RowOf(const TREEITEM* it) {
    Rows();
    const auto at = rowOf.find(it);
    return at == rowOf.end() ? -1 : at->second;
  }

  // A null `after` puts the item first; otherwise `after` must already be a child of `parent`.
  // When nothing follows the new item it also becomes parent->last, so both ends of the list stay
  // right for an empty parent.
  void Link(TREEITEM* it, TREEITEM* parent, TREEITEM* after) {
    it->parent = parent;
    it->prev = after;
    it->next = after ? after->next : parent->first;
    if (it->next) it->next->prev = it;
    else parent->last = it;
    if (after) after->next = it;
    else parent->first = it;
  }
  // Takes the item out with its own children still attached. The parent link is cleared as well,
  // so a caller that still needs it must save it first, as DeleteTree does.
  static void Unlink(TREEITEM* it) {
    TREEITEM* parent = it->parent;
    if (it->prev) it->prev->next = it->next;
    else parent->first = it->next;
    if (it->next) it->next->prev = it->prev;
    else parent->last = it->prev;
    it->parent = it->prev = it->next = nullptr;
  }

  // Returns null for a refused parent or a sibling that is not under that parent; the unique_ptr
  // then frees the half-made item. Nothing is linked until those checks have passed.
  HTREEITEM Insert(const TVINSERTSTRUCTW& is) {
    TREEITEM* parent = ParentOf(is.hParent);
    if (!parent) return nullptr;
    TREEITEM* after = nullptr;
    const TVITEMW& src = is.item;
    auto it = std::make_unique<TREEITEM>();
    if (src.mask & TVIF_TEXT) {
      // LPSTR_TEXTCALLBACKW is a marker and not an address, so it has to be recognised before the
      // pointer is read as a string.
      it->textCallback = src.pszText == LPSTR_TEXTCALLBACKW;
      if (src.pszText && !it->textCallback) it->text = src.pszText;
    }
    if (src.mask & TVIF_IMAGE) it->image = src.iImage;
    if (src.mask & TVIF_SELECTEDIMAGE) it->selectedImage = src.iSelectedImage;
    if (src.mask & TVIF_PARAM) it->lParam = src.lParam;
    if (src.mask & TVIF_STATE) it->state = src.state & src.stateMask & ~(TVIS_SELECTED | TVIS_DROPHILITED);
    if (src.mask & TVIF_CHILDREN) it->children = src.cChildren;
    if (is.hInsertAfter == TVI_FIRST) {
      after = nullptr;
    } else if (is.hInsertAfter == TVI_LAST || is.hInsertAfter == nullptr) {
      after = parent->last;
    } else if (is.hInsertAfter == TVI_SORT) {
      // The new text is fetched once and the walk stops at the first sibling that sorts after it.
      // Equal texts are passed over: inserting "pear" among "apple", "pear" and "plum" puts it
      // behind the existing "pear". This gives a sorted list only if the siblings were sorted
      // already.
      const String text = Text(it.get());
      after = nullptr;
      for (TREEITEM* s = parent->first; s && AnsiCompareText(Text(s), text) <= 0; s = s->next) after = s;
    } else {
      if (!Valid(is.hInsertAfter) || is.hInsertAfter->parent != parent) return nullptr;
      after = is.hInsertAfter;
    }
    TREEITEM* raw = it.release();
    items.insert(raw);
    Link(raw, parent, after);
    if (parent != &root && parent->children == 0) parent->children = -2;
    // Only an item under a shown, open parent adds a row.
    if (parent == &root || (Expanded(parent) && Shown(parent))) rowsValid = false;
    Moved();
    return raw;
  }

  // Deletes the item's children and then the item (unless it is the root),
  // each with its DELETEITEM notification. An item leaves the hierarchy
  // before it is told about, so that whatever the parent does meanwhile
  // neither finds it nor deletes it twice.
  void DeleteTree(TREEITEM* it) {
    // Marks the whole branch before the first notification, so that parent code running during it
    // cannot select, delete or add to an item further down that is still waiting its turn.
    MarkDeleting(it);
    while (it->first) DeleteTree(it->first);
    if (it == &root) return;
    // The edit ends while the item is still linked and valid, because EndEdit tells the parent
    // about this very item.
    if (editItem == it) EndEdit(true);
    if (pendingEdit == it) pendingEdit = nullptr;
    TREEITEM* parent = it->parent;
    // The row list holds the item's address and must be dropped before the memory goes. An item
    // inside a closed branch is not listed, so its removal leaves the list usable.
    if (rowsValid && rowOf.count(it)) rowsValid = false;
    Unlink(it);
    it->parent = parent;  // still answers TVGN_PARENT
    it->deleting = true;
    NMTREEVIEWW nm;
    nm.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
    nm.itemOld.hItem = it;
    nm.itemOld.lParam = it->lParam;
    // The item is out of the hierarchy but still in items, so the parent can read its text or data
    // with TVM_GETITEM while handling this.
    Notify(TVN_DELETEITEMW, nm.hdr);
    // These borrowed pointers are cleared after the parent has returned and before the item is
    // freed, so none of them is left dangling.
    if (caret == it) caret = nullptr;
    if (drop == it) drop = nullptr;
    if (hot == it) hot = nullptr;
    if (tipItem == it) tipItem = nullptr;
    if (editItem == it) EndEdit(true);
    items.erase(it);
    delete it;
  }

  // The item (unless it is the root) and its descendants can no longer be
  // deleted, selected or given children by anyone else.
  void MarkDeleting(TREEITEM* it) {
    if (it != &root) {
      // A marked item has its branch marked already, so the nested DeleteTree calls stop here at
      // once and do not walk the same descendants again at each level.
      if (it->deleting) return;
      it->deleting = true;
    }
    for (TREEITEM* c = it->first; c; c = c->next) MarkDeleting(c);
  }

  BOOL Delete(HTREEITEM h) {
    if (IsRoot(h)) {
      // Emptying the tree drops the selection without TVN_SELCHANGING or TVN_SELCHANGED; the
      // parent hears of the deletions alone.
      caret = nullptr;
      DeleteTree(&root);
      top = 0;
      Changed();
      return TRUE;
    }
    if (!Live(h)) return FALSE;
    if (caret && Descends(caret, h)) {
      // The selection moves to a neighbour, or the parent, before the item goes.
      TREEITEM* next = h->next ? h->next : (h->prev ? h->prev : (h->parent != &root ? h->parent : nullptr));
      // The order is next sibling, previous sibling, parent, then nothing for a lone top item. If
      // the parent refuses the change the selection is simply cleared, since it cannot stay on an
      // item that is leaving.
      if (!Select(next, TVC_UNKNOWN)) SetCaret(nullptr);
      if (!Live(h)) return TRUE;  // the parent deleted it meanwhile
    }
    DeleteTree(h);
    Moved();
    return TRUE;
  }

  // ---- expanding -------------------------------------------------------------------

  BOOL Expand(TREEITEM* it, WPARAM code, UINT action) {
    if (!Valid(it)) return FALSE;
    // TVE_TOGGLE is the collapse and expand bits together, 3 from 1 and 2, so the mask yields one
    // of the three actions and strips TVE_COLLAPSERESET, which is read separately.
    const WPARAM op = code & TVE_TOGGLE;
    const bool reset = (code & TVE_COLLAPSERESET) != 0;
    const bool expand = op == TVE_EXPAND || (op == TVE_TOGGLE && !(it->state & TVIS_EXPANDED));
    if (expand) {
      // An open item or one without children is refused before the parent is asked. HasKids may
      // itself ask, when the child flag is a callback.
      if ((it->state & TVIS_EXPANDED) || !HasKids(it)) return FALSE;
      // Parents often insert the children while handling this, so the row list is dropped only
      // afterwards, when they are in place.
      if (NotifyTree(TVN_ITEMEXPANDINGW, TVE_EXPAND, nullptr, it)) return FALSE;
      if (!Valid(it)) return FALSE;
      it->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
      // Opening an item that is itself hidden changes no row, so the list is kept.
      if (Shown(it)) rowsValid = false;
      Moved();
      NotifyTree(TVN_ITEMEXPANDEDW, TVE_EXPAND, nullptr, it);
      return TRUE;
    }
    // No action bit was given; TVE_COLLAPSERESET by itself also ends here and deletes nothing.
    if (op == 0) return FALSE;
    BOOL done = FALSE;
    if (it->state & TVIS_EXPANDED) {
      if (NotifyTree(TVN_ITEMEXPANDINGW, TVE_COLLAPSE, nullptr, it)) return FALSE;
      if (!Valid(it)) return FALSE;
      it->state &= ~TVIS_EXPANDED;
      // A selection inside the closed branch moves to the item (unless the parent refuses).
      if (caret && caret != it && Descends(caret, it)) Select(it, action);
      if (Shown(it)) rowsValid = false;
      Moved();
      NotifyTree(TVN_ITEMEXPANDEDW, TVE_COLLAPSE, nullptr, it);
      done = TRUE;
    }
    // The children go even if the item was closed already. The stored child flag is left alone, so
    // a flag of 1 or a callback can keep the button and let the branch be filled again.
    if (reset && Valid(it)) {
      // A selection among the deleted children moves to the item, refused or not.
      if (caret && caret != it && Descends(caret, it) && !Select(it, action)) SetCaret(it);
      while (it->first) DeleteTree(it->first);
      it->state &= ~TVIS_EXPANDEDONCE;
      Moved();
      done = TRUE;
    }
    return done;
  }

  // Opens the item before looking at its children, so those the parent inserts during
  // TVN_ITEMEXPANDING are visited too. A refused item does not stop the walk through children it
  // already has.
  void ExpandAll(TREEITEM* it, UINT action) {
    Expand(it, TVE_EXPAND, action);
    for (TREEITEM* c = Valid(it) ? it->first : nullptr; c; c = c->next) ExpandAll(c, action);
  }

  // Closes open siblings of `keep`, on its own level only; its ancestors and their siblings are
  // left as they are.
  void CollapseOthers(TREEITEM* keep, UINT action) {
    // With single expansion the branch of the old selection closes when the new one opens elsewhere.
    for (TREEITEM* s = keep->parent ? keep->parent->first : nullptr; s; s = s->next)
      if (s != keep && (s->state & TVIS_EXPANDED)) Expand(s, TVE_COLLAPSE, action);
  }

  // ---- selection -------------------------------------------------------------------

  bool Select(TREEITEM* it, UINT action) {
    // Selecting the current item again succeeds without notifications, scrolling or single
    // expansion.
    if (it == caret) return true;
    if (it && !Live(it)) return false;
    TREEITEM* old = caret;
    // The parent is asked before anything is changed, so a refusal needs no undoing. Either item
    // may be deleted during the question, hence the tests that follow.
    if (NotifyTree(TVN_SELCHANGINGW, action, old, it)) return false;
    if (it && !Live(it)) return false;
    if (old && Valid(old)) old->state &= ~TVIS_SELECTED;
    caret = it;
    if (it) {
      it->state |= TVIS_SELECTED;
      EnsureVisible(it);
    }
    Invalidate();
    // Sent once the new state is in place, so a parent that asks for the selection here gets the
    // new item. The old one is left out if it no longer exists.
    NotifyTree(TVN_SELCHANGEDW, action, old && Valid(old) ? old : nullptr, it);
    // TVC_UNKNOWN marks changes made by a program or forced by a deletion. Only changes by mouse
    // or keyboard open and close branches under TVS_SINGLEEXPAND.
    if (it && Valid(it) && action != TVC_UNKNOWN && Has(TVS_SINGLEEXPAND)) {
      CollapseOthers(it, action);
      if (Valid(it)) Expand(it, TVE_EXPAND, action);
    }
    return true;
  }

  // Moves the selection without asking: where the parent refused a change
  // that the item's leaving or closing forces.
  void SetCaret(TREEITEM* it) {
    if (caret && Valid(caret)) caret->state &= ~TVIS_SELECTED;
    caret = it;
    if (it) it->state |= TVIS_SELECTED;
    Invalidate();
  }

  // A null item removes the highlight. While one is set, DrawState hides the selected look of
  // other items, so a single target stands out during a drag.
  void SetDrop(TREEITEM* it) {
    if (drop && Valid(drop)) drop->state &= ~TVIS_DROPHILITED;
    drop = it;
    if (it) it->state |= TVIS_DROPHILITED;
    Invalidate();
  }

  // ---- layout ----------------------------------------------------------------------

  int TextHeight() {
    TEXTMETRICW tm{};
    GetTextMetrics(measure, &tm);
    return tm.tmHeight;
  }
  SIZE ListSize(HIMAGELIST list) {
    SIZE s{0, 0};
    // The two LONG fields are passed as int pointers, which relies on both types having the same
    // size.
    if (list) ImageList_GetIconSize(list, reinterpret_cast<int*>(&s.cx), reinterpret_cast<int*>(&s.cy));
    return s;
  }
  int RowHeight() {
    // A height set by TVM_SETITEMHEIGHT wins, even over taller images. Otherwise the tallest need
    // counts: a text height of 13 asks for 15 and images 16 high ask for 17, so rows are 17 high.
    if (itemHeight > 0) return itemHeight;
    return std::max({TextHeight() + kRowPad, normal ? static_cast<int>(ListSize(normal).cy) + kRowImagePad : 0,
                     stateList ? static_cast<int>(ListSize(stateList).cy) + kRowImagePad : 0});
  }
  int ClientHeight() {
    RECT r;
    GetClientRect(wnd, &r);
    return r.bottom;
  }
  int ClientWidth() {
    RECT r;
    GetClientRect(wnd, &r);
    return r.right;
  }
  // Whole rows the client area shows.
  int PageRows() { return std::max(0, ClientHeight() / std::max(1, RowHeight())); }
  // The largest first row that still fills the page: 20 rows with 8 on a page give 12, which shows
  // rows 12 to 19. A client area lower than one row counts as a page of one.
  int MaxTop() { return std::max(0, static_cast<int>(Rows().size()) - std::max(1, PageRows())); }
  void ClampTop() { top = std::clamp(top, 0, MaxTop()); }

  // Moves the index down from bits 12 to 15: a state of 0x2000 gives 2. Zero means no state image,
  // so picture 0 of the state list is not drawn.
  int StateIndex(const TREEITEM* it) const { return static_cast<int>((it->state & TVIS_STATEIMAGEMASK) >> 12); }
  // Left edge of the item's parts: its indent columns end here and its button
  // column is the one just before.
  int LevelX(const TREEITEM* it) const {
    // With an indent of 19 and TVS_LINESATROOT a top item gets 19 and its child 38. Without the
    // style they get 0 and 19, which leaves a top item no room for a button; the painting code
    // tests for that.
    return indent * (Level(it) + (Has(TVS_LINESATROOT) ? 1 : 0));
  }
  int StateWidth(const TREEITEM* it) {
    // Without a state image the slot has no width, so image and label move left to close the gap.
    return stateList && StateIndex(it) > 0 ? static_cast<int>(ListSize(stateList).cx) : 0;
  }
  int ImageWidth() { return normal ? static_cast<int>(ListSize(normal).cx) + kImageGap : 0; }

  // The parts of one row in client coordinates. State, image and text adjoin from left to right
  // over the full row height, each starting where the one before ends; an absent part is an empty
  // rectangle.
  struct Parts {
    RECT row{};
    int levelX = 0;
    RECT state{}, image{}, text{};
  };
  Parts PartsOf(TREEITEM* it, int row) {
    Parts p;
    const int h = RowHeight();
    // With rows 17 high and row 3 at the top, row 5 starts at 34. Rows above the first shown one
    // get negative places.
    const int y = (row - top) * h;
    p.row = RECT{0, y, ClientWidth(), y + h};
    p.levelX = LevelX(it);
    p.state = RECT{p.levelX, y, p.levelX + StateWidth(it), y + h};
    p.image = RECT{p.state.right, y, p.state.right + ImageWidth(), y + h};
    SIZE ext{0, 0};
    const String text = Text(it);
    GetTextExtentPoint32W(measure, text.c_str(), static_cast<int>(text.size()), &ext);
    // With levelX 38, no state image, pictures 16 wide and a text 40 wide, the image slot runs
    // from 38 to 55 and the text from 55 to 99, padding included.
    p.text = RECT{p.image.right, y, p.image.right + ext.cx + 2 * kTextPad, y + h};
    return p;
  }

  void HitTest(TVHITTESTINFO& info) {
    info.flags = 0;
    info.hItem = nullptr;
    const POINT pt = info.pt;
    const int w = ClientWidth(), hgt = ClientHeight();
    if (pt.y < 0) info.flags |= TVHT_ABOVE;
    if (pt.y >= hgt) info.flags |= TVHT_BELOW;
    if (pt.x < 0) info.flags |= TVHT_TOLEFT;
    if (pt.x >= w) info.flags |= TVHT_TORIGHT;
    // Outside the client area the flags can combine, such as above and to the right, and no item
    // is reported.
    if (info.flags) return;
    // At a height of 40 with rows 17 high and row 3 at the top this gives 2 + 3, so row 5.
    const int row = pt.y / std::max(1, RowHeight()) + top;
    const auto& r = Rows();
    if (row < 0 || row >= static_cast<int>(r.size())) {
      info.flags = TVHT_NOWHERE;
      return;
    }
    TREEITEM* it = r[static_cast<std::size_t>(row)];
    info.hItem = it;
    const Parts p = PartsOf(it, row);
    if (pt.x < p.levelX) {
      // The button answers over its whole column, one indent wide and as high as the row, not just
      // over the drawn box. HasKids comes last because it may send a request to the parent.
      const bool button = Has(TVS_HASBUTTONS) && pt.x >= p.levelX - indent && HasKids(it);
      info.flags = button ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
    } else if (pt.x < p.state.right) {
      info.flags = TVHT_ONITEMSTATEICON;
    } else if (pt.x < p.image.right) {
      info.flags = TVHT_ONITEMICON;
    } else if (pt.x < p.text.right) {
      info.flags = TVHT_ONITEMLABEL;
    } else {
      info.flags = TVHT_ONITEMRIGHT;
    }
  }

  void EnsureVisible(TREEITEM* it) {
    // Opens the closed ancestors from the nearest outward. If the parent refuses one of them the
    // item has no row, and the method gives up below without scrolling.
    for (TREEITEM* p = it->parent; p && p != &root; p = p->parent)
      if (!(p->state & TVIS_EXPANDED)) Expand(p, TVE_EXPAND, TVC_UNKNOWN);
    const int row = RowOf(it);
    if (row < 0) return;
    const int page = std::max(1, PageRows());
    // Scrolls no further than needed: a row above the page becomes the first, a row below it the
    // last. With 8 rows on a page from row 0, asking for row 10 makes row 3 the first.
    if (row < top) SetTop(row);
    else if (row >= top + page) SetTop(row - page + 1);
  }

  void SetTop(int row) {
    const int old = top;
    top = row;
    ClampTop();
    if (top != old) {
      UpdateScroll();
      Invalidate();
    }
  }

  void UpdateScroll() {
    // ShowScrollBar resizes the client area and can send messages back into this window before it
    // returns; the flag keeps those from starting a second update inside this one.
    if (inScrollUpdate || !wnd) return;
    inScrollUpdate = true;
    ClampTop();
    const int rowsCount = static_cast<int>(Rows().size());
    // Compares heights in pixels, so a last row that is only partly visible already brings the
    // bar.
    const bool need = rowsCount * RowHeight() > ClientHeight();
    if (need != ((Style() & WS_VSCROLL) != 0)) ShowScrollBar(wnd, SB_VERT, need);
    if (Style() & WS_VSCROLL) {
      SCROLLINFO si;
      si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
      si.nMin = 0;
      // The range ends at the last row and the page size shortens the thumb's travel: 20 rows with
      // a page of 8 reach 19 - 8 + 1 = 12, the same limit as MaxTop.
      si.nMax = std::max(0, rowsCount - 1);
      si.nPage = static_cast<UINT>(std::max(1, PageRows()));
      si.nPos = top;
      SetScrollInfo(wnd, SB_VERT, &si, redraw);
    }
    ClampTop();
    // Cleared at the end, since a WM_SIZE caused by showing or hiding the bar has set it again in
    // the meantime.
    scrollStale = false;
    inScrollUpdate = false;
  }

  void Invalidate() {
    if (redraw && wnd) InvalidateRect(wnd, nullptr, TRUE);
  }

  // ---- painting --------------------------------------------------------------------

  COLORREF Background() const { return bk == CLR_NONE ? GetSysColor(COLOR_WINDOW) : bk; }
  COLORREF Foreground() const { return fg == CLR_NONE ? GetSysColor(COLOR_WINDOWTEXT) : fg; }
  COLORREF LineColor() const { return line == CLR_DEFAULT ? GetSysColor(COLOR_GRAYTEXT) : line; }

  // Gathers the look of an item for both the parent's custom draw and DrawItem. A selected item
  // looks selected with the focus or TVS_SHOWSELALWAYS, and not while another item is the drop
  // target; the drop target itself looks selected either way.
  UINT DrawState(const TREEITEM* it) const {
    UINT s = 0;
    const bool shown = focused || Has(TVS_SHOWSELALWAYS);
    if (((it->state & TVIS_SELECTED) && shown && (!drop || drop == it)) || (it->state & TVIS_DROPHILITED))
      s |= CDIS_SELECTED;
    if (it == caret && focused) s |= CDIS_FOCUS;
    if (it == hot && Has(TVS_TRACKSELECT)) s |= CDIS_HOT;
    return s;
  }

  // Sets every second pixel, leaving out the far end, which is why a caller adds 1 to include its
  // middle line. A horizontal line uses y0 and ignores y1.
  static void Dotted(HDC dc, int x0, int y0, int x1, int y1, COLORREF c) {
    if (x0 == x1)
      for (int y = std::min(y0, y1); y < std::max(y0, y1); y += 2) SetPixel(dc, x0, y, c);
    else
      for (int x = std::min(x0, x1); x < std::max(x0, x1); x += 2) SetPixel(dc, x, y0, c);
  }

  // The plain look of one item: lines, button, state image, image and label.
  void DrawItem(HDC dc, TREEITEM* it, const Parts& p, UINT cdis, COLORREF textColor, COLORREF textBk) {
    const int midY = (p.row.top + p.row.bottom) / 2;
    if (Has(TVS_HASLINES)) {
      const COLORREF c = LineColor();
      // The item's own column and the columns of the ancestors that go on below.
      const int ownX = p.levelX - indent + indent / 2;
      // A top item without TVS_LINESATROOT has its column left of the window, so it gets no line
      // of its own.
      if (p.levelX - indent >= 0) {
        const bool firstTop = it == root.first;
        // The line starts at the middle for the very first item, which has nothing above it, and
        // stops at the middle for a last sibling. Otherwise it crosses the full row and joins the
        // neighbouring rows.
        Dotted(dc, ownX, firstTop ? midY : p.row.top, ownX, it->next ? p.row.bottom : midY + 1, c);
        Dotted(dc, ownX, midY, p.levelX, midY, c);
      }
      int x = ownX - indent;
      // Goes one column left for each ancestor and draws a line where that ancestor has a later
      // sibling to connect to. With an indent of 19, root lines and an item two levels down, its
      // own line is at 47 and the ancestors' at 28 and 9.
      for (TREEITEM* a = it->parent; a && a != &root; a = a->parent, x -= indent)
        if (a->next && x >= 0) Dotted(dc, x, p.row.top, x, p.row.bottom, c);
    }
    if (Has(TVS_HASBUTTONS) && p.levelX - indent >= 0 && HasKids(it)) {
      const int cx = p.levelX - indent + indent / 2;
      // An odd size gives the box a middle pixel: around a centre of 47 it covers 43 to 51, and
      // the mark inside covers 45 to 49.
      RECT b{cx - kButtonSize / 2, midY - kButtonSize / 2, cx - kButtonSize / 2 + kButtonSize,
             midY - kButtonSize / 2 + kButtonSize};
      // Filling with the tree's background covers the dotted lines, which have to be drawn before
      // the button for this reason.
      HBRUSH white = CreateSolidBrush(Background());
      FillRect(dc, &b, white);
      DeleteObject(white);
      HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
      FrameRect(dc, &b, frame);
      DeleteObject(frame);
      const COLORREF mark = Foreground();
      for (int x = b.left + kButtonMarkInset; x < b.right - kButtonMarkInset; ++x) SetPixel(dc, x, midY, mark);
      // The vertical stroke turns the minus of an open branch into the plus of a closed one.
      if (!(it->state & TVIS_EXPANDED))
        for (int y = b.top + kButtonMarkInset; y < b.bottom - kButtonMarkInset; ++y) SetPixel(dc, cx, y, mark);
    }
    if (stateList && StateIndex(it) > 0)
      ImageList_Draw(stateList, StateIndex(it), dc, p.state.left,
                     p.row.top + (p.row.bottom - p.row.top - ListSize(stateList).cy) / 2, 0);
    if (normal) {
      // Goes by the selected bit and not by the drawn look, so a selected item keeps its selected
      // picture when the tree loses the focus.
      const int index = Image(it, (it->state & TVIS_SELECTED) != 0);
      if (index >= 0)
        ImageList_Draw(normal, index, dc, p.image.left,
                       p.row.top + (p.row.bottom - p.row.top - ListSize(normal).cy) / 2, 0);
    }
    RECT label = p.text;
    // Widens the highlight and the focus frame to the window's edge; the text itself is still laid
    // out in p.text.
    if (Has(TVS_FULLROWSELECT)) label.right = p.row.right;
    if (cdis & CDIS_SELECTED) {
      HBRUSH b = CreateSolidBrush(textBk);
      FillRect(dc, &label, b);
      DeleteObject(b);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, textColor);
    const String text = Text(it);
    RECT tr = p.text;
    tr.left += kTextPad;
    DrawText(dc, text.c_str(), static_cast<int>(text.size()), &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (cdis & CDIS_FOCUS) DrawFocusRect(dc, &label);
  }

  void Paint(HDC dc) {
    RECT client;
    GetClientRect(wnd, &client);
    HBRUSH b = CreateSolidBrush(Background());
    FillRect(dc, &client, b);
    DeleteObject(b);
    HGDIOBJ oldFont = SelectObject(dc, Font());
    NMTVCUSTOMDRAW cd;
    cd.nmcd.dwDrawStage = CDDS_PREPAINT;
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = client;
    const LRESULT whole = Notify(NM_CUSTOMDRAW, cd.nmcd.hdr);
    if (!(whole & CDRF_SKIPDEFAULT)) {
      // A copy, because the parent may insert or delete items during the notifications and the
      // member list could be rebuilt under the loop. Entries that have been freed meanwhile are
      // caught by Valid.
      const std::vector<TREEITEM*> shown = Rows();
      // One more than the whole rows, for a row cut off at the bottom edge.
      const int page = PageRows() + 1;
      for (int row = top; row < static_cast<int>(shown.size()) && row < top + page; ++row) {
        TREEITEM* it = shown[static_cast<std::size_t>(row)];
        if (!Valid(it)) continue;
        const Parts p = PartsOf(it, row);
        const UINT cdis = DrawState(it);
        NMTVCUSTOMDRAW item;
        item.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        item.nmcd.hdc = dc;
        item.nmcd.rc = p.row;
        item.nmcd.dwItemSpec = reinterpret_cast<DWORD_PTR>(it);
        item.nmcd.uItemState = cdis;
        item.nmcd.lItemlParam = it->lParam;
        // These colours are proposals: the parent may overwrite them while handling the item
        // stage, and DrawItem gets what the structure holds afterwards.
        item.clrText = (cdis & CDIS_SELECTED) ? GetSysColor(COLOR_HIGHLIGHTTEXT) : Foreground();
        item.clrTextBk = (cdis & CDIS_SELECTED) ? GetSysColor(COLOR_HIGHLIGHT) : Background();
        item.iLevel = Level(it);
        LRESULT answer = CDRF_DODEFAULT;
        // Item stages are sent only if the parent asked for them in its answer to the first stage;
        // otherwise each item gets the plain look.
        if (whole & CDRF_NOTIFYITEMDRAW) answer = Notify(NM_CUSTOMDRAW, item.nmcd.hdr);
        if (!Valid(it)) continue;
        if (!(answer & CDRF_SKIPDEFAULT)) {
          // Without a new font the window's own is used again.
          if (!(answer & CDRF_NEWFONT)) SelectObject(dc, Font());
          DrawItem(dc, it, p, cdis, item.clrText, item.clrTextBk);
          SelectObject(dc, Font());
        }
        if (answer & CDRF_NOTIFYPOSTPAINT) {
          item.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
          Notify(NM_CUSTOMDRAW, item.nmcd.hdr);
        }
      }
    }
    if (whole & CDRF_NOTIFYPOSTPAINT) {
      NMTVCUSTOMDRAW post;
      post.nmcd.dwDrawStage = CDDS_POSTPAINT;
      post.nmcd.hdc = dc;
      post.nmcd.rc = client;
      Notify(NM_CUSTOMDRAW, post.nmcd.hdr);
    }
    // The caller's font goes back in, as the device context may belong to someone else, such as
    // the sender of WM_PRINTCLIENT.
    SelectObject(dc, oldFont);
  }

  // Draws image and label into a list of one picture, without button, lines or state image. An
  // item in a closed branch has no row to measure and gives null. The list is handed to the sender
  // of TVM_CREATEDRAGIMAGE and not kept here.
  HIMAGELIST DragImage(TREEITEM* it) {
    const int row = RowOf(it);
    if (row < 0) return nullptr;
    const Parts p = PartsOf(it, row);
    const int w = (p.text.right - p.image.left), h = p.row.bottom - p.row.top;
    HIMAGELIST list = ImageList_Create(std::max(1, w), std::max(1, h), ILC_COLOR32, 1, 1);
    BITMAPINFO bi{};
    bi.bmiHeader.biWidth = std::max(1, w);
    // A negative height makes the rows of the bitmap run from top to bottom.
    bi.bmiHeader.biHeight = -std::max(1, h);
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldBmp = SelectObject(dc, bmp);
    HGDIOBJ oldFont = SelectObject(dc, Font());
    RECT all{0, 0, w, h};
    HBRUSH b = CreateSolidBrush(Background());
    FillRect(dc, &all, b);
    DeleteObject(b);
    if (normal) {
      const int index = Image(it, false);
      if (index >= 0) ImageList_Draw(normal, index, dc, 0, (h - ListSize(normal).cy) / 2, 0);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Foreground());
    const String text = Text(it);
    // Shifts the label from tree to picture coordinates: with the image at 38 and the text at 55
    // the text starts at 17, plus the padding of 2.
    RECT tr{p.text.left - p.image.left + kTextPad, 0, w, h};
    DrawText(dc, text.c_str(), static_cast<int>(text.size()), &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);
    // The bitmap must leave the device context before ImageList_Add can read it. The list takes a
    // copy of the pixels, so the bitmap is deleted right after.
    SelectObject(dc, oldBmp);
    ImageList_Add(list, bmp, nullptr);
    DeleteObject(bmp);
    DeleteDC(dc);
    return list;
  }

  // ---- label editing ---------------------------------------------------------------

  HWND EditLabel(TREEITEM* it);
  BOOL EndEdit(bool cancel);

  // ---- input -----------------------------------------------------------------------

  void StepTo(int row, UINT action) {
    const auto& r = Rows();
    if (r.empty()) return;
    // A step beyond either end lands on the first or last row, so Up on the first row selects that
    // row again and changes nothing.
    row = std::clamp(row, 0, static_cast<int>(r.size()) - 1);
    Select(r[static_cast<std::size_t>(row)], action);
  }

  bool Key(WPARAM vk) {
    NMTVKEYDOWN kd;
    kd.wVKey = static_cast<WORD>(vk);
    // The parent hears of the key first and its answer is not looked at. Rows and caret are read
    // afterwards, since it may have changed the tree.
    Notify(TVN_KEYDOWN, kd.hdr);
    const auto& r = Rows();
    const int at = caret ? RowOf(caret) : -1;
    // One row less than a page, so that a row of the old page stays in view: with 8 rows on a page
    // the step is 7.
    const int page = std::max(1, PageRows() - 1);
    switch (vk) {
      case VK_UP: StepTo(at < 0 ? 0 : at - 1, TVC_BYKEYBOARD); return true;
      case VK_DOWN: StepTo(at < 0 ? 0 : at + 1, TVC_BYKEYBOARD); return true;
      case VK_HOME: StepTo(0, TVC_BYKEYBOARD); return true;
      case VK_END: StepTo(static_cast<int>(r.size()) - 1, TVC_BYKEYBOARD); return true;
      case VK_PRIOR: StepTo(at < 0 ? 0 : at - page, TVC_BYKEYBOARD); return true;
      case VK_NEXT: StepTo(at < 0 ? 0 : at + page, TVC_BYKEYBOARD); return true;
      case VK_LEFT:
        if (!caret) return true;
        // The first press closes an open item and the next one moves to its parent; Right mirrors
        // this with opening and the first child.
        if ((caret->state & TVIS_EXPANDED) && HasKids(caret)) Expand(caret, TVE_COLLAPSE, TVC_BYKEYBOARD);
        else if (caret->parent != &root) Select(caret->parent, TVC_BYKEYBOARD);
        return true;
      case VK_RIGHT:
        if (!caret || !HasKids(caret)) return true;
        if (!(caret->state & TVIS_EXPANDED)) Expand(caret, TVE_EXPAND, TVC_BYKEYBOARD);
        else if (caret->first) Select(caret->first, TVC_BYKEYBOARD);
        return true;
      case VK_ADD:
        if (caret) Expand(caret, TVE_EXPAND, TVC_BYKEYBOARD);
        return true;
      case VK_SUBTRACT:
        if (caret) Expand(caret, TVE_COLLAPSE, TVC_BYKEYBOARD);
        return true;
      case VK_MULTIPLY:
        if (caret) ExpandAll(caret, TVC_BYKEYBOARD);
        return true;
      case VK_F2:
        if (caret && Has(TVS_EDITLABELS)) EditLabel(caret);
        return true;
      case VK_RETURN: {
        NMHDR nm;
        Notify(NM_RETURN, nm);
        return true;
      }
      default: return false;
    }
  }

  // Waits, with the mouse captured, for the button to come up (the release
  // is taken from the queue) or the mouse to move far enough to start a
  // drag; true for a drag.
  bool DragDetect(POINT start, bool right) {
    const int vk = right ? VK_RBUTTON : VK_LBUTTON;
    const UINT up = right ? WM_RBUTTONUP : WM_LBUTTONUP;
    // The button is down, or its release is already waiting in the queue.
    MSG waiting;
    if (GetKeyState(vk) >= 0 && !PeekMessage(&waiting, wnd, up, up, PM_NOREMOVE)) return false;
    const int dx = std::max(1, GetSystemMetrics(SM_CXDRAG)), dy = std::max(1, GetSystemMetrics(SM_CYDRAG));
    // The capture brings mouse messages here from outside the window too. If it is lost, because
    // another window takes it or this one is destroyed, the loop ends.
    SetCapture(wnd);
    bool drag = false;
    while (GetCapture() == wnd) {
      MSG m;
      if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        // The release may have gone elsewhere, so with an empty queue the button itself is asked;
        // otherwise the loop could wait for a message that does not come.
        if (GetKeyState(vk) >= 0) break;
        WaitMessage();
        continue;
      }
      if (m.message == WM_QUIT) {
        // Posted again so that the program's own message loop still sees the quit request taken
        // out here.
        PostQuitMessage(static_cast<int>(m.wParam));
        break;
      }
      if (m.message == up && m.hwnd == wnd) break;
      if (m.message == WM_MOUSEMOVE && m.hwnd == wnd) {
        const POINT pt{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
        // The distance must exceed the system's value: with a value of 4, moving 4 pixels is still
        // a click and 5 is a drag.
        if (std::abs(pt.x - start.x) > dx || std::abs(pt.y - start.y) > dy) {
          drag = true;
          break;
        }
        continue;
      }
      TranslateMessage(&m);
      // Other messages keep being served during the wait, and their handlers may delete items or
      // the window, so callers test their item again afterwards.
      DispatchMessage(&m);
    }
    if (GetCapture() == wnd) ReleaseCapture();
    return drag;
  }

  void LeftDown(POINT pt, bool dbl) {
    if (!focused) SetFocus(wnd);
    if (edit) EndEdit(false);
    // The second click of a double click arrives here before the timer runs out and so cancels the
    // edit that the first one scheduled.
    KillTimer(wnd, kEditTimer);
    pendingEdit = nullptr;
    TVHITTESTINFO ht;
    ht.pt = pt;
    HitTest(ht);
    TREEITEM* it = ht.hItem;
    if (it && (ht.flags & TVHT_ONITEMBUTTON)) {
      // A click on the button opens or closes the branch and leaves the selection alone.
      Expand(it, TVE_TOGGLE, TVC_BYMOUSE);
      return;
    }
    const UINT selecting = TVHT_ONITEM | (Has(TVS_FULLROWSELECT) ? TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT : 0);
    if (!it || !(ht.flags & selecting)) {
      NMHDR nm;
      Notify(dbl ? NM_DBLCLK : NM_CLICK, nm);
      return;
    }
    // Noted before Select changes it, because only a click on a label that was selected beforehand
    // may start an edit.
    const bool wasCaret = it == caret;
    Select(it, TVC_BYMOUSE);
    if (!Valid(it)) return;
    if (dbl) {
      NMHDR nm;
      // A nonzero answer means the parent dealt with the double click, so the branch is not
      // toggled.
      if (!Notify(NM_DBLCLK, nm) && Valid(it)) Expand(it, TVE_TOGGLE, TVC_BYMOUSE);
      return;
    }
    // The release is taken either way; a drag is reported only where dragging is allowed.
    const bool dragged = DragDetect(pt, false);
    if (dragged && Valid(it) && !Has(TVS_DISABLEDRAGDROP)) {
      NotifyTree(TVN_BEGINDRAGW, TVC_BYMOUSE, nullptr, it, pt);
      return;
    }
    NMHDR nm;
    Notify(NM_CLICK, nm);
    if (wasCaret && Valid(it) && it == caret && Has(TVS_EDITLABELS) && (ht.flags & TVHT_ONITEMLABEL)) {
      pendingEdit = it;
      // The edit waits for the double click time, so that a second click can still turn this one
      // into a double click.
      SetTimer(wnd, kEditTimer, GetDoubleClickTime(), nullptr);
    }
  }

  void RightDown(POINT pt) {
    if (!focused) SetFocus(wnd);
    if (edit) EndEdit(false);
    TVHITTESTINFO ht;
    ht.pt = pt;
    // Hit-tested before the wait, so a drag is reported for the item under the starting point. A
    // right click leaves the selection as it is.
    HitTest(ht);
    if (DragDetect(pt, true)) {
      if (ht.hItem && (ht.flags & TVHT_ONITEM) && Valid(ht.hItem) && !Has(TVS_DISABLEDRAGDROP))
        NotifyTree(TVN_BEGINRDRAGW, TVC_BYMOUSE, nullptr, ht.hItem, pt);
      return;
    }
    NMHDR nm;
    if (!Notify(NM_RCLICK, nm)) {
      POINT screen = pt;
      ClientToScreen(wnd, &screen);
      // If the parent did not handle the click, the tree sends itself a context menu message in
      // screen coordinates. TreeMessage has no case for it, so DefWindowProc passes it up to the
      // parent window.
      SendMessage(wnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(wnd), MAKELPARAM(screen.x, screen.y));
    }
  }

  void MouseMove(POINT pt) {
    TVHITTESTINFO ht;
    ht.pt = pt;
    HitTest(ht);
    TREEITEM* over = (ht.flags & TVHT_ONITEM) ? ht.hItem : nullptr;
    if (Has(TVS_TRACKSELECT) && over != hot) {
      hot = over;
      Invalidate();
      if (hot) {
        // Windows reports leaving just once per request, so it is asked for again whenever another
        // item becomes hot.
        TRACKMOUSEEVENT tme{};
        tme.dwFlags = TME_LEAVE;
        tme.hwndTrack = wnd;
        TrackMouseEvent(&tme);
      }
    }
    if (Has(TVS_INFOTIP) && !Has(TVS_NOTOOLTIPS) && over && over != tipItem) {
      tipItem = over;
      std::vector<Char> buffer(kMaxTip + 1, 0);
      NMTVGETINFOTIPW tip;
      tip.pszText = buffer.data();
      tip.cchTextMax = kMaxTip;
      tip.hItem = over;
      tip.lParam = over->lParam;
      Notify(TVN_GETINFOTIPW, tip.hdr);
    }
    // Forgetting the item here lets a later return to it send a new request.
    if (!over) tipItem = nullptr;
  }
};

// Gives null before WM_NCCREATE has been handled and after WM_NCDESTROY has removed the property;
// TreeProc then falls back to DefWindowProc.
Tree* StateOf(HWND wnd) { return static_cast<Tree*>(GetProp(wnd, kStateProp)); }

HWND Tree::EditLabel(TREEITEM* it) {
  if (!Live(it)) return nullptr;
  if (edit) EndEdit(false);
  if (!focused) SetFocus(wnd);
  // The edited item is the selected one.
  Select(it, TVC_UNKNOWN);
  if (!Valid(it)) return nullptr;
  EnsureVisible(it);
  // There is no row if the parent refused to open an ancestor, and an editor would have no place
  // to go.
  const int row = RowOf(it);
  if (row < 0) return nullptr;
  const String text = Text(it);
  // The editor exists, hidden and without a size, while the parent is
  // asked, so that it can take the editor (TVM_GETEDITCONTROL) and subclass
  // it; it gets its size once the edit begins.
  const Parts p = PartsOf(it, row);
  // A label 44 wide with an indent of 19 asks for 44 + 38 = 82. If only 56 remain up to the client
  // edge the editor gets 56, but it does not go below 46, the label with its frame.
  const int textW = p.text.right - p.text.left;
  // Room for a few more characters, within the tree.
  const int width =
      std::max(textW + 2 * kEditBorder, std::min(textW + 2 * indent, ClientWidth() - p.text.left + kEditBorder));
  const POINT at{p.text.left - kEditBorder, p.row.top - kEditBorder};
  HWND e = orv::detail::CreateTreeLabelEdit(wnd, text, Font(), at);
  if (!e) return nullptr;
  // Set before the parent is asked, so that TVM_GETEDITCONTROL already answers with this window
  // during the notification.
  edit = e;
  editItem = it;
  std::vector<Char> buffer(kMaxText + 1, 0);
  std::copy_n(text.begin(), std::min<std::size_t>(text.size(), kMaxText), buffer.begin());
  NMTVDISPINFOW nm;
  Describe(nm.item, it);
  nm.item.mask |= TVIF_TEXT;
  nm.item.pszText = buffer.data();
  nm.item.cchTextMax = kMaxText;
  const bool refused = Notify(TVN_BEGINLABELEDITW, nm.hdr) != 0;
  // Besides refusing, the parent may have deleted the item, ended this edit or begun another
  // meanwhile. The fields are cleared only if they still name this editor, so a newer edit keeps
  // its own.
  if (refused || !Valid(it) || edit != e || !IsWindow(e)) {
    if (edit == e) {
      edit = nullptr;
      editItem = nullptr;
    }
    if (IsWindow(e)) DestroyWindow(e);
    return nullptr;
  }
  SetWindowPos(e, nullptr, at.x, at.y, width, p.row.bottom - p.row.top + 2 * kEditBorder,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  SetFocus(e);
  return e;
}

BOOL Tree::EndEdit(bool cancel) {
  if (!edit) return FALSE;
  HWND e = edit;
  TREEITEM* it = editItem;
  edit = nullptr;  // a focus change while ending comes back here and finds nothing to end
  editItem = nullptr;
  // Read before the notification, because the parent may destroy the editor while handling it.
  const String text = GetWindowText(e);
  if (Valid(it)) {
    std::vector<Char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    NMTVDISPINFOW nm;
    Describe(nm.item, it);
    nm.item.mask |= TVIF_TEXT;
    // A null text tells the parent that the edit was cancelled; it hears of the end in both cases.
    nm.item.pszText = cancel ? nullptr : buffer.data();
    nm.item.cchTextMax = static_cast<int>(buffer.size());
    const LRESULT keep = Notify(TVN_ENDLABELEDITW, nm.hdr);
    if (!cancel && keep && Valid(it)) {
      // The parent keeps the text of a callback item, so the accepted text is sent to it instead
      // of being stored in the item.
      if (it->textCallback) {
        NMTVDISPINFOW set;
        Describe(set.item, it);
        set.item.mask |= TVIF_TEXT;
        set.item.pszText = buffer.data();
        set.item.cchTextMax = static_cast<int>(buffer.size());
        Notify(TVN_SETDISPINFOW, set.hdr);
      } else {
        it->text = text;
      }
      Invalidate();
    }
  }
  // Asked before the editor is destroyed, since that takes the focus away from it. The tree takes
  // the focus back only if the editor had it, so a user who went to another window is not pulled
  // back.
  const bool hadFocus = GetFocus() == e;
  if (IsWindow(e)) DestroyWindow(e);
  if (hadFocus && IsWindow(wnd)) SetFocus(wnd);
  return TRUE;
}

// ---- the window procedure --------------------------------------------------------------

BOOL GetItem(Tree& t, TVITEMW* item) {
  // Valid and not Live, so an item can still be read while the parent is being told of its
  // deletion.
  if (!item || !t.Valid(item->hItem)) return FALSE;
  TREEITEM* it = item->hItem;
  if (item->mask & TVIF_TEXT) {
    if (item->pszText && item->cchTextMax > 0) {
      const String text = t.Text(it);
      // Leaves a place for the closing zero: a buffer of 10 takes 9 characters and cuts off the
      // rest.
      const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(item->cchTextMax - 1));
      std::copy_n(text.begin(), n, item->pszText);
      item->pszText[n] = 0;
    }
  }
  if (item->mask & TVIF_IMAGE) item->iImage = t.Image(it, false);
  if (item->mask & TVIF_SELECTEDIMAGE) item->iSelectedImage = t.Image(it, true);
  // A mask of 0 is taken as a request for the low 16 bits, not for none.
  if (item->mask & TVIF_STATE) item->state = it->state & (item->stateMask ? item->stateMask : 0xFFFF);
  if (item->mask & TVIF_CHILDREN)
    item->cChildren = it->children == I_CHILDRENCALLBACK ? I_CHILDRENCALLBACK : t.ChildFlag(it);
  if (item->mask & TVIF_PARAM) item->lParam = it->lParam;
  return TRUE;
}

// Stores the fields named in the mask as they are. An item opened or closed through its state bits
// this way sends no expanding notifications.
BOOL SetItem(Tree& t, const TVITEMW* item) {
  if (!item || !t.Valid(item->hItem)) return FALSE;
  TREEITEM* it = item->hItem;
  if (item->mask & TVIF_TEXT) {
    it->textCallback = item->pszText == LPSTR_TEXTCALLBACKW;
    it->text = item->pszText && !it->textCallback ? String(item->pszText) : String();
  }
  if (item->mask & TVIF_IMAGE) it->image = item->iImage;
  if (item->mask & TVIF_SELECTEDIMAGE) it->selectedImage = item->iSelectedImage;
  if (item->mask & TVIF_PARAM) it->lParam = item->lParam;
  if (item->mask & TVIF_CHILDREN) it->children = item->cChildren;
  if (item->mask & TVIF_STATE) {
    // The selection and the drop highlight follow TVM_SELECTITEM; the other bits are stored.
    const UINT mask = item->stateMask & ~(TVIS_SELECTED | TVIS_DROPHILITED);
    const bool wasExpanded = it->state & TVIS_EXPANDED;
    // Bits outside the mask keep their value: 0x1020 with mask 0xF000 and new state 0x2000 becomes
    // 0x2020, a new state image on an item that stays open.
    it->state = (it->state & ~mask) | (item->state & mask);
    if (wasExpanded != ((it->state & TVIS_EXPANDED) != 0)) t.rowsValid = false;
  }
  t.Changed();
  return TRUE;
}

// Messages that read the layout or the first shown row.
bool ReadsLayout(UINT msg, WPARAM wParam) {
  // TreeMessage calls Sync before these. A new message that reads the first row or the scroll
  // position belongs in this list, or it may work with values from before the last change.
  switch (msg) {
    case WM_PAINT:
    case WM_PRINTCLIENT:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_KEYDOWN:
    case WM_VSCROLL:
    case WM_MOUSEWHEEL:
    case TVM_GETITEMRECT:
    case TVM_HITTEST:
    case TVM_GETVISIBLECOUNT:
    case TVM_SELECTITEM:
    case TVM_ENSUREVISIBLE:
    case TVM_EDITLABELW:
    case TVM_CREATEDRAGIMAGE:
      return true;
    case TVM_GETNEXTITEM:
      return wParam == TVGN_FIRSTVISIBLE || wParam == TVGN_NEXTVISIBLE || wParam == TVGN_PREVIOUSVISIBLE ||
             wParam == TVGN_LASTVISIBLE;
    default: return false;
  }
}

LRESULT TreeMessage(Tree& t, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND wnd = t.wnd;
  if (ReadsLayout(msg, wParam)) t.Sync();
  switch (msg) {
    case WM_PAINT: {
      // A device context in wParam is painted on directly; BeginPaint is skipped because the
      // caller supplies the target.
      if (wParam) {
        t.Paint(reinterpret_cast<HDC>(wParam));
        return 0;
      }
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(wnd, &ps);
      t.Paint(dc);
      EndPaint(wnd, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      t.Paint(reinterpret_cast<HDC>(wParam));
      return 0;
    // Paint fills the whole client area itself, so erasing beforehand would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SETREDRAW:
      DefWindowProc(wnd, msg, wParam, lParam);
      t.redraw = wParam != 0;
      if (t.redraw) {
        t.Moved();
        t.Invalidate();
      }
      return 0;
    case WM_SIZE:
    case WM_STYLECHANGED:
      t.Moved();
      t.Invalidate();
      return 0;
    case WM_SETFONT:
      t.font = reinterpret_cast<HFONT>(wParam);
      SelectObject(t.measure, t.Font());
      t.Moved();
      if (lParam) t.Invalidate();
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(t.font);
    // Without this a dialog would take the arrow keys for moving between its controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      t.focused = msg == WM_SETFOCUS;
      t.Invalidate();
      NMHDR nm;
      t.Notify(t.focused ? NM_SETFOCUS : NM_KILLFOCUS, nm);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      t.LeftDown(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, msg == WM_LBUTTONDBLCLK);
      return 0;
    case WM_RBUTTONDOWN: t.RightDown(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); return 0;
    case WM_MOUSEMOVE: t.MouseMove(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); return 0;
    case WM_MOUSELEAVE:
      if (t.hot) {
        t.hot = nullptr;
        t.Invalidate();
      }
      t.tipItem = nullptr;
      return 0;
    case WM_TIMER:
      if (wParam == kEditTimer) {
        // A window timer repeats until it is killed, and the edit should start once.
        KillTimer(wnd, kEditTimer);
        TREEITEM* it = t.pendingEdit;
        t.pendingEdit = nullptr;
        // The selection may have moved or the item gone while the timer ran; then no edit starts.
        if (t.Valid(it) && it == t.caret) t.EditLabel(it);
        return 0;
      }
      break;
    case WM_KEYDOWN:
      if (t.Key(wParam)) return 0;
      break;
    case WM_VSCROLL: {
      const int page = std::max(1, t.PageRows());
      int row = t.top;
      switch (LOWORD(wParam)) {
        case SB_LINEUP: --row; break;
        case SB_LINEDOWN: ++row; break;
        case SB_PAGEUP: row -= page; break;
        case SB_PAGEDOWN: row += page; break;
        case SB_TOP: row = 0; break;
        case SB_BOTTOM: row = t.MaxTop(); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: row = static_cast<short>(HIWORD(wParam)); break;
        default: return 0;
      }
      // The cases above may step past either end, as SetTop clamps the row and repaints only if it
      // changed.
      t.SetTop(row);
      return 0;
    }
    case WM_MOUSEWHEEL:
      // Turning the wheel away from the user gives a positive delta and scrolls up: 240 is two
      // notches, so six rows.
      t.SetTop(t.top - GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * kWheelLines);
      return 0;
    case WM_DESTROY:
      if (t.depth > 1) return 0;  // inside another message: the items go when it has returned
      if (t.edit) t.EndEdit(true);
      t.caret = nullptr;
      // The window still exists here, so the parent can query it while it is told of the
      // deletions. Finish deletes whatever is left when this was put off.
      t.DeleteTree(&t.root);
      return 0;

    case TVM_INSERTITEMW:
      return lParam ? reinterpret_cast<LRESULT>(t.Insert(*reinterpret_cast<const TVINSERTSTRUCTW*>(lParam))) : 0;
    case TVM_DELETEITEM: return t.Delete(reinterpret_cast<HTREEITEM>(lParam));
    case TVM_EXPAND: return t.Expand(reinterpret_cast<HTREEITEM>(lParam), wParam, TVC_UNKNOWN);
    case TVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return FALSE;
      // The rectangle comes holding the item.
      TREEITEM* it = nullptr;
      // TVM_GETITEMRECT passes the handle in the first bytes of the rectangle. It is copied out
      // because the RECT is not a pointer object, and before the same memory receives the result.
      std::memcpy(&it, r, sizeof it);
      if (!t.Valid(it)) return FALSE;
      const int row = t.RowOf(it);
      if (row < 0) return FALSE;
      const Tree::Parts p = t.PartsOf(it, row);
      *r = wParam ? p.text : p.row;
      return TRUE;
    }
    case TVM_GETCOUNT: return static_cast<LRESULT>(t.items.size());
    case TVM_GETINDENT: return t.indent;
    case TVM_SETINDENT:
      t.indent = std::max(0, static_cast<int>(wParam));
      t.Invalidate();
      return 0;
    case TVM_GETIMAGELIST: return reinterpret_cast<LRESULT>(wParam == TVSIL_STATE ? t.stateList : t.normal);
    case TVM_SETIMAGELIST: {
      HIMAGELIST& slot = wParam == TVSIL_STATE ? t.stateList : t.normal;
      if (wParam != TVSIL_STATE && wParam != TVSIL_NORMAL) return 0;
      HIMAGELIST old = slot;
      slot = reinterpret_cast<HIMAGELIST>(lParam);
      t.Changed();
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETNEXTITEM: {
      TREEITEM* it = reinterpret_cast<HTREEITEM>(lParam);
      // The first group needs no item of its own, so it is answered before lParam is checked; the
      // second starts from an item and refuses an unknown one.
      switch (wParam) {
        case TVGN_ROOT: return reinterpret_cast<LRESULT>(t.root.first);
        case TVGN_CARET: return reinterpret_cast<LRESULT>(t.caret);
        case TVGN_DROPHILITE: return reinterpret_cast<LRESULT>(t.drop);
        case TVGN_FIRSTVISIBLE: {
          const auto& rows = t.Rows();
          if (rows.empty()) return 0;
          const int first = std::min<int>(t.top, static_cast<int>(rows.size()) - 1);
          return reinterpret_cast<LRESULT>(rows[static_cast<std::size_t>(first)]);
        }
        // The last row of the open tree, which may lie below the visible part.
        case TVGN_LASTVISIBLE: return t.Rows().empty() ? 0 : reinterpret_cast<LRESULT>(t.Rows().back());
        case TVGN_CHILD:
          if (IsRoot(it)) return reinterpret_cast<LRESULT>(t.root.first);
          return t.Valid(it) ? reinterpret_cast<LRESULT>(it->first) : 0;
        default: break;
      }
      if (!t.Valid(it)) return 0;
      switch (wParam) {
        case TVGN_NEXT: return reinterpret_cast<LRESULT>(it->next);
        case TVGN_PREVIOUS: return reinterpret_cast<LRESULT>(it->prev);
        // The root is internal, so a top item reports no parent.
        case TVGN_PARENT: return it->parent == &t.root ? 0 : reinterpret_cast<LRESULT>(it->parent);
        case TVGN_NEXTVISIBLE:
        case TVGN_PREVIOUSVISIBLE: {
          const auto& rows = t.Rows();
          const int row = t.RowOf(it);
          if (row < 0) return 0;
          // Steps through the row list, so the neighbour is the next row in display order on
          // whatever level, even if it is scrolled out of view.
          const int to = row + (wParam == TVGN_NEXTVISIBLE ? 1 : -1);
          if (to < 0 || to >= static_cast<int>(rows.size())) return 0;
          return reinterpret_cast<LRESULT>(rows[static_cast<std::size_t>(to)]);
        }
        default: return 0;
      }
    }
    case TVM_SELECTITEM: {
      TREEITEM* it = reinterpret_cast<HTREEITEM>(lParam);
      // Null is let through because it clears the selection or the drop highlight.
      if (it && !t.Live(it)) return FALSE;
      switch (wParam) {
        case TVGN_CARET: return t.Select(it, TVC_UNKNOWN);
        case TVGN_DROPHILITE: t.SetDrop(it); return TRUE;
        case TVGN_FIRSTVISIBLE:
          if (!it) return FALSE;
          t.EnsureVisible(it);
          t.SetTop(t.RowOf(it));
          return TRUE;
        default: return FALSE;
      }
    }
    case TVM_GETEDITCONTROL: return reinterpret_cast<LRESULT>(t.edit);
    case TVM_GETVISIBLECOUNT: return t.PageRows();
    case TVM_HITTEST: {
      auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
      if (!info) return 0;
      t.HitTest(*info);
      return reinterpret_cast<LRESULT>(info->hItem);
    }
    case TVM_CREATEDRAGIMAGE: {
      TREEITEM* it = reinterpret_cast<HTREEITEM>(lParam);
      return t.Valid(it) ? reinterpret_cast<LRESULT>(t.DragImage(it)) : 0;
    }
    case TVM_SORTCHILDREN:
    case TVM_SORTCHILDRENCB: {
      const auto* cb = msg == TVM_SORTCHILDRENCB ? reinterpret_cast<const TVSORTCB*>(lParam) : nullptr;
      if (msg == TVM_SORTCHILDRENCB && (!cb || !cb->lpfnCompare)) return FALSE;
      // The parent's handle is in the structure for the callback sort and in lParam itself for the
      // plain one.
      TREEITEM* parent = t.ParentOf(cb ? cb->hParent : reinterpret_cast<HTREEITEM>(lParam));
      if (!parent) return FALSE;
      std::function<void(TREEITEM*)> sort = [&](TREEITEM* p) {
        std::vector<TREEITEM*> kids;
        for (TREEITEM* c = p->first; c; c = c->next) kids.push_back(c);
        if (cb) {
          std::stable_sort(kids.begin(), kids.end(), [&](TREEITEM* a, TREEITEM* b) {
            return cb->lpfnCompare(a->lParam, b->lParam, cb->lParam) < 0;
          });
        } else {
          // Texts are fetched once before sorting. Asking inside the comparison would send many
          // requests for callback items, and answers that change midway would break the consistent
          // order std::stable_sort requires.
          std::vector<std::pair<String, TREEITEM*>> keyed;
          for (TREEITEM* c : kids) keyed.emplace_back(t.Text(c), c);
          std::stable_sort(keyed.begin(), keyed.end(),
                           [](const auto& a, const auto& b) { return AnsiCompareText(a.first, b.first) < 0; });
          for (std::size_t i = 0; i < kids.size(); ++i) kids[i] = keyed[i].second;
        }
        // The child list is emptied and each child appended again in sorted order. The old links
        // can be dropped because the children are already held in kids.
        p->first = p->last = nullptr;
        for (TREEITEM* c : kids) {
          c->prev = c->next = nullptr;
          t.Link(c, p, p->last);
        }
        // A nonzero wParam extends the plain sort to the levels below; the callback sort stays on
        // one level.
        if (!cb && wParam)
          for (TREEITEM* c : kids) sort(c);
      };
      sort(parent);
      t.Changed();
      return TRUE;
    }
    case TVM_ENSUREVISIBLE:
      if (!t.Live(reinterpret_cast<HTREEITEM>(lParam))) return FALSE;
      t.EnsureVisible(reinterpret_cast<HTREEITEM>(lParam));
      return TRUE;
    case TVM_ENDEDITLABELNOW: return t.EndEdit(wParam != 0);
    case TVM_SETTOOLTIPS: {
      HWND old = t.tooltips;
      t.tooltips = reinterpret_cast<HWND>(wParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETTOOLTIPS: return reinterpret_cast<LRESULT>(t.tooltips);
    case TVM_SETITEMHEIGHT: {
      const int old = t.RowHeight();
      // Through a signed type, so that a wParam of -1 arrives as -1 and, like 0, goes back to the
      // height taken from font and images.
      t.itemHeight = static_cast<int>(static_cast<std::intptr_t>(wParam));
      if (t.itemHeight <= 0) t.itemHeight = -1;
      t.Changed();
      return old;
    }
    case TVM_GETITEMHEIGHT: return t.RowHeight();
    case TVM_SETBKCOLOR:
    case TVM_SETTEXTCOLOR:
    case TVM_SETLINECOLOR: {
      COLORREF& slot = msg == TVM_SETBKCOLOR ? t.bk : (msg == TVM_SETTEXTCOLOR ? t.fg : t.line);
      const COLORREF old = slot;
      slot = static_cast<COLORREF>(lParam);
      t.Invalidate();
      // Passing through a signed 32-bit type makes the marker CLR_NONE come back as -1 when
      // LRESULT is wider than a colour.
      return static_cast<LRESULT>(static_cast<std::int32_t>(old));
    }
    case TVM_GETBKCOLOR: return static_cast<LRESULT>(static_cast<std::int32_t>(t.bk));
    case TVM_GETTEXTCOLOR: return static_cast<LRESULT>(static_cast<std::int32_t>(t.fg));
    case TVM_GETLINECOLOR: return static_cast<LRESULT>(static_cast<std::int32_t>(t.line));
    case TVM_GETITEMSTATE: {
      TREEITEM* it = reinterpret_cast<HTREEITEM>(wParam);
      return t.Valid(it) ? static_cast<LRESULT>(it->state & static_cast<UINT>(lParam)) : 0;
    }
    case TVM_GETITEMW: return GetItem(t, reinterpret_cast<TVITEMW*>(lParam));
    case TVM_SETITEMW: return SetItem(t, reinterpret_cast<const TVITEMW*>(lParam));
    case TVM_EDITLABELW: return reinterpret_cast<LRESULT>(t.EditLabel(reinterpret_cast<HTREEITEM>(lParam)));
    default: break;
  }
  return DefWindowProc(wnd, msg, wParam, lParam);
}

// The window is gone and no message of it is being handled: the items left
// are deleted, each told to the parent, and the state goes.
void Finish(Tree* t) {
  t->edit = nullptr;  // the editor went with the window
  t->editItem = nullptr;
  t->caret = nullptr;
  // The destroyed flag is set by now, so Notify lets the deletion notices through and nothing
  // else.
  t->DeleteTree(&t->root);
  DeleteDC(t->measure);
  delete t;
}

LRESULT TreeProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* t = new Tree;
    t->wnd = wnd;
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
    // Notifications go to the window that created the tree.
    t->notify = cs ? cs->hwndParent : nullptr;
    t->id = static_cast<UINT_PTR>(GetWindowLong(wnd, GWL_ID));
    t->root.state = TVIS_EXPANDED;
    t->measure = CreateCompatibleDC(nullptr);
    SelectObject(t->measure, t->Font());
    SetProp(wnd, kStateProp, t);
    return DefWindowProc(wnd, msg, wParam, lParam);
  }
  Tree* t = StateOf(wnd);
  // Some messages arrive before WM_NCCREATE, or after the state has been detached, and there is no
  // Tree to handle them.
  if (!t) return DefWindowProc(wnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    RemoveProp(wnd, kStateProp);
    t->destroyed = true;
    // Not counted in depth itself, so 0 means that no other message of this window is running and
    // the state can go at once.
    if (t->depth == 0) Finish(t);
    return DefWindowProc(wnd, msg, wParam, lParam);
  }
  ++t->depth;
  const LRESULT result = TreeMessage(*t, msg, wParam, lParam);
  // If a parent destroys the tree while handling a notification from a mouse click, WM_DESTROY
  // runs at depth 2 and leaves the items, WM_NCDESTROY sets the flag, and the state is freed here
  // once the click handler has returned.
  if (--t->depth == 0 && t->destroyed) Finish(t);
  return result;
}

}  // namespace

namespace orv::detail {

bool RegisterTreeViewClass() {
  WNDCLASS existing;
  // A class that is already registered counts as success, so this can be called more than once.
  if (GetClassInfo(nullptr, WC_TREEVIEW, &existing)) return true;
  WNDCLASS wc;
  // Without CS_DBLCLKS Windows would send a second plain button press in place of
  // WM_LBUTTONDBLCLK, and LeftDown would not see double clicks.
  wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
  wc.lpfnWndProc = &TreeProc;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = WC_TREEVIEW;
  return RegisterClass(&wc) != 0;
}

}  // namespace orv::detail
