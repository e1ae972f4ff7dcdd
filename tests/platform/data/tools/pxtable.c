/* Writes and reads Paradox tables through pxlib, for the tests of the local
 * table engine: another program's tables to read, and a reader of what the
 * engine wrote.
 *
 *   pxtable write FILE CODEPAGE KEYS [password=P] NAME:TYPE:LEN[:DEC]...   rows on stdin
 *   pxtable read FILE                                         rows on stdout
 *   pxtable copy FILE NEWFILE                                 the records in reverse order
 *   pxtable loop FILE                                         the last data block's next is the first
 *   pxtable index FILE PXFILE                                 writes the primary index
 *   pxtable checkindex PXFILE [FILE]                          reads a primary index; with the
 *                                                             table, checks that it names its blocks
 *   pxtable encrypt FILE KEY                                  encrypts a table and its memo file
 *                                                             with a key (hex), as a password would
 *
 * Rows are UTF-8 lines of tab-separated values ("" is a blank value); texts
 * are converted to and from the table's code page. Types: A (alpha),
 * S (short), I (long), N (number), L (logical 0/1), D (date yyyy-mm-dd),
 * M (memo, in the .mb file beside the table), F (formatted memo, written as
 * pxlib writes a memo, read as its bytes up to the first zero byte), G
 * (graphic: read through pxlib's reader of graphics as "size:hex"; pxlib
 * writes none, its values must be blank); written only: T (time, the
 * milliseconds of the day) and @ (timestamp, milliseconds since day 0), as
 * the numbers the file holds; O (an OLE object, written and read as the hex
 * of its bytes), # (a BCD number of 17 bytes with DEC places, written and
 * read as its decimal text). A password makes pxlib encrypt the table. */
#include <iconv.h>
#include <paradox.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void convert(const char* from, const char* to, const char* in, char* out, size_t outSize) {
  iconv_t cd = iconv_open(to, from);
  char* src = (char*)in;
  size_t srcLeft = strlen(in);
  char* dst = out;
  size_t dstLeft = outSize - 1;
  iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  *dst = '\0';
  iconv_close(cd);
}

/* The memo file beside a table: its name with "mb" for "db". */
static void memoPath(const char* file, char* out, size_t size) {
  snprintf(out, size, "%s", file);
  size_t n = strlen(out);
  if (n >= 2) {
    out[n - 2] = out[n - 2] == 'D' ? 'M' : 'm';
    out[n - 1] = out[n - 1] == 'B' ? 'B' : 'b';
  }
}

/* pxlib's encryption of data blocks, exported by the library. */
void px_encrypt_db_block(unsigned char* src, unsigned char* dst, unsigned long encryption, unsigned long size,
                         unsigned long blockno);
void px_decrypt_db_block(unsigned char* src, unsigned char* dst, unsigned long encryption, unsigned long size,
                         unsigned long blockno);

