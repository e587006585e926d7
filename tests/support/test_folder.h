#pragma once
// A folder of the running test's own below the temporary folder: named after the process, the test
// suite and the test, and emptied (removed) so that nothing of an earlier run is left in it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace brenmoor::test {

inline std::filesystem::path freshTestFolder(std::string_view prefix) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(prefix) + "-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" +
                     info->name();
  for (char& c : name) {
    if (c == '/') c = '-';
  }
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(folder);
  return folder;
}

}  // namespace brenmoor::test
