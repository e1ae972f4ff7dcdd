/*
 * Checks the reading of dBase tables along two routes. In the first, field specs and records are
 * laid out as bytes in a memory stream, which the header class, the record cursor or the parser
 * then reads, and the results are compared with constants. In the second, one Python script writes
 * a table file and another prints its contents, and the C++ reading of the same file must agree
 * with that print. The test owns the stream in both routes and declares it before the reader that
 * borrows it, so the stream outlives the reader.
 */
#include "klx/text/KLXDBFParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "KLXTextTestUtils.h"
#include "klx/text/KLXTextTable.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "tests/support/Services.h"
#include "tests/support/UserLocale.h"

namespace {

struct FieldSpec {
  std::string name;
  char type;
  int length;
  int decimals;
};

// A dBase file built byte by byte: header, descriptors, 0x0D, records.
class DbfBuilder {
 public:
  explicit DbfBuilder(std::vector<FieldSpec> fields) : fields_(std::move(fields)) {
    // The extra byte is the deletion flag that precedes the fields of a record, so fields of 10
    // and 8 bytes make records of 19.
    recordSize_ = 1;
    for (const auto& f : fields_) recordSize_ += f.length;
  }

  // Values are padded with spaces (or cut) to their field's length.
  DbfBuilder& Record(const std::vector<std::string>& values, bool deleted = false) {
    std::string r(1, deleted ? '*' : ' ');
    for (size_t i = 0; i < fields_.size(); ++i) {
      std::string v = i < values.size() ? values[i] : "";
      // The resize keeps every record at exactly recordSize_ bytes, which the fixed field offsets
      // rely on. A value missing at the end of the list becomes a field of blanks.
      v.resize(fields_[i].length, ' ');
      r += v;
    }
    records_.push_back(r);
    return *this;
  }

  // Builds the file anew from the current settings at each call, so the public members below may
  // be changed before or after records are added, but a stream made earlier doesn't follow. The
  // integers are copied in the machine's own byte order, which matches the file's only on a
  // little-endian machine.
  std::string Bytes() const {
    std::string h(32, '\0');
    h[0] = 3;
    h[1] = static_cast<char>(date[0]);
    h[2] = static_cast<char>(date[1]);
    h[3] = static_cast<char>(date[2]);
    const int32_t count = recordCount ? *recordCount : static_cast<int32_t>(records_.size());
    std::memcpy(&h[4], &count, 4);
    // The header length is also where the first record starts, so it counts the end mark only when
    // one is written: one field gives 65 with the mark and 64 without.
    const uint16_t headerLength = static_cast<uint16_t>(32 + 32 * fields_.size() + (endMark ? 1 : 0));
    const uint16_t size = recordSizeOverride >= 0 ? recordSizeOverride : recordSize_;
    std::memcpy(&h[8], &headerLength, 2);
    std::memcpy(&h[10], &size, 2);
    for (const auto& f : fields_) {
      std::string d(32, '\0');
      std::memcpy(&d[0], f.name.data(), std::min<size_t>(f.name.size(), 11));
      d[11] = f.type;
      d[16] = static_cast<char>(f.length & 0xFF);
      // A character field has no decimals, so this byte carries the high part of its length
      // instead: a length of 300 is stored as 44 in the byte before and 1 here.
      d[17] = static_cast<char>(f.type == 'C' ? f.length >> 8 : f.decimals);
      h += d;
    }
    if (endMark) h += '\x0D';
    for (const auto& r : records_) h += r;
    return h;
  }

  std::unique_ptr<TMemoryStream> Stream() const {
    auto s = std::make_unique<TMemoryStream>();
    const std::string b = Bytes();
    s->WriteBuffer(b.data(), static_cast<Integer>(b.size()));
    s->SetPosition(0);
    return s;
  }

  // The year is counted from 1900, so 114 stands for 2014; month and day follow as plain numbers.
  unsigned char date[3] = {114, 1, 15};
  std::optional<int32_t> recordCount;  // unset: the number of records built
  // Only a negative value means unset, because 0 is itself a size that a test writes. The record
  // count above is optional for the same reason: a test needs -5 as a real value there.
  int recordSizeOverride = -1;
  bool endMark = true;

