// TQuery and its parameters. A query's SQL names its parameters as ":name";
// they are bound by position after the text is rewritten with "?" marks, the
// one form both back ends take. The rows of a query are read when it opens
// and walked by the engine's cursor like a table's keyset, or, when it is
// unidirectional, read as the cursor walks forward; they cannot be changed
// through the dataset.
#include <algorithm>
#include <cmath>

#include "platform/data/DBConsts.h"
#include "platform/data/DBPublished.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/SysUtilsStrings.h"

// A form holds queries by the designer's names, the SQL text among them.
ORV_COMPONENT_IMPL_PUBLISHED(TQuery, TDBDataSet) {
  PublishDataSetSettings(p);
  p.Object("SQL", &TQuery::SQL, &TQuery::SetSQL)
      .Bool("UniDirectional", &TQuery::GetUniDirectional, &TQuery::SetUniDirectional, false);
  PublishDataSetEvents(p);
}

namespace {
constexpr char16_t SParamNotFound[] = u"Parameter '%s' nicht gefunden";

// Characters above 0x7F count as part of a name, so ":größe" is read whole; a space, dot, comma or
// hyphen ends the name.
bool IsNameChar(Char c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c > 0x7F; }
}  // namespace

// --- TParam

String TParam::GetAsString() const {
  if (FValue.IsNull()) return String();
  if (FValue.IsString()) return FValue.Str();
  if (FValue.IsBool()) return FValue.Bool() ? u"True" : u"False";
  if (FValue.IsInt()) return IntToStr(FValue.Int());
  if (FValue.IsFloat()) {
    // Dates and times are held as plain doubles, so only FDataType tells them from numbers: the
    // same 1.5 reads as a date under ftDate and as a number under ftFloat.
    if (FDataType == ftDate) return DateToStr(FValue.Float());
    if (FDataType == ftTime) return TimeToStr(FValue.Float());
    if (FDataType == ftDateTime || FDataType == ftTimeStamp) return DateTimeToStr(FValue.Float());
    return FloatToStr(FValue.Float());
  }
  if (FValue.IsDecimal()) return DecimalWithSeparator(FValue.DecimalText(), FormatSettings.DecimalSeparator);
  if (!FValue.IsBytes()) return String();
  const TBytes& b = FValue.Bytes();
  return AnsiToString(std::string(b.begin(), b.end()));
}

void TParam::SetAsString(const String& value) {
  // Only a parameter without a type gets one here, so an ftFloat parameter stays ftFloat when a
  // string is set. SetAsCurrency, SetAsBCD, SetAsDateTime and SetAsDate replace the type instead.
  if (FDataType == ftUnknown) FDataType = ftString;
  FValue = TDataValue(value);
}

Integer TParam::GetAsInteger() const {
  if (FValue.IsNull()) return 0;
  if (FValue.IsString()) return StrToInt(FValue.Str());
  if (FValue.IsInt() || FValue.IsBool()) return static_cast<Integer>(FValue.IsInt() ? FValue.Int() : FValue.Bool());
  // Rounded before the cast, which alone would cut 2.7 down to 2 instead of giving 3.
  return static_cast<Integer>(Round(FValue.ToFloat()));
}

void TParam::SetAsInteger(Integer value) {
  if (FDataType == ftUnknown) FDataType = ftInteger;
  FValue = TDataValue(value);
}

double TParam::GetAsFloat() const {
  if (FValue.IsNull()) return 0;
  if (FValue.IsString()) return StrToFloat(FValue.Str());
  return FValue.ToFloat();
}

void TParam::SetAsFloat(double value) {
  if (FDataType == ftUnknown) FDataType = ftFloat;
  FValue = TDataValue(value);
}

void TParam::SetAsCurrency(double value) {
  FDataType = ftCurrency;
  // Kept to four decimals, halves away from zero: 1.23456 becomes 12345.6, then 12346, then
  // 1.2346.
  FValue = TDataValue(std::round(value * 10000.0) / 10000.0);
}

void TParam::SetAsBCD(double value) {
  FDataType = ftBCD;
  FValue = TDataValue(std::round(value * 10000.0) / 10000.0);
}

bool TParam::GetAsBoolean() const {
  if (FValue.IsNull()) return false;
  if (FValue.IsString()) return StrToBool(FValue.Str());
  return FValue.ToFloat() != 0;
}

