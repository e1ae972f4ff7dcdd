// Containers and KLX image lists: item management, the image-list routines,
// the global container, and every stored form (item records, list files and
// streams, blocks, the BMP builder) with damaged input.
#include "klx/core/KLXCont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "klx/core/KLXImageList.h"
#include "klx/core/KLXWave.h"
#include "platform/classes/Filer.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/UnitRegistry.h"
#include "tests/klx/core/KLXDrawTestSupport.h"
#include "tests/klx/core/KLXTestSupport.h"
#include "tests/support/Services.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the whole stream from its memory, whatever its current position, so a check can be made
// right after a save.
Bytes Contents(TMemoryStream& s) {
  const auto* p = static_cast<const std::uint8_t*>(s.GetMemory());
  return Bytes(p, p + s.GetSize());
}
// Replaces the content and rewinds, so the next load starts at the first byte. Empty data skips
// the write, since its pointer may be null.
void Fill(TMemoryStream& s, const Bytes& b) {
  s.Clear();
  if (!b.empty()) s.WriteBuffer(b.data(), static_cast<Integer>(b.size()));
  s.SetPosition(0);
}
// Reads in binary mode so that the bytes are compared unchanged. A file that cannot be opened
// gives an empty result, not an error.
Bytes FileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Add with a null argument creates an item of the list's own kind and returns its position. The
// list owns the item, so the returned pointer is good only while the item stays in it.
TKLXStringListItem* AddStrings(TKLXStringList& list, const char16_t* description, WORD ident,
                               std::initializer_list<const char16_t*> lines) {
  auto* item = static_cast<TKLXStringListItem*>(list.GetListItem(list.Add(nullptr)));
  item->SetDescription(description);
  item->SetIdent(ident);
  for (const char16_t* l : lines) item->GetItems()->Add(l);
  return item;
}

TEST(KLXCont, ItemManagement) {
  TKLXStringList list(nullptr);
  int changes = 0;
  TObject* lastSender = nullptr;
  list.SetOnChange([&](TObject* s) { ++changes, lastSender = s; });
  EXPECT_EQ(list.Add(nullptr), 0);
  auto* first = dynamic_cast<TKLXStringListItem*>(list.GetListItem(0));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Owner(), &list);
  EXPECT_EQ(changes, 1);
  AddStrings(list, u"b", 0, {});
  AddStrings(list, u"c", 0, {});
  EXPECT_EQ(first->GetListIndex(), 0);
  // The order goes from first, b, c to b, c, first; an item finds its index from its current place
  // in the list.
  list.Move(0, 2);
  EXPECT_EQ(first->GetListIndex(), 2);
  // A change of an item reaches the container with the item as sender.
  first->SetIdent(9);
  EXPECT_EQ(lastSender, first);
  // Removes "b", which moved to the front, so first is still alive for the delete below.
  list.Delete(0);
  EXPECT_EQ(list.GetCount(), 2);
  // Only two items are left, so position 5 raises and changes nothing.
  EXPECT_THROW(list.Delete(5), EListError);
  // An item freed elsewhere leaves the list.
  delete first;
  // The item takes itself out of its list when destroyed, so the list keeps no dangling pointer
  // and does not free it a second time.
  EXPECT_EQ(list.GetCount(), 1);
  list.Clear();
  EXPECT_TRUE(list.GetEmpty());
}

TEST(KLXCont, AssignCopiesItemsOfRelatedLists) {
  TKLXStringList a(nullptr), b(nullptr);
  AddStrings(a, u"one", 1, {u"x"});
  a.SetDefaultCompressed(true);
  b.Assign(&a);
  ASSERT_EQ(b.GetCount(), 1);
  // Settings of the list travel with the items.
  EXPECT_TRUE(b.GetDefaultCompressed());
  auto* copy = static_cast<TKLXStringListItem*>(b.GetListItem(0));
  EXPECT_EQ(copy->GetDescription(), u"one");
  EXPECT_EQ(copy->GetItems()->Get(0), u"x");
  TKLXWaveList waves(nullptr);
  // The item kinds are unrelated, so the assignment is refused with the usual conversion error of
  // Assign.
  EXPECT_THROW(waves.Assign(&a), EConvertError);
}

