/* Preloaded into the build's compilers (the Makefile's COMPILE_PRELOAD): every anonymous mapping of
 * 1 MiB or more is marked for transparent huge pages. g++ takes the memory of its parse trees in
 * mappings of its own, not from malloc, so glibc's huge-page tunable does not reach them, and where
 * the kernel gives huge pages only on request (`madvise`) each 4 kB page of them costs a fault: a
 * test file read by g++ took about 45,000 faults and 2,200 with this. Nothing else changes: the
 * mapping is the one asked for, and where the kernel refuses the advice it is ignored. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/types.h>

typedef void *(*mmap_function)(void *, size_t, int, int, int, off_t);
static mmap_function next_mmap;

void *mmap(void *addr, size_t length, int prot, int flags, int fd, off_t offset) {
  mmap_function next = __atomic_load_n(&next_mmap, __ATOMIC_ACQUIRE);
  if (next == NULL) {
    next = (mmap_function)dlsym(RTLD_NEXT, "mmap");
    __atomic_store_n(&next_mmap, next, __ATOMIC_RELEASE);
  }
  void *mapped = next(addr, length, prot, flags, fd, offset);
  if (mapped != MAP_FAILED && (flags & MAP_ANONYMOUS) != 0 && length >= ((size_t)1 << 20))
    (void)madvise(mapped, length, MADV_HUGEPAGE);
  return mapped;
}

void *mmap64(void *addr, size_t length, int prot, int flags, int fd, off_t offset)
    __attribute__((alias("mmap")));
