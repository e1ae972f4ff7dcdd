/*
 * Decides, record by record, whether a row passes the criteria held by a filter dialog.
 * OnFilterEvent stores the data set and runs CheckFilterField for each criterion until one fails;
 * that method finds the field and hands it to a range, memo or text test. Prepared splits a
 * criterion once and keeps the result in FPrepared. The tests read FPrepared by index without
 * checking it, so they rely on CheckFilterField having refreshed it first. FFilterParam and
 * FFolded are buffers shared by the tests, so their contents last only until the next value is
 * read or folded.
 */
#include "keyflow/grid/kffilterrecord.h"

#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/common/KFFieldSearch.h"
#include "keyflow/common/KFListFormats.h"
#include "keyflow/common/KFStrings.h"
#include "keyflow/common/Kftable.h"
#include "keyflow/grid/kffilterdialog.h"
#include "keyflow/grid/kflocalfilter.h"
#include "platform/data/DBConsts.h"
#include "platform/data/DBFields.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysConst.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnicodeCase.h"
#include "platform/vcl/ComCtrls.h"

namespace {

// compare stops at the end of text, so a text shorter than part is simply unequal. An empty part
// matches every text.
bool StartsWith(const String& text, const String& part) { return text.compare(0, part.size(), part) == 0; }
// The size test comes first because the sizes are unsigned: with a longer part, the subtraction
// would wrap to a huge offset.
bool EndsWith(const String& text, const String& part) {
  return text.size() >= part.size() && text.compare(text.size() - part.size(), part.size(), part) == 0;
}

}  // namespace

ORV_CLASS_IMPL(TkfDummyForm, TComponent)

TkfDummyForm::TkfDummyForm(TComponent* owner) : TComponent(owner) {}
// Both pointers stay null until a rich-text memo has been tested, and deleting null does nothing.
TkfDummyForm::~TkfDummyForm() {
  delete FTempRichEdit;
  delete FMemoryStream;
}

// Both conditions must hold: with the null word NULL, the token "null" and an empty value give
// true, while the same token with the value "x" gives false.
bool TkfDummyForm::IsNullValue(const String& token, const String& value, const String& nullStr) {
  return value.empty() && AnsiCompareText(token, nullStr) == 0;
}

void TkfDummyForm::OnFilterEvent(TDataSet* table, bool& accept) {
  DataSet = table;
  accept = true;
  bool defaultFiltering = true;
  // Runs before the criteria. If accept comes back false or defaultFiltering is cleared, that
  // answer stands and no criterion is tested.
  DlgComponent->DoAcceptFilterRecord(table, accept, defaultFiltering);
  if (!accept || !defaultFiltering) return;
  for (std::size_t i = 0; i < DlgComponent->FieldInfo.size(); ++i) {
    TkfFieldInfo& c = DlgComponent->FieldInfo[i];
    // The name found through the label is written back into the dialog's criterion, so later
    // records skip this search.
    if (c.FieldName.empty()) c.FieldName = kfFieldNameOfDisplayLabel(table, c.DisplayLabel);
    accept = CheckFilterField(static_cast<int>(i));
    // NonMatching reverses the finished result of a value criterion: a record that satisfies it is
    // turned away. A range ignores the flag.
    if (c.NonMatching && c.MatchType != fdMatchRange) accept = !accept;
    // The criteria are joined by AND, so the first failure settles the record.
    if (!accept) break;
  }
}

TParam* TkfDummyForm::GetFilterField(const String& fieldName) {
  // DataSet must be set by now, as OnFilterEvent does for each record. A TkfTable resolves the
  // name itself; the lookup and error below serve the other data sets.
  if (TkfTable* table = dynamic_cast<TkfTable*>(DataSet)) return table->kfFilterField(fieldName);
  TField* f = DataSet->FindField(fieldName);
  if (!f) throw EDatabaseError(Format(SFieldNotFound, {fieldName}));
  return FilterValue(f);
}

