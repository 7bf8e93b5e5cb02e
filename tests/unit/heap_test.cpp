/*
 * Exercises the LocalAlloc family of heap functions from winapi.h together with two devtest hooks.
 * devtest::liveBlocks counts the blocks that are currently allocated. devtest::failAllocation(n)
 * makes the nth later allocation or reallocation fail. Tests read the live count before they
 * allocate and then assert only on the change, so they do not depend on what earlier code left
 * allocated.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "devtest.h"
#include "winapi.h"

namespace {

TEST(Heap, ZeroInitAndSize) {
  long before = devtest::liveBlocks();
  // LPTR asks for a zero-filled block, so every one of the 100 bytes must read 0.
  auto* p = static_cast<unsigned char*>(LocalAlloc(LPTR, 100));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(LocalSize(p), 100u);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0) << i;
  EXPECT_EQ(devtest::liveBlocks(), before + 1);
  // LocalFree returns null on success, and the live count must drop back by exactly one.
  EXPECT_EQ(LocalFree(p), nullptr);
  EXPECT_EQ(devtest::liveBlocks(), before);
}

TEST(Heap, ZeroByteRequestGivesAValidBlock) {
  // A zero-byte request still returns a real block that can be freed, not null.
  void* p = LocalAlloc(LMEM_FIXED, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(LocalSize(p), 0u);
  EXPECT_EQ(LocalFree(p), nullptr);
}

TEST(Heap, FreeOfNullIsHarmless) { EXPECT_EQ(LocalFree(nullptr), nullptr); }

TEST(Heap, BlocksAreAlignedForAnyRecord) {
  void* p = LocalAlloc(LMEM_FIXED, 3);
  // Even a 3-byte request must start on a max_align_t boundary, so any record type can be stored
  // in it.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u);
  LocalFree(p);
}

TEST(Heap, ReAllocKeepsContentAndZeroesGrowth) {
  auto* p = static_cast<char*>(LocalAlloc(LMEM_FIXED, 4));
  std::memcpy(p, "abcd", 4);
  // Growing from 4 to 4000 bytes with LMEM_ZEROINIT keeps bytes 0 to 3 and zero-fills bytes 4 to
  // 3999. The block may move, so p is not used again.
  auto* q = static_cast<char*>(LocalReAlloc(p, 4000, LMEM_ZEROINIT));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(std::memcmp(q, "abcd", 4), 0);
  for (int i = 4; i < 4000; ++i) ASSERT_EQ(q[i], 0) << i;
  EXPECT_EQ(LocalSize(q), 4000u);
  // Shrinking to 2 bytes keeps the leading "ab" of the old content.
  auto* r = static_cast<char*>(LocalReAlloc(q, 2, LMEM_FIXED));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(LocalSize(r), 2u);
  EXPECT_EQ(std::memcmp(r, "ab", 2), 0);
  LocalFree(r);
}

TEST(Heap, InjectedFailureHitsExactlyTheNthAllocation) {
  long before = devtest::liveBlocks();
  // With n = 3, calls a and b succeed, c fails, and d succeeds again, so the failure fires once.
  // Only three blocks are live as a result.
  devtest::failAllocation(3);
  void* a = LocalAlloc(LMEM_FIXED, 8);
  void* b = LocalAlloc(LMEM_FIXED, 8);
  // The error is cleared first so the check proves that the failing call set
  // ERROR_NOT_ENOUGH_MEMORY.
  SetLastError(0);
  void* c = LocalAlloc(LMEM_FIXED, 8);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  void* d = LocalAlloc(LMEM_FIXED, 8);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(c, nullptr);
  EXPECT_NE(d, nullptr);
  EXPECT_EQ(devtest::liveBlocks(), before + 3);
  LocalFree(a);
  LocalFree(b);
  LocalFree(d);
  EXPECT_EQ(devtest::liveBlocks(), before);
}

TEST(Heap, InjectedFailureCountsReAllocAndLeavesTheBlock) {
  auto* p = static_cast<char*>(LocalAlloc(LMEM_FIXED, 2));
  p[0] = 'x';
  // With n = 1 the reallocation itself is the failing call. The original block must keep its size
  // and content and stay freeable.
  devtest::failAllocation(1);
  EXPECT_EQ(LocalReAlloc(p, 100, LMEM_FIXED), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(LocalSize(p), 2u);
  EXPECT_EQ(p[0], 'x');
  LocalFree(p);
}

TEST(Heap, FailAllocationZeroTurnsItOff) {
  devtest::failAllocation(1);
  // Calling failAllocation(0) after failAllocation(1) cancels the pending failure, so the next
  // allocation succeeds.
  devtest::failAllocation(0);
  void* p = LocalAlloc(LMEM_FIXED, 1);
  EXPECT_NE(p, nullptr);
  LocalFree(p);
}

}  // namespace
