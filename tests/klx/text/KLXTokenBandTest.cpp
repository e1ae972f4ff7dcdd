/*
 * Checks a token list with a cursor, and an object list whose disposal can be overridden. Short
 * bands are built from letters and read back as one string, so an expected state is a literal such
 * as "axbc". A longer random walk makes the same edits to the band and to a vector of texts and
 * compares the two. The cursor is an index, or -1 before the first token and -2 after the last. A
 * token taken out with Remove is not freed by the band, so from then on the test has to own it.
 */
#include "klx/text/KLXTokenBand.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtilsConvert.h"

namespace {

// Reads from index 0, so it suits only bands that hold text tokens and have released none: reading
// a released place ends the process.
String Texts(const TKLXTokenBand& band) {
  String out;
  for (Integer i = 0; i < band.GetCount(); ++i) out += static_cast<TKLXTextToken*>(band.TokenAt(i))->TokenText;
  return out;
}

// The caller owns the band. Adding leaves the cursor before the first token, which the walk below
// needs for its first Next to give 0.
TKLXTokenBand* Band(const std::u16string& letters) {
  auto* band = new TKLXTokenBand;
  for (char16_t c : letters) band->Add(new TKLXTextToken(String(1, c)));
  return band;
}

TEST(KLXTokenBandTest, CursorWalksBetweenBeforeFirstTokensAndAfterLast) {
  TKLXTokenBand empty;
  // With no token to step onto, Next, Prev and Last leave the cursor before the first instead of
  // moving it to -2.
  empty.Next();
  EXPECT_TRUE(empty.Bof());
  empty.Prev();
  empty.Last();
  EXPECT_EQ(empty.GetPos(), -1);
  EXPECT_EQ(empty.GetCurrent(), nullptr);

  std::unique_ptr<TKLXTokenBand> band(Band(u"abc"));
  std::vector<Integer> seen;
  for (int i = 0; i < 5; ++i) {
    band->Next();
    seen.push_back(band->GetPos());
  }
  // The fourth step leaves the last token and gives -2, and the fifth stays there.
  EXPECT_EQ(seen, (std::vector<Integer>{0, 1, 2, -2, -2}));
  EXPECT_TRUE(band->Eof());
  EXPECT_EQ(band->GetCurrent(), nullptr);
  band->Prev();
  EXPECT_EQ(band->GetPos(), 2);
  band->First();
  band->Prev();
  EXPECT_TRUE(band->Bof());
  EXPECT_EQ(band->TokenAt(-1), nullptr);
  EXPECT_EQ(band->TokenAt(3), nullptr);
  // SetPos accepts 3, one past the last index; the error comes only when the current token is
  // read. TokenAt answers null for the same index.
  band->SetPos(3);
  EXPECT_THROW(band->GetCurrent(), EListError);
}

// The band keeps a gap where it last inserted: a seeded walk of insertions,
// removals, appends, sifts and reads anywhere agrees with a plain list at
// every step.
TEST(KLXTokenBandTest, AgreesWithAPlainListUnderMixedEdits) {
  TKLXTokenBand band;
  // The model holds texts only. The seed is fixed, so a failing step number leads to the same edit
  // on the next run.
  std::vector<String> model;
  std::mt19937 random(20261215);
  // Gives 0 to n - 1. n must not be 0, hence the tests for count > 0 before an index is picked.
  auto pick = [&](int n) { return static_cast<Integer>(random() % static_cast<unsigned>(n)); };
  for (int step = 0; step < 4000; ++step) {
    // The step number makes each text distinct and ends it in a digit, which the sift below goes
    // by.
    const String text = IntToStr(step);
    const Integer count = static_cast<Integer>(model.size());
    switch (pick(7)) {
      case 0:
      case 1: {  // insert at the cursor: before the first, on a token, after the last
        // With 3 tokens, pick(5) gives 0 to 4 and pos -1 to 3; the 3 then becomes kAfterLast. An
        // empty band is entered only at -1.
        const Integer pos = count == 0 ? -1 : pick(count + 2) - 2 + 1;  // -1 .. count
        band.SetPos(pos == count ? TKLXTokenBand::kAfterLast : pos);
        band.Insert(new TKLXTextToken(text));
        // Before the first token and on the first token both insert at index 0.
        model.insert(model.begin() + (pos < 0 ? 0 : pos), text);
        break;
      }
      case 2:
        band.Add(new TKLXTextToken(text));
        model.push_back(text);
        break;
      case 3:
        if (count > 0) {
          const Integer pos = pick(count);
          band.SetPos(pos);
          // Remove takes the entry out without freeing the token, so the token is deleted while
          // the cursor still reaches it.
          delete band.GetCurrent();
          band.Remove();
          model.erase(model.begin() + pos);
        }
        break;
      case 4: {
        // The null in the middle must be skipped: the model gains two texts, not three.
        std::vector<TKLXToken*> more{new TKLXTextToken(text), nullptr, new TKLXTextToken(text + u"b")};
        band.Append(std::move(more));
        model.push_back(text);
        model.push_back(text + u"b");
        break;
      }
      case 5:
        // A sift over a few tokens from anywhere: texts ending in an even
        // code leave, those ending in 3 get a token in front.
        if (count > 0) {
          const Integer pos = pick(count);
          // The number of tokens the sift handles before it stops; 0 stops at the first one with
          // nothing changed.
          const int walk = static_cast<int>(pick(8));
          // Goes by the character code: '2' is 50 and 'b' is 98, so "12" and "13b" leave, while
          // 'i' is 105, so an inserted "13i" stays in later sifts.
          auto drops = [](const String& s) { return s.back() % 2 == 0; };
          int seen = 0;
          band.SetPos(pos);
          band.Sift([&](TKLXToken* aToken, TKLXToken*& aInsert) {
            const String& s = static_cast<TKLXTextToken*>(aToken)->TokenText;
            // Tested first, so the token that stops the sift is neither dropped nor given one in
            // front, just as the model's loop ends before touching it.
            if (seen++ == walk) return TKLXSift::Stop;
            if (drops(s)) return TKLXSift::Drop;
            if (s.back() == u'3') aInsert = new TKLXTextToken(s + u"i");
            return TKLXSift::Keep;
          });
          // The cursor keeps its number, though another token may now stand there.
          ASSERT_EQ(band.GetPos(), pos) << step;
          seen = 0;
          // Here seen counts the texts visited and i is the place. After an erase i stays, as the
          // next text has moved into it. After an insertion i goes on by two; by one it would meet
          // the same text again and insert once more.
          for (size_t i = static_cast<size_t>(pos); i < model.size() && seen++ != walk;) {
            if (drops(model[i])) {
              model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
              continue;
            }
            if (model[i].back() == u'3') {
              const String inserted = model[i] + u"i";
              model.insert(model.begin() + static_cast<std::ptrdiff_t>(i), inserted);
              ++i;
            }
            ++i;
          }
        }
        break;
      default:
        if (count > 0) {
          const Integer pos = pick(count);
          band.SetPos(pos);
          ASSERT_EQ(static_cast<TKLXTextToken*>(band.GetCurrent())->TokenText, model[pos]) << step;
        }
    }
    // Each step compares the counts; the texts are compared on single reads and in full after the
    // walk.
    ASSERT_EQ(band.GetCount(), static_cast<Integer>(model.size())) << step;
  }
  for (Integer i = 0; i < band.GetCount(); ++i)
    ASSERT_EQ(static_cast<TKLXTextToken*>(band.TokenAt(i))->TokenText, model[i]) << i;
}

TEST(KLXTokenBandTest, InsertAndRemoveAtTheCursor) {
  // Insert puts the token in front of the current one and keeps the position number, so at 1 the
  // cursor then stands on x. From -2 the token is appended and the cursor moves onto it, at index
  // 3.
  struct Case {
    Integer pos;
    String result;
    Integer posAfter;
  } inserts[] = {{1, u"axbc", 1}, {-1, u"xabc", -1}, {-2, u"abcx", 3}};
  for (const auto& c : inserts) {
    std::unique_ptr<TKLXTokenBand> band(Band(u"abc"));
    band->SetPos(c.pos);
    band->Insert(new TKLXTextToken(u"x"));
    // A null token changes neither the texts nor the position.
    band->Insert(nullptr);
    EXPECT_EQ(Texts(*band), c.result);
    EXPECT_EQ(band->GetPos(), c.posAfter);
  }

  std::unique_ptr<TKLXTokenBand> band(Band(u"abc"));
  band->SetPos(1);
  // Ownership is taken before Remove, as the cursor no longer reaches the token afterwards.
  std::unique_ptr<TKLXToken> b(band->GetCurrent());
  band->Remove();
  EXPECT_EQ(Texts(*band), u"ac");
  // The cursor stays at 1, where c has moved up; removing c, the last one, leaves it after the
  // end.
  EXPECT_EQ(static_cast<TKLXTextToken*>(band->GetCurrent())->TokenText, u"c");
  std::unique_ptr<TKLXToken> c(band->GetCurrent());
  band->Remove();
  EXPECT_TRUE(band->Eof());
  EXPECT_EQ(static_cast<TKLXTextToken*>(c.get())->TokenText, u"c");  // still alive
  band->SetPos(-1);
  // With no current token, Remove still moves the cursor from before the first to after the last.
  band->Remove();
  EXPECT_TRUE(band->Eof());
  band->Clear();
  EXPECT_TRUE(band->Bof());
  EXPECT_EQ(band->GetCount(), 0);
}

class Tracked : public TObject {
 public:
  // The log is borrowed and must outlive the object; the test declares it before the list, so it
  // is destroyed later.
  Tracked(int id, std::vector<int>* freed) : id(id), freed(freed) {}
  ~Tracked() override { freed->push_back(id); }
  int id;
  std::vector<int>* freed;
};

class RecordingList : public TKLXListObjects {
 public:
  std::vector<int> disposed;
  // The id is read before the inherited call, since the object may be gone after it. The entry
  // must not be null.
  void DisposeItem(TObject* o) override {
    disposed.push_back(static_cast<Tracked*>(o)->id);
    TKLXListObjects::DisposeItem(o);
  }
};

// Released tokens leave their places: the tokens after them keep their
// indices through later edits at the cursor, and reading a released one is
// a fault that ends the process instead of a read of freed memory.
TEST(KLXTokenBandTest, ReleasedTokensKeepTheIndicesOfTheRest) {
  std::unique_ptr<TKLXTokenBand> band(Band(u"abcdef"));
  band->SetPos(3);
  // Gives up a and b, but their places still count: after Y goes in front of d the count is 7 and
  // index 2 is still c.
  band->Release(2);
  band->Release(1);  // never takes back what was released
  EXPECT_EQ(band->GetReleased(), 2);
  std::unique_ptr<TKLXToken> removed(new TKLXTextToken(u"X"));
  band->Insert(removed.get());
  band->Remove();  // hands the token back
  band->Insert(new TKLXTextToken(u"Y"));
  EXPECT_EQ(band->GetCount(), 7);
  String rest;
  for (Integer i = 2; i < band->GetCount(); ++i) rest += static_cast<TKLXTextToken*>(band->TokenAt(i))->TokenText;
  EXPECT_EQ(rest, u"cYdef");
  EXPECT_EQ(band->TokenAt(-1), nullptr);
  // The death test runs the read in a child process, so the band here can be used further.
  EXPECT_DEATH(band->TokenAt(1), "read after it was released");
  band->Release(100);  // up to the end at most
  EXPECT_EQ(band->GetReleased(), 7);
  // Clear also forgets the released places, so index 0 can be read again.
  band->Clear();
  band->Add(new TKLXTextToken(u"g"));
  EXPECT_EQ(Texts(*band), u"g");
}

TEST(KLXListObjectsTest, ClearAndPutItemDisposeThroughTheVirtualHook) {
  std::vector<int> freed;
  RecordingList list;
  EXPECT_EQ(list.RemoveLast(), nullptr);
  EXPECT_EQ(list.GetCount(), 0);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(list.Add(new Tracked(i, &freed)), i - 1);
  list.Add(nullptr);
  // Replacing an entry disposes of the old object, here the one with id 1.
  list.PutItem(0, new Tracked(10, &freed));
  EXPECT_EQ(list.disposed, (std::vector<int>{1}));
  std::unique_ptr<TObject> kept(list.GetItem(1));
  // Remove and RemoveLast hand the object back without disposing of it, so 2 never appears in the
  // record.
  list.Remove(kept.get());
  std::unique_ptr<TObject> last(list.RemoveLast());
  EXPECT_EQ(last, nullptr);  // the nil entry
  list.Clear();
  // Clear works from the end: 10, 3 and 4 remain in the list and go as 4, 3, 10.
  EXPECT_EQ(list.disposed, (std::vector<int>{1, 4, 3, 10}));
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_THROW(list.GetItem(0), EListError);
}

}  // namespace
