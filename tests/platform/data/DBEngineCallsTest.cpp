// The engine's calls: filters from the filter buffer and from callbacks,
// fields and blobs of a record buffer, decimals, error texts, statements and
// packing, against both back ends where a back end is involved.
#include "platform/data/DBEngineCalls.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/data/DBTables.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "tests/platform/data/ClientTestSupport.h"
#include "tests/platform/data/EngineTestSupport.h"
#include "tests/support/Services.h"

using orv::test::OpenTestTable;
using orv::test::RunClient;
using orv::test::TTestDatabase;

namespace {

// Writes a filter buffer as the filter parser does: the tree is written
// children first from the last slot, so the root (the node made last) takes
// slot 0; field numbers and literals follow the writing order.
class TFilterBufferBuilder {
 public:
  // The zero that ends a name is left out here and added in Write, so the node keeps the bare
  // letters. Text works the other way round and brings its zero along.
  int Field(const std::string& name) { return Add({4, 13, {name.begin(), name.end()}, 0}); }
  // Copies the bytes at once, so the value need only live until the call returns. That lets Int32,
  // Int16 and Float pass the address of their own parameter.
  int Const(unsigned type, const void* value, unsigned size) {
    const BYTE* p = static_cast<const BYTE*>(value);
    return Add({5, 14, {p, p + size}, type});
  }
  // The size counts the terminating zero: "x" becomes two bytes, and the constant's slot then
  // holds length 2.
  int Text(const std::string& s) { return Const(1, s.c_str(), static_cast<unsigned>(s.size() + 1)); }
  int Int32(std::int32_t v) { return Const(6, &v, 4); }
  int Int16(std::int16_t v) { return Const(5, &v, 2); }
  int Float(double v) { return Const(7, &v, 8); }
  // Takes the indexes that Field, Const or an inner Binary returned. Both operands are added
  // before this node, whatever order the compiler evaluates the arguments in, so the outermost
  // Binary is the last node, which Build takes as the root.
  int Binary(unsigned op, int left, int right) { return Add({2, op, {}, 0, left, right}); }

  // Lays out a 10-byte header, 14 bytes a node and then the pool of names and literals. Three
  // nodes put the pool at 10 + 14 * 3 = 52. The counters and the output start afresh on each call,
  // so a builder can build twice. At least one node must have been added, since the last one is
  // the root.
  std::vector<BYTE> Build() {
    const unsigned n = static_cast<unsigned>(FNodes.size());
    const unsigned poolStart = 10 + 14 * n;
    FOut.assign(poolStart, 0);
    FNext = n;
    FFieldCount = 0;
    Write(n - 1);
    // The header comes last because the total size is known only once Write has appended the names
    // and literals. For A = "x" the pool holds 4 bytes, which makes the total 56.
    Word(0, 1), Word(2, static_cast<unsigned>(FOut.size())), Word(4, n), Word(6, 10), Word(8, poolStart);
    return FOut;
  }

