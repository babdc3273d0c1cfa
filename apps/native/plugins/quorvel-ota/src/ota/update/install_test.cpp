/*
 * Tests install_bundle end to end against the loopback server, using archives built and signed by
 * the publishing code. The Install fixture builds a good bundle, points the pointer at a relative
 * URL that resolves against the latest.json URL, and serves the archive. Helpers serve other entry
 * lists or raw bytes and update the announced size and digest to match. The tests cover a
 * successful install and its exact tree, already_installed, ignored directory entries, and refused
 * URLs and redirects. A matrix of broken archives must each fail with a known message, leave no
 * transient files, and leave the existing install unchanged.
 */
#include "ota/update/install.h"

#include "ota/formats/digest.h"
#include "ota/formats/value_syntax.h"
#include "ota/page_hashes/page_hashes.h"
#include "ota/publish/archive_writer.h"
#include "ota/publish/publish.h"
#include "ota/testing/fixtures.h"
#include "ota/update/unpack.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

namespace fs = std::filesystem;
using namespace quorvel::ota;
using namespace quorvel::ota::testing;

// The "+" makes the directory name differ from the version; the listings expect 1.59.0_build.7.
constexpr const char* k_version = "1.59.0+build.7";
constexpr const char* k_latest_path = "/quorvel-production-catalog/ota/production/latest.json";
// This is where ./bundles/b.tar.gz lands when resolved against k_latest_path.
constexpr const char* k_archive_path = "/quorvel-production-catalog/ota/production/bundles/b.tar.gz";

ManifestFacts facts() {
    return ManifestFacts{{
                                 .bundle_version = k_version,
                                 .created_at = "2026-03-01T10:00:00.000Z",
                                 .native_api_level = 2,
                                 .max_native_api_level = {},
                                 .min_native_version = "1.50.0",
                         },
            "4.2.0", "abc123"};
}

// Covers a page with an inline script, a page without one, and a plain script, so page hashes can
// be checked in all three shapes.
BundleFiles files() {
    return {
            {"assets/app.js", "console.log('app');\n"},
            {"index.html", "<!doctype html><script>abc</script><script type=module src=/assets/app.js></script>"},
            {"offline.html", "<p>offline</p>"},
    };
}

// A hand-made ustar header, for archives our writer would never produce.
std::string ustar_header(const std::string& name, std::uint64_t declared_size, char type = '0') {
    // Follows the ustar layout: name at 0, then mode, uid and gid, size as 11 octal digits at 124,
    // mtime at 136, type at 156, and the magic at 257.
    std::string header(512, '\0');
    std::snprintf(header.data(), 100, "%s", name.c_str());
    std::snprintf(header.data() + 100, 8, "%07o", 0644);
    std::snprintf(header.data() + 108, 8, "%07o", 0);
    std::snprintf(header.data() + 116, 8, "%07o", 0);
    // The size is written as claimed, not as actually sent, which is how the size-limit and
    // short-header cases lie.
    std::snprintf(header.data() + 124, 12, "%011llo", static_cast<unsigned long long>(declared_size));
    std::snprintf(header.data() + 136, 12, "%011o", 0);
    header[156] = type;
    std::memcpy(header.data() + 257,
            "ustar\0"
            "00",
            8);
    // The checksum is the byte sum with its own field counted as eight spaces. It is then written
    // as six octal digits, a NUL and a space.
    std::memset(header.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : header)
        sum += c;
    std::snprintf(header.data() + 148, 8, "%06o", sum);
    header[155] = ' ';
    return header;
}

std::string padded(std::string data) {
    // Rounds up to whole 512-byte blocks; for example 5 bytes become 512 and 700 become 1024.
    data.resize((data.size() + 511) / 512 * 512, '\0');
    return data;
}

