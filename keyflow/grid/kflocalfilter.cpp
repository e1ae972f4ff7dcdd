/*
 * Turns the criteria of a filter dialog into a filter on its primary data set. ApplyLocalFilter is
 * the way in: depending on the filter type it sets a filter text built from the criteria, installs
 * a handler that tests records, or does both. Before the handler goes in, a TkfTable may also get
 * an index range for one criterion, while other data sets get terms by which rows can be left out
 * early. The criteria, FRangeApplied and SkipClearFieldInfo live in the dialog; the last is raised
 * while the data set is closed, refiltered or its range cancelled.
 */
#include "keyflow/grid/kflocalfilter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "keyflow/common/KFFieldSearch.h"
#include "keyflow/common/KFListFormats.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/common/KFStrings.h"
#include "keyflow/common/Kftable.h"
#include "keyflow/grid/kffilterdialog.h"
#include "keyflow/grid/kffilterrecord.h"
#include "platform/data/DBConsts.h"
#include "platform/data/DBFields.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnicodeCase.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

namespace {

bool IsIntegerType(TFieldType t) {
  return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc || t == ftLargeint;
}
bool IsFloatType(TFieldType t) { return t == ftFloat || t == ftCurrency || t == ftBCD || t == ftFMTBcd; }
bool IsTextType(TFieldType t) { return t == ftString || t == ftFixedChar || t == ftWideString; }

String FieldExpression(const TkfFilterDialog* dialog, const String& name) {
  return dialog->FilterPropertyOptions.UseBracketsAroundFields ? u"[" + name + u"]" : name;
}

// Quotes inside are doubled: O'Brien becomes 'O''Brien'.
String Quoted(const String& text) { return u"'" + StringReplace(text, u"'", u"''", rfReplaceAll) + u"'"; }

// A number as the filter text writes it (a point for decimals). Raises the
// conversion error for a text that is no number of the type.
String NumberLiteral(const String& text, TFieldType type) {
  if (type == ftBoolean) return StrToBool(text) ? u"True" : u"False";
  if (IsIntegerType(type)) {
    Int64 v = 0;
    if (!TryStrToInt64(text, v)) throw EConvertError(u"'" + text + u"' ist kein gültiger Integerwert");
    return IntToStr(static_cast<long long>(v));
  }
  // The text is read with the user's number format and written with a point: under German settings
  // "1,5" gives 1.5.
  const double v = StrToFloat(text);
  String s = FloatToStr(v, TFormatSettings::EnglishUS());
  // An exponent is written out in full, so 1E-5 becomes 0.00001. Trailing zeros go first, then a
  // point left at the end; the point stops the loop before it reaches zeros of the whole part, as
  // in 1E20.
  if (s.find_first_of(u"Ee") != String::npos) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17f", v);
    s = String(buf, buf + std::strlen(buf));
    while (s.size() > 1 && s.back() == u'0') s.pop_back();
    if (s.back() == u'.') s.pop_back();
  }
  return s;
}

// `text` cut to `size` characters without splitting a surrogate pair.
String CutToSize(const String& text, int size) {
  if (size <= 0 || static_cast<int>(text.size()) <= size) return text;
  std::size_t n = static_cast<std::size_t>(size);
  // A high surrogate at the cut would lose its other half: "ab" and an emoji, cut to 3, gives
  // "ab".
  if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  return text.substr(0, n);
}

// The program's handler may rewrite the value in place, before it is quoted or turned into a
// number.
void EncodeValue(TkfFilterDialog* dialog, TFieldType type, const String& fieldExpr, String& value) {
  if (dialog->OnEncodeValue) dialog->OnEncodeValue(type, fieldExpr, value);
}

