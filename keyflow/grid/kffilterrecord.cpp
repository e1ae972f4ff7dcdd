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
#include "platform/vcl/ComCtrls.h"

namespace {

bool StartsWith(const String& text, const String& part) { return text.compare(0, part.size(), part) == 0; }
bool EndsWith(const String& text, const String& part) {
  return text.size() >= part.size() && text.compare(text.size() - part.size(), part.size(), part) == 0;
}

}  // namespace

ORV_CLASS_IMPL(TkfDummyForm, TComponent)

TkfDummyForm::TkfDummyForm(TComponent* owner) : TComponent(owner) {}
TkfDummyForm::~TkfDummyForm() {
  delete FTempRichEdit;
  delete FMemoryStream;
}

bool TkfDummyForm::IsNullValue(const String& token, const String& value, const String& nullStr) {
  return value.empty() && AnsiCompareText(token, nullStr) == 0;
}

void TkfDummyForm::OnFilterEvent(TDataSet* table, bool& accept) {
  DataSet = table;
  accept = true;
  bool defaultFiltering = true;
  DlgComponent->DoAcceptFilterRecord(table, accept, defaultFiltering);
  if (!accept || !defaultFiltering) return;
  for (std::size_t i = 0; i < DlgComponent->FieldInfo.size(); ++i) {
    TkfFieldInfo& c = DlgComponent->FieldInfo[i];
    if (c.FieldName.empty()) c.FieldName = kfFieldNameOfDisplayLabel(table, c.DisplayLabel);
    accept = CheckFilterField(static_cast<int>(i));
    if (c.NonMatching && c.MatchType != fdMatchRange) accept = !accept;
    if (!accept) break;
  }
}

TParam* TkfDummyForm::GetFilterField(const String& fieldName) {
  if (TkfTable* table = dynamic_cast<TkfTable*>(DataSet)) return table->kfFilterField(fieldName);
  TField* f = DataSet->FindField(fieldName);
  if (!f) throw EDatabaseError(Format(SFieldNotFound, {fieldName}));
  // The value is kept whole and typed, whatever its length.
  const TFieldType type = f->GetDataType() == ftTimeStamp ? ftDateTime : f->GetDataType();
  FFilterParam.SetData(type, f->GetValue());
  return &FFilterParam;
}

bool TkfDummyForm::CheckFilterField(int index) {
  TkfFieldInfo& c = DlgComponent->FieldInfo[static_cast<std::size_t>(index)];
  if (c.FieldName.empty() || !DataSet->FindField(c.FieldName)) {
    const String byLabel = kfFieldNameOfDisplayLabel(DataSet, c.DisplayLabel);
    if (!byLabel.empty()) c.FieldName = byLabel;
  }
  TField* f = DataSet->FindField(c.FieldName);
  if (!f) throw EDatabaseError(Format(SFieldNotFound, {c.FieldName}));
  if (c.MatchType == fdMatchRange) return CheckRange(f, index);
  if (dynamic_cast<TBlobField*>(f)) return CheckMemo(f, index);
  return CheckText(f, index);
}

// Tests the parts of a value criterion against a text: start, anywhere, exact, end.
namespace {
bool MatchParts(TkfDummyForm* form, TkfFilterDialog* dlg, const TkfFieldInfo& c, const String& text, TFieldType type, bool memo) {
  const TkfCriterionOperator op = FindCriterionOperator(c.FilterValue, dlg->FieldOperators);
  String value = c.FilterValue;
  if (!c.CaseSensitive) value = AnsiUpperCase(value);
  bool result = !op.IsOr;
  if (c.MatchType == fdMatchKeyword || c.MatchType == fdMatchNone) return result;
  const String nullMarker = memo ? (text.empty() ? String() : String(u"not null")) : text;
  int pos = 0;
  while (pos != -1) {
    String part = NextCriterionValue(value, op.Operator, dlg->FieldOperators, pos);
    kfTrimBlanks(part);
    const bool isNull = TkfDummyForm::IsNullValue(part, nullMarker, dlg->FieldOperators.GetNullChar());
    bool match = false;
    switch (c.MatchType) {
      case fdMatchStart: match = StartsWith(text, part); break;
      case fdMatchAny: match = text.find(part) != String::npos; break;
      case fdMatchExact: match = memo ? text == part : form->ValuesEqual(part, text, type); break;
      case fdMatchEnd: match = EndsWith(text, part); break;
      default: break;
    }
    if (op.IsOr) {
      if (isNull || match) return true;
    } else if (!isNull && !match) {
      return false;
    }
  }
  return result;
}
}  // namespace

