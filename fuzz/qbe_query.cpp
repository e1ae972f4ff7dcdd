// QBE query texts translated to SQL, over tables of seven fields: with their
// declared types (the values checked against them) where the text's first
// byte is odd ("Query"), by their names alone where it is even ("query").
#include "fuzz/FuzzSupport.h"
#include "platform/data/DBLocalFiles.h"
#include "platform/rtl/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const String text = orv::fuzz::InputText(data, size);
  TQbeSql sql;
  sql.QuoteName = [](const String& name) { return u"\"" + name + u"\""; };
  if (size > 0 && (data[0] & 1) != 0) {
    sql.Fields = [](const String&) {
      std::vector<TEngineColumn> fields;
      for (const auto& [name, type] : {std::pair<const char16_t*, const char16_t*>{u"NR", u"INTEGER"},
                                       {u"NAME", u"VARCHAR(20)"},
                                       {u"CITY", u"VARCHAR(20)"},
                                       {u"DAY", u"DATE"},
                                       {u"AMOUNT", u"DOUBLE"},
                                       {u"AKTIV", u"BOOLEAN"},
                                       {u"ZEIT", u"TIME"}}) {
        fields.emplace_back();
        fields.back().Name = name;
        fields.back().DeclaredType = type;
      }
      return fields;
    };
  } else {
    sql.Columns = [](const String&) {
      return std::vector<String>{u"NR", u"NAME", u"CITY", u"DAY", u"AMOUNT", u"AKTIV", u"ZEIT"};
    };
  }
  try {
    QbeToSql(text, sql);
  } catch (const Exception&) {
  }
  return 0;
}