static int writeTable(int argc, char** argv) {
  const char* file = argv[2];
  char codepage[32];
  snprintf(codepage, sizeof codepage, "CP%s", argv[3]);
  int keys = atoi(argv[4]);
  int codepageNumber = atoi(argv[3]);
  const char* password = NULL;
  if (strncmp(argv[5], "password=", 9) == 0) {
    password = argv[5] + 9;
    ++argv;
    --argc;
  }
  int count = argc - 5;
  pxdoc_t* px = PX_new();
  pxfield_t* fields = px->malloc(px, sizeof(pxfield_t) * count, "fields");
  for (int i = 0; i < count; ++i) {
    char* fieldText = strdup(argv[5 + i]);
    char* name = strtok(fieldText, ":");
    char* type = strtok(NULL, ":");
    char* len = strtok(NULL, ":");
    char* dec = strtok(NULL, ":");
    fields[i].px_fname = px->malloc(px, strlen(name) + 1, "name");
    strcpy(fields[i].px_fname, name);
    switch (type[0]) {
      case 'A': fields[i].px_ftype = pxfAlpha; break;
      case 'S': fields[i].px_ftype = pxfShort; break;
      case 'I': fields[i].px_ftype = pxfLong; break;
      case 'N': fields[i].px_ftype = pxfNumber; break;
      case 'L': fields[i].px_ftype = pxfLogical; break;
      case 'D': fields[i].px_ftype = pxfDate; break;
      case 'M': fields[i].px_ftype = pxfMemoBLOb; break;
      case 'F': fields[i].px_ftype = pxfFmtMemoBLOb; break;
      case 'G': fields[i].px_ftype = pxfGraphic; break;
      case 'O': fields[i].px_ftype = pxfOLE; break;
      case '#': fields[i].px_ftype = pxfBCD; break;
      case 'T': fields[i].px_ftype = pxfTime; break;
      case '@': fields[i].px_ftype = pxfTimestamp; break;
      default: fprintf(stderr, "type %s\n", type); return 2;
    }
    fields[i].px_flen = atoi(len);
    fields[i].px_fdc = dec ? atoi(dec) : 0;
    free(fieldText);
  }
  if (PX_create_file(px, fields, count, file, keys > 0 ? pxfFileTypIndexDB : pxfFileTypNonIndexDB) < 0) return 1;
  /* The header exists once the file is made. */
  if (keys > 0) PX_set_value(px, "numprimkeys", (float)keys);
  px->px_head->px_doscodepage = codepageNumber;
  if (password && PX_set_parameter(px, "password", password) < 0) return 1;
  for (int i = 0; i < count; ++i) {
    if (fields[i].px_ftype != pxfMemoBLOb && fields[i].px_ftype != pxfFmtMemoBLOb && fields[i].px_ftype != pxfGraphic &&
        fields[i].px_ftype != pxfOLE)
      continue;
    char mb[4096];
    memoPath(file, mb, sizeof mb);
    if (PX_set_blob_file(px, mb) < 0) return 1;
    break;
  }
  char line[4096];
  char* data = malloc(PX_get_recordsize(px));
  while (fgets(line, sizeof line, stdin)) {
    line[strcspn(line, "\n")] = '\0';
    memset(data, 0, PX_get_recordsize(px));
    char* cursor = line;
    int offset = 0;
    for (int i = 0; i < count; ++i) {
      char* tab = strchr(cursor, '\t');
      if (tab) *tab = '\0';
      char* at = data + offset;
      offset += fields[i].px_flen;
      if (*cursor) {
        char bytes[4096];
        switch (fields[i].px_ftype) {
          case pxfGraphic: fprintf(stderr, "pxlib writes no graphic\n"); return 2;
          case pxfOLE: {
            int size = 0;
            for (unsigned int byte; size < (int)sizeof bytes && sscanf(cursor + 2 * size, "%2x", &byte) == 1; ++size)
              bytes[size] = (char)byte;
            if (PX_put_data_blob(px, at, fields[i].px_flen, bytes, size) < 0) return 1;
            break;
          }
          case pxfMemoBLOb:
          case pxfFmtMemoBLOb: {
            /* "\\0" in a formatted memo stands for a zero byte: the text ends
             * there, the bytes after it (its formatting) are kept as given. */
            char* rest = fields[i].px_ftype == pxfFmtMemoBLOb ? strstr(cursor, "\\0") : NULL;
            if (rest) *rest = '\0';
            convert("UTF-8", codepage, cursor, bytes, sizeof bytes);
            int size = (int)strlen(bytes);
            if (rest) {
              bytes[size++] = '\0';
              memcpy(bytes + size, rest + 2, strlen(rest + 2));
              size += (int)strlen(rest + 2);
            }
            if (PX_put_data_blob(px, at, fields[i].px_flen, bytes, size) < 0) return 1;
            break;
          }
          case pxfAlpha:
            convert("UTF-8", codepage, cursor, bytes, sizeof bytes);
            PX_put_data_alpha(px, at, fields[i].px_flen, bytes);
            break;
          case pxfShort: PX_put_data_short(px, at, 2, (short)atoi(cursor)); break;
          case pxfLong: PX_put_data_long(px, at, 4, atoi(cursor)); break;
          case pxfNumber: PX_put_data_double(px, at, 8, atof(cursor)); break;
          case pxfBCD: PX_put_data_bcd(px, at, fields[i].px_fdc, cursor); break;
          case pxfLogical: PX_put_data_byte(px, at, 1, (char)atoi(cursor)); break;
          case pxfTime: PX_put_data_long(px, at, 4, atoi(cursor)); break;
          case pxfTimestamp: PX_put_data_double(px, at, 8, atof(cursor)); break;
          case pxfDate: {
            int y, m, d;
            sscanf(cursor, "%d-%d-%d", &y, &m, &d);
            PX_put_data_long(px, at, 4, (int)(PX_GregorianToSdn(y, m, d) - 1721425));
            break;
          }
        }
      }
      cursor = tab ? tab + 1 : cursor + strlen(cursor);
    }
    if (PX_put_record(px, data) < 0) return 1;
  }
  free(data);
  PX_close(px);
  PX_delete(px);
  return 0;
}

