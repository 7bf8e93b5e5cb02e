// A fresh device root per test, removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "kernel/kernel.h"

// Each test gets its own mkdtemp directory as the device root, and prepareDevice must succeed
// before the test body runs. TearDown restores the earlier root, grants owner rights on the root
// and removes it, ignoring errors. The host helpers take slash-separated paths relative to root_.
class KernelDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quillery-kernel-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    savedRoot_ = os::profile().deviceRoot;
    os::profile().deviceRoot = root_;
    ASSERT_TRUE(os::prepareDevice());
  }
  void TearDown() override {
    os::profile().deviceRoot = savedRoot_;
    std::error_code ec;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(root_, ec);
  }
  std::string host(const std::string& rel) const { return root_ + "/" + rel; }
  void writeHost(const std::string& rel, const std::string& bytes) const {
    std::ofstream(host(rel), std::ios::binary) << bytes;
  }
  std::string readHost(const std::string& rel) const {
    std::ifstream in(host(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool hostExists(const std::string& rel) const { return std::filesystem::exists(host(rel)); }

  std::string root_;
  std::string savedRoot_;
};
