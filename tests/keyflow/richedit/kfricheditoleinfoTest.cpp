// The object and link facts a properties dialog reads and sets, against a
// fake embedded object that keeps a cache, a link and a source moniker.
#include "keyflow/richedit/kfricheditoleinfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "keyflow/richedit/kfrichedit.h"
#include "keyflow/richedit/kfricheditolecallback.h"
#include "platform/vcl/Forms.h"
#include "tests/keyflow/richedit/KfRichEditTestSupport.h"

namespace {

// Answers a fixed result for every query it is not asked to keep.
template <typename... Is>
class TFake : public TInterfacedObject, public Is... {
 public:
  // A match counts one more reference, which the caller has to release. Otherwise the output is
  // null, so a caller testing the pointer sees the refusal too.
  long QueryInterface(const TGUID& iid, void** obj) override {
    if (ORV_QUERY_INTERFACES(iid, obj, Is...)) {
      AddRefInstance();
      return 0;
    }
    *obj = nullptr;
    return kfOleNoInterface;
  }
  // Every interface of a fake shares this one count, so a reference taken through one of them
  // keeps the whole object alive.
  int _AddRef() override { return AddRefInstance(); }
  int _Release() override { return ReleaseInstance(); }
};

// Serves as a moniker and as the enumerator over its own parts. First is a plain pointer that
// holds no reference, so whoever builds a composite must keep the part alive.
class TFakeMoniker : public TFake<IMoniker, IEnumMoniker> {
 public:
  TFakeMoniker(DWORD kind, String name, TFakeMoniker* first = nullptr) : Kind(kind), Name(std::move(name)), First(first) {}
  // Hands out itself as the enumerator, with the reference the caller will release.
  long Enum(BOOL, IEnumMoniker** e) override {
    *e = this;
    _AddRef();
    return 0;
  }
  // Gives the same first part on every call and never reports an end. It needs First to be set, so
  // only a composite may be walked.
  long Next(ULONG, IMoniker** m, ULONG* fetched) override {
    *m = First;
    First->_AddRef();
    *fetched = 1;
    return 0;
  }
  long GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) override {
    *name = kfOleStrDup(Name);
    return 0;
  }
  long IsSystemMoniker(DWORD* kind) override {
    *kind = Kind;
    return 0;
  }
  DWORD Kind;
  String Name;
  TFakeMoniker* First;
};

// One object plays the embedded object, its link, its cache, the cache's enumerator and its data
// source. The enumerator's position is therefore shared, and only one walk can run at a time.
class TFakeObject : public TFake<IOleObject, IOleLink, IOleCache, IEnumSTATDATA, IDataObject> {
 public:
  // IOleObject
  long DoVerb(LONG verb, const MSG*, IOleClientSite*, LONG, HWND, const RECT*) override {
    // Keeps the verb before answering, so a failing call is recorded as well.
    Verbs.push_back(verb);
    return VerbResult;
  }
  long Update() override {
    ++Updates;
    return 0;
  }
  long GetUserClassID(TGUID* c) override {
    *c = StringToGUID("{12345678-1234-1234-1234-123456789ABC}");
    return 0;
  }
  long GetUserType(DWORD form, LPOLESTR* name) override {
    *name = kfOleStrDup(form == USERCLASSTYPE_FULL ? u"Zeichnung für Tests" : u"Zeichnung");
    return 0;
  }
  // IOleLink
  long SetUpdateOptions(DWORD o) override {
    UpdateOptions = o;
    return 0;
  }
  long GetUpdateOptions(DWORD* o) override {
    *o = UpdateOptions;
    return 0;
  }
  long GetSourceMoniker(IMoniker** m) override {
    *m = Moniker.Get();
    if (*m) (*m)->_AddRef();
    // Without a moniker the call fails and the output is null, which is the case of a link with no
    // source moniker.
    return *m ? 0 : kfOleFail;
  }
  long SetSourceDisplayName(LPCOLESTR n) override {
    Source = n;
    return 0;
  }
  long GetSourceDisplayName(LPOLESTR* n) override {
    *n = kfOleStrDup(Source);
    return 0;
  }
  // IOleCache: entries by connection number.
  long Cache(FORMATETC* f, DWORD advf, DWORD* connection) override {
    // Connection numbers start at 1 and are never used again, so removing one entry can't hit a
    // later one.
    Entries.push_back({*f, advf, nullptr, ++LastConnection});
    *connection = LastConnection;
    return 0;
  }
  long Uncache(DWORD connection) override {
    // An unknown number removes nothing and still succeeds.
    std::erase_if(Entries, [&](const STATDATA& e) { return e.dwConnection == connection; });
    return 0;
  }
  long EnumCache(IEnumSTATDATA** e) override {
    // The walk runs over a copy, so entries may be removed from the cache while it is being
    // enumerated.
    Walk = Entries;
    *e = this;
    _AddRef();
    return 0;
  }
  long SetData(FORMATETC* f, STGMEDIUM* m, BOOL) override {
    // Only the handle is noted: nothing is copied or freed, and the tests compare it with the icon
    // passed in.
    IconData = m->hGlobal;
    return 0;
  }
  // Hands out one entry per call whatever number is asked for, and answers 1 with a count of 0 at
  // the end.
  long Next(ULONG, STATDATA* d, ULONG* fetched) override {
    if (Walk.empty()) {
      *fetched = 0;
      return 1;
    }
    *d = Walk.front();
    Walk.erase(Walk.begin());
    *fetched = 1;
    return 0;
  }
  // IDataObject: the icon it draws itself.
  long GetData(FORMATETC* f, STGMEDIUM* m) override {
    // Serves the icon aspect as a metafile picture and nothing else, so a request for the content
    // fails.
    if (f->cfFormat != CF_METAFILEPICT || f->dwAspect != DVASPECT_ICON || !Icon) return kfOleFail;
    m->tymed = TYMED_MFPICT;
    m->hGlobal = Icon;
    return 0;
  }