/* pxlib's messages go to stderr, apart from the rows. */
static void toStderr(pxdoc_t* p, int type, const char* msg, void* data) {
  (void)p;
  (void)type;
  (void)data;
  fprintf(stderr, "%s\n", msg);
}

static int readTable(const char* file) {
  pxdoc_t* px = PX_new2(toStderr, NULL, NULL, NULL);
  if (PX_open_file(px, file) < 0) return 1;
  char codepage[32];
  snprintf(codepage, sizeof codepage, "CP%d", px->px_head->px_doscodepage);
  int count = PX_get_num_fields(px);
  pxfield_t* fields = PX_get_fields(px);
  char mb[4096];
  memoPath(file, mb, sizeof mb);
  /* pxlib breaks its stack indexing a memo file of whole 4 KB blocks: it
   * gets the file from memory with one byte more, and reads each blob where
   * its record points. */
  FILE* in = fopen(mb, "rb");
  char* mbBytes = NULL;
  FILE* mbFile = NULL;
  if (in) {
    fseek(in, 0, SEEK_END);
    long size = ftell(in);
    fseek(in, 0, SEEK_SET);
    mbBytes = calloc(1, (size_t)size + 1);
    if (fread(mbBytes, 1, (size_t)size, in) != (size_t)size) return 1;
    fclose(in);
    mbFile = fmemopen(mbBytes, (size_t)size + (size % 4096 == 0 ? 1 : 0), "rb");
    if (!mbFile || PX_set_blob_fp(px, mbFile) < 0) return 1;
  }
  for (int i = 0; i < count; ++i) printf("%s%s", i ? "\t" : "", fields[i].px_fname);
  printf("\n");
  char* data = malloc(PX_get_recordsize(px));
  for (int r = 0; r < PX_get_num_records(px); ++r) {
    PX_get_record(px, r, data);
    int offset = 0;
    for (int i = 0; i < count; ++i) {
      char* at = data + offset;
      offset += fields[i].px_flen;
      if (i) printf("\t");
      switch (fields[i].px_ftype) {
        case pxfAlpha: {
          char* s;
          if (PX_get_data_alpha(px, at, fields[i].px_flen, &s) > 0) {
            char text[1024];
            convert(codepage, "UTF-8", s, text, sizeof text);
            printf("%s", text);
            px->free(px, s);
          }
          break;
        }
        case pxfGraphic: {
          char* s = NULL;
          int mod = 0, size = 0;
          if (PX_get_data_graphic(px, at, fields[i].px_flen, &mod, &size, &s) > 0 && s && size > 0) {
            printf("%d:", size);
            for (int k = 0; k < size; ++k) printf("%02x", (unsigned char)s[k]);
          }
          if (s) px->free(px, s);
          break;
        }
        case pxfOLE: {
          char* s = NULL;
          int mod = 0, size = 0;
          if (PX_get_data_blob(px, at, fields[i].px_flen, &mod, &size, &s) > 0 && s && size > 0)
            for (int k = 0; k < size; ++k) printf("%02x", (unsigned char)s[k]);
          if (s) px->free(px, s);
          break;
        }
        case pxfMemoBLOb:
        case pxfFmtMemoBLOb: {
          char* s = NULL;
          int mod = 0, size = 0;
          if (PX_get_data_blob(px, at, fields[i].px_flen, &mod, &size, &s) > 0 && s && size > 0) {
            char* copy = malloc((size_t)size + 1);
            memcpy(copy, s, (size_t)size);
            copy[size] = '\0';
            char text[16384];
            convert(codepage, "UTF-8", copy, text, sizeof text);
            printf("%s", text);
            /* A formatted memo's bytes after its text, as they are. */
            size_t length = strlen(copy);
            if (length < (size_t)size) printf("\\0%.*s", size - (int)length - 1, copy + length + 1);
            free(copy);
          }
          if (s) px->free(px, s);
          break;
        }
        case pxfShort: {
          short v;
          if (PX_get_data_short(px, at, 2, &v) > 0) printf("%d", v);
          break;
        }
        case pxfLong: {
          long v;
          if (PX_get_data_long(px, at, 4, &v) > 0) printf("%ld", v);
          break;
        }
        case pxfNumber: {
          double v;
          if (PX_get_data_double(px, at, 8, &v) > 0) printf("%g", v);
          break;
        }
        case pxfBCD: {
          char* s = NULL;
          if (PX_get_data_bcd(px, (unsigned char*)at, fields[i].px_fdc, &s) > 0 && s) printf("%s", s);
          if (s) px->free(px, s);
          break;
        }
        case pxfLogical: {
          char v;
          if (PX_get_data_byte(px, at, 1, &v) > 0) printf("%d", v);
          break;
        }
        case pxfDate: {
          long v;
          /* All zero bytes are a blank date. */
          if (PX_get_data_long(px, at, 4, &v) > 0 && v > 0) {
            int y, m, d;
            PX_SdnToGregorian(v + 1721425, &y, &m, &d);
            printf("%04d-%02d-%02d", y, m, d);
          }
          break;
        }
      }
    }
    printf("\n");
  }
  free(data);
  PX_close(px);
  PX_delete(px);
  if (mbFile) fclose(mbFile);
  free(mbBytes);
  return 0;
}

