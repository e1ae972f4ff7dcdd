// Tables: the grid Prepare makes of ragged rows and spans, span groups,
// copies, and the cells' places when laid out with the pinned test font.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KLXTextDrawFixture.h"
#include "klx/text/KLXTextTable.h"

namespace {

// A table from rows of cell texts; a cell written "2x3:text" spans 2 rows and 3 columns.
std::unique_ptr<TKLXTable> MakeTable(const std::vector<std::vector<std::u16string>>& rows) {
  auto table = std::make_unique<TKLXTable>(nullptr);
  for (const auto& cells : rows) {
    auto* row = new TKLXTableRow(table.get());
    table->AddSubitem(row);
    for (std::u16string text : cells) {
      auto* cell = new TKLXCell(row);
      row->AddSubitem(cell);
      if (const auto colon = text.find(u':'); colon != std::u16string::npos) {
        const std::u16string span = text.substr(0, colon);
        const auto x = span.find(u'x');
        cell->SetRowspan(std::stoi(std::string(span.begin(), span.begin() + x)));
        cell->SetColspan(std::stoi(std::string(span.begin() + x + 1, span.end())));
        text = text.substr(colon + 1);
      }
      if (!text.empty()) AddParagraph(cell, text);
    }
  }
  return table;
}

// The grid as text: one line per row, "A" a cell with content (its first
// letter), "." an empty cell, "<" or "^" a placeholder whose head lies left or above.
std::string GridOf(TKLXTable& t) {
  std::string out;
  for (Integer r = 0; r < t.GetRowCount(); ++r) {
    if (r) out += '/';
    for (Integer c = 0; c < t.GetColumnCount(); ++c) {
      TKLXCell* x = t.Cell(r, c);
      if (!x) {
        out += '?';
      } else if (x->GetPrecedent()) {
        out += x->GetPrecedent()->RowIndex == r ? '<' : '^';
      } else if (x->GetCount() == 0) {
        out += '.';
      } else {
        auto* p = static_cast<TKLXParagraph*>(x->GetSubItem(0));
        out += static_cast<char>(static_cast<TKLXText*>(p->GetSubItem(0))->GetText()[0]);
      }
    }
  }
  return out;
}

TEST(KLXTablePrepare, MakesARectangularGrid) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::u16string>> rows;
    std::string grid;
  };
  const Case cases[] = {
      {"ragged rows are padded", {{u"a", u"b", u"c"}, {u"d"}}, "abc/d.."},
      {"row span in the last row adds a row", {{u"a", u"2x1:b"}}, "ab/.^"},
      {"column span pushes the next cell right", {{u"1x2:a", u"b"}, {u"c"}}, "a<b/c.."},
      {"block span", {{u"2x2:a", u"b"}, {u"c"}}, "a<b/^^c"},
      {"spans below zero count as one", {{u"0x-3:a", u"b"}}, "ab"},
  };
  for (const Case& c : cases) {
    auto t = MakeTable(c.rows);
    t->Prepare();
    EXPECT_EQ(GridOf(*t), c.grid) << c.name;
    // Every cell, padding and placeholders included, knows its place.
    for (Integer r = 0; r < t->GetRowCount(); ++r)
      for (Integer col = 0; col < t->GetColumnCount(); ++col) {
        ASSERT_NE(t->Cell(r, col), nullptr) << c.name;
        EXPECT_EQ(t->Cell(r, col)->RowIndex, r) << c.name;
        EXPECT_EQ(t->Cell(r, col)->ColumnIndex, col) << c.name;
      }
  }
}

TEST(KLXTablePrepare, PlaceholderKnowsItsHead) {
  auto t = MakeTable({{u"a", u"2x1:b"}});
  t->Prepare();
  ASSERT_EQ(t->GetRowCount(), 2);
  EXPECT_EQ(t->Cell(1, 1)->GetPrecedent(), t->Cell(0, 1));
  EXPECT_EQ(t->Cell(0, 1)->GetDependents().size(), 1u);
  EXPECT_EQ(t->Cell(1, 1)->RowIndex, 1);
  EXPECT_EQ(t->Cell(1, 1)->ColumnIndex, 1);
}

