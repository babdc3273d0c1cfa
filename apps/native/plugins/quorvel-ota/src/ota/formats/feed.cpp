/*
 * Reads the update feed's JSON texts: the signed envelope, the pointer with its optional bundle, a
 * bare pointer bundle and the bundle manifest. Each parser builds a strict JSON document, opens
 * its root as an object and reads fields through JsonObject, and TRY returns the first field
 * error. Parsing only checks shape and types. The value rules come separately from
 * validate_pointer and validate_manifest, then from the comparison and compatibility checks, so
 * callers parse first and validate after.
 */
#include "ota/formats/feed.h"

#include "ota/formats/value_syntax.h"
#include "json/strict_json.h"

#include <array>
#include <charconv>

namespace quorvel::ota {

namespace {

// validate_pointer accepts a bundle url of 2048 characters and rejects one of 2049.
constexpr std::size_t k_max_url_length = 2048;

// Fields are read in order and the first failure is returned; the two optional ones are left empty
// when absent.
Result<PointerBundle> read_pointer_bundle(const JsonObject& object) {
    PointerBundle bundle;
    bundle.bundle_version = TRY(object.string("bundleVersion"));
    bundle.url = TRY(object.string("url"));
    bundle.sha256 = TRY(object.string("sha256"));
    bundle.size = TRY(object.u64("size"));
    bundle.created_at = TRY(object.string("createdAt"));
    bundle.native_api_level = TRY(object.u32("nativeApiLevel"));
    bundle.max_native_api_level = TRY(object.optional_u32("maxNativeApiLevel"));
    bundle.min_native_version = TRY(object.optional_string("minNativeVersion"));
    return bundle;
}

Result<FileEntry> read_file_entry(const JsonObject& object) {
    FileEntry entry;
    entry.path = TRY(object.string("path"));
    entry.sha256 = TRY(object.string("sha256"));
    entry.size = TRY(object.u64("size"));
    return entry;
}

// MAJOR.MINOR.PATCH before any "-" or "+" suffix.
std::optional<std::array<std::uint64_t, 3>> core_version(std::string_view text) {
    auto end = text.find_first_of("-+");
    auto core = text.substr(0, end);
    std::array<std::uint64_t, 3> parts{};
    std::size_t index = 0;
    std::size_t start = 0;
    while (true) {
        auto dot = core.find('.', start);
        // When no dot is left, a length of npos takes the rest of the core as the last piece.
        auto piece = core.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (index >= parts.size() || piece.empty())
            return std::nullopt;
        for (char c : piece) {
            if (c < '0' || c > '9')
                return std::nullopt;
        }
        // The digit loop has already rejected signs and other characters, so this step fails only
        // on a number too large for 64 bits.
        auto [ptr, error] = std::from_chars(piece.data(), piece.data() + piece.size(), parts[index]);
        if (error != std::errc() || ptr != piece.data() + piece.size())
            return std::nullopt;
        ++index;
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    if (index != parts.size())
        return std::nullopt;
    return parts;
}

}

Result<Envelope> parse_envelope(std::string_view text) {
    auto document = TRY(parse_json(text));
    // The root must be an object; the empty string is the root's path in error messages.
    auto object = TRY(JsonObject::open(document, document.root, ""));
    Envelope envelope;
    envelope.signed_text = TRY(object.string("signed"));
    envelope.signature = TRY(object.string("signature"));
    return envelope;
}

Result<Pointer> parse_pointer(std::string_view text) {
    auto document = TRY(parse_json(text));
    auto object = TRY(JsonObject::open(document, document.root, ""));
    Pointer pointer;
    pointer.schema = TRY(object.u32("schema"));
    pointer.channel = TRY(object.string("channel"));
    pointer.issued_at = TRY(object.string("issuedAt"));
    // An absent disabled member means false.
    pointer.disabled = TRY(object.optional_bool("disabled", NullAllowed::No)).value_or(false);
    pointer.rollback_to = TRY(object.optional_string("rollbackTo"));
    // Without a bundle member, pointer.bundle stays empty; the bundle's error messages carry the
    // path of the bundle member.
    if (auto const* bundle = TRY(object.member("bundle"))) {
        auto bundle_object = TRY(JsonObject::open(document, *bundle, object.child_path("bundle")));
        pointer.bundle = TRY(read_pointer_bundle(bundle_object));
    }
    return pointer;
}

Result<PointerBundle> parse_pointer_bundle(std::string_view text) {
    auto document = TRY(parse_json(text));
    auto object = TRY(JsonObject::open(document, document.root, ""));
    return read_pointer_bundle(object);
}

Result<Manifest> parse_manifest(std::string_view bytes) {
    auto document = TRY(parse_json(bytes));
    auto object = TRY(JsonObject::open(document, document.root, ""));
    Manifest manifest;
    manifest.schema = TRY(object.u32("schema"));
    manifest.bundle_version = TRY(object.string("bundleVersion"));
    manifest.created_at = TRY(object.string("createdAt"));
    manifest.app_version = TRY(object.string("appVersion"));
    manifest.commit = TRY(object.optional_string("commit"));
    manifest.native_api_level = TRY(object.u32("nativeApiLevel"));
    manifest.max_native_api_level = TRY(object.optional_u32("maxNativeApiLevel"));
    manifest.min_native_version = TRY(object.optional_string("minNativeVersion"));
    // Each element is opened with the path files[i], so an error names the entry's index.
    auto const& files = *TRY(object.required("files"));
    if (!files.is_array())
        return std::unexpected(quote_value("files") + " must be an array, not " + files.type_name());
    manifest.files.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto entry = TRY(JsonObject::open(document, files[i], "files[" + std::to_string(i) + "]"));
        manifest.files.push_back(TRY(read_file_entry(entry)));
    }
    return manifest;
}

// rollbackTo must be a valid version equal to the bundle's bundleVersion. Without rollbackTo, a
// pointer with no bundle passes only when disabled. In every other case the bundle's version,
// digest, timestamp and url are checked, even on a disabled pointer.
Result<void> validate_pointer(const Pointer& pointer) {
    if (pointer.schema != k_schema)
        return std::unexpected("unsupported pointer schema " + std::to_string(pointer.schema));
    if (pointer.channel != k_channel)
        return std::unexpected("pointer is for channel " + pointer.channel + ", not " + std::string(k_channel));
    TRY_VOID(check_timestamp(pointer.issued_at));
    if (pointer.rollback_to) {
        bool names_bundle = check_version(*pointer.rollback_to).has_value() && pointer.bundle &&
                pointer.bundle->bundle_version == *pointer.rollback_to;
        if (!names_bundle)
            return std::unexpected("rollbackTo does not name the pointer's bundle");
    } else if (!pointer.bundle) {
        if (pointer.disabled)
            return {};
        return std::unexpected("pointer names no bundle");
    }
    // Both branches above return unless a bundle is present, so the dereference is reached only
    // with one.
    auto const& bundle = *pointer.bundle;
    TRY_VOID(check_version(bundle.bundle_version));
    TRY_VOID(check_digest(bundle.sha256));
    TRY_VOID(check_timestamp(bundle.created_at));
    if (bundle.url.empty() || bundle.url.size() > k_max_url_length)
        return std::unexpected("bundle url is invalid");
    return {};
}

// On success it returns the set of listed paths. It fails on an empty list, on a path listed twice
// and on a list without index.html.
Result<std::unordered_set<std::string>> validate_manifest(const Manifest& manifest) {
    if (manifest.schema != k_schema)
        return std::unexpected("unsupported manifest schema " + std::to_string(manifest.schema));
    TRY_VOID(check_version(manifest.bundle_version));
    TRY_VOID(check_timestamp(manifest.created_at));
    if (manifest.files.empty())
        return std::unexpected("manifest lists no files");
    std::unordered_set<std::string> paths;
    paths.reserve(manifest.files.size());
    for (auto const& entry : manifest.files) {
        TRY_VOID(check_file_path(entry.path));
        TRY_VOID(check_digest(entry.sha256));
        if (!paths.insert(entry.path).second)
            return std::unexpected(entry.path + " is listed twice");
    }
    if (!paths.contains("index.html"))
        return std::unexpected("manifest has no index.html");
    return paths;
}

// Every field of the two fact sets must be equal; a single difference fails with one message.
Result<void> manifest_matches_pointer(const BundleFacts& manifest, const BundleFacts& pointer) {
    if (manifest != pointer)
        return std::unexpected("manifest does not match latest.json");
    return {};
}

// Checks run in order: the bundle's minimum native API level, then its optional maximum, then the
// optional minimum app version. With app level 2, a bundle needing 3 fails, and so does one with a
// maximum of 1.
Result<void> check_native_compatibility(
        const BundleFacts& bundle, std::uint32_t app_native_api_level, std::string_view app_version) {
    auto const native_api_level = bundle.native_api_level;
    auto const& max_native_api_level = bundle.max_native_api_level;
    auto const& min_native_version = bundle.min_native_version;
    if (app_native_api_level < native_api_level)
        return std::unexpected("needs native API level " + std::to_string(native_api_level) + ", this app has " +
                std::to_string(app_native_api_level));
    if (max_native_api_level && *max_native_api_level < app_native_api_level)
        return std::unexpected("supports native API level up to " + std::to_string(*max_native_api_level) +
                ", this app has " + std::to_string(app_native_api_level));
    if (!min_native_version)
        return {};
    auto needed = core_version(*min_native_version);
    auto have = core_version(app_version);
    // A version that cannot be read, on either side, is an error rather than a pass.
    if (!needed || !have)
        return std::unexpected(
                "cannot compare app version " + std::string(app_version) + " with " + *min_native_version);
    // The arrays compare part by part: app "1.3.9+x" gives {1, 3, 9}, which is below {1, 4, 0} for
    // "1.4.0", so it fails.
    if (*have < *needed)
        return std::unexpected("needs app version " + *min_native_version + ", this is " + std::string(app_version));
    return {};
}

}