/* Writes the table anew with its records in reverse order, each record's
 * bytes as they are: its blobs stay where they are in the memo file. */
static int copyTable(const char* file, const char* target) {
  pxdoc_t* px = PX_new2(toStderr, NULL, NULL, NULL);
  if (PX_open_file(px, file) < 0) return 1;
  int count = PX_get_num_fields(px);
  pxfield_t* source = PX_get_fields(px);
  pxdoc_t* out = PX_new2(toStderr, NULL, NULL, NULL);
  pxfield_t* fields = out->malloc(out, sizeof(pxfield_t) * count, "fields");
  for (int i = 0; i < count; ++i) {
    fields[i] = source[i];
    fields[i].px_fname = out->malloc(out, strlen(source[i].px_fname) + 1, "name");
    strcpy(fields[i].px_fname, source[i].px_fname);
  }
  if (PX_create_file(out, fields, count, target, pxfFileTypNonIndexDB) < 0) return 1;
  out->px_head->px_doscodepage = px->px_head->px_doscodepage;
  int records = PX_get_num_records(px);
  char* data = malloc(PX_get_recordsize(px));
  for (int r = records - 1; r >= 0; --r) {
    if (!PX_get_record(px, r, data) || PX_put_record(out, data) < 0) return 1;
  }
  free(data);
  PX_close(out);
  PX_delete(out);
  PX_close(px);
  PX_delete(px);
  return 0;
}

/* Damages a table of two or more data blocks (encrypted or not): the last
 * block of the chain names the first as its next. */
static int loopTable(const char* file) {
  pxdoc_t* px = PX_new();
  if (PX_open_file(px, file) < 0) return 1;
  unsigned long key = px->px_head->px_encryption;
  long headerSize = px->px_head->px_headersize, blockSize = px->px_head->px_maxtablesize * 0x400L;
  int first = px->px_head->px_firstblock, last = px->px_head->px_lastblock;
  PX_close(px);
  PX_delete(px);
  if (first == last) return 1;
  FILE* f = fopen(file, "r+b");
  unsigned char* block = malloc((size_t)blockSize);
  unsigned char* plain = malloc((size_t)blockSize);
  long at = headerSize + (last - 1) * blockSize;
  if (!f || fseek(f, at, SEEK_SET) != 0 || fread(block, 1, (size_t)blockSize, f) != (size_t)blockSize) return 1;
  if (key) px_decrypt_db_block(block, plain, key, (unsigned long)blockSize, (unsigned long)last);
  else memcpy(plain, block, (size_t)blockSize);
  plain[0] = (unsigned char)(first & 0xFF);
  plain[1] = (unsigned char)(first >> 8);
  if (key) px_encrypt_db_block(plain, block, key, (unsigned long)blockSize, (unsigned long)last);
  else memcpy(block, plain, (size_t)blockSize);
  if (fseek(f, at, SEEK_SET) != 0 || fwrite(block, 1, (size_t)blockSize, f) != (size_t)blockSize) return 1;
  fclose(f);
  free(block);
  free(plain);
  return 0;
}

static int writeIndex(const char* file, const char* index) {
  pxdoc_t* px = PX_new();
  if (PX_open_file(px, file) < 0) return 1;
  pxdoc_t* pi = PX_new();
  if (PX_create_file(pi, NULL, 0, index, pxfFileTypPrimIndex) < 0) return 1;
  if (PX_write_primary_index(px, pi) < 0) return 1;
  PX_close(pi);
  PX_delete(pi);
  PX_close(px);
  PX_delete(px);
  return 0;
}

/* With the table: the index's entries name the table's data blocks in
 * the order of their records, each with the count of records it holds. */
