// Query modification of a filter dialog: the criteria become the lines of a
// WHERE condition, the condition goes into the query's SQL text (after the
// SQL as it was before the first change, so conditions never pile up), and
// the query is opened again so that the server does the filtering.
#pragma once
#include <functional>
#include <vector>

#include "platform/data/DBFields.h"
#include "platform/rtl/RtlString.h"

class TkfFilterDialog;
class TStrings;

// How the query's back end writes literals: a text, and a LIKE pattern.
// Both default to standard SQL: single quotes, a quote doubled.
struct TkfSQLLiterals {
  std::function<String(const String& text)> Text;
  std::function<String(const String& pattern)> Pattern;
  // A date, time or date-time of a column in the form the back end keeps in
  // that column (a day number, or ISO text where the column holds such
  // texts); unset, dates are written in the dialog's date order.
  std::function<String(TDateTime value, TFieldType type, const String& table, const String& column)> Date;
  static TkfSQLLiterals Standard();
};

// Builds the condition of the dialog's criteria and, with executeQuery, puts
// it into the query and opens it. The condition is checked before the query
// is touched: a criterion whose field is not searchable warns
// "TkfFilterDialog: Field not found (...)" and answers false with the query
// as it was; a number, date or time that cannot be read raises the
// conversion error. A query that refuses to open warns "Unable to Execute
// SQL:" with its lines, gets its previous statement back (opened again when
// it was open) and the error is raised again. Without executeQuery only the
// condition is built; the query is left alone.
bool ApplyQueryFilter(TkfFilterDialog* dialog, bool executeQuery, TStrings* returnWhereClause);

// The condition's lines: one term or joiner a line, joiners only between
// terms. Every value is a literal written by `literals`; numbers must be
// numbers. False when a criterion names no searchable field (`missing` gets
// its name).
bool kfBuildWhereLines(TkfFilterDialog* dialog, const TkfSQLLiterals& literals, std::vector<String>& lines,
                       String& missing);

// Puts the condition into SQL lines, line by line: before the first clause
// keyword outside parentheses, quotes and comments (a condition already
// there is wrapped: WHERE (old) And (new)), or at the end.
void kfInsertWhereByLines(TStrings* sql, const TStrings* where);
// Puts the condition into every SELECT of a set operation (UNION,
// INTERSECT, EXCEPT), the SQL read as one text.
void kfInsertWhereAsText(TStrings* sql, const TStrings* where);