// The record begins with a flag byte that tells which parts follow; parts at their default are
// left out. The test checks the bytes first and then reads the record into an item of another
// list.
TEST(KLXCont, StringItemRecord) {
  TKLXStringList list(nullptr);
  TKLXStringListItem* item = AddStrings(list, u"abc", 5, {u"Zeile"});
  for (bool compressed : {false, true}) {
    item->SetCompressed(compressed);
    TMemoryStream s;
    item->SaveToStream(&s);
    const Bytes b = Contents(s);
    ASSERT_GE(b.size(), 9u);
    // 0x0E marks description, ident and data as present. Compression adds the lowest bit, which
    // makes it 0x0F.
    EXPECT_EQ(b[0], compressed ? 0x0F : 0x0E);
    // The description is a length byte and its characters, here 3 and "abc", so the ident starts
    // at byte 5.
    EXPECT_EQ(b[1], 3);
    EXPECT_EQ(std::string(b.begin() + 2, b.begin() + 5), "abc");
    EXPECT_EQ(b[5], 5);
    if (!compressed) {
      // A plain strings block: the length, then the lines ended by CR LF.
      EXPECT_EQ(b[9], 7);
      EXPECT_EQ(std::string(b.begin() + 13, b.end()), "Zeile\r\n");
    }
    // The save left the position at the end, so the stream has to be rewound before loading.
    s.SetPosition(0);
    TKLXStringList other(nullptr);
    auto* back = static_cast<TKLXStringListItem*>(other.GetListItem(other.Add(nullptr)));
    back->LoadFromStream(&s);
    EXPECT_EQ(back->GetDescription(), u"abc");
    EXPECT_EQ(back->GetIdent(), 5);
    EXPECT_EQ(back->GetItems()->Get(0), u"Zeile");
  }
  // No description, no ident, no lines: one byte.
  TKLXStringListItem* bare = AddStrings(list, u"", 0, {});
  TMemoryStream s;
  bare->SaveToStream(&s);
  EXPECT_EQ(Contents(s), Bytes{0});
}

// A very small WAV file in memory. Its sample rate, stored low byte first as 0x40 0x1F, is the
// 8000 the round trips look for.
Bytes MonoWav() {
  Bytes b = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
             0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a', 4, 0, 0, 0, 1, 2, 3, 4};
  return b;
}