 private:
  std::vector<FieldSpec> fields_;
  std::vector<std::string> records_;
  int recordSize_;
};

// Walks from the first live record to the end and collects the text of each field. Deleted records
// don't appear, since the cursor steps over them. The cursor is left at the end.
std::vector<std::vector<String>> ReadAll(TKLXDBF& dbf) {
  std::vector<std::vector<String>> rows;
  for (dbf.MoveFirst(); !dbf.Eof(); dbf.MoveNext()) {
    std::vector<String> row;
    for (int f = 0; f < dbf.GetHeader()->FieldDefs->Count(); ++f) row.push_back(dbf.ReadFieldAsString(f));
    rows.push_back(row);
  }
  return rows;
}

TEST(KLXDBFHeaderTest, LoadsHeaderAndDescriptorsAndSavesThemBack) {
  DbfBuilder b({{"NAME", 'C', 10, 0}, {"QTY", 'N', 10, 2}, {"PRICE", 'F', 12, 3}, {"BORN", 'D', 8, 0}});
  b.Record({"x"});
  auto s = b.Stream();
  TKLXDBFHeader h;
  h.Load(s.get());
  EXPECT_EQ(h.Version, 3);
  EXPECT_EQ(h.Modified, EncodeDate(2014, 1, 15));
  // With four descriptors and the end mark this is 32 + 128 + 1 = 161, and the record size below
  // is 41.
  EXPECT_EQ(h.FirstRecordOffset, 32 + 4 * 32 + 1);
  EXPECT_EQ(h.RecordSize, 1 + 10 + 10 + 12 + 8);
  ASSERT_EQ(h.FieldDefs->Count(), 4);
  const struct {
    const char16_t* name;
    TKLXDBFFieldType type;
    // Offsets count from the start of the record, where the deletion flag takes byte 0. The first
    // field is therefore at 1, and each next one follows by the size before it: 1 + 10 = 11, 11 +
    // 10 = 21, 21 + 12 = 33.
    int offset, size, decimals;
  } expected[] = {{u"NAME", TKLXDBFFieldType::ftChar, 1, 10, 0}, {u"QTY", TKLXDBFFieldType::ftNumber, 11, 10, 2},
                  {u"PRICE", TKLXDBFFieldType::ftFloat, 21, 12, 3}, {u"BORN", TKLXDBFFieldType::ftDate, 33, 8, 0}};
  for (int i = 0; i < 4; ++i) {
    const TKLXDBFFieldDef* d = h.FieldDefs->GetItem(i);
    EXPECT_EQ(d->FieldName, expected[i].name);
    EXPECT_EQ(d->FieldType, expected[i].type);
    EXPECT_EQ(d->FieldOffset, expected[i].offset);
    EXPECT_EQ(d->FieldSize, expected[i].size);
    EXPECT_EQ(d->FieldDecimals, expected[i].decimals);
  }
  TMemoryStream out;
  h.Save(&out);
  const std::string bytes = b.Bytes();
  // Saving writes the header, the descriptors and the end mark but no records, so the output ends
  // exactly where the first record would start. The comparison below covers these 161 bytes in
  // full, including the date as it was loaded.
  ASSERT_EQ(out.GetSize(), h.FirstRecordOffset);
  EXPECT_EQ(std::string(static_cast<const char*>(out.GetMemory()), static_cast<size_t>(out.GetSize())),
            bytes.substr(0, h.FirstRecordOffset));
}

TEST(KLXDBFHeaderTest, DamagedHeadersAreBoundedOrRefused) {
  const std::vector<FieldSpec> fields{{"A", 'C', 3, 0}};
  {  // no calendar date: the table is still readable
    DbfBuilder b(fields);
    b.date[1] = 0;
    b.Record({"abc"});
    auto s = b.Stream();
    TKLXDBF dbf(s.get());
    EXPECT_EQ(dbf.GetHeader()->Modified, 0);
    EXPECT_EQ(ReadAll(dbf), (std::vector<std::vector<String>>{{u"abc"}}));
  }
  {  // a record count beyond the data, or negative, is limited to the records present
    for (int32_t count : {1000000000, -5}) {
      DbfBuilder b(fields);
      b.recordCount = count;
      b.Record({"x"}).Record({"y"});
      auto s = b.Stream();
      TKLXDBF dbf(s.get());
      // The two bad counts end differently: a count too large is cut to the 2 records that the
      // data holds, while a negative one gives an empty table even though records are present.
      EXPECT_EQ(dbf.GetRecordCount(), count < 0 ? 0 : 2);
    }
  }
  {  // a record size of 0 is refused
    DbfBuilder b(fields);
    b.recordSizeOverride = 0;
    b.Record({"x"});
    auto s = b.Stream();
    // The constructor is what throws, so the header is read and checked there, before any move of
    // the cursor.
    EXPECT_THROW(TKLXDBF dbf(s.get()), EKLXDBFError);
  }
  {  // without the 0x0D mark the descriptors end at the header's length
    DbfBuilder b(fields);
    b.endMark = false;
    b.Record({"abc"}).Record({"def"});
    auto s = b.Stream();
    TKLXDBF dbf(s.get());
    // The header length here is 64, which leaves room for one descriptor. Reading on would take
    // the first record, a blank flag followed by "abc", for another field.
    EXPECT_EQ(dbf.GetHeader()->FieldDefs->Count(), 1);
    EXPECT_EQ(ReadAll(dbf), (std::vector<std::vector<String>>{{u"abc"}, {u"def"}}));
  }
  {  // fields of no length are left out, and fields end at the record's end
    DbfBuilder b({{"A", 'C', 2, 0}, {"Z", 'C', 0, 0}, {"B", 'C', 1, 0}, {"C", 'C', 4, 0}});
    // This gives records of 6 bytes. A takes bytes 1 and 2, B takes byte 3, and C would need bytes
    // 4 to 7, so it is dropped as a whole and not shortened. Z has no length and moves nothing,
    // which is why B is at offset 3.
    b.recordSizeOverride = 1 + 2 + 1 + 2;
    b.Record({"ab", "", "c", "dd"});
    auto s = b.Stream();
    TKLXDBFHeader h;
    h.Load(s.get());
    ASSERT_EQ(h.FieldDefs->Count(), 2);
    EXPECT_EQ(h.FieldDefs->GetItem(1)->FieldName, u"B");
    EXPECT_EQ(h.FieldDefs->GetItem(1)->FieldOffset, 3);
  }
  {  // 32 bytes or less: an empty header
    TMemoryStream s;
    s.SetSize(32);
    TKLXDBF dbf(&s);
    EXPECT_TRUE(dbf.Eof());
    EXPECT_EQ(dbf.GetHeader()->FieldDefs->Count(), 0);
  }
}

// Shows the text made for each field type. Character and number fields come back as stored,
// padding included. Dates turn into day.month.year and logicals into True or False, with an empty
// text where the stored value can't be understood. A memo field gives an empty text even when it
// holds a block number.
TEST(KLXDBFTest, FieldTypesReadAsText) {
  DbfBuilder b({{"C", 'C', 10, 0}, {"N", 'N', 6, 2}, {"F", 'F', 8, 3}, {"D", 'D', 8, 0}, {"L", 'L', 1, 0},
                {"M", 'M', 10, 0}});
  b.Record({"ABC", "  3.50", "  -1.250", "20140309", "T", "         1"});
  // The byte C4 is the letter Ä in Windows-1252. The builder leaves the code page mark in the
  // header at zero, so the letter expected here depends on the code page chosen for unmarked
  // tables.
  b.Record({"\xC4pfel", "", "", "", "?", ""});
  // A date of four digits is padded with blanks to "2014    ", which is no full date and so reads
  // as empty.
  b.Record({"x", "1", "2", "2014", "n", ""});
  // All eight digits are present, but February has no day 31, so the date is checked against the
  // calendar and reads as empty.
  b.Record({"", "", "", "20140231", "y", ""});
  b.Record({"", "", "", "", "F", ""});
  b.Record({"", "", "", "", " ", ""});
  auto s = b.Stream();
  TKLXDBF dbf(s.get());
  const auto rows = ReadAll(dbf);
  const std::vector<std::vector<String>> expected{
      {u"ABC       ", u"  3.50", u"  -1.250", u"9.3.2014", u"True", u""},
      {u"\u00C4pfel     ", u"      ", u"        ", u"", u"", u""},
      {u"x         ", u"1     ", u"2       ", u"", u"False", u""},
      {u"          ", u"      ", u"        ", u"", u"True", u""},
      {u"          ", u"      ", u"        ", u"", u"False", u""},
      {u"          ", u"      ", u"        ", u"", u"", u""},
  };
  EXPECT_EQ(rows, expected);
}

TEST(KLXDBFTest, CursorSkipsDeletedRecordsBothWays) {
  DbfBuilder b({{"A", 'C', 1, 0}});
  // With a, c and e deleted, only b and d can be reached. This puts a deleted record at the start,
  // between the live ones and at the end.
  b.Record({"a"}, true).Record({"b"}).Record({"c"}, true).Record({"d"}).Record({"e"}, true);
  auto s = b.Stream();
  TKLXDBF dbf(s.get());
  // No move has been made yet: construction alone leaves the cursor on the first live record. It
  // also counts as the beginning, although the deleted a lies before it.
  EXPECT_EQ(dbf.ReadFieldAsString(0), u"b");
  EXPECT_TRUE(dbf.Bof());
  dbf.MoveNext();
  EXPECT_EQ(dbf.ReadFieldAsString(0), u"d");
  EXPECT_FALSE(dbf.Bof());
  dbf.MoveNext();
  EXPECT_TRUE(dbf.Eof());
  EXPECT_EQ(dbf.ReadFieldAsString(0), u"");
  // Stepping back from the end passes the deleted e and lands on d.
  dbf.MovePrev();
  EXPECT_EQ(dbf.ReadFieldAsString(0), u"d");
  dbf.MovePrev();
  // This second step finds only the deleted a before b, so the cursor stays on b.
  dbf.MovePrev();
  EXPECT_EQ(dbf.ReadFieldAsString(0), u"b");
  dbf.MoveLast();
  // MoveLast goes past the last record and not onto it. A caller who wants the last live record
  // has to step back once.
  EXPECT_TRUE(dbf.Eof());
  // The question mark makes it visible if the call below copies nothing into the buffer.
  char buf[1] = {'?'};
  dbf.MoveFirst();
  dbf.ReadField(0, buf, 1);
  EXPECT_EQ(buf[0], 'b');
}

// A memory stream that counts the reads and the moves to another position.
class TCountingStream : public TMemoryStream {
 public:
  Integer Read(void* buffer, Integer count) override {
    ++reads;
    return TMemoryStream::Read(buffer, count);
  }
  Int64 Seek(Int64 offset, WORD origin) override {
    // Calling the base class by name finds the old position without coming back into this
    // override, so the probe itself isn't counted. A seek that ends where it began isn't counted
    // either.
    const Int64 before = TMemoryStream::Seek(0, soFromCurrent);
    const Int64 after = TMemoryStream::Seek(offset, origin);
    if (after != before) ++moves;
    return after;
  }
  int reads = 0;
  int moves = 0;
};

// Records read in order are read from the stream in order, a window at a
// time; a jump (or a caller moving the stream) reads from the new place.
TEST(KLXDBFTest, ReadsAheadAndMovesTheStreamOnlyOnJumps) {
  DbfBuilder b({{"N", 'C', 6, 0}, {"V", 'N', 4, 0}});
  constexpr int kRecords = 20000;  // several windows
  // Every seventh record, from number 3 on, is deleted, so the cursor has to skip records inside a
  // window and across window borders. A record is 1 + 6 + 4 = 11 bytes.
  for (int i = 0; i < kRecords; ++i) b.Record({"r" + std::to_string(i), std::to_string(i % 1000)}, i % 7 == 3);
  const std::string bytes = b.Bytes();
  TCountingStream s;
  s.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  s.SetPosition(0);
  TKLXDBF dbf(&s);
  // Filling the stream and loading the header also read and seek, so the counters start here and
  // cover the walk alone.
  s.reads = s.moves = 0;
  int live = 0;
  for (dbf.MoveFirst(); !dbf.Eof(); dbf.MoveNext()) {
    // The record number counts from 0 and includes deleted records, which is why it can be
    // compared with the index used for building.
    const int i = dbf.GetRecNo();
    ASSERT_NE(i % 7, 3);
    ASSERT_EQ(dbf.ReadFieldAsString(0), (u"r" + IntToStr(i)).append(6 - 1 - IntToStr(i).size(), u' '));
    ++live;
  }
  // The deleted indexes 3, 10, 17 and so on number 20003 / 7 = 2857, which leaves 17143 live
  // records.
  EXPECT_EQ(live, kRecords - (kRecords + 3) / 7);
  // The file has 97 + 220000 = 220097 bytes, which is 3 full windows of 65536 and a part, so 4.
  // One more read is allowed below. A reader that went to the stream for each record would need
  // thousands.
  const int windows = static_cast<int>(bytes.size() / (64 << 10)) + 1;
  EXPECT_LE(s.reads, windows + 1);
  EXPECT_LE(s.moves, 2);

  // Backwards, and with the stream moved by someone else in between.
  dbf.MovePrev();
  EXPECT_EQ(dbf.ReadFieldAsString(0), u"r19999");
  dbf.MoveFirst();
  s.SetPosition(s.GetSize() - 3);
  EXPECT_EQ(dbf.ReadFieldAsString(0), u"r0    ");
  EXPECT_EQ(dbf.ReadFieldAsString(1), u"0   ");
  std::vector<BYTE> record;
  // Four steps from record 0 lead to 1, 2, 4 and 5, since 3 is deleted.
  for (int i = 0; i < 4; ++i) dbf.MoveNext();
  ASSERT_EQ(dbf.ReadRecord(record), 11);
  // ReadRecord gives the raw record with its deletion flag in front: one blank, "r5" padded to 6
  // and "5" padded to 4, which makes the 11 bytes.
  EXPECT_EQ(std::string(record.begin(), record.end()), " r5    5   ");
  s.SetPosition(0);
  dbf.MoveLast();
  dbf.MovePrev();
  ASSERT_EQ(dbf.ReadRecord(record), 11);
  EXPECT_EQ(std::string(record.begin(), record.end()), " r19999999 ");
}

TEST(KLXDBFParserTest, LiveRecordsBecomeRowsOfWords) {
  DbfBuilder b({{"NAME", 'C', 10, 0}, {"D", 'D', 8, 0}});
  b.Record({"ABC", "20140309"}).Record({"gone", ""}, true).Record({"~~V", ""});
  auto s = b.Stream();
  s->SetPosition(5);  // the parser reads from the start
  TKLXDBFParser parser;
  // The handler would turn the variable V into "=V", so a field text that was wrongly resolved
  // would show in the table text below.
  auto root = parser.Parse(s.get(), nullptr, [](TObject*, const String& name) { return u"=" + name; }, nullptr,
                           nullptr);
  auto* table = dynamic_cast<TKLXTable*>(root->GetSubItem(0));
  ASSERT_NE(table, nullptr);
  // A field's text is its value: no padding, and "~~V" is no variable.
  EXPECT_EQ(TableText(table), u"ABC;9.3.2014\n~~V;\n");
  auto* row = static_cast<TKLXParsedTextList*>(table->GetSubItem(0));
  auto* cell = static_cast<TKLXParsedTextList*>(row->GetSubItem(0));
  EXPECT_EQ(static_cast<TKLXParsedTextList*>(cell->GetSubItem(0))->GetCount(), 1);
}

// Tables written by the dbf package, read back here and by dbfread.
class KLXDBFPythonTest : public testing::Test {
 protected:
  void SetUp() override {
    if (system("/usr/bin/python3 -c 'import dbf, dbfread' >/dev/null 2>&1") != 0)
      ORV_SKIP_WITHOUT_TOOL() << "python3-dbf and python3-dbfread are not installed";
  }