// The term of a value criterion; empty when it has none.
String ValueTerm(TkfFilterDialog* dialog, const TkfFieldInfo& c, TField* f) {
  const TFieldType type = f->GetDataType();
  const TkfFilterPropertyOptions& po = dialog->FilterPropertyOptions;
  String fieldExpr = FieldExpression(dialog, c.FieldName);
  const TkfCriterionOperator op = FindCriterionOperator(c.FilterValue, dialog->FieldOperators);
  String value = c.FilterValue;
  // textLike covers every type not listed here, so an unusual type is treated as text.
  const bool textLike = !(IsIntegerType(type) || IsFloatType(type) || type == ftBoolean || type == ftDate ||
                          type == ftTime || type == ftDateTime || type == ftTimeStamp);
  // When case does not matter, both sides are put in upper case: the field by the SQL function and
  // the value here.
  if (po.UseLikeOperator && po.LikeSupportsUpperKeyword && !c.CaseSensitive && textLike && type != ftBCD) {
    fieldExpr = GetSQLUpperFunction(dialog) + u"(" + fieldExpr + u")";
    value = UnicodeUpperCase(value);
  }
  const String joiner = op.IsOr ? u" or " : u" and ";
  String term;
  for (String part : kfCriterionParts(value, op.Operator, dialog->FieldOperators)) {
    String piece;
    // The comparison ignores case, as the value may have been put in upper case above.
    if (kfEqualIgnoreCase(part, dialog->FieldOperators.GetNullChar()) || (part.empty() && !textLike)) {
      // An empty number, date or time is none.
      piece = fieldExpr + u" is NULL";
    } else if (IsIntegerType(type) || IsFloatType(type) || type == ftBoolean) {
      EncodeValue(dialog, type, fieldExpr, part);
      piece = fieldExpr + u"=" + NumberLiteral(part, type);
    } else if (type == ftDate) {
      EncodeValue(dialog, type, fieldExpr, part);
      piece = fieldExpr + u"=" + Quoted(EncodeSQLDate(dialog, part, c.FieldName));
    } else if (type == ftTime) {
      EncodeValue(dialog, type, fieldExpr, part);
      piece = u"   " + fieldExpr + u"=" + Quoted(EncodeSQLTime(dialog, part, c.FieldName));
    } else if (type == ftDateTime || type == ftTimeStamp) {
      EncodeValue(dialog, type, fieldExpr, part);
      piece = u"   " + fieldExpr + u"=" + Quoted(EncodeSQLDateTime(dialog, part, c.FieldName));
    } else {
      if (dynamic_cast<TStringField*>(f) && f->GetSize() > 0) part = CutToSize(part, f->GetSize());
      if (!po.UseLikeOperator && c.MatchType == fdMatchAny) return String();  // the record handler covers it
      const String wild = po.UseLikeOperator ? po.LikeWildcardChar : String(u"*");
      // For "ab" a start match gives like 'ab%' with % as the wildcard, or ='ab*' without the like
      // operator. The handler called by EncodeValue sees the text with its wildcards.
      if (c.MatchType == fdMatchStart) part += wild;
      if (c.MatchType == fdMatchAny) part = wild + part + wild;
      EncodeValue(dialog, type, fieldExpr, part);
      if (c.MatchType == fdMatchExact)
        piece = fieldExpr + u"=" + Quoted(part);
      else if (po.UseLikeOperator)
        piece = fieldExpr + u" like " + Quoted(part);
      else
        piece = fieldExpr + u"=" + Quoted(part);
    }
    if (!term.empty()) term += joiner;
    term += piece;
  }
  // The parentheses hold an "or" list together when other criteria are joined with "and": (NR=1 or
  // NR=3).
  return term.empty() ? String() : u"(" + term + u")";
}