TEST(KLXCont, ListFilesAndStreamsRoundTrip) {
  klxtest::TScratchDir dir("klxcont");
  // Empty list file: marker and count.
  TKLXWaveList waves(nullptr);
  waves.SaveToFile(Utf8ToString(dir / "empty.klx"));
  // The marker is stored with its length in front, the 8, and the count takes four bytes. With no
  // items nothing comes after it.
  EXPECT_EQ(FileBytes(dir / "empty.klx"), (Bytes{8, 'K', 'L', 'X', 'W', 'V', 'L', '3', '0', 0, 0, 0, 0}));

  // A wave item with an empty sound, then one with a sound, plain and compressed.
  TMemoryStream wav;
  Fill(wav, MonoWav());
  // This item gets no sound, so that the list holds an empty, a plain and a compressed entry at
  // positions 0, 1 and 2.
  waves.Add(nullptr);
  auto* full = static_cast<TKLXWaveListItem*>(waves.GetListItem(waves.Add(nullptr)));
  full->GetWave()->LoadFromStream(&wav);
  auto* packed = static_cast<TKLXWaveListItem*>(waves.GetListItem(waves.Add(nullptr)));
  // Assign copies the sound from the other item, so the two differ only in how they are stored.
  packed->GetWave()->Assign(full->GetWave());
  packed->SetCompressed(true);
  TMemoryStream s;
  waves.GetListItem(0)->SaveToStream(&s);
  // An item without content is a single flag byte of 0, the same as a bare string item.
  EXPECT_EQ(Contents(s), Bytes{0});

  const String file = Utf8ToString(dir / "waves.klx");
  waves.SaveToFile(file);
  TKLXWaveList back(nullptr);
  back.LoadFromFile(file);
  ASSERT_EQ(back.GetCount(), 3);
  EXPECT_TRUE(static_cast<TKLXWaveListItem*>(back.GetListItem(0))->GetWave()->GetEmpty());
  // The plain and the compressed entry must read back alike.
  for (int i : {1, 2}) EXPECT_EQ(static_cast<TKLXWaveListItem*>(back.GetListItem(i))->GetWave()->GetSampleRate(), 8000);

  // Random access through the offset table.
  Integer count = 0;
  std::vector<Integer> offsets;
  // The header alone gives the kind of list, the number of items and their offsets, without
  // loading an item.
  EXPECT_EQ(KLXReadContainerHeader(file, count, &offsets), KLXWaveListKind);
  EXPECT_EQ(count, 3);
  TKLXWaveList one(nullptr);
  auto* target = static_cast<TKLXWaveListItem*>(one.GetListItem(one.Add(nullptr)));
  // Reads only the item at index 2, the compressed one, into an item that belongs to another list.
  EXPECT_TRUE(KLXReadItemFromFile(file, KLXWaveListKind, nullptr, target, 2));
  EXPECT_TRUE(target->GetCompressed());
  EXPECT_EQ(target->GetWave()->GetSampleRate(), 8000);
  // The kind the caller expects is checked against the file, so asking for a string list raises
  // instead of reading wave data as strings.
  EXPECT_THROW(KLXReadItemFromFile(file, KLXStringListKind, nullptr, target, 0), Exception);
  EXPECT_FALSE(KLXReadItemAt(&s, nullptr, 0, target));

  // The stream form has no marker and no table.
  TMemoryStream list;
  waves.SaveToStream(&list);
  list.SetPosition(0);
  TKLXWaveList fromStream(nullptr);
  fromStream.LoadFromStream(&list);
  EXPECT_EQ(fromStream.GetCount(), 3);
  // Loading stops exactly at the end of the list. Without a marker or table to find its place
  // again, a reader depends on this when more data follows.
  EXPECT_EQ(list.GetPosition(), list.GetSize());
}

TEST(KLXCont, WrongMarkerKeepsTheList) {
  klxtest::TScratchDir dir("klxcont");
  TKLXBitmapList bitmaps(nullptr);
  const String file = Utf8ToString(dir / "bitmaps.klx");
  bitmaps.SaveToFile(file);
  TKLXImageList images(nullptr);
  // One item is put in beforehand to show that the marker is checked before the list is cleared;
  // it must still be there after the failure.
  images.Add(nullptr);
  try {
    images.LoadFromFile(file);
    FAIL() << "no error";
  } catch (const Exception& e) {
    // The message names the file and the class of the list that refused it.
    EXPECT_EQ(e.Message(), u"Datei " + file + u" kann nicht geöffnet werden: TKLXImageList");
  }
  EXPECT_EQ(images.GetCount(), 1);
  Integer count = 0;
  // The stream is a temporary, so it is closed at the end of this statement and the file is
  // complete before it is read.
  std::ofstream(dir / "other.klx") << "not a list file at all";
  // Asking for the kind of a foreign file is no error; the answer is simply the unknown kind.
  EXPECT_EQ(KLXReadContainerHeader(Utf8ToString(dir / "other.klx"), count, nullptr), KLXUnknownListKind);
}