void TParam::SetAsBoolean(bool value) {
  if (FDataType == ftUnknown) FDataType = ftBoolean;
  FValue = TDataValue(value);
}

TDateTime TParam::GetAsDateTime() const {
  if (FValue.IsNull()) return 0;
  if (FValue.IsString()) return StrToDateTime(FValue.Str());
  return FValue.ToFloat();
}

void TParam::SetAsDateTime(TDateTime value) {
  FDataType = ftDateTime;
  FValue = TDataValue(value);
}

void TParam::SetAsDate(TDateTime value) {
  FDataType = ftDate;
  // The fraction is the time of day and is cut off: 45000.75 is stored as 45000, where
  // SetAsDateTime keeps it whole.
  FValue = TDataValue(std::trunc(value));
}

void TParam::Assign(const TParam& source) {
  FName = source.FName;
  FDataType = source.FDataType;
  FParamType = source.FParamType;
  FValue = source.FValue;
}

void TParam::AssignField(const TField* field) {
  // The name is replaced as well, so the parameter is afterwards found under the field's name, not
  // its former one.
  FName = field->GetFieldName();
  SetData(field->GetDataType(), field->GetValue());
}

// --- TParams

TParam& TParams::operator[](int index) const {
  if (index < 0 || index >= Count()) throw EDatabaseError(Format(SParamNotFound, {IntToStr(index)}));
  return *FList[index];
}

// Compares without regard to case and gives the first match, or null when there is none;
// ParamByName turns that null into an exception.
TParam* TParams::FindParam(const String& name) const {
  for (const auto& p : FList)
    if (SameText(p->GetName(), name)) return p.get();
  return nullptr;
}

TParam& TParams::ParamByName(const String& name) const {
  TParam* p = FindParam(name);
  if (!p) throw EDatabaseError(Format(SParamNotFound, {name}));
  return *p;
}

TParam& TParams::CreateParam(TFieldType type, const String& name, TParamType paramType) {
  // Duplicate names are not looked for, so a caller that wants one parameter per name asks
  // FindParam first, as SQLChanged does. Each parameter is allocated on its own, so a reference
  // returned earlier stays good while the list grows.
  FList.push_back(std::make_unique<TParam>(name, paramType));
  FList.back()->SetDataType(type);
  return *FList.back();
}

void TParams::Assign(const TParams& source) {
  // Clearing the list first would empty the source too when both are the same object.
  if (&source == this) return;
  FList.clear();
  for (const auto& p : source.FList) {
    FList.push_back(std::make_unique<TParam>());
    FList.back()->Assign(*p);
  }
}

// Walks this list and not the source's: names found only in the source are ignored, and parameters
// the source lacks keep what they have. A match takes the type and parameter type along with the
// value.
void TParams::AssignValues(const TParams& source) {
  for (const auto& p : FList)
    if (const TParam* s = source.FindParam(p->GetName())) p->Assign(*s);
}

// Each occurrence of a name gives one mark and one entry in the order, repeats included: "a = :x
// or b = :x" becomes "a = ? or b = ?" with the order x, x.
String TParams::ParseSQL(const String& sql, std::vector<String>& order) {
  order.clear();
  String out;
  out.reserve(sql.size());
  Char quote = 0;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    const Char c = sql[i];
    if (quote) {
      out += c;
      // Only the kind of quote that opened the text closes it. A doubled quote, as in 'it''s',
      // closes and opens again at once, so a colon after it still counts as text.
      if (c == quote) quote = 0;
      continue;
    }
    if (c == u'\'' || c == u'"') {
      quote = c;
      out += c;
      continue;
    }
    // Comments go to the back end as they are: a colon in them names nothing.
    if (c == u'-' && i + 1 < sql.size() && sql[i + 1] == u'-') {
      // The line break itself is left for the next pass; a comment on the last line runs to the
      // end of the text.
      std::size_t end = sql.find(u'\n', i);
      if (end == String::npos) end = sql.size();
      out += sql.substr(i, end - i);
      i = end - 1;
      continue;
    }
    if (c == u'/' && i + 1 < sql.size() && sql[i + 1] == u'*') {
      std::size_t end = sql.find(u"*/", i + 2);
      end = end == String::npos ? sql.size() : end + 2;
      out += sql.substr(i, end - i);
      i = end - 1;
      continue;
    }
    // ":name", but not "::" and not a colon inside a word.
    const bool starts = c == u':' && i + 1 < sql.size() && IsNameChar(sql[i + 1]) && (i == 0 || (!IsNameChar(sql[i - 1]) && sql[i - 1] != u':'));
    // In "x::int" the first colon has no name character after it and the second has a colon before
    // it, so both are copied; in 12:30 the digit before the colon rules it out.
    if (!starts) {
      out += c;
      continue;
    }
    std::size_t j = i + 1;
    while (j < sql.size() && IsNameChar(sql[j])) ++j;
    order.push_back(sql.substr(i + 1, j - i - 1));
    out += u'?';
    // The loop's own increment then lands on the first character after the name.
    i = j - 1;
  }
  return out;
}