// The lines of a range criterion: one or two terms joined by " and".
std::vector<String> RangeLines(TkfFilterDialog* dialog, const TkfFieldInfo& c, TField* f) {
  const TFieldType type = f->GetDataType();
  const String fieldExpr = FieldExpression(dialog, c.FieldName);
  std::vector<String> lines;
  String lower = c.MinValue, upper = c.MaxValue;
  const String lowerOp = c.MinExclusive ? u" > " : u" >= ";
  String upperOp = c.MaxExclusive ? u" < " : u" <= ";
  bool hasUpper = !c.MaxValue.empty();
  if (IsTextType(type)) {
    if (!c.MaxExclusive) {
      // Every text that starts with the upper bound is inside the range.
      upper = kfNextPrefix(c.MaxValue);
      upperOp = u" < ";
      hasUpper = hasUpper && !upper.empty();
    }
  } else if (type == ftDate) {
    lower = EncodeSQLDate(dialog, lower, c.FieldName), upper = EncodeSQLDate(dialog, upper, c.FieldName);
  } else if (type == ftTime) {
    lower = EncodeSQLTime(dialog, lower, c.FieldName), upper = EncodeSQLTime(dialog, upper, c.FieldName);
  } else if (type == ftDateTime || type == ftTimeStamp) {
    lower = EncodeSQLDateTime(dialog, lower, c.FieldName);
    if (hasUpper && !c.MaxExclusive && !kfHasTimePart(c.MaxValue)) {
      // A day without time takes in the whole day.
      upper = EncodeSQLDateTime(dialog, DateTimeToStr(StrToDateTime(c.MaxValue) + 1), c.FieldName);
      upperOp = u" < ";
    } else {
      upper = EncodeSQLDateTime(dialog, upper, c.FieldName);
    }
  } else if (IsIntegerType(type) || IsFloatType(type) || type == ftBoolean) {
    if (!lower.empty()) EncodeValue(dialog, type, fieldExpr, lower);
    if (!upper.empty()) EncodeValue(dialog, type, fieldExpr, upper);
    if (!c.MinValue.empty()) lines.push_back(u"(" + fieldExpr + lowerOp + NumberLiteral(lower, type) + u")");
    if (hasUpper) {
      if (!lines.empty()) lines.push_back(u" and");
      lines.push_back(u"(" + fieldExpr + upperOp + NumberLiteral(upper, type) + u")");
    }
    // Numbers are written without quotes and so end here; the code below quotes its bounds.
    return lines;
  } else {
    // A range on any other type puts nothing into the filter text.
    return lines;
  }
  EncodeValue(dialog, type, fieldExpr, lower);
  EncodeValue(dialog, type, fieldExpr, upper);
  // Whether there is a lower term depends on the criterion's own text, not on what the handler
  // made of it.
  if (!c.MinValue.empty()) lines.push_back(u"(" + fieldExpr + lowerOp + Quoted(lower) + u")");
  if (hasUpper) {
    if (!lines.empty()) lines.push_back(u" and");
    lines.push_back(u"(" + fieldExpr + upperOp + Quoted(upper) + u")");
  }
  return lines;
}

using Encoder = String (*)(WORD y, WORD m, WORD d, TkfQueryFormatDateMode mode);

String DatePart(WORD y, WORD m, WORD d, TkfQueryFormatDateMode mode) {
  // Parts are written without leading zeros: 5 March 2024 is 3/5/2024 in the default order.
  const String ys = IntToStr(static_cast<int>(y)), ms = IntToStr(static_cast<int>(m)), ds = IntToStr(static_cast<int>(d));
  switch (mode) {
    case qfdDayMonthYear: return ds + u"/" + ms + u"/" + ys;
    case qfdYearMonthDay: return ys + u"/" + ms + u"/" + ds;
    default: return ms + u"/" + ds + u"/" + ys;
  }
}

String TimePart(TDateTime value) {
  WORD h, n, s, ms;
  DecodeTime(value, h, n, s, ms);
  return IntToStr(static_cast<int>(h)) + u":" + IntToStr(static_cast<int>(n)) + u":" + IntToStr(static_cast<int>(s));
}

// kind 0 writes the date, 1 the time and 2 both. An empty text gives an empty result without
// calling the handler, which keeps an open bound open; a text that does not read as a date or time
// raises the conversion error.
String Encode(TkfFilterDialog* dialog, const String& text, const String& fieldName, int kind) {
  if (text.empty()) return String();
  const TDateTime value = kind == 1 ? StrToTime(text) : StrToDateTime(text);
  WORD y, m, d;
  DecodeDate(value, y, m, d);
  String result;
  if (kind == 0) result = DatePart(y, m, d, dialog->QueryFormatDateMode);
  if (kind == 1) result = TimePart(value);
  if (kind == 2) result = DatePart(y, m, d, dialog->QueryFormatDateMode) + u" " + TimePart(value);
  // The handler gets the finished text last, and what it leaves there is returned.
  if (dialog->OnEncodeDateTime) {
    const TkfDBFieldInfo* info = dialog->GetDBInfoForField(fieldName);
    dialog->OnEncodeDateTime(StrToDateTime(text), info ? info->FieldType : ftUnknown,
                             info ? info->LogicalFieldName : String(), result);
  }
  return result;
}

TkfTable* KeyflowTable(TDataSet* ds) { return dynamic_cast<TkfTable*>(ds); }