  // Writes the script to a file, runs it and returns what it printed; a failed run fails the test
  // but still returns. The argument is put between single quotes, so a caller passes several by
  // closing and reopening them: a' 'b arrives as two arguments.
  static std::string Python(const std::string& script, const std::string& arg) {
    const std::string file = testing::TempDir() + "klx_dbf_script.py";
    {
      std::ofstream f(file);
      f << script;
    }
    std::string out;
    EXPECT_TRUE(RunCommand("/usr/bin/python3 -W ignore '" + file + "' '" + arg + "'", out)) << out;
    return out;
  }

  // The table the parser makes of a file, as text (UTF-8); "no table" when none.
  static std::string ParsedTableText(const std::string& file) {
    TFileStream s(String(file.begin(), file.end()), fmOpenRead);
    TKLXDBFParser parser;
    auto root = parser.Parse(&s, nullptr, nullptr, nullptr, nullptr);
    auto* table = dynamic_cast<TKLXTable*>(root->GetSubItem(0));
    return table ? Utf8(TableText(table)) : "no table";
  }
};

constexpr const char* kWriteTable = R"(
import sys, dbf
t = dbf.Table(sys.argv[1], 'name C(12); qty N(8,2); price F(10,3); born D; ok L; notes M',
              codepage='cp1252', dbf_type='db3')
t.open(dbf.READ_WRITE)
rows = [('Anna', 3.5, 1.25, dbf.Date(2014, 3, 9), True, 'memo'),
        ('Bob', -12, 0, None, False, ''),
        ('\u00c4pfel Birne', 7, 2.5, dbf.Date(1999, 12, 31), None, 'x'),
        ('', 0, -0.125, dbf.Date(2000, 2, 29), True, ''),
        ('Zed', 12345.67, 99999.999, None, None, '')]
for r in rows:
    t.append(r)
dbf.delete(t[1])
dbf.delete(t[3])
t.close()
)";

