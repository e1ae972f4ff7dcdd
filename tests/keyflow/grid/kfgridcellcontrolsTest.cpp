// Control cells drawn onto the grid's off-screen canvas: pictures from blob
// fields in each sizing and raster operation (with and without the graphic
// header, damaged blobs), images by index, check boxes in both styles, and
// a live control's picture painted into a cell.
#include <gtest/gtest.h>

#include "keyflow/common/KFIntl.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ImgList.h"
#include "tests/keyflow/grid/KfGridTestSupport.h"

namespace {

// TColor keeps red in the lowest byte and blue in the third, the reverse of the usual RRGGBB
// notation.
constexpr TColor kRed = static_cast<TColor>(0x0000FF);
constexpr TColor kBlue = static_cast<TColor>(0xFF0000);
constexpr TColor kGreen = static_cast<TColor>(0x00FF00);
constexpr TColor kWhite = static_cast<TColor>(0xFFFFFF);

class TCellsGrid : public TProbeDBGrid {
 public:
  explicit TCellsGrid(TComponent* AOwner) : TProbeDBGrid(AOwner) {}
  TBitmap* PaintBitmap() const { return FPaintBitmap.get(); }
  struct Box {
    TRect Rect;
    bool On;
  };
  std::vector<Box> Boxes;
  bool RecordBoxes = false;
  // While recording, the box is noted and not drawn, so position and state can be checked without
  // reading pixels; otherwise the inherited drawing runs.
  void DrawCheckBox(const TRect& Rect, int ACol, bool On, int ARow) override {
    if (RecordBoxes) Boxes.push_back({Rect, On});
    else TProbeDBGrid::DrawCheckBox(Rect, ACol, On, ARow);
  }
};

// The bytes a stream holds.
TBytes StreamBytes(TStream& stream) {
  TBytes bytes(static_cast<std::size_t>(stream.GetSize()));
  // After writing, the stream stands at its end; without going back to the start, ReadBuffer would
  // find no bytes and raise. An empty stream skips the read.
  stream.SetPosition(0);
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<int>(bytes.size()));
  return bytes;
}