TParam* TkfDummyForm::FilterValue(TField* f) {
  if (TkfTable* table = dynamic_cast<TkfTable*>(DataSet)) return table->kfFilterField(f->GetFieldName());
  // The value is kept whole and typed, whatever its length.
  const TFieldType type = f->GetDataType() == ftTimeStamp ? ftDateTime : f->GetDataType();
  // ftTimeStamp goes in as ftDateTime; other types keep their own. Each call overwrites the one
  // param, so finish with one field's value before asking for the next.
  FFilterParam.SetData(type, f->GetValue());
  return &FFilterParam;
}

// Returns the cached form of a criterion, rebuilt when something it was made from has changed. The
// reference is good until FPrepared grows, because resize may move the entries.
TkfDummyForm::TPrepared& TkfDummyForm::Prepared(int index) {
  const std::size_t i = static_cast<std::size_t>(index);
  if (FPrepared.size() < DlgComponent->FieldInfo.size()) FPrepared.resize(DlgComponent->FieldInfo.size());
  TPrepared& p = FPrepared[i];
  const TkfFieldInfo& c = DlgComponent->FieldInfo[i];
  const TkfFieldOperators& ops = DlgComponent->FieldOperators;
  // This compares all that Parts and the parsed bounds depend on. NonMatching, MinExclusive and
  // MaxExclusive are missing on purpose: the tests read them from the criterion each time, so a
  // change there needs no rebuild. A new input to the cached data must be added here, or old
  // results stay in use.
  if (p.DataSet == DataSet && p.MatchType == c.MatchType && p.CaseSensitive == c.CaseSensitive &&
      p.FieldName == c.FieldName && p.Value == c.FilterValue && p.MinValue == c.MinValue &&
      p.MaxValue == c.MaxValue && p.OrWord == ops.GetOrChar() && p.AndWord == ops.GetAndChar() &&
      p.NullWord == ops.GetNullChar())
    return p;
  // Starting from an empty entry also clears BoundsRead and FieldIndex, so the bounds are parsed
  // and the field is looked up afresh.
  p = TPrepared();
  p.DataSet = DataSet;
  p.KeyflowTable = dynamic_cast<TkfTable*>(DataSet) != nullptr;
  p.MatchType = c.MatchType;
  p.CaseSensitive = c.CaseSensitive;
  p.FieldName = c.FieldName;
  p.Value = c.FilterValue;
  p.MinValue = c.MinValue;
  p.MaxValue = c.MaxValue;
  p.OrWord = ops.GetOrChar();
  p.AndWord = ops.GetAndChar();
  p.NullWord = ops.GetNullChar();
  if (c.MatchType != fdMatchRange) {
    const TkfCriterionOperator op = FindCriterionOperator(c.FilterValue, ops);
    p.IsOr = op.IsOr;
    // The value is folded as a whole before it is split, so its parts can be compared directly
    // with the folded field text.
    const String value = c.CaseSensitive ? c.FilterValue : FoldCase(c.FilterValue);
    int pos = 0;
    // pos starts at 0, so at least one part is stored, even for an empty value. The loop ends when
    // NextCriterionValue sets pos to -1.
    while (pos != -1) {
      String part = NextCriterionValue(value, op.Operator, ops, pos);
      kfTrimBlanks(part);
      p.Parts.push_back(std::move(part));
    }
  }
  return p;
}

