// Comparison of field values for searching and ordering.
#include "platform/data/DBValue.h"

#include <algorithm>

#include "platform/rtl/SysUtilsStrings.h"

double TDataValue::ToFloat() const {
  if (IsInt()) return static_cast<double>(Int());
  if (IsFloat()) return Float();
  if (IsBool()) return Bool() ? 1.0 : 0.0;
  return 0.0;
}

namespace {
int KindRank(const TDataValue& v) {
  if (v.IsNull()) return 0;
  if (v.IsNumber()) return 1;
  if (v.IsString()) return 2;
  return 3;
}
int Sign(int v) { return (v > 0) - (v < 0); }
}  // namespace

int CompareDataValues(const TDataValue& a, const TDataValue& b, bool caseInsensitive) {
  const int ra = KindRank(a), rb = KindRank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  switch (ra) {
    case 0:
      return 0;
    case 1: {
      if (a.IsInt() && b.IsInt()) return (a.Int() > b.Int()) - (a.Int() < b.Int());
      const double x = a.ToFloat(), y = b.ToFloat();
      return (x > y) - (x < y);
    }
    case 2:
      return Sign(caseInsensitive ? AnsiCompareText(a.Str(), b.Str()) : AnsiCompareStr(a.Str(), b.Str()));
    default: {
      const TBytes &x = a.Bytes(), &y = b.Bytes();
      if (std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end())) return -1;
      return x == y ? 0 : 1;
    }
  }
}