// A 4 x 2 picture: the left half red, the right half blue.
TBytes PictureBytes(bool withHeader) {
  TBitmap picture;
  picture.SetSize(4, 2);
  TCanvas* c = picture.GetCanvas();
  c->GetBrush()->SetColor(kRed);
  // FillRect leaves out the right and bottom edge, so this covers columns 0 and 1 and the next
  // call columns 2 and 3.
  c->FillRect(TRect{0, 0, 2, 2});
  c->GetBrush()->SetColor(kBlue);
  c->FillRect(TRect{2, 0, 4, 2});
  TMemoryStream stream;
  picture.SaveToStream(&stream);
  TBytes bytes = StreamBytes(stream);
  if (!withHeader) return bytes;
  // The header is eight bytes: four fixed ones, then the length of the picture alone, lowest byte
  // first. A length of 300 would be stored as 44, 1, 0, 0.
  const auto length = static_cast<std::uint32_t>(bytes.size());
  TBytes header{1, 0, 0, 1, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
  header.insert(header.end(), bytes.begin(), bytes.end());
  return header;
}

class KfGridCellControlsTest : public KfGridTest {
 protected:
  void SetUp() override {
    KfGridTest::SetUp();
    // Both styles belong to an object shared by the whole program, so they are saved here and put
    // back in TearDown; otherwise later tests would run with the changed styles.
    FSavedStyle = kfGlobalIntl()->GetGridPaintStyle();
    FSavedBoxes = kfGlobalIntl()->GetCheckBoxInGridStyle();
    // Cells are drawn onto the grid's bitmap, where the test reads them back.
    kfGlobalIntl()->SetGridPaintStyle(gpsBitmapCanvas);
    FData->FieldDefs().Add(u"NAME", ftString, 20);
    FData->FieldDefs().Add(u"PIC", ftBlob);
    FData->FieldDefs().Add(u"IDX", ftInteger);
    FData->FieldDefs().Add(u"FLAG", ftString, 5);
    FData->FieldDefs().Add(u"ACTIVE", ftBoolean);
    FData->Open();
  }
  void TearDown() override {
    kfGlobalIntl()->SetGridPaintStyle(FSavedStyle);
    kfGlobalIntl()->SetCheckBoxInGridStyle(FSavedBoxes);
    KfGridTest::TearDown();
  }
  TCellsGrid* Grid() {
    FSource->SetDataSet(FData.get());
    auto* grid = Make<TCellsGrid>();
    grid->SetBorderStyle(bsNone);
    grid->SetBounds(0, 0, 400, 200);
    grid->SetDataSource(FSource.get());
    // The bitmap gets the grid's full size, the same area that Clear fills, so the probed points
    // lie inside it.
    grid->PaintBitmap()->SetSize(400, 200);
    Pump();
    return grid;
  }
  void Clear(TCellsGrid* grid) {
    TCanvas* canvas = grid->GetCanvas();
    canvas->GetBrush()->SetColor(kWhite);
    canvas->FillRect(TRect{0, 0, 400, 200});
  }
  static TColor At(TCellsGrid* grid, int x, int y) { return grid->GetCanvas()->GetPixel(x, y); }
  // Gives the grid's column number, the one the drawing methods take, or -1 if no column shows the
  // field.
  static int ColOf(TkfCustomDBGrid* grid, const String& field) {
    for (int c = 0; c < grid->GetColCount(); ++c)
      if (grid->FieldName(c) == field) return c;
    return -1;
  }

  TkfGridPaintStyle FSavedStyle{};
  TkfCheckBoxInGridStyle FSavedBoxes{};
};

TEST_F(KfGridCellControlsTest, PictureCells) {
  const TBytes plain = PictureBytes(false);
  FData->Append();
  FData->FieldByName(u"PIC")->SetAsBytes(plain);
  FData->Post();
  FData->Append();
  FData->FieldByName(u"PIC")->SetAsBytes(PictureBytes(true));
  FData->Post();
  FData->Append();
  FData->FieldByName(u"PIC")->SetAsBytes(TBytes{'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'});
  FData->Post();
  FData->Append();  // no picture at all
  FData->Post();
  // Back on the first record, the four records stand in rows 1 to 4; row 0 holds the titles.
  FData->First();
  TCellsGrid* grid = Grid();
  const int col = ColOf(grid, u"PIC");
  // Probe points are canvas coordinates, not offsets within the cell.
  struct Probe {
    int X, Y;
    TColor Colour;
  };
  // Fit Height traced: the cell is 20 x 10, the line takes one pixel, so the 4 x 2 picture becomes
  // 18 x 9 and covers x 11 to 28 and y 10 to 18. In the narrow cell it is cut off, not squeezed: x
  // 15 is still in the red half. Not Source Copy inverts the bits, turning 0x0000FF into 0xFFFF00.
  struct Case {
    const char* Name;
    // The sizing comes first, then optionally a semicolon and the raster operation; without one
    // the picture is copied as it is.
    const char16_t* Parameters;
    TRect Cell;
    std::vector<Probe> Probes;
  };
  // Column and row lines are on: copies start one pixel in.
  const Case cases[] = {
      {"original size", u"Original Size", {10, 10, 30, 20}, {{11, 11, kRed}, {14, 12, kBlue}, {16, 11, kWhite}, {10, 10, kWhite}}},
      {"stretched", u"Stretch To Fit", {10, 10, 30, 20}, {{10, 10, kRed}, {19, 19, kRed}, {29, 19, kBlue}}},
      {"fit height", u"Fit Height", {10, 10, 30, 20}, {{11, 10, kRed}, {28, 18, kBlue}, {29, 19, kWhite}}},
      {"fit height in a narrow cell shows the left part", u"Fit Height", {10, 10, 16, 20},
       {{11, 10, kRed}, {15, 18, kRed}}},
      {"fit width", u"Fit Width", {10, 10, 30, 20}, {{11, 10, kRed}, {28, 18, kBlue}}},
      {"raster operation", u"Stretch To Fit;Not Source Copy", {10, 10, 30, 20},
       {{10, 10, static_cast<TColor>(0xFFFF00)}, {29, 19, static_cast<TColor>(0x00FFFF)}}},
      {"unknown sizing draws nothing", u"Whatever", {10, 10, 30, 20}, {{15, 15, kWhite}}},
  };
  for (const Case& c : cases) {
    // The same picture with and without the graphic header.
    for (int row : {1, 2}) {
      SCOPED_TRACE(testing::Message() << c.Name << " row " << row);
      // Wiped before each drawing, since pixels left by the previous case could satisfy the probes
      // of the next.
      Clear(grid);
      grid->DrawPictureCell(col, row, c.Cell, TGridDrawState{}, c.Parameters);
      for (const Probe& p : c.Probes) EXPECT_EQ(At(grid, p.X, p.Y), p.Colour) << p.X << "," << p.Y;
    }
  }
  // A damaged or missing picture leaves the cell as it was and raises nothing.
  for (int row : {3, 4}) {
    Clear(grid);
    EXPECT_NO_THROW(grid->DrawPictureCell(col, row, TRect{10, 10, 30, 20}, TGridDrawState{}, u"Stretch To Fit"));
    EXPECT_EQ(At(grid, 15, 15), kWhite);
  }
  // A name the lookup does not accept, here one in lower case, gives the plain copy instead of an
  // error.
  EXPECT_EQ(TkfCustomDBGrid::RasterOperationByName(u"source and"), cmSrcCopy);
  EXPECT_EQ(TkfCustomDBGrid::RasterOperationByName(u"Merge Paint"), cmMergePaint);
}

TEST_F(KfGridCellControlsTest, ImageIndexCells) {
  for (const char16_t* value : {u"1", u"0", u"-1", u"", u"7"}) {
    FData->Append();
    // For the empty text the field is never assigned, so that record holds no value at all, as
    // opposed to zero.
    if (*value) FData->FieldByName(u"IDX")->SetAsString(value);
    FData->Post();
  }
  FData->First();
  TCellsGrid* grid = Grid();
  auto* images = CreateComponent<TImageList>(FForm);
  images->SetSize(8, 8);
  // The order of adding sets the indexes: red is 0 and green is 1. The values -1, none and 7
  // therefore name no image, and their cells must stay white.
  for (TColor colour : {kRed, kGreen}) {
    TBitmap image;
    image.SetSize(8, 8);
    image.GetCanvas()->GetBrush()->SetColor(colour);
    image.GetCanvas()->FillRect(TRect{0, 0, 8, 8});
    images->Add(&image, nullptr);
  }
  grid->SetImageList(images);
  const int col = ColOf(grid, u"IDX");
  const TColor expected[] = {kGreen, kRed, kWhite, kWhite, kWhite};
  for (int row = 1; row <= 5; ++row) {
    SCOPED_TRACE(row);
    Clear(grid);
    // The brush is left blue on purpose: if the cell were filled with whatever brush is current,
    // the corner probe would turn blue.
    grid->GetCanvas()->GetBrush()->SetColor(kBlue);
    // Centring an 8 x 8 image in this 20 x 14 cell puts it at x 26 to 33 and y 23 to 30, so (30,
    // 27) hits the image and (20, 20) the background.
    grid->DrawImageIndexCell(col, row, TRect{20, 20, 40, 34}, TGridDrawState{}, String());
    // The image sits centred; the background is the grid's colour.
    EXPECT_EQ(At(grid, 30, 27), expected[row - 1]);
    EXPECT_EQ(At(grid, 20, 20), kWhite);
  }
}

TEST_F(KfGridCellControlsTest, CheckBoxCells) {
  struct Row {
    const char16_t* Flag;
    bool Active;
  };
  const Row rows[] = {{u"Y", true}, {u"y", false}, {u"N", true}};
  for (const Row& r : rows) {
    FData->Append();
    FData->FieldByName(u"FLAG")->SetAsString(r.Flag);
    FData->FieldByName(u"ACTIVE")->SetAsBoolean(r.Active);
    FData->Post();
  }
  FData->First();
  TCellsGrid* grid = Grid();
  // One line per field: its name, the control type, then the text for checked and the text for
  // unchecked.
  grid->GetControlType()->SetText(u"FLAG;CheckBox;Y;N\nACTIVE;CheckBox;Ja;Nein\n");
  // The list was changed in place, so the column information the grid caches is renewed before any
  // cell is drawn from it.
  grid->UpdateCacheColInfo();
  grid->RecordBoxes = true;
  struct Case {
    const char16_t* Field;
    int Row;
    bool On;
  };
  // Texts compare ignoring case; a boolean field checks by its value.
  const Case cases[] = {{u"FLAG", 1, true}, {u"FLAG", 2, true},    {u"FLAG", 3, false},
                        {u"ACTIVE", 1, true}, {u"ACTIVE", 2, false}, {u"ACTIVE", 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << StringToUtf8(c.Field) << " " << c.Row);
    // The list is emptied before both drawing calls so that the count of one shows that a single
    // call drew exactly one box.
    grid->Boxes.clear();
    const int col = ColOf(grid, c.Field);
    // The box is 10 pixels square: in a 30 x 20 cell it starts at (30 - 10) / 2 = 10 and (20 - 10)
    // / 2 = 5, which gives the rectangle expected below.
    grid->DrawCheckBoxCell(col, c.Row, TRect{0, 0, 30, 20}, TGridDrawState{}, c.Field == String(u"FLAG") ? u"Y;N" : u"Ja;Nein");
    ASSERT_EQ(grid->Boxes.size(), 1u);
    EXPECT_EQ(grid->Boxes[0].Rect, (TRect{10, 5, 20, 15}));
    EXPECT_EQ(grid->Boxes[0].On, c.On);
    // Through the dispatcher the box sits in the middle of the cell.
    grid->Boxes.clear();
    const TRect cell = grid->CellRect(col, c.Row);
    EXPECT_TRUE(grid->DrawControlCell(col, c.Row, cell, TGridDrawState{}));
    ASSERT_EQ(grid->Boxes.size(), 1u);
    EXPECT_EQ(grid->Boxes[0].Rect.left, (cell.left + cell.right - 10) / 2);
    EXPECT_EQ(grid->Boxes[0].On, c.On);
  }
  // A plain text column is left to the text drawing.
  EXPECT_FALSE(grid->DrawControlCell(ColOf(grid, u"NAME"), 1, grid->CellRect(1, 1), TGridDrawState{}));
  // The X-mark style draws a black cross through the middle of the box.
  grid->RecordBoxes = false;
  kfGlobalIntl()->SetCheckBoxInGridStyle(cbStyleXmark);
  for (bool on : {true, false}) {
    Clear(grid);
    grid->DrawCheckBox(TRect{10, 5, 20, 15}, ColOf(grid, u"FLAG"), on, 1);
    // Comparing the two truth values checks both directions: black where the box is checked, not
    // black where it is unchecked. The second point, two pixels left of and above the middle, lies
    // on one arm of the cross.
    EXPECT_EQ(At(grid, 15, 10) == clBlack, on);
    EXPECT_EQ(At(grid, 13, 8) == clBlack, on);
  }
}

TEST_F(KfGridCellControlsTest, LiveControlPaintedIntoACell) {
  FData->Append();
  FData->FieldByName(u"NAME")->SetAsString(u"Eins");
  FData->Post();
  TCellsGrid* grid = Grid();
  auto* panel = Make<TPanel>();
  panel->SetBevelOuter(bvNone);
  panel->SetColor(kGreen);
  panel->SetParentBackground(false);
  // The panel stands below the grid's 200 pixels and differs from the cell in both dimensions, so
  // a size taken over from the cell can be told apart.
  panel->SetBounds(300, 250, 100, 10);
  const int col = ColOf(grid, u"NAME");
  Clear(grid);
  grid->PaintControlInCell(panel, col, 1, TRect{40, 40, 80, 60}, TGridDrawState{});
  EXPECT_EQ(At(grid, 60, 50), kGreen);
  // The cell spans x 40 to 79; these two points lie outside it and show that the panel's picture
  // does not spill over.
  EXPECT_EQ(At(grid, 39, 50), kWhite);
  EXPECT_EQ(At(grid, 81, 50), kWhite);
  // The control took the cell's size.
  EXPECT_EQ(panel->GetWidth(), 40);
  EXPECT_EQ(panel->GetHeight(), 20);
  // A column that keeps its control's size only lets it grow.
  panel->SetBounds(300, 250, 100, 10);
  grid->ColumnByName(u"NAME")->SetDisableSizing(true);
  grid->PaintControlInCell(panel, col, 1, TRect{40, 40, 80, 60}, TGridDrawState{});
  // The cell asks for 40 x 20 and the panel has 100 x 10: the larger value wins in each direction,
  // so the width stays and the height grows.
  EXPECT_EQ(panel->GetWidth(), 100);
  EXPECT_EQ(panel->GetHeight(), 20);
  // A draw handler that fails leaves the cell unfinished.
  grid->OnDrawDataCell = [](TObject*, const TRect&, TField*, TGridDrawState) { throw Exception(u"kaputt"); };
  Clear(grid);
  // The handler's exception must end inside the call, since painting has no caller that could deal
  // with it.
  EXPECT_NO_THROW(grid->PaintControlInCell(panel, col, 1, TRect{40, 40, 80, 60}, TGridDrawState{}));
  EXPECT_EQ(At(grid, 60, 50), kWhite);
  // The paint-copy state has to be cleared on the failing path too; if it stayed, the live control
  // would go on painting as if it were a copy.
  EXPECT_FALSE(panel->GetControlState().Contains(csPaintCopy));
}

}  // namespace