// Huge spans from a document are kept within bounds instead of making
// millions of cells.
TEST(KLXTablePrepare, ClampsSpans) {
  auto wide = MakeTable({{u"1x100000:a"}});
  wide->Prepare();
  EXPECT_EQ(wide->GetColumnCount(), KLXMaxColspan);
  EXPECT_EQ(wide->Cell(0, 0)->GetColspan(), KLXMaxColspan);

  auto tall = MakeTable({{u"100000x1:a"}});
  tall->Prepare();
  EXPECT_EQ(tall->GetRowCount(), KLXMaxRowspan);

  // Both at once would make 65 million cells: the row span ends at the last row.
  auto both = MakeTable({{u"100000x100000:a"}, {u"b"}});
  both->Prepare();
  EXPECT_EQ(both->GetColumnCount(), KLXMaxColspan + 1);
  EXPECT_EQ(both->GetRowCount(), 2);
  EXPECT_EQ(both->Cell(0, 0)->GetRowspan(), 2);

  // Many rows of wide spans: the spans are dropped rather than making a grid
  // of millions of placeholders.
  std::vector<std::vector<std::u16string>> rows(5000, {u"1x1000:a"});
  auto many = MakeTable(rows);
  many->Prepare();
  EXPECT_EQ(many->GetColumnCount(), 1);
  EXPECT_EQ(many->GetRowCount(), 5000);
}

TEST(KLXTableGroups, GroupRange) {
  auto t = MakeTable({{u"a", u"b", u"c"}, {u"d", u"e", u"f"}});
  t->Prepare();
  t->GroupRange(0, 0, 1, 0);
  EXPECT_EQ(GridOf(*t), "a<c/def");
  // Overlapping the old group dissolves it entirely.
  t->GroupRange(0, 1, 2, 1);
  EXPECT_EQ(GridOf(*t), "ab</d^^");
  EXPECT_EQ(t->Cell(0, 0)->GetPrecedent(), nullptr);
  EXPECT_TRUE(t->Cell(0, 0)->GetDependents().empty());
  // A single cell or a range outside the grid changes nothing.
  t->GroupRange(1, 0, 0, 1);
  t->GroupRange(0, 0, 5, 0);
  EXPECT_EQ(GridOf(*t), "ab</d^^");
}

// Cell and GroupRange answer from an index of the rows and cells; every
// change of the table's or a row's children after it was made shows.
TEST(KLXTableIndex, FollowsChangesOfRowsAndCells) {
  struct Case {
    const char* name;
    void (*change)(TKLXTable&);
    std::string grid;
  };
  auto row = [](TKLXTable& t, Integer r) { return static_cast<TKLXTableRow*>(t.GetSubItem(r)); };
  static decltype(row) rowOf = row;
  const Case cases[] = {
      {"a cell chopped", [](TKLXTable& t) { t.Cell(0, 0)->Chop(); }, "bc?" "/def"},
      {"a cell inserted", [](TKLXTable& t) { rowOf(t, 1)->InsertCell(0); }, "abc/.de"},
      {"a cell taken out, one put first",
       [](TKLXTable& t) {
         TKLXCell* last = t.Cell(0, 2);
         rowOf(t, 0)->Extract(last);
         delete last;
         AddParagraph(static_cast<TKLXCell*>(rowOf(t, 0)->InsertSubItem(0, new TKLXCell(rowOf(t, 0)))), u"x");
       },
       "xab/def"},
      {"a cell replaced",
       [](TKLXTable& t) {
         TKLXCell* old = t.Cell(1, 1);
         auto* cell = new TKLXCell(rowOf(t, 1));
         AddParagraph(cell, u"y");
         rowOf(t, 1)->PutSubItem(1, cell);
         delete old;
       },
       "abc/dyf"},
      {"a row's cells cleared", [](TKLXTable& t) { rowOf(t, 0)->Clear(); }, "???" "/def"},
      {"a row chopped", [](TKLXTable& t) { rowOf(t, 0)->Chop(); }, "def"},
      {"a row added",
       [](TKLXTable& t) {
         auto* r = new TKLXTableRow(&t);
         t.InsertSubItem(0, r);
         AddParagraph(static_cast<TKLXCell*>(r->AddSubitem(new TKLXCell(r))), u"z");
       },
       "z??" "/abc/def"},
      {"the rows cleared", [](TKLXTable& t) { t.Clear(); }, ""},
      {"hidden text among a row's cells",
       [](TKLXTable& t) { rowOf(t, 0)->InsertSubItem(1, new TKLXHiddenText(rowOf(t, 0), u"<!-- x -->")); }, "abc/def"},
      {"a cell chopped from a row that holds hidden text",
       [](TKLXTable& t) {
         rowOf(t, 1)->InsertSubItem(0, new TKLXHiddenText(rowOf(t, 1), u"<!-- x -->"));
         ASSERT_EQ(t.Cell(1, 0)->GetCount(), 1);  // the index is made again, over rows that hold more than cells
         t.Cell(1, 1)->Chop();
       },
       "abc/df?"},
  };
  for (const Case& c : cases) {
    auto t = MakeTable({{u"a", u"b", u"c"}, {u"d", u"e", u"f"}});
    t->Prepare();
    ASSERT_EQ(GridOf(*t), "abc/def") << c.name;  // the index is made
    c.change(*t);
    EXPECT_EQ(GridOf(*t), c.grid) << c.name;
  }

  // A row taken out of the table keeps working after the table is gone.
  auto t = MakeTable({{u"a"}, {u"b"}});
  t->Prepare();
  ASSERT_NE(t->Cell(1, 0), nullptr);
  std::unique_ptr<TKLXTableRow> kept(static_cast<TKLXTableRow*>(t->GetSubItem(1)));
  t->Extract(kept.get());
  t.reset();
  kept->InsertCell(0);
  EXPECT_EQ(kept->GetCellCount(), 2);

  // Grouping after a change uses the cells as they now stand.
  auto g = MakeTable({{u"a", u"b"}, {u"c", u"d"}});
  g->Prepare();
  ASSERT_EQ(GridOf(*g), "ab/cd");
  row(*g, 1)->InsertCell(0);
  g->GroupRange(0, 0, 0, 1);
  EXPECT_EQ(GridOf(*g), "ab/^c");
}