bool TkfDummyForm::CheckFilterField(int index) {
  TkfFieldInfo& c = DlgComponent->FieldInfo[static_cast<std::size_t>(index)];
  TPrepared* p = &Prepared(index);
  TField* f = nullptr;
  // The remembered index is trusted only while it is in range and still leads to the same name. If
  // index 3 was found as "City" and now holds "Zip", the field is searched again.
  if (p->FieldIndex >= 0 && p->FieldIndex < DataSet->FieldCount()) {
    f = DataSet->Fields()[p->FieldIndex];
    if (f->GetFieldName() != p->FoundName) f = nullptr;
  }
  if (!f) {
    // A missing or unknown name falls back to the display label. The criterion keeps its old name
    // if the label finds nothing, so the error below can quote it.
    if (c.FieldName.empty() || !DataSet->FindField(c.FieldName)) {
      const String byLabel = kfFieldNameOfDisplayLabel(DataSet, c.DisplayLabel);
      if (!byLabel.empty()) c.FieldName = byLabel;
    }
    f = DataSet->FindField(c.FieldName);
    if (!f) throw EDatabaseError(Format(SFieldNotFound, {c.FieldName}));
    // The name may just have changed, which makes the entry stale. Calling Prepared again before
    // storing the index puts it in the rebuilt entry; stored earlier, it would be thrown away at
    // the next record.
    p = &Prepared(index);
    p->FieldIndex = f->GetIndex();
    p->FoundName = f->GetFieldName();
    p->Blob = dynamic_cast<TBlobField*>(f) != nullptr;
  }
  if (c.MatchType == fdMatchRange) return CheckRange(f, index);
  if (p->Blob) return CheckMemo(f, index);
  return CheckText(f, index);
}

// Tests the parts of a value criterion against a text: start, anywhere, exact, end.
namespace {
// With AND the result starts true and the first failing part ends it; with OR it starts false and
// the first match ends it. For the OR parts A and B and the exact text B, A misses, the loop goes
// on, and B returns true.
bool MatchParts(TkfDummyForm* form, const TkfFieldInfo& c, const std::vector<String>& parts, bool isOr,
                const String& nullWord, const String& text, bool fieldNull, TFieldType type, bool memo) {
  bool result = !isOr;
  // These two match types do not look at the parts: the answer is true unless the value was split
  // by OR.
  if (c.MatchType == fdMatchKeyword || c.MatchType == fdMatchNone) return result;
  for (const String& part : parts) {
    // The null word asks for a field without value, as "is NULL" does in
    // SQL: an empty text is a value, and no text is compared with the word.
    if (AnsiCompareText(part, nullWord) == 0) {
      // Reaching continue means the null word has not decided the matter: an OR still hopes for
      // another part, an AND has this one fulfilled.
      if (isOr && fieldNull) return true;
      if (!isOr && !fieldNull) return false;
      continue;
    }
    bool match = false;
    switch (c.MatchType) {
      case fdMatchStart: match = StartsWith(text, part); break;
      // An empty part is found in every text here, as it is at the start and at the end.
      case fdMatchAny: match = text.find(part) != String::npos; break;
      // A memo is compared as plain text; other fields go through ValuesEqual, which can also
      // compare by value.
      case fdMatchExact: match = memo ? text == part : form->ValuesEqual(part, text, type); break;
      case fdMatchEnd: match = EndsWith(text, part); break;
      default: break;
    }
    if (isOr) {
      if (match) return true;
    } else if (!match) {
      return false;
    }
  }
  return result;
}

// The text case-folded (every script), in a buffer kept from record to record.
const String& Folded(const String& text, String& buffer) {
  // The returned reference is to the buffer, so the next call with the same buffer overwrites it.
  buffer.assign(text);
  FoldCaseInPlace(buffer);
  return buffer;
}
}  // namespace

bool TkfDummyForm::CheckMemo(TField* f, int index) {
  const TkfFieldInfo& c = DlgComponent->FieldInfo[static_cast<std::size_t>(index)];
  const TPrepared& p = FPrepared[static_cast<std::size_t>(index)];
  String text = FilterValue(f)->GetAsString();
  // Rich text is tested as the text a reader sees.
  if (!text.empty() && kfIsRichEditField(f, false)) {
    // Line breaks left at the end are removed next: exact and end matches look at the last
    // character, so "abc" would fail against "abc" followed by CR LF.
    kfRichTextToPlainText(nullptr, text, FMemoryStream, FTempRichEdit);
    while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n')) text.pop_back();
  }
  return MatchParts(this, c, p.Parts, p.IsOr, p.NullWord, c.CaseSensitive ? text : Folded(text, FFolded),
                    f->IsNull(), f->GetDataType(), true);
}

