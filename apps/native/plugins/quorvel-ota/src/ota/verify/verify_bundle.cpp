#include "ota/verify/verify_bundle.h"

#include "files/file_descriptor.h"
#include "files/read_file.h"
#include "ota/formats/digest.h"
#include "ota/formats/feed.h"
#include "ota/formats/signature.h"
#include "ota/page_hashes/page_hashes.h"
#include "text/utf8.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace quorvel::ota {

namespace {

namespace fs = std::filesystem;
using files::FileDescriptor;

constexpr std::size_t k_read_chunk = 256 * 1024;
// Far beyond the manifest of any bundle that fits the unpacked limit, and the signature's
// 88 characters; anything larger was not written by the publishing tool.
constexpr std::size_t k_max_manifest_bytes = 16 * 1024 * 1024;
constexpr std::size_t k_max_signature_bytes = 4096;

struct FileCheck {
    bool matches = false;
    std::string page; // the content, kept only for pages
};

// Hashes a served file as it streams by, keeping the content only when it is a page. A
// file longer than announced is judged as soon as it passes the announced size, so a
// planted huge file costs no more than the size the manifest allows.
Result<FileCheck> check_file(const fs::path& path, const FileEntry& entry, bool keep_content) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return std::unexpected(files::os_error_text(errno));
    // Not zero-filled: every byte used is read first, and the fill would cost as much as the hash.
    auto buffer = std::make_unique_for_overwrite<char[]>(k_read_chunk);
    Sha256 hasher;
    std::uint64_t total = 0;
    FileCheck check;
    while (true) {
        auto n = ::read(fd.get(), buffer.get(), k_read_chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(files::os_error_text(errno));
        }
        if (n == 0)
            break;
        total += static_cast<std::uint64_t>(n);
        if (total > entry.size)
            return check;
        std::string_view chunk(buffer.get(), static_cast<std::size_t>(n));
        hasher.update(chunk);
        if (keep_content)
            check.page.append(chunk);
    }
    check.matches = total == entry.size && to_hex(hasher.finish()) == entry.sha256;
    return check;
}

}

Result<LoadedBundle> verify_bundle_dir(const fs::path& dir, std::string_view public_key) {
    auto manifest_bytes = TRY(with_prefix("manifest: ", files::read_file(dir / "manifest.json", k_max_manifest_bytes)));
    auto signature = TRY(with_prefix("manifest.sig: ", files::read_file(dir / "manifest.sig", k_max_signature_bytes)));
    if (!text::is_valid_utf8(signature))
        return std::unexpected(std::string("manifest.sig: stream did not contain valid UTF-8"));
    TRY_VOID(verify_signature(manifest_bytes, signature, public_key));
    auto manifest = TRY(with_prefix("manifest: ", parse_manifest(manifest_bytes)));
    auto files = TRY(validate_manifest(manifest));

    LoadedBundle bundle;
    bundle.www_dir = dir / "www";
    for (auto const& entry : manifest.files) {
        bool page = is_page_path(entry.path);
        auto check = TRY(with_prefix(entry.path + ": ", check_file(bundle.www_dir / entry.path, entry, page)));
        if (!check.matches)
            return std::unexpected(entry.path + " does not match the manifest");
        if (page)
            bundle.page_hashes.emplace(entry.path, page_hashes(check.page));
    }
    static_cast<BundleFacts&>(bundle) = std::move(static_cast<BundleFacts&>(manifest));
    bundle.files = std::move(files);
    return bundle;
}

}