// The one value part of a start or anywhere criterion as the record handler
// tests it; false when it has several, none, or the null word.
bool SingleValuePart(const TkfFilterDialog* dialog, const TkfFieldInfo& c, String& part) {
  const TkfFieldOperators& ops = dialog->FieldOperators;
  const TkfCriterionOperator op = FindCriterionOperator(c.FilterValue, ops);
  if (!op.Operator.empty()) return false;
  int pos = 0;
  // The value is folded here for a comparison without case. A position of -1 afterwards means that
  // no further value follows.
  part = NextCriterionValue(c.CaseSensitive ? c.FilterValue : FoldCase(c.FilterValue), op.Operator, ops, pos);
  kfTrimBlanks(part);
  return pos == -1 && !part.empty() && AnsiCompareText(part, ops.GetNullChar()) != 0;
}

// What the record handler is sure of every record it accepts: the data set
// may leave out the rows that fail it before the handler reads them.
std::vector<TFilterRecordTerm> HandlerTerms(const TkfFilterDialog* dialog, TDataSet* ds) {
  // A criterion may be left out, as the handler still tests it, but a term stricter than the
  // handler would lose records. Doubtful cases are therefore skipped.
  std::vector<TFilterRecordTerm> terms;
  // A handler of the program's may accept what the criteria do not.
  if (dialog->OnAcceptFilterRecord) return terms;
  for (const TkfFieldInfo& c : dialog->FieldInfo) {
    if (c.NonMatching) continue;
    TField* f = ds->FindField(c.FieldName);
    if (!f || f->GetFieldKind() != fkData) continue;
    const TFieldType type = f->GetDataType();
    TFilterRecordTerm term;
    term.FieldName = f->GetFieldName();
    if (c.MatchType == fdMatchStart || c.MatchType == fdMatchAny) {
      const bool memo = dynamic_cast<TBlobField*>(f) != nullptr;
      // Of the blob fields, plain memos without rich text qualify; of the others, text fields.
      if (memo ? (type != ftMemo && type != ftWideMemo) || kfIsRichEditField(f, false) : !IsTextType(type)) continue;
      if (!SingleValuePart(dialog, c, term.Text)) continue;
      term.Kind = c.MatchType == fdMatchStart ? TFilterRecordTerm::Starts : TFilterRecordTerm::Contains;
      term.CaseInsensitive = !c.CaseSensitive;
    } else if (c.MatchType == fdMatchRange) {
      const bool integers = type == ftSmallint || type == ftInteger || type == ftWord || type == ftLargeint ||
                            type == ftAutoInc;
      if (!integers && type != ftFloat && type != ftCurrency) continue;
      term.Kind = TFilterRecordTerm::Range;
      term.Integers = integers;
      term.HasLow = !c.MinValue.empty();
      term.HasHigh = !c.MaxValue.empty();
      if (!term.HasLow && !term.HasHigh) continue;
      // The bounds as the handler reads them; one it cannot read leaves the rows to it.
      try {
        // Floating-point bounds are widened by the rounding tolerance: 1.5 to 2 with 0.01 becomes
        // 1.49 to 2.01. Integer bounds are taken as they are.
        const double eps = integers ? 0.0 : std::fabs(dialog->Rounding.Epsilon);
        auto read = [&](const String& s) { return integers ? static_cast<double>(StrToInt(s)) : StrToFloat(s); };
        if (term.HasLow) term.Low = read(c.MinValue) - eps;
        if (term.HasHigh) term.High = read(c.MaxValue) + eps;
      } catch (const Exception&) {
        continue;
      }
    } else {
      continue;
    }
    terms.push_back(std::move(term));
  }
  return terms;
}

// The closures hold plain pointers to the dialog, its form and the data set, so they must not be
// called after one of these is gone; ClearFilterHandler removes them.
void InstallHandler(TkfFilterDialog* dialog, TDataSet* ds) {
  TkfDummyForm* form = dialog->DummyForm();
  if (TkfTable* table = KeyflowTable(ds))
    table->SetOnFilter([form](TkfTable* t, bool& accept) { form->OnFilterEvent(t, accept); });
  else
    ds->SetFilterRecordHandler([form](TDataSet* d, bool& accept) { form->OnFilterEvent(d, accept); },
                               [dialog, ds] { return HandlerTerms(dialog, ds); });
}