TEST(KLXCont, DamagedStreamsRaise) {
  struct Case {
    const char* name;
    Bytes data;
  };
  // Every row starts with an item count of four bytes, low byte first. The first row claims 65535
  // items with one byte left, the second holds -1, and the others claim one item whose parts are
  // cut short or have an impossible length.
  const Case cases[] = {
      {"count beyond the data", {0xFF, 0xFF, 0, 0, 0}},
      {"negative count", {0xFF, 0xFF, 0xFF, 0xFF}},
      {"cut description", {1, 0, 0, 0, KLXItemDescription, 9, 'a'}},
      {"cut ident", {1, 0, 0, 0, KLXItemIdent, 1}},
      {"block longer than the data", {1, 0, 0, 0, KLXItemData, 0xFF, 0xFF, 0xFF, 0x7F, 'x'}},
      {"negative block length", {1, 0, 0, 0, KLXItemData, 0xFE, 0xFF, 0xFF, 0xFF}},
      {"damaged compressed block", {1, 0, 0, 0, KLXItemData | KLXItemCompressed, 20, 0, 0, 0, 90, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TKLXStringList list(nullptr);
    int changes = 0;
    list.SetOnChange([&](TObject*) { ++changes; });
    TMemoryStream s;
    Fill(s, c.data);
    EXPECT_THROW(list.LoadFromStream(&s), EReadError);
    // The update bracket ends with a change all the same.
    EXPECT_EQ(changes, 1);
  }
}

TEST(KLXCont, BitmapItemDepths) {
  TKLXBitmapList list(nullptr);
  auto* item = static_cast<TKLXBitmapListItem*>(list.GetListItem(list.Add(nullptr)));
  auto bmp = klxtest::SolidBitmap(16, 16, clRed);
  bmp->SetPixelFormat(pf24bit);
  item->SetBitmap(bmp.get());
  struct Case {
    TKLXSavePixelFormat format;
    int bits;
    std::size_t imageSize;  // of the BMP image in the block
  };
  // File and info header take 14 + 40 bytes, a colour entry takes 4, and rows are padded to four
  // bytes. For mono that is 2 entries = 8 bytes, and 16 rows of 2 bytes padded to 4 = 64. At 8
  // bits it is 256 entries = 1024 bytes and 16 rows of 16 = 256. The 16-bit format is stored with
  // 24 bits, so it has no table and 48 bytes a row.
  const Case cases[] = {
      {spf8bit, 8, 14 + 40 + 1024 + 256},
      {spfMono, 1, 14 + 40 + 8 + 64},
      {spf4bit, 4, 14 + 40 + 64 + 128},
      {spf16bit, 24, 14 + 40 + 16 * 48},
  };
  for (const Case& c : cases) {
    item->SetPixelFormat(c.format);
    TMemoryStream s;
    item->SaveToStream(&s);
    const Bytes b = Contents(s);
    EXPECT_EQ(b[0], KLXItemData | KLXPixelFormatFlag(c.format));
    Integer length = 0;
    // Copied rather than read through a cast pointer, because the length starts at byte 1 and is
    // not aligned for an Integer.
    std::memcpy(&length, &b[1], 4);
    EXPECT_EQ(static_cast<std::size_t>(length), c.imageSize);
    // The image begins at byte 5, after flag and length, and the bit depth of a BMP stands 28
    // bytes into it.
    EXPECT_EQ(b[5 + 28], c.bits);
    s.SetPosition(0);
    TKLXBitmapListItem back(nullptr);
    back.LoadFromStream(&s);
    // The format comes from the flag byte, not from the image, so spf16bit returns as itself
    // although its image has 24 bits.
    EXPECT_EQ(back.GetPixelFormat(), c.format);
    EXPECT_EQ(back.GetBitmap()->GetWidth(), 16);
    // One bit per pixel cannot hold red, so the colour is checked only for the other formats.
    if (c.bits != 1) {
      EXPECT_EQ(klxtest::PixelAt(back.GetBitmap(), 3, 3), clRed);
    }
  }
  // The default keeps the bitmap's own form.
  item->SetPixelFormat(spfDefault);
  TMemoryStream s, own;
  item->SaveToStream(&s);
  bmp->SaveToStream(&own);
  const Bytes b = Contents(s);
  // Past the flag byte and the four length bytes the record equals what the bitmap writes by
  // itself.
  EXPECT_EQ(Bytes(b.begin() + 5, b.end()), Contents(own));
}

// Runs identify; empty when it is missing.
std::string Identify(const std::string& format, const std::string& file) {
  std::string out;
  // The format is put in single quotes for the shell, the file is not. That lets Verbose place an
  // option in front of the path, and it means a path with blanks would be split.
  const std::string cmd = format.empty() ? "identify " + file : "identify -format '" + format + "' " + file;
  if (FILE* f = popen((cmd + " 2>/dev/null").c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, f)) out += buf;
    pclose(f);
  }
  return out;
}

std::string Verbose(const std::string& file) { return Identify("", "-verbose " + file); }

TEST(KLXCont, BmpBuilderOutputReadsBack) {
  if (std::system("command -v identify >/dev/null 2>&1") != 0) ORV_SKIP_WITHOUT_TOOL() << "ImageMagick is not installed";
  klxtest::TScratchDir dir("klxbmp");
  // The odd width of 5 makes the rows need padding at every depth, so a wrong row length would
  // shift the pixels checked below.
  auto bmp = klxtest::SolidBitmap(5, 3, clWhite);
  bmp->GetCanvas()->SetPixel(1, 0, clBlack);
  bmp->GetCanvas()->SetPixel(4, 2, clBlack);
  bmp->GetCanvas()->SetPixel(2, 1, clRed);
  struct Case {
    int colors, bits;
    const char* cls;
  };
  // The number of colours selects the depth: 2, 16 and 256 give a colour table with 1, 4 and 8
  // bits, and 0 gives 24 bits without one.
  const Case cases[] = {{2, 1, "PseudoClass"}, {16, 4, "PseudoClass"}, {256, 8, "PseudoClass"}, {0, 24, "DirectClass"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    TMemoryStream s;
    KLXBitmapToDIBStream(&s, bmp.get(), c.colors);
    // The builder leaves the stream rewound, ready for reading.
    EXPECT_EQ(s.GetPosition(), 0);
    const std::string file = dir / ("b" + std::to_string(c.bits) + ".bmp");
    s.SaveToFile(Utf8ToString(file));
    const Bytes b = Contents(s);
    std::uint32_t size = 0, offset = 0;
    // In a BMP the file size stands at byte 2 and the offset of the pixel data at byte 10.
    std::memcpy(&size, &b[2], 4);
    std::memcpy(&offset, &b[10], 4);
    EXPECT_EQ(size, b.size());
    // The table has 2 to the power of bits entries of 4 bytes, so 4 << bits gives 8, 64 and 1024
    // bytes.
    EXPECT_EQ(offset, 14u + 40u + (c.bits == 24 ? 0u : 4u << c.bits));
    // Size, class, and pixels: black, white, black and red (red needs more than one bit).
    const std::string seen = Identify("%w %h %r|%[pixel:p{1,0}] %[pixel:p{0,0}] %[pixel:p{4,2}] %[pixel:p{2,1}]", file);
    EXPECT_EQ(seen.rfind(std::string("5 3 ") + c.cls, 0), 0u) << seen;
    // With one bit red has to become black or white, and it turns black. The reader also names the
    // colours as grey levels then.
    const std::string pixels = c.bits == 1 ? "gray(0) gray(255) gray(0) gray(0)"
                                           : "srgb(0,0,0) srgb(255,255,255) srgb(0,0,0) srgb(255,0,0)";
    EXPECT_EQ(seen.substr(seen.find('|') + 1), pixels);
    // The colour table has an entry for every value of the depth.
    if (c.bits != 24) {
      EXPECT_NE(Verbose(file).find("Colormap entries: " + std::to_string(1 << c.bits) + "\n"), std::string::npos);
    }
  }
  TBitmap empty;
  TMemoryStream sink;
  // A bitmap without any size raises instead of writing a file without pixels.
  EXPECT_THROW(KLXBitmapToDIBStream(&sink, &empty, 0), Exception);
}

// An entry of an image list is a strip of equal cells, so most calls take the entry first and the
// cell second.
TEST(KLXCont, ImageListOperations) {
  TKLXImageList images(nullptr);
  auto* strip = static_cast<TKLXImageListItem*>(images.GetListItem(images.Add(nullptr)));
  auto cell = klxtest::SolidBitmap(16, 16, clRed);
  strip->Add(cell.get(), nullptr);
  strip->Add(cell.get(), nullptr);
  EXPECT_EQ(images.ItemCount(0), 2);
  // -1 tells a missing entry apart from an entry that has no images, which would be 0.
  EXPECT_EQ(images.ItemCount(1), -1);
  EXPECT_TRUE(images.IsValidItem(0, 1));
  EXPECT_FALSE(images.IsValidItem(0, 2));
  EXPECT_EQ(images.Dimensions(0, 0), 16);
  // An unknown selector gives 0 and raises nothing.
  EXPECT_EQ(images.Dimensions(0, 7), 0);
  // Cells lie side by side, so cell 1 starts one cell width, 16, from the left.
  EXPECT_EQ(images.ItemRect(0, 1).left, 16);
  // An image index of -1 asks for the number of entries, 1 here; an entry index asks for the cells
  // in that strip, 2.
  EXPECT_EQ(KLXImageListCount(&images, -1), 1);
  EXPECT_EQ(KLXImageListCount(&images, 0), 2);
  // Entry 3 does not exist, and the call answers with a default colour instead of raising.
  EXPECT_EQ(images.TransparentColor(3, 0), 0xFFFFFF);
  // Index: -1 is taken, a value not below Count is refused.
  images.SetIndex(-1);
  // -1 is a valid index that means no item, so it is the access to the item that raises.
  EXPECT_THROW(images.GetItem(), EListError);
  try {
    images.SetIndex(1);
    FAIL() << "no error";
  } catch (const EInvalidGraphicOperation& e) {
    // The number in the message is the count, which the index must stay below. The refused value
    // leaves the index at -1.
    EXPECT_EQ(e.Message(), u"Listenindex überschreitet das Maximum (1)");
  }
  EXPECT_EQ(images.GetIndex(), -1);
  // Assigning another strip list starts at its first strip, also when it has none.
  TKLXImageList none(nullptr);
  images.Assign(&none);
  EXPECT_EQ(images.GetIndex(), 0);
  EXPECT_EQ(images.GetCount(), 0);

  // A bitmap list has one image per entry and ignores the image index.
  TKLXBitmapList bitmaps(nullptr);
  auto* entry = static_cast<TKLXBitmapListItem*>(bitmaps.GetListItem(bitmaps.Add(nullptr)));
  // An entry without a bitmap counts as no image; setting one makes it a single image.
  EXPECT_EQ(bitmaps.ItemCount(0), 0);
  entry->SetBitmap(cell.get());
  EXPECT_EQ(bitmaps.ItemCount(0), 1);
  EXPECT_TRUE(bitmaps.IsValidItem(0, 99));
  EXPECT_EQ(KLXImageListCount(&bitmaps, 5), 1);
  TBitmap out;
  // Image index 42 would be far out of range for a strip, but the entry's only bitmap is copied
  // out.
  GetImageListBitmap(&bitmaps, 0, 42, &out);
  EXPECT_EQ(out.GetWidth(), 16);
  // A null destination is accepted and nothing is copied.
  GetImageListBitmap(&bitmaps, 0, 42, nullptr);
}

TEST(KLXCont, PlainImageListsByImageIndex) {
  TImageList plain(nullptr);
  // The image list cuts a wide bitmap into cells of its own width, so 80 / 16 = 5 images from one
  // Add.
  auto five = klxtest::SolidBitmap(80, 16, clBlue);
  plain.Add(five.get(), nullptr);
  ASSERT_EQ(plain.GetCount(), 5);
  EXPECT_TRUE(KLXImageListValidItem(&plain, 0, 4));
  EXPECT_FALSE(KLXImageListValidItem(&plain, 0, 5));
  EXPECT_FALSE(KLXImageListValidItem(&plain, 0, -1));
  // The routines accept a missing list and treat each item in it as invalid.
  EXPECT_FALSE(KLXImageListValidItem(nullptr, 0, 0));
  EXPECT_EQ(KLXImageListWidth(&plain, 3), 16);
  EXPECT_EQ(KLXImageListCount(&plain, 3), 5);
  EXPECT_EQ(KLXImageListPalette(&plain, 0), nullptr);

  auto canvas = klxtest::SolidBitmap(20, 20, clLime);
  // Index 9 is past the last image, so the call draws nothing and the lime background stays. The
  // same call with index 2 paints the blue cell.
  KLXImageListClipDraw(canvas->GetCanvas(), TRect{0, 0, 16, 16}, 0, 0, clNone, &plain, 0, 9);
  EXPECT_EQ(klxtest::PixelAt(canvas.get(), 2, 2), clLime);
  KLXImageListClipDraw(canvas->GetCanvas(), TRect{0, 0, 16, 16}, 0, 0, clNone, &plain, 0, 2);
  EXPECT_EQ(klxtest::PixelAt(canvas.get(), 2, 2), clBlue);
}

TEST(KLXCont, UnitsStartAfterTheGraphicsUnits) {
  const std::vector<std::string> names = StartedUnitNames();
  // A name that was never started gets the size of the list as its position.
  auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
  EXPECT_LT(at("KLXTypes"), at("KLXGraph"));
  EXPECT_LT(at("KLXButtonBase"), at("KLXGradient"));
  EXPECT_LT(at("KLXGradient"), at("KLXCont"));
  EXPECT_LT(at("KLXCont"), at("KLXGlyph"));
  // This check shows that KLXGlyph was started at all. The comparisons above then cover the other
  // units, since a missing one could not be below a unit that was found.
  EXPECT_LT(at("KLXGlyph"), static_cast<std::ptrdiff_t>(names.size()));
}

TEST(KLXCont, GlobalContainer) {
  TKLXContainer* global = KLXGlobalContainer();
  ASSERT_NE(global, nullptr);
  EXPECT_TRUE(IsGlobalContainerList(global->GetImageList()));
  EXPECT_TRUE(IsGlobalContainerList(global->GetBitmapList()));
  TKLXImageList other(nullptr);
  EXPECT_FALSE(IsGlobalContainerList(&other));

  // References in form data.
  for (TCustomImageList* list : {static_cast<TCustomImageList*>(global->GetBitmapList()),
                                 static_cast<TCustomImageList*>(global->GetImageList())}) {
    TMemoryStream s;
    {
      // The inner block destroys the writer before the stream is read, so whatever it still
      // buffers has been written by then.
      TWriter w(&s);
      KLXWriteGlobalListRef(&w, list);
    }
    s.SetPosition(0);
    TReader r(&s);
    // The reference must give back the very same list object, not a copy of its content.
    EXPECT_EQ(KLXReadGlobalListRef(&r), list);
  }
  TMemoryStream s;
  {
    TWriter w(&s);
    // This is the marker of a wave list file, a readable string but not a reference to a global
    // list, so the result is null and no error.
    w.WriteString(u"KLXWVL30");
  }
  s.SetPosition(0);
  TReader r(&s);
  EXPECT_EQ(KLXReadGlobalListRef(&r), nullptr);

  // At design time a container's list changes reach the global container; at run time they do not.
  TKLXContainer placed(nullptr);
  AddStrings(*placed.GetStringList(), u"run", 0, {});
  EXPECT_EQ(global->GetStringList()->GetCount(), 0);
  placed.SetDesigning(true);
  AddStrings(*placed.GetStringList(), u"design", 0, {});
  // The global list holds both entries: the change made at design time passes on the list as it
  // stands, including "run", which was added earlier.
  EXPECT_EQ(global->GetStringList()->GetCount(), 2);
  // The global container lives as long as the process, so its list is emptied for the tests that
  // follow.
  global->GetStringList()->Clear();
}

}  // namespace