// Prints one line per live record, with tabs between the columns. Dates and logicals are written
// the way ReadFieldAsString writes them, and a missing one is left empty.
constexpr const char* kReadTable = R"(
import sys, dbfread
for rec in dbfread.DBF(sys.argv[1], encoding='cp1252', ignore_missing_memofile=True):
    d = rec['BORN']
    ok = rec['OK']
    print('\t'.join([rec['NAME'], repr(float(rec['QTY'] or 0)), repr(float(rec['PRICE'] or 0)),
                     '%d.%d.%d' % (d.day, d.month, d.year) if d else '',
                     '' if ok is None else str(ok)]))
)";

TEST_F(KLXDBFPythonTest, FieldsAgreeWithDbfread) {
  const std::string file = testing::TempDir() + "klx_dbf_python.dbf";
  Python(kWriteTable, file);
  const std::string expected = Python(kReadTable, file);
  ASSERT_FALSE(expected.empty());

  TFileStream s(String(file.begin(), file.end()), fmOpenRead);
  TKLXDBF dbf(&s);
  std::istringstream lines(expected);
  std::string line;
  int records = 0;
  for (dbf.MoveFirst(); !dbf.Eof(); dbf.MoveNext(), ++records) {
    ASSERT_TRUE(std::getline(lines, line));
    std::vector<std::string> want;
    std::istringstream cols(line);
    for (std::string col; std::getline(cols, col, '\t');) want.push_back(col);
    // getline yields no column after a final tab, so a record without a logical value gives fewer
    // than five. The resize adds the empty ones and keeps want[4] valid.
    want.resize(5);
    String name = dbf.ReadFieldAsString(0);
    // For a name of blanks only, the search returns npos, and npos + 1 is 0, so the whole text is
    // erased.
    name.erase(name.find_last_not_of(u' ') + 1);
    EXPECT_EQ(Utf8(name), want[0]);
    for (int f : {1, 2}) {
      const std::string text = Utf8(dbf.ReadFieldAsString(f));
      // stod throws on blank text, so a blank number counts as 0 here, just as the script prints 0
      // for a missing one. Comparing numbers also keeps "3.50" and "3.5" equal.
      const double ours = text.find_first_not_of(' ') == std::string::npos ? 0 : std::stod(text);
      EXPECT_NEAR(ours, std::stod(want[f]), 1e-9) << text;
    }
    EXPECT_EQ(Utf8(dbf.ReadFieldAsString(3)), want[3]);
    EXPECT_EQ(Utf8(dbf.ReadFieldAsString(4)), want[4]);
  }
  EXPECT_EQ(records, 3);
  EXPECT_FALSE(std::getline(lines, line));
}

