// Writes the seed corpora of the KLX targets (klx_container, klx_record,
// klx_wave, klx_styles) with the lists' own writers: small lists of each
// kind, their records, strip images and blocks, plain and compressed, and
// stored styles and face-controller files, each behind the selector byte its
// target reads first.
//   klx_seeds <corpus folder>     (the folder holding corpus/<target>/)
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/KLXFuzzSupport.h"
#include "klx/controls/KLXCFCSettingObject.h"
#include "klx/controls/KLXFaceController.h"
#include "klx/controls/KLXStyleMan.h"
#include "klx/core/KLXWave.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Graphics.h"

using orv::fuzz::Bytes;
using orv::fuzz::Contents;
namespace fs = std::filesystem;

namespace {

// Set once by main before WriteSeeds runs; Put reads it for each seed, so nothing may be written
// before then.
fs::path gRoot;

// Writes the selector byte, then the payload, to gRoot/target/name. The folder is made on demand,
// and a file of the same name is truncated, so names must differ within one target or the later
// seed replaces the earlier.
void Put(const char* target, const std::string& name, BYTE selector, const Bytes& bytes) {
  const fs::path folder = gRoot / target;
  fs::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.put(static_cast<char>(selector));
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reads through the stream buffer, so no whitespace is skipped. A file that can't be opened gives
// empty bytes rather than an error.
Bytes FileBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

// Appends the low n bytes of v, least significant first: 8000 (0x1F40) with n = 4 gives 40 1F 00
// 00. n may be at most 4, as v has 32 bits.
void Le(Bytes& b, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A mono 8-bit sound of a few samples, with a LIST chunk before the format.
Bytes WavImage() {
  Bytes body{'W', 'A', 'V', 'E', 'L', 'I', 'S', 'T'};
  // The LIST chunk holds just the four letters that follow, so a reader has to step over 12 bytes
  // to reach the format.
  Le(body, 4, 4);
  body.insert(body.end(), {'I', 'N', 'F', 'O'});
  body.insert(body.end(), {'f', 'm', 't', ' '});
  Le(body, 16, 4);
  Le(body, 1, 2);      // PCM
  Le(body, 1, 2);      // mono
  Le(body, 8000, 4);   // samples per second
  Le(body, 8000, 4);   // bytes per second
  Le(body, 1, 2);      // block align
  Le(body, 8, 2);      // bits per sample
  body.insert(body.end(), {'d', 'a', 't', 'a'});
  // The size is odd and leaves out the pad byte after the samples, which RIFF needs to bring the
  // next chunk to an even offset.
  Le(body, 9, 4);
  for (int i = 0; i < 9; ++i) body.push_back(static_cast<std::uint8_t>(0x80 + 16 * (i % 3)));
  body.push_back(0);  // pad byte
  Bytes image{'R', 'I', 'F', 'F'};
  // Counts everything after this field, the pad byte included: 58 bytes here, so the whole image
  // is 66.
  Le(image, static_cast<std::uint32_t>(body.size()), 4);
  image.insert(image.end(), body.begin(), body.end());
  return image;
}

void Paint(TBitmap* bitmap, int width, int height) {
  bitmap->SetSize(width, height);
  // Even a tiny picture gets all three colours: at 3 by 2 the rows are red, white, navy and navy,
  // white, red.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      bitmap->GetCanvas()->SetPixel(x, y, (x + y) % 3 == 0 ? clRed : (x % 2 ? clWhite : clNavy));
}

// Item 0 is plain and carries a description and an ident, item 1 is compressed with repeating
// text, and item 2 stays as Add made it. WriteSeeds takes item 0 again for the strings blocks, so
// it should keep its lines.
void FillStrings(TKLXStringList& list) {
  auto* a = static_cast<TKLXStringListItem*>(list.GetListItem(list.Add(nullptr)));
  a->SetDescription(u"Grüße");
  a->SetIdent(7);
  a->GetItems()->Add(u"erste Zeile");
  a->GetItems()->Add(u"zweite");
  auto* b = static_cast<TKLXStringListItem*>(list.GetListItem(list.Add(nullptr)));
  b->SetCompressed(true);
  b->GetItems()->Add(u"gepackt gepackt gepackt");
  list.Add(nullptr);  // an empty item
}

// Both items get the same sound, so their records differ in compression and description alone.
void FillWaves(TKLXWaveList& list, TKLXWave& wave) {
  for (bool compressed : {false, true}) {
    auto* item = static_cast<TKLXWaveListItem*>(list.GetListItem(list.Add(nullptr)));
    item->SetCompressed(compressed);
    item->SetDescription(compressed ? u"packed" : u"plain");
    item->GetWave()->Assign(&wave);
  }
}

void FillBitmaps(TKLXBitmapList& list) {
  const TKLXSavePixelFormat formats[] = {spfDefault, spfMono, spf4bit, spf8bit, spf16bit};
  int n = 0;
  for (TKLXSavePixelFormat format : formats) {
    auto* item = static_cast<TKLXBitmapListItem*>(list.GetListItem(list.Add(nullptr)));
    Paint(item->GetBitmap(), 3, 2);
    item->SetPixelFormat(format);
    // Compression alternates with the format: spfMono and spf8bit are compressed, the other three
    // plain.
    item->SetCompressed(n++ % 2 == 1);
  }
}

void FillStrips(TKLXImageList& list) {
  // Masking and compression go together: strip 0 has neither, strip 1 has both. WriteSeeds reads
  // these flags back to build the selectors.
  for (bool masked : {false, true}) {
    auto* strip = static_cast<TKLXImageListItem*>(list.GetListItem(list.Add(nullptr)));
    strip->SetWidth(2);
    strip->SetHeight(3);
    strip->SetMasked(masked);
    strip->SetCompressed(masked);
    TBitmap image, mask;
    // The image and mask are painted at the strip's cell size, so each Add supplies one cell.
    Paint(&image, 2, 3);
    mask.SetMonochrome(true);
    mask.SetSize(2, 3);
    mask.GetCanvas()->SetPixel(1, 1, clWhite);
    strip->Add(&image, &mask);
    strip->Add(&image, &mask);
  }
}

// Saves one list as a stream, as a file and item by item. The kind serves as the selector of
// klx_record too, so the kind constants must agree with cases 0 to 3 there, and must leave bits 4
// and 8 free for the two file forms.
template <class TList>
void ListSeeds(BYTE kind, const char* name, TList& list) {
  TMemoryStream stream;
  list.SaveToStream(&stream);
  Put("klx_container", std::string("stream-") + name, kind, Contents(stream));
  const fs::path file = fs::temp_directory_path() / "klx_seed.klx";
  list.SaveToFile(Utf8ToString(file.string()));
  const Bytes bytes = FileBytes(file);
  fs::remove(file);
  Put("klx_container", std::string("file-") + name, kind | 4, bytes);
  // The same file bytes go out twice; the selector bit alone sends them down another path.
  Put("klx_container", std::string("table-") + name, kind | 8, bytes);
  for (int i = 0; i < list.GetCount(); ++i) {
    TMemoryStream record;
    list.GetListItem(i)->WriteItemData(&record);
    Put("klx_record", std::string("record-") + name + "-" + std::to_string(i), kind, Contents(record));
  }
}

// Styles as the style manager stores them (selector 0) and face-controller
// files as the controller writes them (selector 1).
void WriteStyleSeeds() {
  {
    TKLXStyleManager manager(nullptr);
    manager.WritePropValue(TKLXStyleManager::DefaultStyleName, u"Color", u"TColor", static_cast<Integer>(clWindow));
    manager.WritePropValue(u"Blue", u"Color", u"TColor", static_cast<Integer>(clBlue));
    manager.WritePropValue(u"Blue", u"Font.Size", u"integer", 12);
    manager.WritePropValue(u"Blue", u"Ratio", u"double", 2.5);
    manager.WritePropValue(u"Blue", u"Caption", u"string", String(u"Grün ✓"));
    TMemoryStream blob;
    // The length is given because the first byte is zero, which would end a C string. The rewind
    // after it lets a read from the current position see all three bytes.
    blob.WriteBuffer("\x00\x7F\xFF", 3);
    blob.SetPosition(0);
    manager.WritePropValue(u"Blue", u"Data", u"TBitmap", &blob);
    // "hot" is also the state klx_styles passes when it applies each loaded style.
    manager.WritePropValue(u"Blue|Blue.hot", u"Color", u"TColor", static_cast<Integer>(clRed));
    manager.WritePropValue(u"Blue.TPanel", u"Font.Color", u"TColor", 0x00FF00);
    manager.WritePropValue(u"Blue|Dark", u"Color", u"TColor", static_cast<Integer>(clBlack));
    TMemoryStream saved;
    manager.SaveToStream(&saved);
    Put("klx_styles", "styles-written", 0, Contents(saved));
  }
  // The process id keeps runs at the same time apart. Both variants use this path in turn, each
  // read back before the next is saved.
  const fs::path file = fs::temp_directory_path() / ("klx-seed-" + std::to_string(::getpid()) + ".cfc");
  for (int variant = 0; variant < 2; ++variant) {
    TKLXFaceController controller(nullptr);
    auto* colour = new TKLXColorObject(nullptr);
    colour->SetColor(variant ? clNavy : clInfoBk);
    // The setting objects join the controller before any state refers to them; in the second
    // variant both states share the one colour object.
    controller.AddSettingObject(colour);
    auto* style = new TKLXStyleObject(nullptr);
    style->SetStyleName(u"Blue.hot");
    controller.AddSettingObject(style);
    TKLXCFCStateObject* hot = controller.GetStates()->Add();
    hot->setKind({2, 1, 0, 0, 2, 2, 2});
    hot->Add(colour, false);
    hot->Add(style, false);
    if (variant) {
      TKLXCFCStateObject* plain = controller.GetStates()->Add();
      plain->setKind({0, 0, 1, 1, 0, 0, 0});
      plain->Add(colour, false);
    }
    controller.SaveToFile(Utf8ToString(file.string()));
    Put("klx_styles", variant ? "face-two-states" : "face-one-state", 1, FileBytes(file));
  }
  fs::remove(file);
}

// The wave is loaded first because the list, the blocks and the klx_wave seeds all draw on it. The
// strips and strings lists are used again after their own seeds are written.
void WriteSeeds() {
  WriteStyleSeeds();
  const Bytes wav = WavImage();
  TKLXWave wave(nullptr);
  {
    TMemoryStream s;
    s.WriteBuffer(wav.data(), static_cast<Integer>(wav.size()));
    s.SetPosition(0);
    wave.LoadFromStream(&s);
  }

  TKLXImageList strips(nullptr);
  FillStrips(strips);
  ListSeeds(KLXImageListKind, "strips", strips);
  TKLXBitmapList bitmaps(nullptr);
  FillBitmaps(bitmaps);
  ListSeeds(KLXBitmapListKind, "bitmaps", bitmaps);
  TKLXWaveList waves(nullptr);
  FillWaves(waves, wave);
  ListSeeds(KLXWaveListKind, "waves", waves);
  TKLXStringList strings(nullptr);
  FillStrings(strings);
  ListSeeds(KLXStringListKind, "strings", strings);

  // Strip images: selector 4, compressed 8, masked 16; then the cell size
  // (width - 1 in the low, height - 1 in the high nibble).
  for (int i = 0; i < strips.GetCount(); ++i) {
    auto* strip = static_cast<TKLXImageListItem*>(strips.GetListItem(i));
    TMemoryStream images;
    strip->WriteImages(&images);
    // A 2 by 3 cell gives 1 | 2 << 4 = 0x21, which klx_record turns back into 2 and 3. Each side
    // must be 1 to 16 to fit its nibble.
    Bytes bytes{static_cast<std::uint8_t>((strip->GetWidth() - 1) | (strip->GetHeight() - 1) << 4)};
    const Bytes content = Contents(images);
    bytes.insert(bytes.end(), content.begin(), content.end());
    // The flags must match the strip that wrote the images, since the target sets up its own strip
    // from them before reading: 4 for strip 0, 28 for strip 1.
    Put("klx_record", "images-" + std::to_string(i),
        4 | (strip->GetCompressed() ? 8 : 0) | (strip->GetMasked() ? 16 : 0), bytes);
  }
  for (bool compressed : {false, true}) {
    const std::string suffix = compressed ? "-compressed" : "";
    // Or-ed into selectors 5, 6 and 7, this gives 13, 14 and 15 for the compressed blocks.
    const BYTE packed = compressed ? 8 : 0;
    TMemoryStream bitmapBlock, stringsBlock, waveBlock;
    TBitmap bitmap;
    Paint(&bitmap, 3, 2);
    KLXWriteBitmapBlock(&bitmapBlock, &bitmap, compressed, -1);
    Put("klx_record", "bitmap-block" + suffix, 5 | packed, Contents(bitmapBlock));
    KLXWriteStringsBlock(&stringsBlock, static_cast<TKLXStringListItem*>(strings.GetListItem(0))->GetItems(),
                         compressed);
    Put("klx_record", "strings-block" + suffix, 6 | packed, Contents(stringsBlock));
    KLXWriteWaveBlock(&waveBlock, &wave, compressed);
    Put("klx_record", "wave-block" + suffix, 7 | packed, Contents(waveBlock));
  }

  // The selector picks the matching reader in klx_wave. This seed and the last hold the same
  // bytes, one for the loader and one for the parser alone.
  Put("klx_wave", "plain", 0, wav);
  TMemoryStream withCount, compressed;
  wave.SaveToStreamEx(&withCount);
  Put("klx_wave", "with-count", 1, Contents(withCount));
  wave.SaveCompressedToStream(&compressed);
  Put("klx_wave", "compressed", 2, Contents(compressed));
  Put("klx_wave", "image", 3, wav);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: klx_seeds <corpus folder>\n");
    return 2;
  }
  gRoot = argv[1];
  ::setenv("ORV_BACKEND", "headless", 1);
  // Units start before the first list or bitmap is made and stop after WriteSeeds has returned,
  // when its local objects are already destroyed.
  StartUnits();
  WriteSeeds();
  StopUnits();
  return 0;
}