bool TkfDummyForm::CheckMemo(TField* f, int index) {
  const TkfFieldInfo& c = DlgComponent->FieldInfo[static_cast<std::size_t>(index)];
  String text = GetFilterField(c.FieldName)->GetAsString();
  // Rich text is tested as the text a reader sees.
  if (!text.empty() && kfIsRichEditField(f, false)) {
    kfRichTextToPlainText(nullptr, text, FMemoryStream, FTempRichEdit);
    while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n')) text.pop_back();
  }
  if (!c.CaseSensitive) text = AnsiUpperCase(text);
  return MatchParts(this, DlgComponent, c, text, f->GetDataType(), true);
}

bool TkfDummyForm::CheckText(TField* f, int index) {
  const TkfFieldInfo& c = DlgComponent->FieldInfo[static_cast<std::size_t>(index)];
  TParam* p = GetFilterField(c.FieldName);
  String text;
  switch (f->GetDataType()) {
    case ftDate: text = p->IsNull() ? String() : DateToStr(p->GetAsDateTime()); break;
    case ftTime: text = p->IsNull() ? String() : TimeToStr(p->GetAsDateTime()); break;
    case ftDateTime:
    case ftTimeStamp: text = p->IsNull() ? String() : DateTimeToStr(p->GetAsDateTime()); break;
    default: text = p->GetAsString(); break;
  }
  if (!c.CaseSensitive) text = AnsiUpperCase(text);
  return MatchParts(this, DlgComponent, c, text, f->GetDataType(), false);
}

bool TkfDummyForm::CheckRange(TField* f, int index) {
  const TkfFieldInfo& c = DlgComponent->FieldInfo[static_cast<std::size_t>(index)];
  TParam* p = GetFilterField(c.FieldName);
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
      if (!c.CaseSensitive) text = AnsiUpperCase(text), lower = AnsiUpperCase(lower), upper = AnsiUpperCase(upper);
      if (hasMin && (c.MinExclusive ? text <= lower : text < lower)) return false;
      if (hasMax && c.MaxExclusive && text >= upper) return false;
      if (hasMax && !c.MaxExclusive) {
        // Every text that starts with the upper bound is inside the range.
        const String next = kfNextPrefix(upper);
        if (!next.empty() && text >= next) return false;
      }
      return true;
    }
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint: {
      Int64 v = 0;
      TryStrToInt64(p->GetAsString(), v);
      if (hasMin && (c.MinExclusive ? v <= StrToInt(c.MinValue) : v < StrToInt(c.MinValue))) return false;
      if (hasMax && (c.MaxExclusive ? v >= StrToInt(c.MaxValue) : v > StrToInt(c.MaxValue))) return false;
      return true;
    }
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd: {
      const double v = p->GetAsFloat(), eps = DlgComponent->Rounding.Epsilon;
      if (hasMin && (c.MinExclusive ? v - eps <= StrToFloat(c.MinValue) : v + eps < StrToFloat(c.MinValue)))
        return false;
      if (hasMax && (c.MaxExclusive ? v + eps >= StrToFloat(c.MaxValue) : v - eps > StrToFloat(c.MaxValue)))
        return false;
      return true;
    }
    case ftDate:
    case ftTime: {
      const TDateTime v = p->GetAsDateTime();
      auto read = [&](const String& s) { return type == ftDate ? StrToDate(s) : StrToTime(s); };
      if (hasMin && (c.MinExclusive ? read(c.MinValue) >= v : read(c.MinValue) > v)) return false;
      if (hasMax && (c.MaxExclusive ? read(c.MaxValue) <= v : read(c.MaxValue) < v)) return false;
      return true;
    }
    case ftDateTime:
    case ftTimeStamp: {
      const TDateTime v = p->GetAsDateTime();
      if (hasMin && (c.MinExclusive ? StrToDateTime(c.MinValue) >= v : StrToDateTime(c.MinValue) > v)) return false;
      if (hasMax && c.MaxExclusive) {
        if (v >= StrToDateTime(c.MaxValue)) return false;
      } else if (hasMax) {
        const TDateTime m = StrToDateTime(c.MaxValue);
        if (!kfHasTimePart(c.MaxValue)) {
          if (v >= m + 1) return false;
        } else if (v > m) {
          return false;
        }
      }
      return true;
    }
    default: return true;
  }
}

bool TkfDummyForm::ValuesEqual(const String& part, const String& fieldText, TFieldType dataType) {
  if (part == fieldText) return true;
  if (dataType == ftString) return false;
  const bool partBlank = Trim(part).empty(), textBlank = Trim(fieldText).empty();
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