// Posts (or cancels) an edited record and remembers the current one.
TBookmark PrepareRefilter(TDataSet* ds) {
  // A closed data set gives an empty bookmark, which RestoreCurrent takes as nothing to restore.
  if (!ds->GetActive()) return TBookmark();
  ds->CheckBrowseMode();
  return ds->GetBookmark();
}

void RestoreCurrent(TDataSet* ds, const TBookmark& bookmark) {
  if (bookmark.empty() || !ds->GetActive()) return;
  try {
    if (ds->BookmarkValid(bookmark)) ds->GotoBookmark(bookmark);
  } catch (const Exception&) {
    // The record no longer passes the filter: the data set stays on its first record.
  }
}

// The upper end of an index range of texts that start with `value`: the
// value padded with the highest character, so that every key starting with
// it (umlauts, emoji and all) lies below, and the next prefix above.
String IndexRangeUpper(int size, const String& value) {
  String upper = value;
  // With a size of 5, "ab" gets three such characters; a value that already fills the size stays
  // as it is.
  for (int i = static_cast<int>(value.size()); i < size; ++i) upper += u"\U0010FFFF";
  return upper;
}

bool IsTextField(TObject* field) {
  auto* f = dynamic_cast<TField*>(field);
  return f && IsTextType(f->GetDataType());
}

// Sets the range of one criterion on the table's current index; true when one was set.
bool SetCriterionRange(TkfTable* table, const TkfFieldInfo& c, const TkfFieldOperators& ops, int size) {
  if (c.MatchType == fdMatchExact || c.MatchType == fdMatchStart) {
    // The value as the record handler reads it: without its quotes; the
    // null word stands for an empty field, which no range finds.
    const std::vector<String> parts = kfCriterionParts(c.FilterValue, String(), ops);
    const String value = parts.empty() ? String() : parts.front();
    if (value.empty() || kfEqualIgnoreCase(value, ops.GetNullChar())) return false;
    if (c.MatchType == fdMatchExact) {
      kfGetVariableWithParams2(table, u"SetRange", {TVarRec(value)}, {TVarRec(value)});
      return true;
    }
    // The padded upper end makes sense for text keys, so a start match on another type gets no
    // range.
    if (!IsTextField(kfGetVariableObject(table, u"IndexFields", 0))) return false;
    kfGetVariableWithParams2(table, u"SetRange", {TVarRec(value)}, {TVarRec(IndexRangeUpper(size, value))});
    return true;
  }
  if (c.MatchType != fdMatchRange || (c.MinValue.empty() && c.MaxValue.empty())) return false;
  const bool text = IsTextField(kfGetVariableObject(table, u"IndexFields", 0));
  const String upper = text ? IndexRangeUpper(size, c.MaxValue) : c.MaxValue;
  if (!c.MinValue.empty() && !c.MaxValue.empty()) {
    kfGetVariableWithParams2(table, u"SetRange", {TVarRec(c.MinValue)}, {TVarRec(upper)});
  } else if (!c.MinValue.empty()) {
    kfGetVariableWithParams2(table, u"kfSetRangeStart", {TVarRec(c.MinValue)}, {});
  } else {
    // This order opens the lower end: nothing is assigned after SetRangeStart, the value assigned
    // after SetRangeEnd becomes the upper bound, and ApplyRange puts both into effect.
    kfSetVariable(table, u"SetRangeStart", Variant());
    kfSetVariable(table, u"SetRangeEnd", Variant());
    if (auto* f = dynamic_cast<TField*>(kfGetVariableObject(table, u"IndexFields", 0))) f->SetAsString(upper);
    kfSetVariable(table, u"ApplyRange", Variant());
  }
  return true;
}

// True when SetCriterionRange would set a range for the criterion on the
// table's current index.
bool CriterionSetsRange(TkfTable* table, const TkfFieldInfo& c, const TkfFieldOperators& ops) {
  // These tests mirror SetCriterionRange and must change with it: on a true result ApplyIndexRange
  // keeps the old range in place, expecting the new one to replace it.
  if (c.MatchType == fdMatchExact || c.MatchType == fdMatchStart) {
    const std::vector<String> parts = kfCriterionParts(c.FilterValue, String(), ops);
    const String value = parts.empty() ? String() : parts.front();
    if (value.empty() || kfEqualIgnoreCase(value, ops.GetNullChar())) return false;
    return c.MatchType == fdMatchExact || IsTextField(kfGetVariableObject(table, u"IndexFields", 0));
  }
  return c.MatchType == fdMatchRange && !(c.MinValue.empty() && c.MaxValue.empty());
}

