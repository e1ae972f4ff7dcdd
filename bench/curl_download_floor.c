/* The least a download into a file costs through libcurl, as a plain C
 * program: what bench_netupdate_download sets beside the updater's transfer
 * and the curl tool. One easy handle fetches URL and writes each piece the
 * library hands over straight into FILE; nothing else is loaded or kept.
 *
 * Usage: curl_download_floor URL FILE [BUFFER]   (BUFFER: the library's
 *        receive buffer in bytes, default its own) */
#include <curl/curl.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static size_t OnBody(char* data, size_t size, size_t count, void* user) {
  const int fd = *(const int*)user;
  size_t left = size * count;
  while (left > 0) {
    const ssize_t n = write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    data += n;
    left -= (size_t)n;
  }
  return size * count;
}

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    fprintf(stderr, "usage: %s URL FILE [BUFFER]\n", argv[0]);
    return 2;
  }
  int fd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    perror(argv[2]);
    return 1;
  }
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return 1;
  CURL* easy = curl_easy_init();
  if (!easy) return 1;
  curl_easy_setopt(easy, CURLOPT_URL, argv[1]);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &fd);
  if (argc == 4) curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, atol(argv[3]));
  const CURLcode code = curl_easy_perform(easy);
  curl_easy_cleanup(easy);
  curl_global_cleanup();
  if (close(fd) != 0 || code != CURLE_OK) {
    fprintf(stderr, "%s\n", curl_easy_strerror(code));
    return 1;
  }
  return 0;
}