  std::vector<LONG> Verbs;
  long VerbResult = 0;
  int Updates = 0;
  DWORD UpdateOptions = 1;
  String Source = u"/daten/bild.odg!Seite1";
  TInterfaceRef<IMoniker> Moniker;
  std::vector<STATDATA> Entries, Walk;
  DWORD LastConnection = 0;
  HGLOBAL IconData = nullptr;
  // A made-up handle with no memory behind it. It may be passed on and compared but not locked or
  // freed.
  HGLOBAL Icon = reinterpret_cast<HGLOBAL>(0x1234);
};

// A control whose window hands out an interface to its objects.
class TFakeRichEditOle : public TFake<IRichEditOle> {
 public:
  long GetClientSite(IOleClientSite**) override { return 0; }
  LONG GetObjectCount() override { return 1; }
  LONG GetLinkCount() override { return 1; }
  long GetObject(LONG, REOBJECT*, DWORD) override { return 0; }
  long InsertObject(REOBJECT*) override { return 0; }
  long ConvertObject(LONG, const TGUID&, const char*) override { return 0; }
  long ActivateAs(const TGUID&, const TGUID&) override { return 0; }
  long SetHostNames(const char*, const char*) override { return 0; }
  long SetLinkAvailable(LONG, BOOL) override { return 0; }
  // Keeps each aspect in order, so a test can see how often and to what the view was switched.
  long SetDvaspect(LONG index, DWORD aspect) override {
    Aspects.push_back(aspect);
    return 0;
  }
  long HandsOffStorage(LONG) override { return 0; }
  long SaveCompleted(LONG, IStorage*) override { return 0; }
  long InPlaceDeactivate() override {
    ++Deactivations;
    return 0;
  }
  long ContextSensitiveHelp(BOOL) override { return 0; }
  long GetClipboardData(CHARRANGE*, DWORD, IDataObject**) override { return 0; }
  long ImportDataObject(IDataObject*, CLIPFORMAT, HGLOBAL) override { return 0; }
  std::vector<DWORD> Aspects;
  int Deactivations = 0;
};

// Lets a test decide whether the window offers its object interface. The pointer starts as null
// and holds no reference.
class TOleEdit : public TkfCustomRichEdit {
 public:
  explicit TOleEdit(TComponent* owner) : TkfCustomRichEdit(owner) {}
  IRichEditOle* GetRichEditOle() override { return Ole; }
  IRichEditOle* Ole = nullptr;
};