// A criterion the index range may serve: not negated, bounds included, no operator in its value.
bool RangeCandidate(const TkfFilterDialog* dialog, const TkfFieldInfo& c) {
  if (c.NonMatching || c.MinExclusive || c.MaxExclusive) return false;
  return c.MatchType == fdMatchRange || FindCriterionOperator(c.FilterValue, dialog->FieldOperators).Operator.empty();
}

int FirstIndexFieldSize(TkfTable* table) {
  auto* f = dynamic_cast<TField*>(kfGetVariableObject(table, u"IndexFields", 0));
  // Without an index field the size is 0, and IndexRangeUpper then adds nothing.
  return f ? f->GetSize() : 0;
}

}  // namespace

void ApplyIndexRange(TkfFilterDialog* dialog) {
  TkfTable* table = KeyflowTable(dialog->GetPrimaryDataSet());
  // A detail table is left alone, as its range follows the master record.
  if (!table || kfGetMasterSource(table)) return;
  const bool activeIndex = dialog->FilterOptimization == fdUseActiveIndex &&
                           kfGetVariable(table, u"INDEXFIELDCOUNT").AsInteger() > 0;
  // On the active index a new range takes the old one's place: the whole
  // table need not be shown in between.
  bool replaced = false;
  if (dialog->FRangeApplied && activeIndex) {
    const String indexField = kfGetVariable(table, u"indexFieldName").AsString();
    for (TkfFieldInfo& c : dialog->FieldInfo) {
      if (!RangeCandidate(dialog, c)) continue;
      // The name found by the label is stored in the criterion, so later steps need no second
      // search.
      if (c.FieldName.empty()) c.FieldName = kfFieldNameOfDisplayLabel(table, c.DisplayLabel);
      if (kfEqualIgnoreCase(indexField, c.FieldName) && CriterionSetsRange(table, c, dialog->FieldOperators)) {
        replaced = true;
        break;
      }
    }
  }
  // An old range is cancelled even when optimization is now off, which is why the test for fdNone
  // comes after it.
  if (dialog->FRangeApplied && !replaced) {
    dialog->SkipClearFieldInfo = true;
    kfSetVariable(table, u"FastCancelRange", Variant());
    dialog->SkipClearFieldInfo = false;
    dialog->FRangeApplied = false;
  }
  if (dialog->FilterOptimization == fdNone) return;
  if (dialog->FilterOptimization == fdUseActiveIndex && !activeIndex) return;
  for (TkfFieldInfo& c : dialog->FieldInfo) {
    if (!RangeCandidate(dialog, c)) continue;
    if (c.FieldName.empty()) c.FieldName = kfFieldNameOfDisplayLabel(table, c.DisplayLabel);
    if (dialog->FilterOptimization == fdUseActiveIndex) {
      if (!kfEqualIgnoreCase(kfGetVariable(table, u"indexFieldName").AsString(), c.FieldName)) continue;
    } else {
      // An index of the wanted case is tried first, then one of the other case; "?" stands for
      // none found. Range criteria begin with an index that ignores case.
      const bool firstCase = c.MatchType == fdMatchRange ? false : c.CaseSensitive;
      auto find = [&](bool caseSensitive) {
        const Variant v = kfGetVariableWithParams(table, u"FieldsToIndexWithCase",
                                                  Variant(std::vector<Variant>{c.FieldName, caseSensitive}));
        return v.IsEmpty() || v.IsNull() ? String(u"?") : v.AsString();
      };
      String index = find(firstCase);
      if (index == u"?") index = find(!firstCase);
      if (index == u"?") continue;
      kfSetVariable(table, u"IndexName", index);
    }
    // One criterion gets the range and the loop ends; if this one gives none, the next is tried.
    if (SetCriterionRange(table, c, dialog->FieldOperators, FirstIndexFieldSize(table))) {
      dialog->FRangeApplied = true;
      return;
    }
  }
}

