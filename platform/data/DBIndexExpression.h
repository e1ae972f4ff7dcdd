// dBase index expressions ("UPPER(NAME)+CITY", "DTOS(BORN)", "STR(QTY,5)")
// as the fields whose values order the rows the same way. A dBase key is
// the expression's text, character fields padded with blanks to their
// width, so a concatenation orders as its fields do one after the other,
// UPPER as its fields without regard to case, DTOS as its date and STR as
// its number (negative numbers below the others, as their values are).
// The engine keeps such an index as an index on those columns, every
// program that writes the table maintaining it, the expression in the
// index's comment (in an SQLite file a comment of the index's statement).
#pragma once
#include <vector>

#include "platform/data/DBFields.h"

struct TIndexExpressionPart {
  String Field;  // as the definitions name it
  bool CaseInsensitive = false;
};

// The fields an expression orders by. Field names are found among the
// definitions whatever their case. An expression outside the forms above
// (another function, a literal, an operator other than "+", "+" between a
// character term and a number or date, a memo or blob field, nesting deeper
// than 32) raises EDBEngineError EngineErrorNotSupported, naming the expression.
std::vector<TIndexExpressionPart> ParseIndexExpression(const String& expression, const TFieldDefs& defs);

// The comment that keeps the expression with an index, and the expression
// read back from such a comment or an SQLite index's statement (empty when
// it has none).
String IndexExpressionComment(const String& expression);
String IndexExpressionOfStatement(const String& sql);