 private:
  // Class decides which members count: 2 is an operator and uses Left and Right, 4 is a field with
  // its name in Literal, 5 is a constant with its bytes in Literal and its kind in Type. Offset is
  // filled in by Write and counts bytes from the first slot, not from the start of the buffer.
  struct TNode {
    unsigned Class, Op;
    std::vector<BYTE> Literal;
    unsigned Type;
    int Left = 0, Right = 0;
    unsigned Offset = 0;
  };
  int Add(TNode node) {
    FNodes.push_back(std::move(node));
    return static_cast<int>(FNodes.size()) - 1;
  }
  // Stores the low byte first and drops what lies above 16 bits: 300 becomes 44, 1. Sizes and
  // offsets in the buffer therefore have to stay below 65536. The two bytes must already exist in
  // FOut.
  void Word(std::size_t at, unsigned v) { FOut[at] = v & 0xFF, FOut[at + 1] = (v >> 8) & 0xFF; }
  // Returns the offset from the start of the pool, not of the buffer. In A = "x" the name "A" gets
  // 0 and, being two bytes with its zero, moves the text to 2.
  unsigned AddLiteral(const std::vector<BYTE>& bytes) {
    const unsigned offset = static_cast<unsigned>(FOut.size()) - (10 + 14 * static_cast<unsigned>(FNodes.size()));
    FOut.insert(FOut.end(), bytes.begin(), bytes.end());
    return offset;
  }
  // Goes depth first, left before right, and takes a slot only after both operands have theirs,
  // because an operator stores its operands' offsets. For A = "x" the field takes slot 2 (offset
  // 28), the constant slot 1 (offset 14) and the root slot 0. FNodes doesn't grow meanwhile, so
  // the reference to the node stays valid across the recursion.
  void Write(int index) {
    TNode& node = FNodes[index];
    if (node.Class == 2) {
      Write(node.Left);
      Write(node.Right);
    }
    const unsigned slot = --FNext;
    node.Offset = 14 * slot;
    const std::size_t at = 10 + node.Offset;
    Word(at, node.Class), Word(at + 4, node.Op);
    if (node.Class == 2) {
      Word(at + 8, FNodes[node.Left].Offset), Word(at + 10, FNodes[node.Right].Offset);
    } else if (node.Class == 4) {
      std::vector<BYTE> name = node.Literal;
      name.push_back(0);
      // The field number merely counts the fields as they are written: QTY alone in a filter gets
      // 1 although it is the table's third column. The filters below give the right rows only if
      // the engine goes by the name. AddLiteral may move FOut's storage, which does no harm as
      // Word indexes it only afterwards.
      Word(at + 8, ++FFieldCount), Word(at + 10, AddLiteral(name));
    } else {
      Word(at + 8, node.Type), Word(at + 10, static_cast<unsigned>(node.Literal.size())), Word(at + 12, AddLiteral(node.Literal));
    }
  }
  std::vector<TNode> FNodes;
  std::vector<BYTE> FOut;
  unsigned FNext = 0;
  unsigned FFieldCount = 0;
};

// Operator codes for Binary, as they stand in the second word pair of an operator's slot.
enum : unsigned { kEq = 3, kNe = 4, kGt = 5, kLt = 6, kGe = 7, kLe = 8, kAnd = 10, kOr = 11, kAdd = 16 };

// Pins the builder byte by byte, without an engine, so that a failing filter test further down can
// be told from a wrongly built buffer.
TEST(FilterBufferTest, BuilderWritesTheEngineLayout) {
  TFilterBufferBuilder b;
  b.Binary(kEq, b.Field("A"), b.Text("x"));
  const std::vector<BYTE> expected = {
      1, 0, 56, 0, 3, 0, 10, 0, 52, 0,                     // header
      2, 0, 0, 0, 3, 0, 0, 0, 28, 0, 14, 0, 0, 0,          // slot 0: A = "x"
      5, 0, 0, 0, 14, 0, 0, 0, 1, 0, 2, 0, 2, 0,           // slot 1: the constant
      4, 0, 0, 0, 13, 0, 0, 0, 1, 0, 0, 0, 0, 0,           // slot 2: the field
      'A', 0, 'x', 0};
  EXPECT_EQ(b.Build(), expected);
}

// Runs each test once for every back end named by the parameter. Each test gets its own table with
// three rows whose counter gives them the IDs 1, 2 and 3; the expected lists in the tests are
// these IDs.
class EngineCallsTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    orv::test::SkipWithoutBackEnd(GetParam());
    // A skip or fatal failure inside the helper ends only the helper, so SetUp has to ask for it
    // and stop before it touches a database.
    if (IsSkipped() || HasFatalFailure()) return;
    FDb = std::make_unique<TTestDatabase>(GetParam());
    FName = FDb->Table("STOCK");
    FTable = std::make_unique<TTable>(nullptr);
    FTable->SetDatabaseName(u"TESTDB");
    FTable->SetTableName(FName);
    // The order of these definitions matters: the engine calls name a field by its position from
    // 1, so NAME is 2, QTY is 3 and NOTE is 7 in the tests below.
    FTable->FieldDefs().Add(u"ID", ftAutoInc);
    FTable->FieldDefs().Add(u"NAME", ftString, 20);
    FTable->FieldDefs().Add(u"QTY", ftInteger);
    FTable->FieldDefs().Add(u"PRICE", ftFloat);
    FTable->FieldDefs().Add(u"BORN", ftDate);
    FTable->FieldDefs().Add(u"ACTIVE", ftBoolean);
    FTable->FieldDefs().Add(u"NOTE", ftMemo);
    FTable->CreateTable();
    FTable->Open();
    struct Row {
      const char16_t* Name;
      int Qty;
      double Price;
      int Year;
      bool Active;
      const char16_t* Note;
    };
    const Row rows[] = {{u"Meier", 5, 1.5, 1970, true, u"kurz"},
                        {u"Adler", 12, 20.25, 1985, false, nullptr},
                        {u"Zander", 7, 3.0, 0, true, u"ein längerer Text"}};
    for (const Row& r : rows) {
      FTable->Append();
      FTable->FieldByName(u"NAME")->SetAsString(r.Name);
      FTable->FieldByName(u"QTY")->SetAsInteger(r.Qty);
      FTable->FieldByName(u"PRICE")->SetAsFloat(r.Price);
      // Year 0 leaves BORN null. Zander's row is thus the one that neither date comparison may
      // return, whichever way it points.
      if (r.Year) FTable->FieldByName(u"BORN")->SetAsDateTime(EncodeDate(r.Year, 6, 1));
      FTable->FieldByName(u"ACTIVE")->SetAsBoolean(r.Active);
      if (r.Note) FTable->FieldByName(u"NOTE")->SetAsString(r.Note);
      FTable->Post();
    }
  }

  // A table of the test's database with an ID counter, NAME, QTY and what
  // `more` defines after them, open, with `rows` rows that `fill` gives their values.
  void MakeTable(TTable& table, const char* name, const std::function<void(TTable&)>& more, int rows,
                 const std::function<void(TTable&, int)>& fill) {
    // Both the database name and the table name must be set before the definitions are turned into
    // a table. FDb->Table supplies the name to use for this test's table.
    table.SetDatabaseName(u"TESTDB");
    table.SetTableName(FDb->Table(name));
    table.FieldDefs().Add(u"ID", ftAutoInc);
    table.FieldDefs().Add(u"NAME", ftString, 20);
    table.FieldDefs().Add(u"QTY", ftInteger);
    // The caller's additions, fields or indexes, must come before CreateTable, which builds the
    // table from the definitions gathered so far.
    more(table);
    table.CreateTable();
    table.Open();
    // Counts from 1 to match the ID that the counter gives each new row, so callers can use the
    // same number for both.
    for (int i = 1; i <= rows; ++i) {
      table.Append();
      fill(table, i);
      table.Post();
    }
  }

  // Refreshes first, so that a filter activated, dropped or changed since the last walk takes
  // effect, then collects the IDs in the order the table shows them. The cursor is left at the end
  // of the table.
  std::vector<int> Ids() {
    FTable->Refresh();
    std::vector<int> ids;
    for (FTable->First(); !FTable->GetEOF(); FTable->Next()) ids.push_back(FTable->FieldByName(u"ID")->GetAsInteger());
    return ids;
  }

  // Declared before FTable and so destroyed after it: the table goes while its database still
  // exists.
  std::unique_ptr<TTestDatabase> FDb;
  String FName;
  std::unique_ptr<TTable> FTable;
};

