// The local heap: fixed blocks with a small header that records the size, so
// LocalSize and LocalReAlloc need no side table.
#include <cstdlib>
#include <cstring>

#include "kernel/faults.h"
#include "winapi.h"

namespace {

constexpr std::uint32_t kMagic = 0x4C4D454Du;

// 16 bytes keeps the block itself aligned as malloc's would be.
struct alignas(16) Header {
  std::size_t size;
  std::uint32_t magic;
};
static_assert(sizeof(Header) == 16);

long live = 0;

Header* headerOf(HLOCAL block) {
  if (!block) return nullptr;
  auto* h = reinterpret_cast<Header*>(static_cast<unsigned char*>(block) - sizeof(Header));
  return h->magic == kMagic ? h : nullptr;
}

}  // namespace

namespace os::kernel {
FaultHook faultHook = nullptr;
long liveLocalBlocks() { return live; }
}  // namespace os::kernel

using os::kernel::FaultPoint;
using os::kernel::injectedFault;

// A request beyond this is refused at once: 1 TB on a 64-bit host, 1 GB on
// a 32-bit one (the web build), so that the header never wraps a size.
constexpr std::size_t kLargestBlock = std::size_t{1} << (sizeof(std::size_t) > 4 ? 40 : 30);

HLOCAL LocalAlloc(UINT flags, std::size_t bytes) {
  if (injectedFault(FaultPoint::Allocation) || bytes > kLargestBlock) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + bytes));
  if (!h) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  h->size = bytes;
  h->magic = kMagic;
  void* block = h + 1;
  if (flags & LMEM_ZEROINIT) std::memset(block, 0, bytes);
  ++live;
  return block;
}

HLOCAL LocalFree(HLOCAL block) {
  if (!block) return nullptr;
  Header* h = headerOf(block);
  if (!h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return block;
  }
  h->magic = 0;
  std::free(h);
  --live;
  return nullptr;
}

HLOCAL LocalReAlloc(HLOCAL block, std::size_t bytes, UINT flags) {
  Header* h = headerOf(block);
  if (!h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (injectedFault(FaultPoint::Allocation) || bytes > kLargestBlock) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::size_t old = h->size;
  auto* moved = static_cast<Header*>(std::realloc(h, sizeof(Header) + bytes));
  if (!moved) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  moved->size = bytes;
  void* result = moved + 1;
  if ((flags & LMEM_ZEROINIT) && bytes > old)
    std::memset(static_cast<unsigned char*>(result) + old, 0, bytes - old);
  return result;
}

std::size_t LocalSize(HLOCAL block) {
  Header* h = headerOf(block);
  if (!h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return h->size;
}