class Install : public ::testing::Test {
public:
    void SetUp() override {
        m_ota_dir = m_temp.path() / "ota";
        // Each SetUp rebuilds the bundle, the pointer and the route, which the failure matrix
        // relies on to undo the previous case.
        m_built = *build_bundle(files(), facts(), k_test_secret_seed);
        m_bundle = m_built.pointer_bundle;
        // A relative URL, so every install also exercises resolution against the latest.json URL.
        m_bundle.url = "./bundles/b.tar.gz";
        serve(m_built.archive);
    }

    // Changes only the served bytes, not the pointer's size or digest, so a mismatch with
    // latest.json can be provoked.
    void serve(std::string body, int status = 200, std::optional<std::uint64_t> content_length = {}) {
        m_server.set(k_archive_path, {status, std::move(body), content_length, {}});
    }

    // Serves an archive made of these entries and announces it truthfully.
    void serve_entries(const std::vector<ArchiveEntry>& entries) { serve_announced(*write_tar_gz(entries)); }

    void serve_announced(std::string archive) {
        // The pointer is rewritten to match the archive, so any failure must come from unpacking
        // or verification rather than from the download check.
        m_bundle.size = archive.size();
        m_bundle.sha256 = to_hex(sha256(archive));
        serve(std::move(archive));
    }

    // The archive entries of the good bundle, for cases that change one thing about it.
    std::vector<ArchiveEntry> good_entries() const {
        // The order is manifest.json, manifest.sig, then the www files in files() order. Index 2
        // is therefore www/assets/app.js, and the last entry is www/offline.html.
        std::vector<ArchiveEntry> entries{
                {"manifest.json", ArchiveEntry::Kind::File, m_built.manifest_json, {}},
                {"manifest.sig", ArchiveEntry::Kind::File, m_built.manifest_sig, {}},
        };
        for (auto const& [path, bytes] : files())
            entries.push_back({"www/" + path, ArchiveEntry::Kind::File, bytes, {}});
        return entries;
    }

    quorvel::Result<LoadedBundle> install() {
        // A new client for each install, configured with the production options.
        quorvel::http::Client agent(agent_options("1.58.0"));
        return install_bundle(agent, m_ota_dir, m_server.url(k_latest_path), m_bundle, test_public_key());
    }

    fs::path bundle_dir() const { return m_ota_dir / directory_name(k_version); }

    TempDir m_temp;
    TestHttpServer m_server;
    fs::path m_ota_dir;
    BuiltBundle m_built;
    PointerBundle m_bundle;
};

TEST_F(Install, InstallsAVerifiedBundleAndLeavesNothingElse) {
    auto loaded = install();
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->bundle_version, k_version);
    EXPECT_EQ(loaded->www_dir, bundle_dir() / "www");
    EXPECT_EQ(loaded->files.size(), 3u);
    ASSERT_NE(loaded->page_hashes_of("index.html"), nullptr);
    // The inline script "abc" in index.html gives one hash. offline.html has a page entry with no
    // hashes, and a script file has no page entry at all.
    EXPECT_EQ(*loaded->page_hashes_of("index.html"), std::vector<std::string>{hash_source("abc")});
    EXPECT_EQ(*loaded->page_hashes_of("offline.html"), std::vector<std::string>{});
    EXPECT_EQ(loaded->page_hashes_of("assets/app.js"), nullptr);

    // The sizes in the listing are 20 for app.js, 83 for index.html and 14 for offline.html.
    // Neither the download file nor a staging directory remains.
    EXPECT_EQ(tree_listing(m_ota_dir),
            "1.59.0_build.7/\n1.59.0_build.7/manifest.json " + std::to_string(m_built.manifest_json.size()) +
                    "\n1.59.0_build.7/manifest.sig " + std::to_string(m_built.manifest_sig.size()) +
                    "\n1.59.0_build.7/www/\n1.59.0_build.7/www/assets/\n1.59.0_build.7/www/assets/app.js 20\n"
                    "1.59.0_build.7/www/index.html 83\n1.59.0_build.7/www/offline.html 14\n");
    EXPECT_EQ(m_server.last_user_agent(), "Quorvel/1.58.0 (OTA)");
    EXPECT_TRUE(already_installed(m_ota_dir, m_bundle, test_public_key()));

    // The same version installed again replaces the directory as a whole.
    write_file(bundle_dir() / "www" / "stray.txt", "left over");
    ASSERT_TRUE(install());
    EXPECT_FALSE(fs::exists(bundle_dir() / "www" / "stray.txt"));
}