// Copies the text and frees the original, since the receiver owns strings handed out this way.
// Null gives an empty string.
String Take(LPOLESTR text) {
  String s = text ? String(text) : String();
  CoTaskMemFree(text);
  return s;
}

// Sets up a linked fake object, the record that points to it and a control. It also replaces the
// application's title and message box for the length of a test.
class KfRichEditOleInfoTest : public KfRichEditTestBase {
 protected:
  void SetUp() override {
    KfRichEditTestBase::SetUp();
    object.Attach(new TFakeObject);
    object->_AddRef();
    edit = Make<TOleEdit>();
    record.poleobj = object.Get();
    record.dwFlags = REO_LINK;
    savedTitle = Application->GetTitle();
    // A fixed title, because the object's location is expected to end with it.
    Application->SetTitle(u"Orvane");
    // Collects messages as "caption: text" and answers OK, so no box waits for a user.
    Application->SetMessageBoxProc([this](const String& text, const String& caption, UINT) {
      messages.push_back(caption + u": " + text);
      return IDOK;
    });
  }
  void TearDown() override {
    // The handler refers to this fixture, so it has to go before the fixture does.
    Application->SetMessageBoxProc(nullptr);
    Application->SetTitle(savedTitle);
    KfRichEditTestBase::TearDown();
  }

  TInterfaceRef<TFakeObject> object;
  TOleEdit* edit = nullptr;
  REOBJECT record;
  String savedTitle;
  std::vector<String> messages;
};

