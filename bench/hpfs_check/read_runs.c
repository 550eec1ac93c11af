/* The benchmark's floor: reads every file's data once, run by run as listed (byte offset and length in the
   image), with one pread per run, as a reader of the files would. Prints the bytes read. */
#define _FILE_OFFSET_BITS 64
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s IMAGE RUNS-LIST\n", argv[0]);
    return 2;
  }
  int fd = open(argv[1], O_RDONLY);
  FILE* list = fopen(argv[2], "r");
  if (fd < 0 || list == NULL) {
    perror("open");
    return 1;
  }
  static char buffer[1 << 20];
  unsigned long long offset, length, total = 0;
  while (fscanf(list, "%llu %llu", &offset, &length) == 2) {
    while (length > 0) {
      size_t piece = length < sizeof buffer ? (size_t)length : sizeof buffer;
      ssize_t got = pread(fd, buffer, piece, (off_t)offset);
      if (got <= 0) {
        perror("pread");
        return 1;
      }
      offset += (unsigned long long)got;
      length -= (unsigned long long)got;
      total += (unsigned long long)got;
    }
  }
  printf("%llu bytes read\n", total);
  return 0;
}