// --- TQuery

TQuery::TQuery(TComponent* AOwner) : TDBDataSet(AOwner), FSQL(std::make_unique<TStringList>()) {
  FSQL->OnChange = [this](TObject*) { SQLChanged(); };
}

TQuery::~TQuery() {
  // The query closes while it is still a TQuery; in a base destructor virtual calls would no
  // longer reach its overrides.
  Destroying();
  Close();
}

TStrings* TQuery::SQL() const { return FSQL.get(); }

void TQuery::SetSQL(TStrings* value) { FSQL->Assign(value); }

// Runs on each change of the SQL list. An open query is closed first, since its rows belong to the
// old text; then the statement, the parameters and their order are built anew.
void TQuery::SQLChanged() {
  if (GetActive()) Close();
  FPrepared = false;
  std::vector<String> order;
  FStatementText = TParams::ParseSQL(FSQL->GetText(), order);
  TParams old;
  // Values survive a change of text by name: going from ":x" to ":x and :y" keeps the value of x,
  // while y starts as ftUnknown.
  old.Assign(FParams);
  FParams.Clear();
  for (const String& name : order)
    if (!FParams.FindParam(name)) FParams.CreateParam(ftUnknown, name, ptInput);
  FParams.AssignValues(old);
  FParamOrder = std::move(order);
}

std::unique_ptr<TEngineStatement> TQuery::PrepareStatement(TEngineConnection& connection, const TParams& params) {
  if (Trim(FStatementText).empty()) RaiseEngineError(EngineErrorSql, u"keine SQL-Anweisung");
  auto statement = connection.Prepare(FStatementText);
  for (std::size_t i = 0; i < FParamOrder.size(); ++i) {
    // Marks are numbered from 1, the order from 0. With the order x, y, x the one parameter x is
    // bound at 1 and 3.
    const TParam& p = params.ParamByName(FParamOrder[i]);
    statement->Bind(static_cast<int>(i) + 1, connection.ToStored(p.GetValue(), p.GetDataType()));
  }
  return statement;
}

void TQuery::ExecSQL() {
  CheckInactive();
  OpenDatabase();
  try {
    auto statement = PrepareStatement(Connection(), FParams);
    // The statement is stepped to its end and any rows it gives are dropped; the count of changes
    // is read only after that.
    while (statement->Step()) {
    }
    FRowsAffected = statement->Changes();
  } catch (...) {
    // The statement is already gone here, as it is on the normal path, so it never outlives the
    // connection that CloseDatabase may release.
    CloseDatabase();
    throw;
  }
  CloseDatabase();
}

std::unique_ptr<TEngineCursor> TQuery::CreateCursor() {
  OpenDatabase();
  if (GetUniDirectional()) {
    // Run again with the values the parameters had when the query opened.
    auto params = std::make_shared<TParams>();
    // The cursor works from a copy, so parameters changed while the query is open do not reach a
    // later run. The text needs no copy, because SQLChanged closes the query before replacing it.
    params->Assign(FParams);
    TEngineConnection* connection = &Connection();
    return StreamQueryResult([this, connection, params] { return PrepareStatement(*connection, *params); }, FieldDefs(),
                             connection);
  }
  auto statement = PrepareStatement(Connection(), FParams);
  return ReadQueryResult(*statement, FieldDefs(), &Connection());
}