TEST(KLXTableGroups, CopyHasTheSameGroupsOnItsOwnCells) {
  auto t = MakeTable({{u"2x2:a", u"b"}, {u"c"}});
  t->Prepare();
  std::unique_ptr<TKLXTable> copy(static_cast<TKLXTable*>(t->Clone()));
  EXPECT_EQ(GridOf(*copy), GridOf(*t));
  EXPECT_EQ(copy->Cell(1, 1)->GetPrecedent(), copy->Cell(0, 0));
  EXPECT_NE(copy->Cell(0, 0), t->Cell(0, 0));
}

// A cell's settings set to other values, set after the cell was laid out,
// copied with the cell, and set back to their defaults.
TEST(KLXCellSettings, SetCopiedAndReset) {
  const TKLXCell plain(nullptr);
  struct Case {
    const char* name;
    void (*set)(TKLXCell&, bool aOther);
    std::function<bool(const TKLXCell&, const TKLXCell&)> same;
  };
  const Case cases[] = {
      {"width", [](TKLXCell& c, bool o) { c.SetWidth(o ? -50 : 0); },
       [](const TKLXCell& a, const TKLXCell& b) { return a.GetWidth() == b.GetWidth(); }},
      {"height", [](TKLXCell& c, bool o) { c.SetHeight(o ? 40 : 10); },
       [](const TKLXCell& a, const TKLXCell& b) { return a.GetHeight() == b.GetHeight(); }},
      {"row span", [](TKLXCell& c, bool o) { c.SetRowspan(o ? 3 : 1); },
       [](const TKLXCell& a, const TKLXCell& b) { return a.GetRowspan() == b.GetRowspan(); }},
      {"column span", [](TKLXCell& c, bool o) { c.SetColspan(o ? 2 : 1); },
       [](const TKLXCell& a, const TKLXCell& b) { return a.GetColspan() == b.GetColspan(); }},
      {"colour", [](TKLXCell& c, bool o) { c.SetBgColor(o ? clYellow : clDefault); },
       [](const TKLXCell& a, const TKLXCell& b) { return a.GetBgColor() == b.GetBgColor(); }},
      {"alignment", [](TKLXCell& c, bool o) { c.SetAlign(o ? TKLXParaAlign::paRight : TKLXParaAlign::paLeft); },
       [](const TKLXCell& a, const TKLXCell& b) { return a.GetAlign() == b.GetAlign(); }},
      {"vertical alignment", [](TKLXCell& c, bool o) { c.SetVAlign(o ? vaBottom : vaMiddle); },
       [](const TKLXCell& a, const TKLXCell& b) { return a.GetVAlign() == b.GetVAlign(); }},
  };
  TKLXDrawFixture f;
  for (const Case& c : cases) {
    for (const bool laidOut : {false, true}) {
      auto t = MakeTable({{u"a", u"b"}});
      t->Prepare();
      if (laidOut) f.Measure(*t, TRect{0, 0, 200, 100});
      TKLXCell* cell = t->Cell(0, 0);
      const Integer minWidth = cell->GetMinWidth();
      c.set(*cell, true);
      EXPECT_FALSE(c.same(*cell, plain)) << c.name;
      // Every other setting still reads its default, and the layout is kept.
      for (const Case& d : cases)
        if (&d != &c) {
          EXPECT_TRUE(d.same(*cell, plain)) << c.name << ": " << d.name;
        }
      EXPECT_EQ(cell->GetMinWidth(), minWidth) << c.name;
      std::unique_ptr<TKLXBaseText> copy(cell->Clone());
      EXPECT_TRUE(c.same(*static_cast<TKLXCell*>(copy.get()), *cell)) << c.name;
      c.set(*cell, false);
      EXPECT_TRUE(c.same(*cell, plain)) << c.name;
      EXPECT_FALSE(c.same(*static_cast<TKLXCell*>(copy.get()), plain)) << c.name << ": the copy has its own";
    }
  }
}

