// dBASE tables: the header, the field descriptors, the records and the memo
// blocks they point to, read as the local database reads a file; each
// record read is encoded again as a write would. The same table is read
// from a file a piece at a time, as a refresh reads it, every other record
// kept and read, and the copy of the bytes read is the file's; each record
// kept is read for the mirror too, which must give the same values and the
// same hash of them. The first two
// bytes give the length of the table's part; the rest is the memo file.
#include "fuzz/FuzzSupport.h"
#include "platform/data/DBLocalConnection.h"
#include "platform/data/DBLocalFiles.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtilsStrings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t split = std::min<std::size_t>(size - 2, data[0] | data[1] << 8);
  const std::string_view table(reinterpret_cast<const char*>(data) + 2, split);
  const std::string_view memo(reinterpret_cast<const char*>(data) + 2 + split, size - 2 - split);
  {
    static const std::string path = orv::fuzz::TempPath("fuzz.dbf");
    orv::fuzz::WriteInputFile(path, data + 2, split);
    for (const char* extension : {"fuzz.dbt", "fuzz.fpt"})
      orv::fuzz::WriteInputFile(orv::fuzz::TempPath(extension), data + 2 + split, size - 2 - split);
    TLocalTable read;
    try {
      std::vector<std::uint32_t> kept;
      std::string copy;
      TDbfFileRecords records(
          Utf8ToString(path), read,
          [&](const TLocalTable&) {
            return [&](std::uint32_t recno, std::string_view bytes) {
              if (bytes.size() != read.RecordLength || recno == 0 || recno > read.FileRecords) __builtin_trap();
              if (recno % 2 == 0) return false;
              kept.push_back(recno);
              return true;
            };
          },
          &copy);
      if (copy != table) __builtin_trap();
      std::vector<TDataValue> values;
      TDbfFileRecords::TMirrorRow row;
      for (const std::uint32_t recno : kept) {
        values.clear();
        records.Read(recno, values);
        records.ReadForMirror(recno, row);
        if (row.AsText.size() != values.size()) __builtin_trap();
        dblocal::TValuesHash hash;
        for (std::size_t i = 0; i < values.size(); ++i) {
          if (row.AsText[i]) {
            const String units(row.Units, row.UnitsAt[i].first, row.UnitsAt[i].second);
            if (!values[i].IsString() || values[i].Str() != units || StringToUtf8(units) != row.Texts[i]) __builtin_trap();
            hash.AddText(units.data(), units.size());
          } else {
            if (!(row.Values[i] == values[i])) __builtin_trap();
            hash.Add(row.Values[i]);
          }
        }
        if (hash.Value() != dblocal::HashValues(values)) __builtin_trap();
      }
    } catch (const Exception&) {
    }
  }
  TLocalTable parsed;
  try {
    ParseDbf(table, memo, u"fuzz.dbf", parsed);
  } catch (const Exception&) {
    return 0;
  }
  std::uint32_t block = 1;
  for (const auto& row : parsed.Rows) {
    try {
      EncodeDbfRecord(parsed, row.second, [&](const std::string&) { return block++; });
    } catch (const Exception&) {
    }
  }
  return 0;
}