bool TkfDummyForm::CheckText(TField* f, int index) {
  const TkfFieldInfo& c = DlgComponent->FieldInfo[static_cast<std::size_t>(index)];
  const TPrepared& pr = FPrepared[static_cast<std::size_t>(index)];
  const TFieldType type = f->GetDataType();
  String text;
  const String* read = &text;
  // A text field's text is read where it is, not copied for each record.
  const TDataValue* direct = nullptr;
  // A TkfTable is left out because its values come from its filter record, not from the field
  // itself.
  if (!pr.KeyflowTable && (type == ftString || type == ftFixedChar || type == ftWideString)) direct = &f->ValueRef();
  bool fieldNull = direct && direct->IsNull();
  if (direct && direct->IsString()) {
    // read now points into the field's own value. Folding works on a copy in FFolded, so the field
    // is left unchanged.
    read = &direct->Str();
  } else if (!fieldNull) {
    TParam* p = FilterValue(f);
    fieldNull = p->IsNull();
    // Dates and times are matched as the text these functions write, so an anywhere match for 12
    // finds that pair of digits in day, month, year or time alike. A null becomes empty text, not
    // a formatted date.
    switch (type) {
      case ftDate: text = p->IsNull() ? String() : DateToStr(p->GetAsDateTime()); break;
      case ftTime: text = p->IsNull() ? String() : TimeToStr(p->GetAsDateTime()); break;
      case ftDateTime:
      case ftTimeStamp: text = p->IsNull() ? String() : DateTimeToStr(p->GetAsDateTime()); break;
      default: text = p->GetAsString(); break;
    }
  }
  return MatchParts(this, c, pr.Parts, pr.IsOr, pr.NullWord, c.CaseSensitive ? *read : Folded(*read, FFolded),
                    fieldNull, type, false);
}