TEST_F(Install, AlreadyInstalledNeedsAnIntactDirectoryOfThePointersBundle) {
    EXPECT_FALSE(already_installed(m_ota_dir, m_bundle, test_public_key()));
    ASSERT_TRUE(install());
    auto other = m_bundle;
    // A pointer that differs only in createdAt no longer matches the installed manifest.
    other.created_at = "2026-03-02T10:00:00.000Z";
    EXPECT_FALSE(already_installed(m_ota_dir, other, test_public_key()));
    // Altering a listed file breaks verification even though the manifest itself is unchanged.
    write_file(bundle_dir() / "www" / "index.html", "<p>changed</p>");
    EXPECT_FALSE(already_installed(m_ota_dir, m_bundle, test_public_key()));
}

TEST_F(Install, DirectoryEntriesAreIgnored) {
    auto entries = good_entries();
    entries.insert(entries.begin(),
            {{"www/", ArchiveEntry::Kind::Directory, {}, {}}, {"www/assets/", ArchiveEntry::Kind::Directory, {}, {}},
                    {"../outside/", ArchiveEntry::Kind::Directory, {}, {}}});
    serve_entries(entries);
    auto loaded = install();
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_FALSE(fs::exists(m_temp.path() / "outside"));
}

TEST_F(Install, RefusedUrlsCreateNothing) {
    m_bundle.url = "http://example.com/b.tar.gz";
    // The refusal happens before the OTA directory would be created.
    EXPECT_EQ(install().error(), "refusing URL http://example.com/b.tar.gz (https only)");
    EXPECT_FALSE(fs::exists(m_ota_dir));
}

TEST_F(Install, RedirectsStayOnAllowedTransports) {
    // A redirect back to the same loopback server is allowed and followed to the real archive.
    m_server.set("/moved.tar.gz", {302, {}, {}, m_server.url(k_archive_path)});
    m_bundle.url = m_server.url("/moved.tar.gz");
    ASSERT_TRUE(install());

    m_server.set("/away.tar.gz", {302, {}, {}, "http://example.com/b.tar.gz"});
    m_bundle.url = m_server.url("/away.tar.gz");
    // A redirect to plain http on another host is refused, and the message names both the request
    // URL and the refused target.
    EXPECT_EQ(install().error(), "GET " + m_bundle.url + ": refusing redirect to http://example.com/b.tar.gz");
}