// A colour set after the table was laid out is drawn.
TEST(KLXCellSettings, ColourSetAfterLayoutIsDrawn) {
  TKLXDrawFixture f;
  auto t = MakeTable({{u"", u""}});
  t->Prepare();
  const TRect area{0, 0, 101, 100};
  f.Measure(*t, area);
  t->Cell(0, 1)->SetBgColor(clYellow);
  t->Render(f.Canvas(), area, TPoint{0, 0}, &f.DefFont, clWhite, false, true, false);
  // The second of two cells sharing the width.
  const TRect yellow = f.InkOf(clYellow, area);
  EXPECT_GE(yellow.left, 45);
  EXPECT_GT(yellow.right, yellow.left);
  EXPECT_GT(yellow.bottom, yellow.top);
}

// Cell rectangles as "x,y wxh" for each drawn cell, row by row.
std::string CellRects(TKLXTable& t, TKLXDrawFixture& f, int areaWidth) {
  const TRect area{0, 0, areaWidth, 400};
  f.Measure(t, area);
  t.Render(f.Canvas(), area, TPoint{0, 0}, &f.DefFont, clWhite, false, true, false);
  std::string out;
  for (Integer r = 0; r < t.GetRowCount(); ++r)
    for (Integer c = 0; c < t.GetColumnCount(); ++c) {
      TKLXCell* x = t.Cell(r, c);
      if (x->GetPrecedent()) continue;
      const TRect size = x->GetClientRect(f.Canvas(), area, &f.DefFont, false, true);
      const TKLXBaseText* row = x->Parent;
      if (!out.empty()) out += ' ';
      out += std::to_string(x->GetPosInParent().x) + "," + std::to_string(row->GetPosInParent().y) + " " +
             std::to_string(size.right) + "x" + std::to_string(size.bottom);
    }
  return out;
}

TEST(KLXTableLayoutDrawn, CellRectanglesAtGivenWidths) {
  TKLXDrawFixture f;
  const int h = f.LineHeight();
  const int rowH = h + 2 + 2;  // a paragraph, the gap after it, the default padding
  const int wide = f.Width(u"wwwwwwwwww") + 1 + 2;
  struct Case {
    const char* name;
    std::vector<std::vector<std::u16string>> rows;
    int tableWidth;
    TKLXParaAlign align;
    int spacing;
    int area;
    std::string rects;
  };
  const std::string r1 = std::to_string(rowH);
  const Case cases[] = {
      {"two free columns share the area", {{u"a", u"b"}}, -100, TKLXParaAlign::paCenter, 0, 201, "0,0 100x" + r1 + " 100,0 100x" + r1},
      {"spacing before every column and row",
       {{u"a", u"b"}},
       -100,
       TKLXParaAlign::paLeft,
       3,
       201,
       "3,6 100x" + r1 + " 106,6 100x" + r1},
      {"half the area, centred", {{u"a", u"b"}}, -50, TKLXParaAlign::paCenter, 0, 201, "50,0 50x" + r1 + " 100,0 50x" + r1},
      {"a long word keeps its column wide",
       {{u"wwwwwwwwww", u"b"}},
       -100,
       TKLXParaAlign::paLeft,
       0,
       101,
       "0,0 " + std::to_string(wide) + "x" + r1 + " " + std::to_string(wide) + ",0 " +
           std::to_string(std::max(100 - wide, f.Width(u"b") + 3)) + "x" + r1},
      {"a row span covers both rows", {{u"2x1:a", u"b"}, {u"c"}}, -100, TKLXParaAlign::paCenter, 0, 201,
       "0,0 100x" + std::to_string(2 * rowH) + " 100,0 100x" + r1 + " 100," + r1 + " 100x" + r1},
  };
  for (const Case& c : cases) {
    auto t = MakeTable(c.rows);
    t->Width = c.tableWidth;
    t->Align = c.align;
    t->Cellspacing = c.spacing;
    t->Prepare();
    EXPECT_EQ(CellRects(*t, f, c.area), c.rects) << c.name;
  }
}