// With different separators a time shows by its separator. If both are the same, the text is read,
// and a fraction of a day means a time; midnight then counts as no time.
bool kfHasTimePart(const String& text) {
  if (FormatSettings.DateSeparator != FormatSettings.TimeSeparator)
    return text.find(FormatSettings.TimeSeparator) != String::npos;
  const TDateTime value = StrToDateTime(text);
  return value != static_cast<double>(static_cast<long long>(value));
}

// Gives an upper limit, by code unit, for the texts that start with the prefix: "Abc" gives "Abd".
// Last units of FFFF cannot be raised and are dropped; an empty result means that there is no such
// limit.
String kfNextPrefix(const String& prefix) {
  String s = prefix;
  while (!s.empty() && s.back() == 0xFFFF) s.pop_back();
  if (s.empty()) return s;
  s.back() = static_cast<Char>(s.back() + 1);
  return s;
}

String kfNumberLiteral(const String& text, TFieldType type) { return NumberLiteral(text, type); }

String GetSQLUpperFunction(const TkfFilterDialog* dialog) {
  return dialog->SQLUpperString.empty() ? String(u"Upper") : dialog->SQLUpperString;
}

String EncodeSQLDate(TkfFilterDialog* dialog, const String& text, const String& fieldName) {
  return Encode(dialog, text, fieldName, 0);
}
String EncodeSQLTime(TkfFilterDialog* dialog, const String& text, const String& fieldName) {
  return Encode(dialog, text, fieldName, 1);
}
String EncodeSQLDateTime(TkfFilterDialog* dialog, const String& text, const String& fieldName) {
  return Encode(dialog, text, fieldName, 2);
}

// False means no data set, or a field that was not found, whose name is then in missing; lines is
// empty in both cases. True with empty lines means that no criterion could be written as text.
bool kfBuildFilterLines(TkfFilterDialog* dialog, std::vector<String>& lines, String& missing) {
  lines.clear();
  TDataSet* ds = dialog->GetPrimaryDataSet();
  if (!ds) return false;
  for (const TkfFieldInfo& c : dialog->FieldInfo) {
    if (c.MatchType != fdMatchStart && c.MatchType != fdMatchAny && c.MatchType != fdMatchExact &&
        c.MatchType != fdMatchRange)
      continue;  // checked by the record handler only
    TField* f = ds->FindField(c.FieldName);
    if (!f) {
      missing = FieldExpression(dialog, c.FieldName);
      lines.clear();
      return false;
    }
    if (dynamic_cast<TBlobField*>(f) || f->GetLookup() || f->GetCalculated()) continue;
    std::vector<String> term;
    bool negate = false;
    if (c.MatchType == fdMatchRange) {
      term = RangeLines(dialog, c, f);
    } else {
      const String t = ValueTerm(dialog, c, f);
      if (!t.empty()) term.push_back(t);
      negate = c.NonMatching;
    }
    if (term.empty()) continue;
    // Joiners stand only between the terms written.
    if (!lines.empty())
      lines.push_back(negate ? u"  and not" : u" and");
    else if (negate)
      lines.push_back(u"  not");
    // A negated second criterion gives the lines (A=1), and not, (B=2); "not" applies to the whole
    // term because of its parentheses.
    lines.insert(lines.end(), term.begin(), term.end());
  }
  return true;
}

String kfJoinFilterLines(const std::vector<String>& lines) {
  String text;
  for (const String& l : lines) text += u" " + l;
  return text;
}

