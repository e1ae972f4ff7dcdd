// Record filters the engine evaluates itself: the filter text of a dataset
// ("[Name] = 'Sm*' and not (Qty >= 5)"), and the engine's filter buffer, a
// tree of comparisons in one block of memory. Both become one expression
// tree whose fields are resolved by name when it is made.
#pragma once
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/data/DB.h"

struct TFilterNode;

class TFilterExpression {
 public:
  TFilterExpression();
  TFilterExpression(TFilterExpression&&) noexcept;
  TFilterExpression& operator=(TFilterExpression&&) noexcept;
  ~TFilterExpression();

  // The filter text: field names bare or in brackets, texts in single quotes
  // ('' for a quote, * at either end as a wildcard with = and <>), numbers,
  // = <> < > <= >=, + - * /, and, or, not, like ('%', '_'), is [not] null,
  // Upper() and Lower(). A text compared with a date or time field is read as
  // m/d/yyyy [h:n:s], yyyy/m/d, d.m.yyyy or h:n:s. Raises EDBEngineError
  // (filter syntax) with the position of the fault, or "field not found".
  static TFilterExpression Parse(const String& text, const TFieldDefs& defs);
  // The engine's filter buffer of `length` bytes: a 10-byte header, 14-byte
  // nodes and a pool of literals. Raises EDBEngineError (filter syntax) with
  // the offset of a node it cannot read.
  static TFilterExpression FromBuffer(const BYTE* data, std::size_t length, const TFieldDefs& defs);

  // True when the record (data values in definition order) passes.
  bool Accepts(const TRecordBuffer& record) const;
  // The slots of the fields the expression reads, each once, in ascending order.
  std::vector<int> Slots() const;

 private:
  std::unique_ptr<TFilterNode> FRoot;
};

// The engine's decimal: precision, sign and places, then the digits packed
// two to a byte, high nibble first, the last `places` of them after the point.
struct TBcd {
  BYTE Precision = 0;
  BYTE SignSpecialPlaces = 0;  // bit 7: negative; bits 0-5: places
  BYTE Fraction[32] = {};
};
static_assert(sizeof(TBcd) == 34);

// False when the value does not fit the precision.
bool DoubleToBcd(double value, int precision, int places, TBcd& bcd);
// False when the digits are no decimal digits or the precision is out of range.
bool BcdToDouble(const TBcd& bcd, double& value);
