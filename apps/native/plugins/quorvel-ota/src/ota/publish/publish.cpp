/*
 * Produces what the publishing side uploads. read_www_tree collects the files to serve.
 * build_bundle writes and checks the signed manifest and packs everything into a reproducible
 * archive. pointer_text and signed_envelope write the feed record that points at that archive. All
 * JSON goes through ordered_json, so keys keep their insertion order and the same input always
 * gives the same bytes; this matters because those exact bytes are hashed and signed.
 */
#include "ota/publish/publish.h"

#include "files/read_file.h"
#include "ota/formats/digest.h"
#include "ota/formats/feed.h"
#include "ota/formats/signature.h"
#include "ota/formats/value_syntax.h"
#include "ota/publish/archive_writer.h"
#include "ota/update/unpack.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace quorvel::ota {

namespace {

namespace fs = std::filesystem;
using ordered_json = nlohmann::ordered_json;

// Optional fields appear only when they are set, so an absent limit is left out rather than
// written as null.
ordered_json bundle_object(const PointerBundle& bundle) {
    ordered_json object;
    object["bundleVersion"] = bundle.bundle_version;
    object["url"] = bundle.url;
    object["sha256"] = bundle.sha256;
    object["size"] = bundle.size;
    object["createdAt"] = bundle.created_at;
    object["nativeApiLevel"] = bundle.native_api_level;
    if (bundle.max_native_api_level)
        object["maxNativeApiLevel"] = *bundle.max_native_api_level;
    if (bundle.min_native_version)
        object["minNativeVersion"] = *bundle.min_native_version;
    return object;
}

}

Result<BundleFiles> read_www_tree(const fs::path& www_dir) {
    std::error_code error;
    std::vector<fs::path> paths;
    auto iterator = fs::recursive_directory_iterator(www_dir, error);
    if (error)
        return std::unexpected(www_dir.string() + ": " + error.message());
    // Directories are walked through but not listed. A symlink, even one to a directory, or any
    // other entry that is not a regular file stops the read with an error.
    for (auto const& item : iterator) {
        if (item.is_directory() && !item.is_symlink())
            continue;
        if (!item.is_regular_file() || item.is_symlink())
            return std::unexpected(item.path().string() + ": only regular files can be published");
        paths.push_back(item.path());
    }
    std::vector<std::pair<std::string, fs::path>> named;
    for (auto const& path : paths)
        named.emplace_back(path.lexically_relative(www_dir).generic_string(), path);
    // Sorting by relative path makes the result independent of the order in which directories are
    // iterated.
    std::sort(named.begin(), named.end());
    BundleFiles files;
    for (auto const& [name, path] : named) {
        // Every name must pass check_file_path before its bytes are read, and each read is capped
        // at k_max_unpacked_bytes.
        TRY_VOID(check_file_path(name));
        auto bytes = TRY(with_prefix(path.string() + ": ", files::read_file(path, k_max_unpacked_bytes)));
        files.emplace_back(name, std::move(bytes));
    }
    return files;
}

std::string manifest_text(const ManifestFacts& facts, const std::vector<FileEntry>& files) {
    ordered_json manifest;
    manifest["schema"] = k_schema;
    manifest["bundleVersion"] = facts.bundle_version;
    manifest["createdAt"] = facts.created_at;
    manifest["appVersion"] = facts.app_version;
    if (facts.commit)
        manifest["commit"] = *facts.commit;
    manifest["nativeApiLevel"] = facts.native_api_level;
    if (facts.max_native_api_level)
        manifest["maxNativeApiLevel"] = *facts.max_native_api_level;
    if (facts.min_native_version)
        manifest["minNativeVersion"] = *facts.min_native_version;
    auto list = ordered_json::array();
    for (auto const& file : files)
        list.push_back(ordered_json{{"path", file.path}, {"sha256", file.sha256}, {"size", file.size}});
    manifest["files"] = std::move(list);
    // The manifest uses two-space indentation and a final newline. These bytes are what gets
    // stored and signed, so they are never serialised again afterwards.
    return manifest.dump(2) + "\n";
}

Result<BuiltBundle> build_bundle(
        const BundleFiles& files, const ManifestFacts& facts, std::string_view secret_seed_base64) {
    std::vector<FileEntry> entries;
    for (auto const& [path, bytes] : files)
        entries.push_back(FileEntry{path, to_hex(sha256(bytes)), bytes.size()});

    BuiltBundle built;
    built.manifest_json = manifest_text(facts, entries);
    // The tool refuses to publish what a device would refuse to install.
    auto manifest = TRY(with_prefix("manifest: ", parse_manifest(built.manifest_json)));
    TRY_VOID(validate_manifest(manifest));
    // A newline is appended after the Base64 signature in manifest.sig.
    built.manifest_sig = TRY(sign_message(built.manifest_json, secret_seed_base64)) + "\n";

    std::vector<ArchiveEntry> archive_entries;
    // Archive order: manifest.json, then manifest.sig, then each file under www/ in the order
    // given.
    archive_entries.push_back({"manifest.json", ArchiveEntry::Kind::File, built.manifest_json, {}});
    archive_entries.push_back({"manifest.sig", ArchiveEntry::Kind::File, built.manifest_sig, {}});
    for (auto const& [path, bytes] : files)
        archive_entries.push_back({"www/" + path, ArchiveEntry::Kind::File, bytes, {}});
    built.archive = TRY(write_tar_gz(archive_entries));

    auto& bundle = built.pointer_bundle;
    // Copies the fields ManifestFacts shares with PointerBundle through their BundleFacts base.
    // The hash and size below describe the whole archive, and url is left for the caller to fill
    // in.
    static_cast<BundleFacts&>(bundle) = facts;
    bundle.sha256 = to_hex(sha256(built.archive));
    bundle.size = built.archive.size();
    return built;
}

std::string pointer_bundle_json(const PointerBundle& bundle, int indent) {
    return bundle_object(bundle).dump(indent);
}

std::string pointer_text(const Pointer& pointer) {
    ordered_json object;
    object["schema"] = pointer.schema;
    object["channel"] = pointer.channel;
    object["issuedAt"] = pointer.issued_at;
    if (pointer.disabled)
        object["disabled"] = true;
    if (pointer.rollback_to)
        object["rollbackTo"] = *pointer.rollback_to;
    if (pointer.bundle)
        object["bundle"] = bundle_object(*pointer.bundle);
    // Compact output with no indentation; this exact text is what signed_envelope signs.
    return object.dump();
}

Result<std::string> signed_envelope(const Pointer& pointer, std::string_view secret_seed_base64) {
    auto text = pointer_text(pointer);
    auto signature = TRY(sign_message(text, secret_seed_base64));
    ordered_json envelope;
    // The signed text is stored as a JSON string, so a verifier reads the exact signed bytes
    // however the envelope itself is formatted.
    envelope["signed"] = text;
    envelope["signature"] = signature;
    return envelope.dump(2) + "\n";
}

}
