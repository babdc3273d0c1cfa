#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// File helpers shared by the native test suites.
namespace quorvel::test_support {

// A fresh directory below the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Writes the bytes, creating the parent directories; throws when the file cannot be written.
void write_file(const std::filesystem::path& path, std::string_view bytes);
// The whole file, or the empty string when it cannot be read.
std::string read_file(const std::filesystem::path& path);

}