bool ApplyFilterText(TkfFilterDialog* dialog) {
  TDataSet* ds = dialog->GetPrimaryDataSet();
  if (!ds) return false;
  std::vector<String> lines;
  String missing;
  // Conversion errors from a bad number or date leave the function here, while the data set is
  // still untouched.
  if (!kfBuildFilterLines(dialog, lines, missing)) {
    MessageDlg(u"Field Name not found in referenced tables. \r" + missing, mtWarning, TMsgDlgButtons{mbOK});
    return false;
  }
  const String text = kfJoinFilterLines(lines);
  // The bookmark has to be taken before the data set closes below.
  const TBookmark current = PrepareRefilter(ds);
  dialog->SkipClearFieldInfo = true;
  ds->SetActive(false);
  dialog->SkipClearFieldInfo = false;
  const TCursor oldCursor = Screen ? Screen->GetCursor() : crDefault;
  if (Screen) Screen->SetCursor(crHourGlass);
  try {
    ds->SetFiltered(false);
    ds->SetFilter(text);
    ds->SetFiltered(true);
    const TkfDatasetFilterType type = dialog->FilterPropertyOptions.DatasetFilterType;
    // A handler from an earlier filter must not test the rows that opening reads; ApplyLocalFilter
    // installs the new one afterwards.
    if (type == fdUseOnFilter || type == fdUseBothFilterTypes) ClearFilterHandler(dialog);
    ds->SetActive(true);
  } catch (const Exception&) {
    if (Screen) Screen->SetCursor(oldCursor);
    String message = u"Unable to Execute Filter:\r";
    for (const String& l : lines) message += l + u"\r";
    // The data set is opened again without a filter text, so a refused text leaves it open and
    // unfiltered, and the message lists the lines that were tried.
    ds->SetFiltered(false);
    ds->SetFilter(String());
    ds->SetActive(true);
    MessageDlg(message, mtWarning, TMsgDlgButtons{mbOK});
    return false;
  }
  RestoreCurrent(ds, current);
  return true;
}

// Has to tell tables from other data sets in the same way as InstallHandler, or the handler would
// stay.
void ClearFilterHandler(TkfFilterDialog* dialog) {
  TDataSet* ds = dialog->GetPrimaryDataSet();
  if (!ds) return;
  if (TkfTable* table = KeyflowTable(ds))
    table->SetOnFilter(nullptr);
  else
    ds->SetOnFilterRecord(nullptr);
}

bool ApplyLocalFilter(TkfFilterDialog* dialog) {
  TDataSet* ds = dialog->GetPrimaryDataSet();
  if (!ds) return false;
  const TkfDatasetFilterType type = dialog->FilterPropertyOptions.DatasetFilterType;
  if (type == fdUseFilterProp || type == fdUseBothFilterTypes) {
    if (!ApplyFilterText(dialog)) {
      // The old handler goes too, so that it does not go on testing records when the filter could
      // not be applied.
      ClearFilterHandler(dialog);
      return false;
    }
  }
  if (type == fdUseFilterProp) return true;
  // Opened before the check, as the fields may not exist until then.
  if (!ds->GetActive()) ds->Open();
  // A criterion the handler cannot read would fail on every record: no handler then.
  for (TkfFieldInfo& c : dialog->FieldInfo) {
    if (!ds->FindField(c.FieldName)) {
      const String byLabel = kfFieldNameOfDisplayLabel(ds, c.DisplayLabel);
      if (!byLabel.empty()) c.FieldName = byLabel;
    }
    if (ds->FindField(c.FieldName)) continue;
    ClearFilterHandler(dialog);
    MessageDlg(u"Field Name not found in referenced tables. \r" +
                   (dialog->FilterPropertyOptions.UseBracketsAroundFields ? u"[" + c.FieldName + u"]" : c.FieldName),
               mtWarning, TMsgDlgButtons{mbOK});
    return false;
  }
  const TBookmark current = PrepareRefilter(ds);
  const bool hasOnFilter = KeyflowTable(ds) != nullptr;
  ClearFilterHandler(dialog);
  // Done before the test for missing criteria, so that a range from the last filter goes away even
  // when no criterion is left.
  if (hasOnFilter) ApplyIndexRange(dialog);
  if (dialog->FieldInfo.empty() && dialog->OnFilterPropertyOptions.Contains(fdClearWhenNoCriteria)) {
    ds->SetFiltered(false);
    return true;
  }
  // A filtered data set reads its rows again when its handler changes: once is enough.
  const bool refiltersOnHandler =
      !hasOnFilter && dynamic_cast<TBDEDataSet*>(ds) && ds->GetActive() && ds->GetFiltered();
  InstallHandler(dialog, ds);
  // Switching the filter off and on makes the data set read its rows again with the new handler. A
  // TkfTable skips this unless it also inherits from TClientDataSet.
  if ((!hasOnFilter || kfObjectInheritsFrom(ds, u"TClientDataSet")) && !refiltersOnHandler) {
    dialog->SkipClearFieldInfo = true;
    ds->SetFiltered(false);
    ds->SetFiltered(true);
    dialog->SkipClearFieldInfo = false;
  }
  RestoreCurrent(ds, current);
  return true;
}
