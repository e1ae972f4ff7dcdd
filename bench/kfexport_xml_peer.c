/* The peer of the grid's XML spreadsheet export in bench_kf_grid_export:
 * every row of a table of an SQLite file written with libxml2's
 * xmlTextWriter as a workbook of the same shape (a title row of the column
 * names, a row of typed cells per record).
 *
 *   kfexport_xml_peer DATABASE TABLE OUTPUT
 */
#include <libxml/xmlwriter.h>
#include <sqlite3.h>
#include <stdio.h>

/* Exits with 2 on a wrong argument count and with 1 when the database, the query or the output
   cannot be opened. Rows go from the statement to the writer one at a time. */
int main(int argc, char** argv) {
  if (argc != 4) return 2;
  sqlite3* db = NULL;
  if (sqlite3_open(argv[1], &db) != SQLITE_OK) return 1;
  char sql[256];
  /* The quotes let a table name hold blanks or be a keyword. A name of more than 239 bytes loses
     its closing quote to the buffer's end, so the prepare fails. */
  snprintf(sql, sizeof sql, "SELECT * FROM \"%s\"", argv[2]);
  sqlite3_stmt* st = NULL;
  if (sqlite3_prepare_v2(db, sql, -1, &st, NULL) != SQLITE_OK) return 1;
  xmlTextWriterPtr w = xmlNewTextWriterFilename(argv[3], 0);
  if (!w) return 1;
  /* Known from the prepared statement before any step, so an empty table still gets its title row. */
  const int cols = sqlite3_column_count(st);
  xmlTextWriterStartDocument(w, "1.0", "UTF-8", NULL);
  xmlTextWriterStartElement(w, BAD_CAST "Workbook");
  xmlTextWriterWriteAttribute(w, BAD_CAST "xmlns", BAD_CAST "urn:schemas-microsoft-com:office:spreadsheet");
  xmlTextWriterWriteAttribute(w, BAD_CAST "xmlns:ss", BAD_CAST "urn:schemas-microsoft-com:office:spreadsheet");
  xmlTextWriterStartElement(w, BAD_CAST "Worksheet");
  xmlTextWriterWriteAttribute(w, BAD_CAST "ss:Name", BAD_CAST "kfexport");
  xmlTextWriterStartElement(w, BAD_CAST "Table");
  xmlTextWriterStartElement(w, BAD_CAST "Row");
  for (int c = 0; c < cols; ++c) {
    xmlTextWriterStartElement(w, BAD_CAST "Cell");
    xmlTextWriterWriteAttribute(w, BAD_CAST "ss:StyleID", BAD_CAST "sDefault");
    xmlTextWriterStartElement(w, BAD_CAST "Data");
    xmlTextWriterWriteAttribute(w, BAD_CAST "ss:Type", BAD_CAST "String");
    xmlTextWriterWriteString(w, BAD_CAST sqlite3_column_name(st, c));
    xmlTextWriterEndElement(w);
    xmlTextWriterEndElement(w);
  }
  xmlTextWriterEndElement(w);
  while (sqlite3_step(st) == SQLITE_ROW) {
    xmlTextWriterStartElement(w, BAD_CAST "Row");
    for (int c = 0; c < cols; ++c) {
      /* Asked per value, as SQLite may hold different types in one column, and before the text is
         fetched, which may convert the value. */
      const int type = sqlite3_column_type(st, c);
      xmlTextWriterStartElement(w, BAD_CAST "Cell");
      /* A NULL still takes a cell, without Data, so that later values stay in their columns. The
         continue skips the ends below, so Cell is closed here. */
      if (type == SQLITE_NULL) {
        xmlTextWriterWriteAttribute(w, BAD_CAST "ss:StyleID", BAD_CAST "sDefault");
        xmlTextWriterEndElement(w);
        continue;
      }
      const int number = type == SQLITE_INTEGER || type == SQLITE_FLOAT;
      xmlTextWriterWriteAttribute(w, BAD_CAST "ss:StyleID", BAD_CAST(number ? "FloatRight" : "sDefault"));
      xmlTextWriterStartElement(w, BAD_CAST "Data");
      xmlTextWriterWriteAttribute(w, BAD_CAST "ss:Type", BAD_CAST(number ? "Number" : "String"));
      /* Fifteen significant digits hide binary rounding: 0.1 + 0.2 is written as 0.3. */
      if (type == SQLITE_FLOAT)
        xmlTextWriterWriteFormatString(w, "%.15g", sqlite3_column_double(st, c));
      else
        xmlTextWriterWriteString(w, sqlite3_column_text(st, c));
      xmlTextWriterEndElement(w);
      xmlTextWriterEndElement(w);
    }
    xmlTextWriterEndElement(w);
  }
  /* Also closes Table, Worksheet and Workbook, which are still open here. */
  xmlTextWriterEndDocument(w);
  xmlFreeTextWriter(w);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return 0;
}