// Tables of each code page with the typed fields, written by python3-dbf
// and read back by dbfread; the parser's rows must show the same values.
constexpr const char* kWriteTypedTable = R"(
import sys, dbf, datetime, decimal
t = dbf.Table(sys.argv[1], 'name C(16); amount N(9,2); n I; b B; y Y; t T', dbf_type='vfp',
              codepage=sys.argv[2])
t.open(dbf.READ_WRITE)
t.append(('Gr\u00f6\u00dfe \u00e9t\u00e9', 12.5, -5, 1.5, decimal.Decimal('12.34'),
          datetime.datetime(2020, 2, 29, 13, 5, 9)))
t.append(('~~name', -0.25, -2000000000, -0.125, decimal.Decimal('-7.0001'),
          datetime.datetime(1999, 12, 31, 0, 0, 0)))
t.close()
)";

// Joins the columns with semicolons and ends each record with a line break, the layout of the
// parsed table's text, so the two can be compared whole. The first row reads "Größe
// été;12.50;-5;1.5;12.3400;29.2.2020 13:05:09".
constexpr const char* kReadTypedTable = R"(
import sys, dbfread
for r in dbfread.DBF(sys.argv[1], encoding=sys.argv[2], ignore_missing_memofile=True):
    t = r['T']
    print(';'.join([r['NAME'].rstrip(), '%.2f' % r['AMOUNT'],
                    str(r['N']), repr(r['B']), '%.4f' % r['Y'],
                    '%d.%d.%d %02d:%02d:%02d' % (t.day, t.month, t.year, t.hour, t.minute, t.second)]))
)";