// Every way an archive can be wrong: each ends with its message, removes the download file
// and the staging directory, and leaves the installed directory of the version alone.
TEST_F(Install, FailureMatrix) {
    struct Case {
        const char* name;
        std::function<void(Install&)> arrange;
        std::string expected; // a trailing "*" means "starts with"
    };
    auto const archive_url = [this] { return m_server.url(k_archive_path); };
    // Builds an arrange step that serves the good entries plus one extra entry, with the size and
    // digest announced to match.
    auto with_entry = [](ArchiveEntry extra) {
        return [extra](Install& t) {
            auto entries = t.good_entries();
            entries.push_back(extra);
            t.serve_entries(entries);
        };
    };
    // A second seed: the bundle built from it is well formed, but its signature does not verify
    // against the test public key.
    auto other_key_seed = "ICEiIyQlJicoKSorLC0uLzAxMjM0NTY3ODk6Ozw9Pj8=";
    // The over-size and mismatch messages come bare from download_archive, while HTTP statuses and
    // transport errors carry the "GET <url>: " prefix.
    std::vector<Case> cases = {
            {"one byte more", [](Install& t) { t.serve(t.m_built.archive + "x"); }, "archive is larger than announced"},
            {"one byte fewer", [](Install& t) { t.serve(t.m_built.archive.substr(0, t.m_built.archive.size() - 1)); },
                    "archive does not match latest.json"},
            {"flipped byte",
                    [](Install& t) {
                        auto a = t.m_built.archive;
                        // Same length, different bytes, so only the digest comparison catches it.
                        a[a.size() / 2] ^= 1;
                        t.serve(a);
                    },
                    "archive does not match latest.json"},
            {"status 404", [](Install& t) { t.serve("gone", 404); }, "GET " + archive_url() + ": HTTP status 404"},
            {"status 500 with the right bytes", [](Install& t) { t.serve(t.m_built.archive, 500); },
                    "GET " + archive_url() + ": HTTP status 500"},
            {"Content-Length claims more than is sent",
                    [](Install& t) { t.serve(t.m_built.archive, 200, t.m_built.archive.size() + 100); },
                    "GET " + archive_url() + ": *"},
            {"symbolic link", with_entry({"www/link", ArchiveEntry::Kind::Symlink, {}, "/etc/passwd"}),
                    "archive entry www/link is not a file"},
            {"hard link", with_entry({"www/hard", ArchiveEntry::Kind::Hardlink, {}, "manifest.json"}),
                    "archive entry www/hard is not a file"},
            {"character device", with_entry({"www/null", ArchiveEntry::Kind::CharDevice, {}, {}}),
                    "archive entry www/null is not a file"},
            {"FIFO", with_entry({"www/pipe", ArchiveEntry::Kind::Fifo, {}, {}}),
                    "archive entry www/pipe is not a file"},
            {"absolute name", with_entry({"/tmp/evil", ArchiveEntry::Kind::File, "x", {}}),
                    "unexpected archive entry /tmp/evil"},
            {"dot-dot name", with_entry({"www/../evil", ArchiveEntry::Kind::File, "x", {}}),
                    "unexpected archive entry www/../evil"},
            {"name outside www", with_entry({"readme.txt", ArchiveEntry::Kind::File, "x", {}}),
                    "unexpected archive entry readme.txt"},
            {"www itself as a file", with_entry({"www", ArchiveEntry::Kind::File, "x", {}}),
                    "unexpected archive entry www"},
            {"tar header declaring more than 128 MiB",
                    [](Install& t) {
                        // Declares one byte over k_max_unpacked_bytes while only one small block
                        // follows, so the limit is judged by the declared size, not by the bytes
                        // present.
                        t.serve_announced(
                                *gzip(ustar_header("www/big.bin", k_max_unpacked_bytes + 1) + padded("small")));
                    },
                    "archive is too large"},
            {"files adding up to more than 128 MiB",
                    [](Install& t) {
                        // Declares half the limit and then half plus one: each file fits on its
                        // own, but together they exceed the limit by one byte.
                        t.serve_announced(*gzip(ustar_header("www/a.bin", k_max_unpacked_bytes / 2) +
                                std::string(k_max_unpacked_bytes / 2, '\0') +
                                ustar_header("www/b.bin", k_max_unpacked_bytes / 2 + 1) + padded("b")));
                    },
                    "archive is too large"},
            {"tar header declaring less than the data",
                    [](Install& t) {
                        // Declares 3 bytes but follows them with 1024 bytes of 'a' data, so the
                        // reader meets the leftover bytes where a header belongs. Any error
                        // message is accepted.
                        t.serve_announced(*gzip(ustar_header("www/a.txt", 3) + padded(std::string(700, 'a')) +
                                std::string(1024, '\0')));
                    },
                    "*"},
            {"not gzip",
                    [](Install& t) {
                        // Well-formed tar bytes with no gzip framing.
                        t.serve_announced(ustar_header("manifest.json", 1) + padded("x") + std::string(1024, '\0'));
                    },
                    "archive: not a gzip stream"},
            {"corrupt gzip stream",
                    [](Install& t) {
                        auto a = t.m_built.archive;
                        // Inverts bytes 20 to 59 of the compressed stream, or fewer if the stream
                        // is shorter.
                        for (std::size_t i = 20; i < 60 && i < a.size(); ++i)
                            a[i] = static_cast<char>(~a[i]);
                        t.serve_announced(a);
                    },
                    "archive: *"},
            {"truncated gzip stream",
                    [](Install& t) { t.serve_announced(t.m_built.archive.substr(0, t.m_built.archive.size() / 2)); },
                    "archive: *"},
            {"manifest names another createdAt", [](Install& t) { t.m_bundle.created_at = "2026-03-01T10:00:00.001Z"; },
                    "manifest does not match latest.json"},
            {"manifest lacks the pointer's maxNativeApiLevel", [](Install& t) { t.m_bundle.max_native_api_level = 2; },
                    "manifest does not match latest.json"},
            {"listed file missing",
                    [](Install& t) {
                        auto e = t.good_entries();
                        // Drops the last entry, www/offline.html.
                        e.pop_back();
                        t.serve_entries(e);
                    },
                    "offline.html: No such file or directory"},
            {"listed file altered",
                    [](Install& t) {
                        auto e = t.good_entries();
                        // Replaces the bytes of www/assets/app.js while the signed manifest stays
                        // the same.
                        e[2].data = "console.log('evil');\n";
                        t.serve_entries(e);
                    },
                    "assets/app.js does not match the manifest"},
            {"manifest signed by another key",
                    [other_key_seed](
                            Install& t) { t.serve_announced(build_bundle(files(), facts(), other_key_seed)->archive); },
                    "signature does not match a trusted key"},
            {"no manifest.sig",
                    [](Install& t) {
                        auto e = t.good_entries();
                        // Removes the second entry, manifest.sig.
                        e.erase(e.begin() + 1);
                        t.serve_entries(e);
                    },
                    "manifest.sig: No such file or directory"},
            {"a file where a directory must go",
                    [](Install& t) {
                        auto e = t.good_entries();
                        // Inserted before www/assets/app.js, so unpacking that file finds a plain
                        // file where its parent directory must be.
                        e.insert(e.begin() + 2, {"www/assets", ArchiveEntry::Kind::File, "x", {}});
                        t.serve_entries(e);
                    },
                    "*www/assets: Not a directory"},
    };

    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A healthy installation of the same version exists before each case.
        SetUp();
        // Each case starts from a good install, so the checks below can prove that install was
        // left intact.
        ASSERT_TRUE(install());
        auto const before = tree_listing(bundle_dir());
        auto const manifest_before = read_file(bundle_dir() / "manifest.json");

        c.arrange(*this);
        auto result = install();
        ASSERT_FALSE(result);
        // A lone "*" takes this branch with an empty prefix, so it accepts any error.
        if (c.expected.ends_with("*")) {
            EXPECT_TRUE(result.error().starts_with(c.expected.substr(0, c.expected.size() - 1))) << result.error();
        } else if (c.expected.starts_with("*")) {
            EXPECT_TRUE(result.error().ends_with(c.expected.substr(1))) << result.error();
        } else {
            EXPECT_EQ(result.error(), c.expected);
        }
        // Both transient paths must be gone, the installed tree and manifest must match what was
        // there before, and no entry with a hostile name may have been written outside.
        EXPECT_FALSE(fs::exists(download_file_path(m_ota_dir, k_version)));
        EXPECT_FALSE(fs::exists(staging_dir_path(m_ota_dir, k_version)));
        EXPECT_EQ(tree_listing(bundle_dir()), before);
        EXPECT_EQ(read_file(bundle_dir() / "manifest.json"), manifest_before);
        EXPECT_FALSE(fs::exists(m_temp.path() / "evil"));
        EXPECT_FALSE(fs::exists("/tmp/evil"));
    }
}

}