TEST_F(KfRichEditOleInfoTest, ObjectInfoNamesTheObjectAndWhereItLives) {
  TInterfaceRef<IOleUIObjInfo> info(new TkfOleUIObjInfo(edit, record));
  // A title of blanks counts as none, which leaves the application's title alone. A real one is
  // put before it with a dash.
  for (const auto& [title, location] : {std::pair<String, String>{u"  ", u"Orvane"}, {u"Brief", u"Brief - Orvane"}}) {
    edit->SetTitle(title);
    DWORD size = 0;
    LPOLESTR label = nullptr, type = nullptr, shortType = nullptr, where = nullptr;
    EXPECT_EQ(info->GetObjectInfo(0, &size, &label, &type, &shortType, &where), 0);
    // All bits set says that the size isn't known.
    EXPECT_EQ(size, static_cast<DWORD>(-1));
    EXPECT_EQ(Take(label), u"Zeichnung für Tests");
    EXPECT_EQ(Take(type), u"Zeichnung für Tests");
    EXPECT_EQ(Take(shortType), u"Zeichnung");
    EXPECT_EQ(Take(where), location);
  }
  // Only the outputs asked for are written.
  LPOLESTR where = nullptr;
  // A null output means the caller doesn't want that value, so each one has to be checked before
  // it is written.
  EXPECT_EQ(info->GetObjectInfo(0, nullptr, nullptr, nullptr, nullptr, &where), 0);
  EXPECT_EQ(Take(where), u"Brief - Orvane");
  TGUID cls;
  EXPECT_EQ(info->GetConvertInfo(0, &cls, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(GUIDToString(cls), u"{12345678-1234-1234-1234-123456789ABC}");
}

TEST_F(KfRichEditOleInfoTest, ViewInfoTurnsAnObjectIntoAnIconAndBack) {
  // The object shown as content, with its content cached.
  DWORD connection = 0;
  // No particular clipboard format, the content aspect and index -1 for the whole object: an entry
  // that switching to an icon has to clear away.
  FORMATETC content{0, nullptr, DVASPECT_CONTENT, -1, TYMED_NULL};
  object->Cache(&content, ADVF_PRIMEFIRST, &connection);
  TInterfaceRef<IOleUIObjInfo> info(new TkfOleUIObjInfo(edit, record));
  HGLOBAL picture = nullptr;
  DWORD aspect = 0;
  // Starts at 7 so that the 0 checked below must have been written.
  int scale = 7;
  EXPECT_EQ(info->GetViewInfo(0, &picture, &aspect, &scale), 0);
  EXPECT_EQ(aspect, DVASPECT_CONTENT);
  EXPECT_EQ(scale, 0);
  EXPECT_EQ(picture, nullptr) << "a content object has no icon picture here";

  // Without the window's interface nothing can change.
  EXPECT_EQ(info->SetViewInfo(0, object->Icon, DVASPECT_ICON, 0, FALSE), kfOleNotImplemented);
  // The refusal has to come before the cache is touched, so the content entry is still there.
  EXPECT_EQ(object->Entries.size(), 1u);

  TInterfaceRef<TFakeRichEditOle> ole(new TFakeRichEditOle);
  // The control only borrows the pointer, and the test's own reference keeps the object alive.
  edit->Ole = ole.Get();
  EXPECT_EQ(info->SetViewInfo(0, object->Icon, DVASPECT_ICON, 0, FALSE), 0);
  ASSERT_EQ(object->Entries.size(), 1u) << "the content entries went, the icon's came";
  EXPECT_EQ(object->Entries[0].formatetc.dwAspect, DVASPECT_ICON);
  // The entry is made without asking the object for data. The icon is then put in by hand, which
  // the next check sees as the stored handle.
  EXPECT_EQ(object->Entries[0].advf, ADVF_NODATA);
  EXPECT_EQ(object->IconData, object->Icon);
  // An icon needs no new drawing from the object, so no update is asked for on this way.
  EXPECT_EQ(object->Updates, 0);
  EXPECT_EQ(ole->Aspects, std::vector<DWORD>{DVASPECT_ICON});
  EXPECT_EQ(ole->Deactivations, 1);
  // The scale may be left out by passing null.
  EXPECT_EQ(info->GetViewInfo(0, &picture, &aspect, nullptr), 0);
  EXPECT_EQ(aspect, DVASPECT_ICON);
  EXPECT_EQ(picture, object->Icon) << "an icon object's picture is the one it draws";

  EXPECT_EQ(info->SetViewInfo(0, nullptr, DVASPECT_CONTENT, 0, FALSE), 0);
  ASSERT_EQ(object->Entries.size(), 1u);
  EXPECT_EQ(object->Entries[0].formatetc.dwAspect, DVASPECT_CONTENT);
  EXPECT_EQ(object->Updates, 1) << "shown as content again, the object draws itself anew";
  EXPECT_EQ(ole->Aspects, (std::vector<DWORD>{DVASPECT_ICON, DVASPECT_CONTENT}));
  // The control lives longer than the local reference, so the pointer is cleared before the object
  // goes.
  edit->Ole = nullptr;
}

TEST_F(KfRichEditOleInfoTest, LinkInfoServesItsOneLink) {
  TInterfaceRef<IOleUILinkInfo> link(new TkfOleUILinkInfo(edit, record));
  EXPECT_NE(link->GetNextLink(0), 0u);
  // Starting from 0, the walk gives one link with a number other than 0, and 0 after it ends the
  // walk.
  EXPECT_EQ(link->GetNextLink(link->GetNextLink(0)), 0u);

  EXPECT_FALSE(edit->GetModified());
  EXPECT_EQ(link->SetLinkUpdateOptions(1, 3), 0);
  // Changing the update options counts as an edit of the document, so the control must report it
  // as changed.
  EXPECT_TRUE(edit->GetModified());
  DWORD options = 0;
  EXPECT_EQ(link->GetLinkUpdateOptions(1, &options), 0);
  EXPECT_EQ(options, 3u);

  // The file name's length: of a file moniker, or of a composite's first part.
  struct Case {
    const char* name;
    // A function rather than a ready object, so each moniker is made only when its row runs and
    // belongs to the reference that takes it.
    std::function<IMoniker*()> make;
    ULONG length;
  };
  auto* file = new TFakeMoniker(MKSYS_FILEMONIKER, u"/daten/bild.odg");
  // Two rows use this moniker, one of them through a composite that holds no reference to it. This
  // one keeps it alive for both.
  TInterfaceRef<IMoniker> keepFile(file);
  // "/daten/bild.odg" has 15 characters, and the part from the exclamation mark on isn't counted.
  // A moniker of another kind, or none at all, gives 0, which must not make the call fail.
  const Case cases[] = {
      {"file", [&] { return file; }, 15},
      {"composite", [&] { return new TFakeMoniker(MKSYS_GENERICCOMPOSITE, u"", file); }, 15},
      {"other", [&] { return new TFakeMoniker(MKSYS_NONE, u"x"); }, 0},
      {"none", [&]() -> IMoniker* { return nullptr; }, 0},
  };
  for (const Case& c : cases) {
    object->Moniker = TInterfaceRef<IMoniker>(c.make());
    LPOLESTR name = nullptr, full = nullptr, shortType = nullptr;
    // 99 would show up if the length were left unwritten in the rows that expect 0.
    ULONG length = 99;
    EXPECT_EQ(link->GetLinkSource(1, &name, &length, &full, &shortType, nullptr, nullptr), 0);
    EXPECT_EQ(length, c.length) << c.name;
    EXPECT_EQ(Take(name), u"/daten/bild.odg!Seite1");
    EXPECT_EQ(Take(full), u"Zeichnung für Tests");
    EXPECT_EQ(Take(shortType), u"Zeichnung");
  }
  object->Moniker.Reset();
}

TEST_F(KfRichEditOleInfoTest, LinkSourceIsSetOnlyWhenValidAndBreakingIsRefused) {
  TInterfaceRef<IOleUILinkInfo> link(new TkfOleUILinkInfo(edit, record));
  String source = u"/neu/quelle.odg";
  ULONG eaten = 0;
  // The last argument says whether the source was found valid. With FALSE the link keeps its old
  // source and the user gets a message.
  EXPECT_EQ(link->SetLinkSource(1, source.data(), 0, &eaten, FALSE), kfOleFail);
  EXPECT_EQ(object->Source, u"/daten/bild.odg!Seite1");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], u"Verknüpfungseigenschaften: Zu einer ungültigen Quelle kann nicht verknüpft werden.");

  EXPECT_EQ(link->SetLinkSource(1, source.data(), 0, &eaten, TRUE), 0);
  EXPECT_EQ(object->Source, source);
  // The whole name counts as understood.
  EXPECT_EQ(eaten, source.size());
  // Only the accepted change updates the object. The refused one before it did not.
  EXPECT_EQ(object->Updates, 1);
  // A name longer than the dialog's field is cut to it.
  String longName(300, u'x');
  EXPECT_EQ(link->SetLinkSource(1, longName.data(), 0, &eaten, TRUE), 0);
  // Of 300 characters 255 are kept.
  EXPECT_EQ(object->Source.size(), 255u);

  // Breaking the link isn't supported: the call answers so and shows a second message.
  EXPECT_EQ(link->CancelLink(1), kfOleNotImplemented);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1], u"Verknüpfungseigenschaften: Operation zur Trennung der Verbindung nicht erlaubt");
}