TEST_F(KLXDBFPythonTest, CodePagesAndTypedFieldsAgreeWithDbfread) {
  // The accented letters have different bytes in these code pages: ö is 94 in cp437 but F6 in
  // cp1252. A wrong choice of code page therefore shows in the text.
  for (const std::string codePage : {"cp437", "cp850", "cp1252"}) {
    const std::string file = testing::TempDir() + "klx_dbf_" + codePage + ".dbf";
    // Removing the file first makes sure that a table from an earlier run can't stand in for one
    // that wasn't written.
    std::remove(file.c_str());
    Python(kWriteTypedTable, file + "' '" + codePage);
    const std::string expected = Python(kReadTypedTable, file + "' '" + codePage);
    ASSERT_FALSE(expected.empty()) << codePage;
    EXPECT_EQ(ParsedTableText(file), expected) << codePage;
  }
}

// A table another program left without a code-page mark reads in the ANSI
// code page of the user's language, as dbfread reads it in that code page;
// one marked Mac Roman as dbfread reads it in python3's mac_roman.
constexpr const char* kWriteNamesTable = R"(
import sys, dbf
t = dbf.Table(sys.argv[1], 'name C(30)', dbf_type='db3', codepage=sys.argv[2])
t.open(dbf.READ_WRITE)
t.append((sys.argv[3],))
t.close()
with open(sys.argv[1], 'r+b') as f:
    f.seek(29)
    f.write(bytes([int(sys.argv[4])]))
)";

