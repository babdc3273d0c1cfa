/*
 * Test helpers: TempDir creates a unique directory with mkdtemp, and its destructor gives the
 * owner full permissions on every real subdirectory before removing the whole tree, ignoring any
 * errors. write_file and read_file move whole files as raw bytes.
 */
#include "testing/files.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>

namespace quorvel::test_support {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // mkdtemp replaces the six X characters in place, so pattern then holds the created path.
    std::string pattern = (fs::temp_directory_path() / "quorvel-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have made a directory read-only; give it back before removing.
    for (auto it = fs::recursive_directory_iterator(m_path, ignored);
            !ignored && it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // Symbolic links to directories are skipped so that permissions change only inside the
        // tree.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(m_path, ignored);
}

void write_file(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Checked after the write, so a failed open and a failed write both throw.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}