TEST(KLXTableLayoutDrawn, BackgroundAndFrame) {
  TKLXDrawFixture f;
  auto t = MakeTable({{u"", u""}});
  t->Border = 1;
  t->BgColor = clYellow;
  t->Prepare();
  const TRect area{0, 0, 101, 100};
  f.Measure(*t, area);
  f.Canvas()->GetPen()->SetColor(clBlue);
  t->Render(f.Canvas(), area, TPoint{0, 0}, &f.DefFont, clWhite, false, true, false);
  // Two cells of 50 by 14 (10 requested plus padding and border on both
  // sides), filled and framed in the pen's colour.
  EXPECT_EQ(f.InkOf(clYellow, TRect{0, 0, 101, 100}), (TRect{1, 1, 100, 14}));
  EXPECT_EQ(f.InkOf(clBlue, TRect{0, 0, 101, 100}), (TRect{0, 0, 101, 15}));
}

// A table in a node list stands where its alignment puts it in the area,
// once: a centred table is centred, not moved by half the free room twice.
TEST(KLXTableLayoutDrawn, PlacedByItsAlignmentInANodeList) {
  TKLXDrawFixture f;
  struct Case {
    TKLXParaAlign align;
    TKLXVAlign valign;
    TPoint cell;  // where the first cell is drawn in the area
  };
  const Case cases[] = {
      {TKLXParaAlign::paLeft, vaNone, {0, 0}},
      {TKLXParaAlign::paCenter, vaNone, {50, 0}},
      {TKLXParaAlign::paRight, vaNone, {101, 0}},
      {TKLXParaAlign::paLeft, vaBottom, {0, 300 - 12}},
  };
  for (const Case& c : cases) {
    TKLXParsedTextList root(nullptr);
    auto t = MakeTable({{u""}});
    t->Width = 100;
    t->Align = c.align;
    t->VAlign = c.valign;
    t->Prepare();
    TKLXTable* table = t.release();
    root.AddSubitem(table);
    const TRect area{0, 0, 201, 300};
    f.Measure(root, area);
    f.Draw(root, area);
    const TKLXCell* cell = table->Cell(0, 0);
    const TPoint at{table->GetPosInParent().x + cell->GetPosInParent().x, table->GetPosInParent().y + cell->Parent->GetPosInParent().y};
    EXPECT_EQ(at, c.cell) << static_cast<int>(c.align) << "/" << static_cast<int>(c.valign);
  }
}

TEST(KLXTableLayoutDrawn, HitTestFindsTheWordInACell) {
  TKLXDrawFixture f;
  TKLXParsedTextList root(nullptr);
  auto t = MakeTable({{u"a", u"b"}, {u"c", u"d"}});
  t->Align = TKLXParaAlign::paLeft;
  t->Prepare();
  TKLXTable* table = t.release();
  root.AddSubitem(table);
  const TRect area{0, 0, 201, 300};
  f.Measure(root, area);
  f.Draw(root, area);
  const TKLXCell* d = table->Cell(1, 1);
  const TKLXBaseText* word = static_cast<const TKLXParagraph*>(d->GetSubItem(0))->GetSubItem(0);
  // The word stands in the second column of the second row, past the cell's padding.
  const TPoint inWord{d->GetPosInParent().x + word->GetPosInParent().x + 1 + d->GetSubItem(0)->GetPosInParent().x,
                      d->Parent->GetPosInParent().y + d->GetSubItem(0)->GetPosInParent().y + 2};
  EXPECT_EQ(root.CheckMousePos(inWord, f.Canvas(), area, &f.DefFont, false, true), word);
  EXPECT_EQ(root.CheckMousePos(TPoint{195, 2}, f.Canvas(), area, &f.DefFont, false, true), nullptr);
}

// Rows added after a layout show once the table is prepared again.
TEST(KLXTableLayoutDrawn, PreparedAgainMeasuresAfresh) {
  TKLXDrawFixture f;
  auto t = MakeTable({{u"a", u"b"}});
  t->Prepare();
  const TRect area{0, 0, 101, 300};
  f.Measure(*t, area);
  auto* row = new TKLXTableRow(t.get());
  t->AddSubitem(row);
  auto* cell = new TKLXCell(row);
  row->AddSubitem(cell);
  AddParagraph(cell, u"wwwwwwwwwwwwww");
  t->Prepare();
  const TRect size = f.Measure(*t, area);
  EXPECT_EQ(t->GetColumnParam(0).Width, f.Width(u"wwwwwwwwwwwwww") + 1 + 2);
  EXPECT_EQ(size.bottom, t->GetRowParam(0).Height + t->GetRowParam(1).Height);
}

}  // namespace