TEST_F(KfRichEditOleInfoTest, OpeningALinkShowsItsSourceAndReportsAFailure) {
  TInterfaceRef<IOleUILinkInfo> link(new TkfOleUILinkInfo(edit, record));
  std::vector<String> reported;
  // Takes the place of the application's error display, so a failure can be counted instead of
  // shown.
  Application->OnException = [&](TObject*, const Exception& e) { reported.push_back(e.Message()); };
  EXPECT_EQ(link->OpenLinkSource(1), 0);
  EXPECT_EQ(object->Verbs, std::vector<LONG>{OLEIVERB_SHOW});
  EXPECT_TRUE(reported.empty());
  object->VerbResult = kfOleFail;
  EXPECT_EQ(link->OpenLinkSource(1), 0) << "the failure is reported, not answered";
  EXPECT_EQ(reported.size(), 1u);
  // The handler writes to a local list, so it is removed before that list is gone.
  Application->OnException = nullptr;
}

TEST_F(KfRichEditOleInfoTest, AnObjectThatIsNoLinkHasNoLinkInfo) {
  // Offers the object interface alone, so a query for the link interface is refused.
  class TPlain : public TFake<IOleObject> {
   public:
    long DoVerb(LONG, const MSG*, IOleClientSite*, LONG, HWND, const RECT*) override { return 0; }
    long Update() override { return 0; }
    long GetUserClassID(TGUID*) override { return 0; }
    long GetUserType(DWORD, LPOLESTR*) override { return 0; }
  };
  TInterfaceRef<IOleObject> plain(new TPlain);
  REOBJECT r;
  r.poleobj = plain.Get();
  // The missing link shows in the constructor, so no link info can exist without a link behind it.
  EXPECT_THROW(TkfOleUILinkInfo(edit, r), EOleError);
}

}  // namespace