constexpr const char* kReadNamesTable = R"(
import sys, dbfread
for r in dbfread.DBF(sys.argv[1], encoding=sys.argv[2]):
    print(r['NAME'].rstrip())
)";

TEST_F(KLXDBFPythonTest, UnmarkedTablesReadInTheUsersCodePage) {
  const struct {
    const char* locale;
    const char* codePage;
    const char* text;
    int mark;
  } cases[] = {
      {"ru_RU.UTF-8", "cp1251", "Жук ёлка", 0},
      {"pl_PL.UTF-8", "cp1250", "Łódź Żółw", 0},
      {"de_DE.UTF-8", "cp1252", "Größe Maß", 0},
      {"de_DE.UTF-8", "mac_roman", "∆ \uf8ff Größe", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale + std::string(" ") + c.codePage);
    const std::string file = testing::TempDir() + "klx_dbf_unmarked.dbf";
    std::remove(file.c_str());
    Python(kWriteNamesTable, file + "' '" + c.codePage + "' '" + c.text + "' '" + std::to_string(c.mark));
    const std::string expected = Python(kReadNamesTable, file + "' '" + c.codePage);
    ASSERT_FALSE(expected.empty());
    // The locale is changed only after both scripts have run, and the object lives to the end of
    // the pass, so each case is parsed under its own language.
    TUserLocale user(c.locale);
    EXPECT_EQ(ParsedTableText(file), expected);
  }
}

}  // namespace