// Each case builds one comparison tree and takes its filter through the whole life: add, activate,
// deactivate, drop. The cases cover the constant kinds the builder can write and both ways of
// joining conditions. "and", for example, keeps rows 2 and 3 by QTY > 5 and rows 1 and 3 by PRICE
// < 10, which leaves row 3.
TEST_P(EngineCallsTest, ExpressionFiltersFromTheBuffer) {
  struct Case {
    const char* What;
    std::function<void(TFilterBufferBuilder&)> Make;
    std::vector<int> Expected;
  };
  // Constants go into the buffer in the engine's own forms: a date as its 4-byte day number, a
  // timestamp as a double of milliseconds, a decimal as a whole TBcd and a boolean as two bytes.
  // These locals are captured by reference and read when a case's Make runs.
  TTimeStamp born = DateTimeToTimeStamp(EncodeDate(1980, 1, 1));
  // The very date of Adler's row, so the "timestamp" case with >= also checks that equality
  // counts.
  const double stamp = TimeStampToMSecs(DateTimeToTimeStamp(EncodeDate(1985, 6, 1)));
  TBcd price;
  ASSERT_EQ(EngineBcdFromFloat(20.25, 32, 2, price), 0);
  const std::uint16_t yes = 0xFFFF;
  const Case cases[] = {
      {"text", [](auto& b) { b.Binary(kEq, b.Field("NAME"), b.Text("Adler")); }, {2}},
      {"integer", [](auto& b) { b.Binary(kGe, b.Field("QTY"), b.Int32(7)); }, {2, 3}},
      {"and", [](auto& b) { b.Binary(kAnd, b.Binary(kGt, b.Field("QTY"), b.Int32(5)), b.Binary(kLt, b.Field("PRICE"), b.Float(10))); }, {3}},
      {"or", [](auto& b) { b.Binary(kOr, b.Binary(kEq, b.Field("QTY"), b.Int32(5)), b.Binary(kEq, b.Field("name"), b.Text("Zander"))); }, {1, 3}},
      {"date", [&](auto& b) { b.Binary(kLt, b.Field("BORN"), b.Const(2, &born.Date, 4)); }, {1}},
      {"timestamp", [&](auto& b) { b.Binary(kGe, b.Field("BORN"), b.Const(11, &stamp, 8)); }, {2}},
      {"boolean", [&](auto& b) { b.Binary(kEq, b.Field("ACTIVE"), b.Const(4, &yes, 2)); }, {1, 3}},
      {"decimal", [&](auto& b) { b.Binary(kGe, b.Field("PRICE"), b.Const(8, &price, sizeof price)); }, {2}},
      {"arithmetic", [](auto& b) { b.Binary(kEq, b.Binary(kAdd, b.Field("QTY"), b.Int16(1)), b.Int32(6)); }, {1}},
      {"not equal", [](auto& b) { b.Binary(kNe, b.Field("NAME"), b.Text("Adler")); }, {1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TFilterBufferBuilder builder;
    c.Make(builder);
    const std::vector<BYTE> buffer = builder.Build();
    hEngineFilter filter = 0;
    ASSERT_EQ(EngineAddFilter(FTable->GetHandle(), 0, 1, false, buffer.data(), nullptr, filter), 0);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3})) << "an added filter waits for its activation";
    ASSERT_EQ(EngineActivateFilter(FTable->GetHandle(), filter), 0);
    EXPECT_EQ(Ids(), c.Expected);
    ASSERT_EQ(EngineDeactivateFilter(FTable->GetHandle(), filter), 0);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(EngineDropFilter(FTable->GetHandle(), filter), 0);
    // The handle must be dead after the drop, so activating it again has to fail; the exact error
    // is left open.
    EXPECT_NE(EngineActivateFilter(FTable->GetHandle(), filter), 0);
  }
}

// Every buffer here has a single defect, so the expected code belongs to that defect alone: a
// broken structure is a syntax error, an unknown field an invalid parameter, an unknown operator
// or constant type not supported.
TEST_P(EngineCallsTest, UnreadableBuffersAreRefused) {
  auto build = [](auto make) {
    TFilterBufferBuilder b;
    make(b);
    return b.Build();
  };
  std::vector<BYTE> version = build([](auto& b) { b.Binary(kEq, b.Field("NAME"), b.Text("x")); });
  version[0] = 2;
  std::vector<BYTE> cycle = version;
  cycle[0] = 1;
  cycle[10 + 8] = 0;  // the root names itself as its operand
  // Starts from the cyclic buffer and puts the root's left operand back to 28, the offset of slot
  // 2 where the NAME field lies. After that only the name's pool offset is wrong: 200 in a pool of
  // seven bytes.
  std::vector<BYTE> literal = cycle;
  literal[10 + 8] = 28;
  literal[10 + 28 + 10] = 200;  // the field's name lies past the pool
  const std::vector<BYTE> field = build([](auto& b) { b.Binary(kEq, b.Field("NOPE"), b.Text("x")); });
  const std::vector<BYTE> op = build([](auto& b) { b.Binary(99, b.Field("NAME"), b.Text("x")); });
  const std::vector<BYTE> constant = build([](auto& b) { b.Binary(kEq, b.Field("NAME"), b.Const(77, "x", 1)); });
  struct Case {
    const char* What;
    const std::vector<BYTE>& Buffer;
    TEngineResult Expected;
  };
  const Case cases[] = {
      {"version", version, EngineErrorFilterSyntax},     {"cycle", cycle, EngineErrorFilterSyntax},
      {"literal", literal, EngineErrorFilterSyntax},     {"field", field, EngineErrorInvalidParameter},
      {"operator", op, EngineErrorNotSupported},         {"constant", constant, EngineErrorNotSupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Starts at 7 rather than 0, so that the check below shows the failed call itself cleared the
    // handle.
    hEngineFilter filter = 7;
    EXPECT_EQ(EngineAddFilter(FTable->GetHandle(), 0, 1, false, c.Buffer.data(), nullptr, filter), c.Expected);
    EXPECT_EQ(filter, 0);
  }
  // The handle argument needs something to refer to; the temporary lives until the whole
  // expression ends, which is long enough for the call.
  EXPECT_EQ(EngineAddFilter(nullptr, 0, 1, false, field.data(), nullptr, *std::make_unique<hEngineFilter>()),
            EngineErrorInvalidHandle);
}

// The callback reads the record through the same calls a client would use and writes down what it
// got for each row, including the one it rejects. The list compared afterwards also shows that one
// scan asks about each row exactly once.
TEST_P(EngineCallsTest, CallbackFiltersReadFieldsAndBlobsOfTheRecord) {
  TEngineCursor* cursor = FTable->GetHandle();
  std::vector<std::string> seen;
  std::intptr_t client = 0;
  auto callback = [&](std::intptr_t clientData, const TRecordBuffer* record) {
    client = clientData;
    TDataValue qty, note;
    bool qtyBlank, noteBlank;
    EXPECT_EQ(EngineGetField(cursor, 3, record, qty, qtyBlank), 0);
    EXPECT_EQ(EngineGetField(cursor, 7, record, note, noteBlank), 0);
    std::uint32_t size = 0;
    // The blob calls come in this order for each record: open, ask the size, read, free. A blank
    // memo opens as well and has size 0.
    EXPECT_EQ(EngineOpenBlob(cursor, record, 7, true), 0);
    EXPECT_EQ(EngineGetBlobSize(cursor, record, 7, size), 0);
    char text[8] = {};
    std::uint32_t read = 0;
    // Asks for 6 bytes from offset 0. "kurz" has 4, so 4 are read and the result is end of blob.
    // The 17 bytes of the third memo fill the request, so the first 6 come back with result 0.
    const TEngineResult rc = EngineGetBlob(cursor, record, 7, 0, 6, reinterpret_cast<BYTE*>(text), read);
    EXPECT_EQ(EngineFreeBlob(cursor, record, 7), 0);
    seen.push_back(std::to_string(qty.Int()) + (noteBlank ? " blank" : "") + " " + std::to_string(size) + " " +
                   std::string(text, read) + " " + std::to_string(rc));
    // Nonzero keeps the row, 0 drops it: quantities 5, 12 and 7 leave rows 2 and 3.
    return qty.Int() > 5 ? 1 : 0;
  };
  hEngineFilter filter = 0;
  // Without a buffer the callback decides. The 42 is handed back to it as client data on each
  // call, which the check on client confirms.
  ASSERT_EQ(EngineAddFilter(cursor, 42, 1, false, nullptr, callback, filter), 0);
  ASSERT_EQ(EngineActivateFilter(cursor, filter), 0);
  EXPECT_EQ(Ids(), (std::vector<int>{2, 3}));
  EXPECT_EQ(client, 42);
  // Memo text in the ANSI code page: "längerer" has one byte for the umlaut.
  EXPECT_EQ(seen, (std::vector<std::string>{"5 4 kurz " + std::to_string(EngineErrorEndOfBlob), "12 blank 0  " + std::to_string(EngineErrorEndOfBlob),
                                            "7 17 ein l\xE4 0"}));
  // Dropping all the engine's filters leaves the dataset's own.
  FTable->SetFilter(u"QTY < 10");
  // The callback filter and the dataset's text filter apply together: QTY > 5 and QTY < 10 leave
  // only row 3 with its 7.
  FTable->SetFiltered(true);
  EXPECT_EQ(Ids(), (std::vector<int>{3}));
  // Filter 0 stands for all filters added through the engine. QTY < 10 goes on working and brings
  // row 1 back with its 5.
  ASSERT_EQ(EngineDropFilter(cursor, 0), 0);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 3}));
  TDataValue v;
  bool blank;
  // Errors for field numbers: 99 is beyond the seven fields, and field 2 exists but is a plain
  // string, not a blob.
  EXPECT_EQ(EngineGetField(cursor, 99, FTable->ActiveRecordBuffer(), v, blank), EngineErrorInvalidParameter);
  EXPECT_EQ(EngineOpenBlob(cursor, FTable->ActiveRecordBuffer(), 2, true), EngineErrorInvalidParameter);
}