static int checkIndex(const char* index, const char* file) {
  pxdoc_t* pi = PX_new();
  if (PX_open_file(pi, index) < 0 || PX_read_primary_index(pi) < 0) return 1;
  int status = 0;
  if (file) {
    pxdoc_t* px = PX_new();
    if (PX_open_file(px, file) < 0) return 1;
    pxpindex_t* entries = pi->px_data;
    char* data = malloc(PX_get_recordsize(px));
    int record = 0, records = PX_get_num_records(px);
    for (int i = 0; i < pi->px_datalen && status == 0; ++i) {
      if (entries[i].level != 1) continue;
      int deleted = 0;
      pxdatablockinfo_t block;
      if (record >= records || !PX_get_record2(px, record, data, &deleted, &block)) {
        fprintf(stderr, "index entry %d: no record %d in the table\n", i, record);
        status = 3;
      } else if (block.number != entries[i].blocknumber || block.numrecords != entries[i].numrecords) {
        fprintf(stderr, "index entry %d: block %d of %d records, the table's is block %d of %d\n", i,
                entries[i].blocknumber, entries[i].numrecords, block.number, block.numrecords);
        status = 3;
      }
      record += entries[i].numrecords;
    }
    if (status == 0 && record != records) {
      fprintf(stderr, "the index counts %d records, the table holds %d\n", record, records);
      status = 3;
    }
    free(data);
    PX_close(px);
    PX_delete(px);
  }
  PX_close(pi);
  PX_delete(pi);
  return status;
}

void px_encrypt_mb_block(unsigned char* src, unsigned char* dst, unsigned long encryption, unsigned long size);

/* Encrypts an unencrypted table (of the newer header, as pxlib writes it)
 * and its memo file in place: the header names the key, each data block is
 * encrypted with its number, each memo block after the memo file's header
 * with the key alone. */
static int encryptTable(const char* file, const char* keyText) {
  unsigned long key = strtoul(keyText, NULL, 16);
  FILE* f = fopen(file, "r+b");
  if (!f) return 1;
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  unsigned char* bytes = malloc((size_t)size);
  fseek(f, 0, SEEK_SET);
  if (fread(bytes, 1, (size_t)size, f) != (size_t)size || size < 0x78 || bytes[0x39] < 5) return 1;
  long headerSize = bytes[2] | bytes[3] << 8, blockSize = bytes[5] * 0x400L;
  bytes[0x25] = 0;
  bytes[0x26] = 0xFF;
  bytes[0x27] = 0;
  bytes[0x28] = 0xFF;
  for (int k = 0; k < 4; ++k) bytes[0x5C + k] = (unsigned char)(key >> (8 * k));
  unsigned char* plain = malloc((size_t)blockSize);
  for (long at = headerSize, block = 1; at + blockSize <= size; at += blockSize, ++block) {
    memcpy(plain, bytes + at, (size_t)blockSize);
    px_encrypt_db_block(plain, bytes + at, key, (unsigned long)blockSize, (unsigned long)block);
  }
  fseek(f, 0, SEEK_SET);
  if (fwrite(bytes, 1, (size_t)size, f) != (size_t)size) return 1;
  fclose(f);
  free(bytes);
  free(plain);
  char mb[4096];
  memoPath(file, mb, sizeof mb);
  f = fopen(mb, "r+b");
  if (!f) return 0;
  fseek(f, 0, SEEK_END);
  size = ftell(f);
  bytes = malloc((size_t)size);
  fseek(f, 0, SEEK_SET);
  if (fread(bytes, 1, (size_t)size, f) != (size_t)size) return 1;
  unsigned char piece[256];
  for (long at = 4096; at + 256 <= size; at += 256) {
    memcpy(piece, bytes + at, sizeof piece);
    px_encrypt_mb_block(piece, bytes + at, key, sizeof piece);
  }
  fseek(f, 0, SEEK_SET);
  if (fwrite(bytes, 1, (size_t)size, f) != (size_t)size) return 1;
  fclose(f);
  free(bytes);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "index") == 0) return writeIndex(argv[2], argv[3]);
  if ((argc == 3 || argc == 4) && strcmp(argv[1], "checkindex") == 0) return checkIndex(argv[2], argc == 4 ? argv[3] : NULL);
  if (argc == 4 && strcmp(argv[1], "encrypt") == 0) return encryptTable(argv[2], argv[3]);
  if (argc >= 6 && strcmp(argv[1], "write") == 0) return writeTable(argc, argv);
  if (argc == 3 && strcmp(argv[1], "read") == 0) return readTable(argv[2]);
  if (argc == 4 && strcmp(argv[1], "copy") == 0) return copyTable(argv[2], argv[3]);
  if (argc == 3 && strcmp(argv[1], "loop") == 0) return loopTable(argv[2]);
  fprintf(stderr, "usage: pxtable write FILE CODEPAGE KEYS FIELD... | pxtable read FILE\n");
  return 2;
}