bool TkfDummyForm::CheckRange(TField* f, int index) {
  const TkfFieldInfo& c = DlgComponent->FieldInfo[static_cast<std::size_t>(index)];
  TPrepared& pr = FPrepared[static_cast<std::size_t>(index)];
  TParam* p = FilterValue(f);
  TFieldType type = f->GetDataType();
  if (type == ftAutoInc) type = ftInteger;
  const bool hasMin = !c.MinValue.empty(), hasMax = !c.MaxValue.empty();
  // An empty value lies outside every bounded range, as in the filter text.
  if (p->IsNull()) return !hasMin && !hasMax;
  switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString: {
      String text = p->GetAsString();
      String lower = c.MinValue, upper = c.MaxValue;
      if (!c.CaseSensitive) FoldCaseInPlace(text), FoldCaseInPlace(lower), FoldCaseInPlace(upper);
      if (hasMin && (c.MinExclusive ? text <= lower : text < lower)) return false;
      if (hasMax && c.MaxExclusive && text >= upper) return false;
      if (hasMax && !c.MaxExclusive) {
        // Every text that starts with the upper bound is inside the range.
        const String next = kfNextPrefix(upper);
        // If the next prefix after AB is AC, then ABZ passes and AC fails. An empty result means
        // there is no upper limit to test.
        if (!next.empty() && text >= next) return false;
      }
      return true;
    }
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint: {
      // The bounds are parsed for the first record with a value and then kept. Text that is no
      // number raises a conversion error, and as BoundsRead is set last, the next record tries
      // again.
      if (!pr.BoundsRead) {
        if (hasMin) pr.Min = StrToInt(c.MinValue);
        if (hasMax) pr.Max = StrToInt(c.MaxValue);
        pr.BoundsRead = true;
      }
      Int64 n = 0;
      TryStrToInt64(p->GetAsString(), n);
      const double v = static_cast<double>(n);
      if (hasMin && (c.MinExclusive ? v <= pr.Min : v < pr.Min)) return false;
      if (hasMax && (c.MaxExclusive ? v >= pr.Max : v > pr.Max)) return false;
      return true;
    }
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd: {
      if (!pr.BoundsRead) {
        if (hasMin) pr.Min = StrToFloat(c.MinValue);
        if (hasMax) pr.Max = StrToFloat(c.MaxValue);
        pr.BoundsRead = true;
      }
      const double v = p->GetAsFloat(), eps = DlgComponent->Rounding.Epsilon;
      // The tolerance widens an inclusive bound and tightens an exclusive one. With Epsilon 0.01
      // and a maximum of 10, 10.005 passes the inclusive test (9.995 is not above 10), while 9.995
      // fails the exclusive one (10.005 reaches 10).
      if (hasMin && (c.MinExclusive ? v - eps <= pr.Min : v + eps < pr.Min)) return false;
      if (hasMax && (c.MaxExclusive ? v + eps >= pr.Max : v - eps > pr.Max)) return false;
      return true;
    }
    case ftDate:
    case ftTime: {
      if (!pr.BoundsRead) {
        auto read = [&](const String& s) { return type == ftDate ? StrToDate(s) : StrToTime(s); };
        if (hasMin) pr.Min = read(c.MinValue);
        if (hasMax) pr.Max = read(c.MaxValue);
        pr.BoundsRead = true;
      }
      const TDateTime v = p->GetAsDateTime();
      if (hasMin && (c.MinExclusive ? pr.Min >= v : pr.Min > v)) return false;
      if (hasMax && (c.MaxExclusive ? pr.Max <= v : pr.Max < v)) return false;
      return true;
    }
    case ftDateTime:
    case ftTimeStamp: {
      if (!pr.BoundsRead) {
        if (hasMin) pr.Min = StrToDateTime(c.MinValue);
        if (hasMax) {
          pr.Max = StrToDateTime(c.MaxValue);
          // A maximum given without a time stands for that whole day, not for its midnight.
          pr.MaxWholeDay = !kfHasTimePart(c.MaxValue);
        }
        pr.BoundsRead = true;
      }
      const TDateTime v = p->GetAsDateTime();
      if (hasMin && (c.MinExclusive ? pr.Min >= v : pr.Min > v)) return false;
      if (hasMax && c.MaxExclusive) {
        if (v >= pr.Max) return false;
      } else if (hasMax) {
        if (pr.MaxWholeDay) {
          // TDateTime counts in days, so adding 1 gives the next midnight: with Max at 100, 100.6
          // passes and 101 fails. An exclusive maximum skips this and ends at Max itself.
          if (v >= pr.Max + 1) return false;
        } else if (v > pr.Max) {
          return false;
        }
      }
      return true;
    }
    // Types without a range test let every value through; null was settled above.
    default: return true;
  }
}

bool TkfDummyForm::ValuesEqual(const String& part, const String& fieldText, TFieldType dataType) {
  if (part == fieldText) return true;
  // For ftString only identical text counts, so "07" and "7" differ here, although they are equal
  // in an integer field.
  if (dataType == ftString) return false;
  const bool partBlank = Trim(part).empty(), textBlank = Trim(fieldText).empty();
  // Blank text is never read as a number or date. Two different blanks, such as "" and a single
  // space, are unequal too.
  if (partBlank != textBlank || partBlank) return false;
  if (DlgComponent && AnsiCompareText(part, DlgComponent->FieldOperators.GetNullChar()) == 0) return false;
  // A part that is no value of the type matches nothing.
  switch (dataType) {
    case ftSmallint:
    case ftInteger:
    case ftWord: {
      Integer a = 0, b = 0;
      return TryStrToInt(part, a) && TryStrToInt(fieldText, b) && a == b;
    }
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd: {
      double a = 0, b = 0;
      // Equality is exact here; the dialog's Epsilon is used for ranges only.
      return TryStrToFloat(part, a) && TryStrToFloat(fieldText, b) && a == b;
    }
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: {
      TDateTime a = 0, b = 0;
      bool ok = false;
      if (dataType == ftDate) ok = TryStrToDate(part, a) && TryStrToDate(fieldText, b);
      else if (dataType == ftTime) ok = TryStrToTime(part, a) && TryStrToTime(fieldText, b);
      else ok = TryStrToDateTime(part, a) && TryStrToDateTime(fieldText, b);
      return ok && a == b;
    }
    default: return false;
  }
}