TEST_P(EngineCallsTest, CallbackFiltersReadColumnsAScanBeforeLeftOut) {
  // A scan after the first reads only the columns the filter asked for
  // before; a column it asks for beyond those is read with the row, which
  // leaves the file free for other writers afterwards.
  TEngineCursor* cursor = FTable->GetHandle();
  // While this is false the callback asks for QTY alone, so the scans learn to leave NAME out.
  // Turning it on later makes the callback ask for a column the running scan did not fetch.
  bool readName = false;
  std::vector<std::string> names;
  auto callback = [&](std::intptr_t, const TRecordBuffer* record) {
    TDataValue qty, name;
    bool blank;
    EXPECT_EQ(EngineGetField(cursor, 3, record, qty, blank), 0);
    if (!readName) return qty.Int() > 5 ? 1 : 0;
    EXPECT_EQ(EngineGetField(cursor, 2, record, name, blank), 0);
    names.push_back(StringToUtf8(name.Str()));
    return qty.Int() > 5 && name.Str() != u"Adler" ? 1 : 0;
  };
  hEngineFilter filter = 0;
  ASSERT_EQ(EngineAddFilter(cursor, 0, 1, false, nullptr, callback, filter), 0);
  ASSERT_EQ(EngineActivateFilter(cursor, filter), 0);
  // Twice, because only the second scan can profit from what the callback asked for in the first.
  for (int scan = 0; scan < 2; ++scan) EXPECT_EQ(Ids(), (std::vector<int>{2, 3}));
  const std::vector<std::string> all{"Meier", "Adler", "Zander"};
  readName = true;
  EXPECT_EQ(Ids(), (std::vector<int>{3}));
  EXPECT_EQ(names, all);
  FTable->First();
  EXPECT_EQ(FTable->FieldByName(u"NAME")->GetAsString(), u"Zander");
  // With a file, a second connection does the writing. It sets no busy timeout, so a read lock
  // that the scan still held would make the update fail at once instead of waiting.
  if (!FDb->IsServer()) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(FDb->File().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const std::string update = "UPDATE " + StringToUtf8(FName) + " SET QTY = 8 WHERE ID = 1";
    EXPECT_EQ(sqlite3_exec(other, update.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
    sqlite3_close(other);
  } else {
    FDb->Database().Execute(u"UPDATE " + FDb->Database().Connection()->QuoteName(FName) + u" SET QTY = 8 WHERE ID = 1");
  }
  // The update lifts row 1 from 5 to 8, so it now passes the filter. The names must again be seen
  // once for each of the three rows.
  names.clear();
  EXPECT_EQ(Ids(), (std::vector<int>{1, 3}));
  EXPECT_EQ(names, all);
}

TEST_P(EngineCallsTest, CallbackFiltersOfAScanThatHoldsTheRowsItKeeps) {
  // Without blobs a row the filter keeps is read whole by the scan that
  // tests it; the walks after it read the same rows as a table without a
  // filter, whichever way they go, and a filter's exception leaves the scan.
  TTable table(nullptr);
  // The data is chosen so that any mix-up of rows shows: a name with the row's number, a quantity
  // that repeats every seven rows and a price that is null in every fifth.
  MakeTable(table, "PLAIN", [](TTable& t) { t.FieldDefs().Add(u"PRICE", ftFloat); }, 60, [](TTable& t, int i) {
    t.FieldByName(u"NAME")->SetAsString(u"N\u00e4" + IntToStr(i));
    t.FieldByName(u"QTY")->SetAsInteger(i % 7);
    if (i % 5 != 0) t.FieldByName(u"PRICE")->SetAsFloat(i * 0.5);
  });
  TEngineCursor* cursor = table.GetHandle();
  bool readName = false, fail = false;
  int calls = 0;
  auto callback = [&](std::intptr_t, const TRecordBuffer* record) {
    ++calls;
    TDataValue qty, name;
    bool blank;
    EXPECT_EQ(EngineGetField(cursor, 3, record, qty, blank), 0);
    // Thrown out of the middle of a scan: the first row with quantity 4 is row 4, so three rows
    // have been tested by then.
    if (fail && qty.Int() == 4) throw EDatabaseError(u"filter failed");
    if (!readName) return qty.Int() > 3 ? 1 : 0;
    EXPECT_EQ(EngineGetField(cursor, 2, record, name, blank), 0);
    return qty.Int() > 3 && name.Str() != u"N\u00e46" ? 1 : 0;
  };
  // Works out the rows from the same formulas that filled the table. Rows with i % 7 above 3 are
  // kept: 4, 5, 6, 11 and so on, 25 in all, or 24 once the name test drops row 6. Prices pass
  // through to_string here and in row() alike, so their text can be compared.
  const auto expected = [&] {
    std::vector<std::string> rows;
    for (int i = 1; i <= 60; ++i)
      if (i % 7 > 3 && (!readName || i != 6))
        rows.push_back(std::to_string(i) + " N\u00e4" + std::to_string(i) + " " + std::to_string(i % 7) + " " +
                       (i % 5 ? std::to_string(i * 0.5) : "null"));
    return rows;
  };
  const auto row = [&] {
    TField* price = table.FieldByName(u"PRICE");
    return std::to_string(table.FieldByName(u"ID")->GetAsInteger()) + " " +
           StringToUtf8(table.FieldByName(u"NAME")->GetAsString()) + " " +
           std::to_string(table.FieldByName(u"QTY")->GetAsInteger()) + " " +
           (price->IsNull() ? "null" : std::to_string(price->GetAsFloat()));
  };
  hEngineFilter filter = 0;
  ASSERT_EQ(EngineAddFilter(cursor, 0, 1, false, nullptr, callback, filter), 0);
  ASSERT_EQ(EngineActivateFilter(cursor, filter), 0);
  // Each setting runs twice. The first scan that reads the name follows one that did not need it,
  // and the second follows one that did; both must give the same rows.
  for (const bool name : {false, false, true, true}) {
    SCOPED_TRACE(name ? "the filter reads the name too" : "the filter reads the quantity");
    readName = name;
    calls = 0;
    table.Refresh();
    // One call a row and no more: the filter is asked during the refresh for all 60 rows, kept or
    // not.
    EXPECT_EQ(calls, 60);
    std::vector<std::string> forward, backward;
    for (table.First(); !table.GetEOF(); table.Next()) forward.push_back(row());
    EXPECT_EQ(forward, expected());
    // Each row goes in at the front, so the backward walk can be compared with the same forward
    // list.
    for (table.Last(); !table.GetBOF(); table.Prior()) backward.insert(backward.begin(), row());
    EXPECT_EQ(backward, expected());
    // A jump into the middle and a step back.
    table.SetRecNo(10);
    // Record numbers count from 1, so record 10 is element 9 of the list: ID 25 while only the
    // quantity is read, ID 26 once row 6 is gone.
    const std::string tenth = row();
    table.Prior();
    table.Next();
    EXPECT_EQ(row(), tenth);
    EXPECT_EQ(tenth, expected()[9]);
  }
  fail = true;
  // The exception must reach the caller of Refresh. The refresh after it has to deliver the full
  // result again, which it could not if the broken scan left anything behind. readName is still
  // true from the loop, so row 6 stays out.
  EXPECT_THROW(table.Refresh(), EDatabaseError);
  fail = false;
  table.Refresh();
  std::vector<std::string> rows;
  for (table.First(); !table.GetEOF(); table.Next()) rows.push_back(row());
  EXPECT_EQ(rows, expected());
}

TEST_P(EngineCallsTest, CallbackFiltersReadALeftOutColumnOfTheRowUnderTest) {
  // A column the scan before did not read is read with the row under test:
  // in the table's order, in the reverse order of a descending index on the
  // key, within a range and beside a text filter; the rows that ask for it
  // lie apart, so the row read must be the one tested.
  TTable table(nullptr);
  const auto descendingIndex = [](TTable& t) { t.IndexDefs().Add(u"BYIDDESC", u"ID", {ixDescending}); };
  // QTY is three times the ID, so the callback can tell from QTY alone which row it is testing and
  // what name belongs to it.
  MakeTable(table, "PLACES", descendingIndex, 40, [](TTable& t, int i) {
    t.FieldByName(u"NAME")->SetAsString(u"\u017b\u00f3\u0142w " + IntToStr(i));
    t.FieldByName(u"QTY")->SetAsInteger(i * 3);
  });
  TEngineCursor* cursor = table.GetHandle();
  bool readName = false;
  std::vector<std::string> wrong;
  auto callback = [&](std::intptr_t, const TRecordBuffer* record) {
    TDataValue qty, name;
    bool blank;
    EXPECT_EQ(EngineGetField(cursor, 3, record, qty, blank), 0);
    const Int64 id = qty.Int() / 3;
    // Only every sixth row asks for the name, and only when readName is set; the others are
    // decided by an even ID. The requests therefore fall on 6, 12, 18 and so on, with rows in
    // between that don't fetch anything extra.
    if (!readName || id % 6 != 0) return id % 2 == 0 ? 1 : 0;
    EXPECT_EQ(EngineGetField(cursor, 2, record, name, blank), 0);
    if (name.Str() != u"\u017b\u00f3\u0142w " + IntToStr(id))
      wrong.push_back(std::to_string(id) + ": " + StringToUtf8(name.Str()));
    // Rows whose name was read are dropped, so the result differs from the scans without the name:
    // 6 is kept before and missing now. A wrong name is noted in the list, since a mismatch alone
    // would not change the rows.
    return 0;
  };
  hEngineFilter filter = 0;
  ASSERT_EQ(EngineAddFilter(cursor, 0, 1, false, nullptr, callback, filter), 0);
  ASSERT_EQ(EngineActivateFilter(cursor, filter), 0);
  struct Case {
    const char* What;
    String Index;
    // From is the higher ID, because the range follows the descending index: 30 comes before 5.
    int From, To;  // the range of ids, 0: none
    String Filter;
  } const cases[] = {
      {"the table's order", u"", 0, 0, u""},
      {"a descending index on the key", u"BYIDDESC", 0, 0, u""},
      {"a range of the key", u"BYIDDESC", 30, 5, u""},
      {"beside a text filter", u"", 0, 0, u"QTY > 20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    table.SetIndexName(c.Index);
    if (c.From) table.SetRange({TDataValue(Int64{c.From})}, {TDataValue(Int64{c.To})});
    table.SetFilter(c.Filter);
    // Switches the text filter off again for a case without one, as the same table serves all
    // cases.
    table.SetFiltered(!c.Filter.empty());
    // Predicts the IDs in the order the walk must give them. With the index, position i stands for
    // ID 41 - i, so the walk starts at 40. QTY > 20 drops IDs up to 6, as 6 * 3 is 18 and 7 * 3 is
    // 21. The range case gives 30, 28 and so on down to 6, and without 30, 24, 18, 12 and 6 once
    // names are read.
    const auto kept = [&] {
      std::vector<int> ids;
      for (int i = 1; i <= 40; ++i) {
        const int at = c.Index.empty() ? i : 41 - i;
        if (c.From && (at > c.From || at < c.To)) continue;
        if (!c.Filter.empty() && at * 3 <= 20) continue;
        if (at % 2 == 0 && (!readName || at % 6 != 0)) ids.push_back(at);
      }
      return ids;
    };
    // The first scan may read everything, the second leaves the name out, and the third asks for
    // it in single rows.
    for (const bool name : {false, false, true}) {
      readName = name;
      wrong.clear();
      table.Refresh();
      std::vector<int> ids;
      for (table.First(); !table.GetEOF(); table.Next()) ids.push_back(table.FieldByName(u"ID")->GetAsInteger());
      EXPECT_EQ(ids, kept());
      EXPECT_EQ(wrong, std::vector<std::string>());
    }
    // The next case must start without a range, since it sets one only if it has its own.
    if (c.From) table.CancelRange();
  }
}

TEST_P(EngineCallsTest, CallbackFiltersReadTheRowUnderTestAsAnotherProgramLeftIt) {
  // Another program makes the table and, between the scans, deletes rows,
  // renames one and puts new rows into the gaps: a column the scan before
  // left out is read with the row under test as that program wrote it.
  const std::string name = StringToUtf8(FDb->Table("OTHERS"));
  // The test's own picture of the table, keyed by ID. It has to follow every change sent to the
  // database, as scan() derives its expectations from it; being sorted, it also matches the key
  // order of the walk.
  std::map<int, std::string> rows;
  // Records the row in the picture and returns the statement that creates it, so the two cannot
  // drift apart. QTY is again three times the ID.
  const auto insert = [&](int id, const std::string& text) {
    rows[id] = text;
    return "INSERT INTO " + name + " VALUES (" + std::to_string(id) + ", '" + text + "', " + std::to_string(id * 3) +
           ");\n";
  };
  const auto textOf = [](int id) { return (id % 2 ? "Łódź " : "Съешь ") + std::to_string(id); };
  // On a server the character set is named outright, so that the Polish and Russian names can be
  // stored whatever the server's default is.
  std::string sql = "CREATE TABLE " + name + " (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(30), QTY INTEGER)" +
                    (FDb->IsServer() ? " DEFAULT CHARSET=utf8mb4" : "") + ";\n";
  // Only odd IDs, which leaves gaps in the key for the rows inserted later.
  for (int id = 1; id <= 40; id += 2) sql += insert(id, textOf(id));
  RunClient(*FDb, sql);
  auto table = OpenTestTable(Utf8ToString(name));
  TEngineCursor* cursor = table->GetHandle();
  bool readName = false;
  std::map<int, std::string> read;
  auto callback = [&](std::intptr_t, const TRecordBuffer* record) {
    TDataValue qty, text;
    bool blank;
    EXPECT_EQ(EngineGetField(cursor, 3, record, qty, blank), 0);
    const int id = static_cast<int>(qty.Int() / 3);
    // Every third ID asks for the name, independently of whether the row is kept: 9 is read but
    // dropped, 3 is read and kept.
    if (readName && id % 3 == 0) {
      EXPECT_EQ(EngineGetField(cursor, 2, record, text, blank), 0);
      read[id] = StringToUtf8(text.Str());
    }
    return id % 4 != 1 ? 1 : 0;
  };
  hEngineFilter filter = 0;
  ASSERT_EQ(EngineAddFilter(cursor, 0, 1, false, nullptr, callback, filter), 0);
  ASSERT_EQ(EngineActivateFilter(cursor, filter), 0);
  // Refreshes once without the name and once with it, so the second scan meets a column the first
  // had no need of. It then compares the kept rows and the names read with the picture. The map of
  // names is emptied before each refresh, so no name from an earlier scan can stand in for a
  // missing one.
  const auto scan = [&] {
    for (const bool withName : {false, true}) {
      readName = withName;
      read.clear();
      table->Refresh();
    }
    std::vector<int> ids;
    for (table->First(); !table->GetEOF(); table->Next()) ids.push_back(table->FieldByName(u"ID")->GetAsInteger());
    std::vector<int> kept;
    std::map<int, std::string> named;
    for (const auto& [id, text] : rows) {
      if (id % 4 != 1) kept.push_back(id);
      if (id % 3 == 0) named[id] = text;
    }
    EXPECT_EQ(ids, kept);
    EXPECT_EQ(read, named);
  };
  scan();
  // Changes both kinds of rows: 9, 15 and 27 are among those whose names are read, 11 is not. The
  // new 6, 10, 12 and 24 fall into gaps and 42 lies past the old end, so a row's place in the
  // table no longer matches the one it had in the scan before.
  sql = "DELETE FROM " + name + " WHERE ID IN (9, 11, 27);\nUPDATE " + name + " SET NAME = 'Żółw 15' WHERE ID = 15;\n";
  rows.erase(9), rows.erase(11), rows.erase(27), rows[15] = "Żółw 15";
  for (const int id : {6, 10, 12, 24, 42}) sql += insert(id, textOf(id));
  RunClient(*FDb, sql);
  SCOPED_TRACE("after the other program's changes");
  scan();
}

// A table the engine makes keeps text of every script, whatever the
// server's own default character set (the test server's is one byte a
// letter): the client reads back what the engine wrote, and so does the engine.
TEST_P(EngineCallsTest, TablesTheEngineMakesKeepTextOfEveryScript) {
  const String name = u"Łódź Съешь 日本 😀";
  const String note = u"Zażółć gęślą jaźń — Съешь же ещё этих булок, שלום, 日本語 😀";
  FTable->Append();
  FTable->FieldByName(u"NAME")->SetAsString(name);
  FTable->FieldByName(u"NOTE")->SetAsString(note);
  FTable->Post();
  // Read after Post, when the row has the number its counter gave it; the client looks the row up
  // by it.
  const int id = FTable->FieldByName(u"ID")->GetAsInteger();
  EXPECT_EQ(RunClient(*FDb, "SELECT NAME, NOTE FROM " + StringToUtf8(FName) + " WHERE ID = " + std::to_string(id) + ";"),
            StringToUtf8(name) + "\t" + StringToUtf8(note));
  // Closing and opening makes the engine read the texts back from the database instead of showing
  // what was just assigned.
  FTable->Close();
  FTable->Open();
  ASSERT_TRUE(FTable->Locate(u"ID", TDataValue(static_cast<Int64>(id))));
  EXPECT_EQ(FTable->FieldByName(u"NAME")->GetAsString(), name);
  EXPECT_EQ(FTable->FieldByName(u"NOTE")->GetAsString(), note);

  // The client renames the row and adds one; the engine's edit of the memo
  // after that lands on the row it shows and keeps the client's name.
  const std::string where = " WHERE ID = " + std::to_string(id) + ";";
  RunClient(*FDb, "UPDATE " + StringToUtf8(FName) + " SET NAME = 'Ёлка Żółw'" + where + "INSERT INTO " +
                      StringToUtf8(FName) + " (NAME, QTY) VALUES ('Привет', 1);");
  FTable->Refresh();
  ASSERT_TRUE(FTable->Locate(u"ID", TDataValue(static_cast<Int64>(id))));
  EXPECT_EQ(FTable->FieldByName(u"NAME")->GetAsString(), u"Ёлка Żółw");
  // Only NOTE is set in this edit. The name must still be the client's afterwards, so the post may
  // not write back the name the engine stored earlier.
  FTable->Edit();
  FTable->FieldByName(u"NOTE")->SetAsString(u"Gęś — гусь 🦢");
  FTable->Post();
  EXPECT_EQ(RunClient(*FDb, "SELECT NAME, NOTE FROM " + StringToUtf8(FName) + where), "Ёлка Żółw\tGęś — гусь 🦢");
}

// Takes one statement handle through both query languages, then asks for the properties and
// validity checks of the fixture's table.
TEST_P(EngineCallsTest, StatementsRunSqlAndQbe) {
  TDatabase* db = &FDb->Database();
  hEngineStmt statement = nullptr;
  // A QBE query reads the database's tables as SQL does.
  ASSERT_EQ(EngineQueryAlloc(db, eqlQBE, statement), 0);
  // The same property is accepted for a QBE statement here and refused for an SQL statement below;
  // its neighbour is refused for QBE too.
  EXPECT_EQ(EngineSetStatementProperty(statement, 0x00060023, 1), 0);
  EXPECT_EQ(EngineSetStatementProperty(statement, 0x00060024, 1), EngineErrorNotSupported);
  {
    // Only NAME is checked, so the answer has one column although QTY carries a condition. Of the
    // quantities 5, 12 and 7 only 12 meets it.
    const std::string qbe = "Query\r\n" + StringToUtf8(FName) + " | NAME | QTY |\r\n | Check | >= 8 |\r\nEndQuery\r\n";
    ASSERT_EQ(EngineQueryPrepare(statement, qbe), 0);
    TFieldDefs defs(nullptr);
    std::unique_ptr<TEngineCursor> cursor;
    ASSERT_EQ(EngineQueryExecute(statement, defs, cursor), 0);
    ASSERT_TRUE(cursor);
    EXPECT_EQ(defs.Count(), 1);
    EXPECT_GT(cursor->Count(), 0);
  }
  EXPECT_EQ(EngineQueryFree(statement), 0);
  ASSERT_EQ(EngineQueryAlloc(db, eqlSQL, statement), 0);
  EXPECT_EQ(EngineSetStatementProperty(statement, 0x00060023, 1), EngineErrorNotSupported);
  {
    // A server may check the text only when it runs.
    TFieldDefs defs(nullptr);
    std::unique_ptr<TEngineCursor> cursor;
    const TEngineResult prepared = EngineQueryPrepare(statement, "SELEKT 1");
    // Executes only if preparing succeeded; whichever step fails first must report the SQL error.
    // The same handle is then prepared with a good text, so a failed statement has to remain
    // usable.
    EXPECT_EQ(prepared == 0 ? EngineQueryExecute(statement, defs, cursor) : prepared, EngineErrorSql);
  }
  ASSERT_EQ(EngineQueryPrepare(statement, "SELECT NAME, QTY FROM " + StringToUtf8(FName) + " WHERE QTY > 5 ORDER BY QTY"), 0);
  TFieldDefs defs(nullptr);
  std::unique_ptr<TEngineCursor> cursor;
  ASSERT_EQ(EngineQueryExecute(statement, defs, cursor), 0);
  ASSERT_TRUE(cursor);
  EXPECT_EQ(defs.Count(), 2);
  EXPECT_EQ(cursor->Count(), 2);
  std::vector<TDataValue> row;
  // The cursor stands before the first row after executing, so Next has to come before
  // ReadCurrent. Ordered by quantity, Zander with 7 precedes Adler with 12.
  ASSERT_TRUE(cursor->Next() && cursor->ReadCurrent(row));
  EXPECT_EQ(row[0], TDataValue(u"Zander"));
  EXPECT_EQ(EngineQueryFree(statement), 0);
  // Freeing takes the handle by reference and sets it to null.
  EXPECT_EQ(statement, nullptr);
  TEngineCursorProperties props;
  ASSERT_EQ(EngineGetCursorProperties(FTable->GetHandle(), props), 0);
  EXPECT_EQ(props.TableName, FName);
  EXPECT_EQ(props.FieldCount, 7);
  std::vector<TEngineValidityCheck> checks;
  EXPECT_EQ(EngineGetValidityChecks(db, FName, checks), EngineErrorNone);
  EXPECT_TRUE(checks.empty());
}

// Fills the raw descriptor by its offsets as a caller of the engine would. The vector starts
// zeroed, so the copied names are terminated without a byte of their own.
TEST_P(EngineCallsTest, RestructurePacksOrAnswersNotSupported) {
  TDatabase* db = &FDb->Database();
  std::vector<BYTE> descriptor(kRestructureDescriptorSize);
  const std::string name = StringToUtf8(FName);
  std::memcpy(descriptor.data() + kRestructureTableName, name.c_str(), name.size());
  std::memcpy(descriptor.data() + kRestructureDriverName, "PARADOX", 7);
  FTable->Close();
  EXPECT_EQ(EngineRestructure(db, descriptor.data()), EngineErrorNotSupported) << "no pack flag";
  // The flag is two bytes wide, both set. Without it the call answers not supported on either back
  // end; with it a file is packed while a server still declines.
  descriptor[kRestructurePack] = descriptor[kRestructurePack + 1] = 0xFF;
  const TEngineResult expected = FDb->IsServer() ? EngineErrorNotSupported : EngineErrorNone;
  EXPECT_EQ(EngineRestructure(db, descriptor.data()), expected);
  EXPECT_EQ(EnginePackTable(db, u"NO_SUCH_TABLE", true), FDb->IsServer() ? EngineErrorNotSupported : EngineErrorTableNotFound);
  FTable->Open();
  // Packing must leave the rows alone: all three are there when the table is opened again.
  EXPECT_EQ(FTable->GetRecordCount(), 3);
}

// The back end's name becomes the end of each test's name, for which GoogleTest allows only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(BackEnds, EngineCallsTest, ::testing::ValuesIn(orv::test::EngineBackEnds()),
                         [](const auto& info) { return info.param; });

// Sends each value to a decimal and back, both as a double and as currency. Currency keeps four
// places: 1.23456 returns unchanged as a double but as 1.2346 in currency.
TEST(EngineDecimalTest, ConvertsBothWays) {
  struct Case {
    double Value;
    int Precision, Places;
    TEngineResult Result;
    double Back, Currency;
  };
  const Case cases[] = {
      {0, 32, 2, 0, 0, 0},
      {20.25, 32, 2, 0, 20.25, 20.25},
      {-1234.5678, 32, 4, 0, -1234.5678, -1234.5678},
      {1.23456, 32, 5, 0, 1.23456, 1.2346},
      {2.5, 32, 0, 0, 3, 3},  // rounded to the places
      {12345, 4, 0, EngineErrorInvalidParameter, 0, 0},  // does not fit the precision
      {1, 0, 0, EngineErrorInvalidParameter, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value);
    TBcd bcd;
    ASSERT_EQ(EngineBcdFromFloat(c.Value, c.Precision, c.Places, bcd), c.Result);
    // A refused value leaves no decimal to convert back.
    if (c.Result != 0) continue;
    double back, currency;
    ASSERT_EQ(EngineBcdToFloat(bcd, back), 0);
    EXPECT_DOUBLE_EQ(back, c.Back);
    ASSERT_EQ(EngineBcdToCurrency(bcd, currency), 0);
    EXPECT_DOUBLE_EQ(currency, c.Currency);
  }
  // Thirty digits: more than a double holds exactly, each digit still a decimal one.
  TBcd large;
  // The value has 30 digits before the point, and with 2 places it fills the precision of 32
  // exactly.
  ASSERT_EQ(EngineBcdFromFloat(4.444444444444444e29, 32, 2, large), 0);
  double back;
  ASSERT_EQ(EngineBcdToFloat(large, back), 0);
  EXPECT_DOUBLE_EQ(back, 4.444444444444444e29);
  TBcd bad;
  bad.Precision = 2;
  // One byte holds two digits, and neither A nor B is a decimal one. With precision 2 both count,
  // so the conversion has to refuse the number.
  bad.Fraction[0] = 0xAB;
  double d;
  EXPECT_EQ(EngineBcdToFloat(bad, d), EngineErrorInvalidParameter);
}

TEST(EngineErrorTextTest, KnownAndUnknownCodes) {
  String text;
  EXPECT_EQ(EngineGetErrorString(EngineErrorQbeUnavailable, text), 0);
  EXPECT_EQ(text, u"QBE-Abfragen sind nicht verfügbar");
  // An unknown code returns an error yet still fills in a text with the number, so a caller can
  // show it regardless.
  EXPECT_EQ(EngineGetErrorString(12345, text), EngineErrorInvalidParameter);
  EXPECT_EQ(text, u"Unbekannter Fehler 12345");
  EXPECT_LT(text.size(), static_cast<std::size_t>(kEngineErrorTextChars));
}

// A scan reading values by field converts only those EngineValueIsField does
// not take as they are: whatever it takes must come out of the conversion
// unchanged, for every field type.
TEST(EngineValueTest, ValuesTakenAsTheyAreNeedNoConversion) {
  // One value of each kind, with a null and a second text that looks like a date, to be tried
  // against every field type.
  const TDataValue values[] = {TDataValue(),       TDataValue(true),  TDataValue(Int64{12}),
                               TDataValue(2.5),    TDataValue(u"12"), TDataValue(u"2024-03-01 10:00:00"),
                               TDataValue(TBytes{0x41, 0x42})};
  int taken = 0;
  for (int t = ftUnknown; t <= ftWideMemo; ++t) {
    const auto type = static_cast<TFieldType>(t);
    for (std::size_t i = 0; i < std::size(values); ++i) {
      SCOPED_TRACE("type " + std::to_string(t) + ", value " + std::to_string(i));
      if (!EngineValueIsField(values[i], type)) continue;
      ++taken;
      EXPECT_EQ(EngineValueToField(values[i], type), values[i]);
    }
  }
  // Guards against an empty pass: if EngineValueIsField took next to nothing, the loop would
  // compare nothing and still succeed.
  EXPECT_GT(taken, ftWideMemo);
}

// A block of SQLite rows reads a row in one call, setting the values that
// hold their field's kind in place: every stored kind, in every field type,
// must read as the values read one by one and then converted do, whatever
// kind the value it overwrites held before.
TEST(EngineValueTest, ARowReadInOneCallReadsAsValueByValue) {
  // The process number keeps test runs at the same time from sharing a file. One left over from an
  // earlier process with that number is removed first.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("orv-row-values-" + std::to_string(getpid()) + ".db");
  std::filesystem::remove(file);
  // Declared before the connection and the statement, so it is destroyed after them and deletes
  // the file once it is closed. It also runs when an assertion or exception ends the test early.
  struct TRemove {
    std::filesystem::path Path;
    ~TRemove() { std::filesystem::remove(Path); }
  } remove{file};
  auto connection = OpenSqliteConnection(Utf8ToString(file.string()), true);
  // A has no declared type, so SQLite keeps each value in the kind it was inserted as: 12 stays an
  // integer and '12' a text. N numbers the rows from 1.
  connection->Execute(u"CREATE TABLE V (N INTEGER PRIMARY KEY, A)");
  connection->Execute(
      u"INSERT INTO V (A) VALUES (NULL), (12), (-9007199254740993), (0), (1), (45413), (-700000), (6000000), "
      u"(2.5), (45413.5), (2460432.25), (-693594.0), (1e300), ('12'), ('2.5'), ('Grüße 😀'), "
      u"('2024-03-01 10:00:00'), (''), (x'4142')");
  auto select = connection->Prepare(u"SELECT N, A FROM V ORDER BY N");
  std::vector<TDataValue> row(1), expected(1);
  int rows = 0;
  for (int t = ftUnknown; t <= ftWideMemo; ++t) {
    const std::vector<TFieldType> types{static_cast<TFieldType>(t)};
    select->Reset();
    while (select->Step()) {
      SCOPED_TRACE("type " + std::to_string(t) + ", row " + std::to_string(select->Column(0).Int()));
      // Naming the base class calls its own version rather than the override, which gives the
      // value-by-value result to compare with. Both calls start at column 1, which is A, so
      // element 0 of the row holds A.
      select->TEngineStatement::FieldsTo(1, types, expected);
      // The row keeps the value of the row before, of another kind most times.
      select->FieldsTo(1, types, row);
      EXPECT_EQ(row[0], expected[0]);
      ++rows;
    }
  }
  // All 19 inserted rows must have been compared for every field type, counting types from 0 to
  // ftWideMemo; a scan that ended early would show here.
  EXPECT_EQ(rows, 19 * (ftWideMemo + 1));
}

}  // namespace
