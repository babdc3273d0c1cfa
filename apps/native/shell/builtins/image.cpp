/*
 * Turns encoded bytes, raw RGBA arrays or files under the app's own directories into Image values,
 * and offers them as the `image` plugin's commands. decode_image sniffs the format, runs a single
 * gdk-pixbuf loader with a size guard, and copies the result into tightly packed RGBA rows through
 * image_of. read_image_file first confines the path and then passes the file's bytes to
 * decode_image. The commands store each new Image in the app's resource table and answer with its
 * rid, which `rgba` and `size` later look up through image_resource. new_pixbuf goes the other
 * way: it wraps an Image for GTK and can shrink it.
 */
#include "builtins/image.h"

#include "builtins/internal/resource_args.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <system_error>

namespace quorvel::shell::builtins {

namespace fs = std::filesystem;

namespace {

// The loader is chosen from the leading bytes, never by gdk-pixbuf's own sniffing, so that a page
// reaches only the three decoders that icons need and none of the others installed on the system.
const char* sniff_format(std::span<const std::uint8_t> bytes) {
    // Each signature is compared as a prefix, and input shorter than a signature cannot match it,
    // so a 2-byte input returns nullptr and decode_image refuses it as unsupported.
    static constexpr std::uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    static constexpr std::uint8_t jpeg[] = {0xff, 0xd8, 0xff};
    static constexpr std::uint8_t ico[] = {0x00, 0x00, 0x01, 0x00};
    auto starts_with = [&](std::span<const std::uint8_t> magic) {
        return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
    };
    if (starts_with(png))
        return "png";
    if (starts_with(jpeg))
        return "jpeg";
    if (starts_with(ico))
        return "ico";
    return nullptr;
}

// on_size_prepared fills this while the loader parses the header, and decode_image reads it after
// closing the loader; too_large outranks every other outcome.
struct SizeCheck {
    int width = 0;
    int height = 0;
    bool too_large = false;
};

// Runs as the loader's size-prepared handler. For a 5000 × 1 header, 5000 exceeds k_max_image_side
// (4096), so the flag is set and the announced size is kept for the error text.
void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* check = static_cast<SizeCheck*>(data);
    check->width = width;
    check->height = height;
    if (width > k_max_image_side || height > k_max_image_side) {
        check->too_large = true;
        // Decode into one pixel instead of the announced size; the result is thrown away.
        gdk_pixbuf_loader_set_size(loader, 1, 1);
    }
}

// A failing call may leave the GError null, so the fallback keeps the message non-empty.
std::string message_of(const GError* error, const char* fallback) {
    return error && error->message ? error->message : fallback;
}

// Brings the pixbuf to four channels: one that has alpha is only referenced, and one without alpha
// gets an opaque alpha channel added, so the output holds width × height × 4 bytes.
Image image_of(GdkPixbuf* source) {
    g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_get_has_alpha(source) ? GDK_PIXBUF(g_object_ref(source))
                                                                   : gdk_pixbuf_add_alpha(source, FALSE, 0, 0, 0);
    Image image;
    image.width = gdk_pixbuf_get_width(pixbuf);
    image.height = gdk_pixbuf_get_height(pixbuf);
    // Rows are copied one by one because the pixbuf's rowstride may be larger than width × 4,
    // while Image rows are packed; for width 3, 12 bytes are taken from each row whatever its
    // stride.
    auto row_bytes = static_cast<std::size_t>(image.width) * 4;
    image.rgba.resize(row_bytes * static_cast<std::size_t>(image.height));
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    for (int row = 0; row < image.height; ++row)
        std::memcpy(image.rgba.data() + row_bytes * static_cast<std::size_t>(row),
                pixels + stride * static_cast<std::size_t>(row), row_bytes);
    return image;
}

// Works on paths as written, without touching the disk. The directory itself gives "." and is
// refused, as is anything whose first component is "..", so /a/b is inside /a but /a and /a/../c
// are not.
bool is_inside(const fs::path& path, const fs::path& directory) {
    auto relative = path.lexically_relative(directory);
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

// The element count is checked against k_max_image_bytes before any element is read, so an
// oversized array fails without entering the loop.
Result<std::vector<std::uint8_t>> bytes_arg(const Json& args, const char* key) {
    auto found = args.find(key);
    if (found == args.end() || !found->is_array())
        return std::unexpected(std::string(key) + ": expected an array of byte values 0-255 (Array.from a Uint8Array)");
    if (found->size() > k_max_image_bytes)
        return std::unexpected(std::string(key) + ": more than " + std::to_string(k_max_image_bytes) + " bytes");
    std::vector<std::uint8_t> bytes;
    bytes.reserve(found->size());
    for (auto const& value : *found) {
        auto number = internal::whole_number(value);
        if (!number || *number > 255)
            return std::unexpected(
                    std::string(key) + ": expected an array of byte values 0-255 (Array.from a Uint8Array)");
        bytes.push_back(static_cast<std::uint8_t>(*number));
    }
    return bytes;
}

// Only JSON integers count, so 2.0 or "2" is refused, as is any value outside 1 to
// k_max_image_side.
Result<std::int64_t> dimension_arg(const Json& args, const char* key) {
    auto found = args.find(key);
    if (found == args.end() || !found->is_number_integer() || found->get<std::int64_t>() <= 0 ||
            found->get<std::int64_t>() > k_max_image_side)
        return std::unexpected(
                std::string(key) + ": expected a whole number from 1 to " + std::to_string(k_max_image_side));
    return found->get<std::int64_t>();
}

// Width and height are read before the Image is moved into the shared pointer, since the
// moved-from value no longer holds them.
Json created(AppHandle& app, Image image) {
    int width = image.width;
    int height = image.height;
    auto rid = app.resources().add(std::make_shared<Image>(std::move(image)));
    return Json{{"rid", rid}, {"width", width}, {"height", height}};
}

// Every image command is registered through this helper with Runs::OnWindowThread.
Command on_window_thread(std::string name, CommandHandler handler) {
    return Command{std::move(name), std::move(handler), Runs::OnWindowThread};
}

}

// The checks run cheapest first (empty input, byte count, then signature), so a decoder only ever
// sees bounded bytes with a known signature.
Result<Image> decode_image(std::span<const std::uint8_t> bytes) {
    if (bytes.empty())
        return std::unexpected(std::string("image: no bytes"));
    if (bytes.size() > k_max_image_bytes)
        return std::unexpected("image: larger than " + std::to_string(k_max_image_bytes) + " bytes");
    const char* format = sniff_format(bytes);
    if (!format)
        return std::unexpected(std::string("image: unsupported format (expected PNG, JPEG or ICO)"));
    g_autoptr(GError) open_error = nullptr;
    g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new_with_type(format, &open_error);
    if (!loader)
        return std::unexpected(
                std::string("image: no ") + format + " decoder: " + message_of(open_error, "unknown error"));
    SizeCheck check;
    // &check is a stack address; the handler fires while the write and close below run, and both
    // return before check goes out of scope.
    g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared), &check);
    g_autoptr(GError) write_error = nullptr;
    bool written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &write_error);
    // A loader must always be closed, also after a failed write, or it warns when it is freed.
    g_autoptr(GError) close_error = nullptr;
    bool closed = gdk_pixbuf_loader_close(loader, &close_error);
    // This default stands when no branch applies: no pixbuf came out, or the pixbuf is not RGB
    // with 8 bits per sample, which image_of's 4-byte packing requires.
    Result<Image> result = std::unexpected(std::string("image: ") + format + ": no picture in the data");
    // Too large is tested first because after set_size(1, 1) the write and the close can both
    // succeed, and only the flag shows that the result must be refused.
    if (check.too_large) {
        result = std::unexpected("image: " + std::to_string(check.width) + " × " + std::to_string(check.height) +
                " pixels is too large (at most " + std::to_string(k_max_image_side) + " on each side)");
    } else if (!written) {
        result = std::unexpected(std::string("image: ") + format + ": " + message_of(write_error, "cannot decode"));
    } else if (!closed) {
        result = std::unexpected(std::string("image: ") + format + ": " + message_of(close_error, "truncated image"));
    } else if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader); pixbuf &&
               gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB && gdk_pixbuf_get_bits_per_sample(pixbuf) == 8) {
        result = image_of(pixbuf);
    }
    return result;
}

Result<Image> image_from_rgba(std::vector<std::uint8_t> rgba, std::int64_t width, std::int64_t height) {
    // The bounds are checked before the product, so width × height × 4 is at most 4096 × 4096 × 4
    // and fits in 64 bits; 3 × 2 needs exactly 24 bytes.
    if (width <= 0 || height <= 0 || width > k_max_image_side || height > k_max_image_side)
        return std::unexpected("image: width and height must be from 1 to " + std::to_string(k_max_image_side));
    auto expected = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
    if (rgba.size() != expected)
        return std::unexpected("image: " + std::to_string(rgba.size()) + " bytes do not match " +
                std::to_string(width) + " × " + std::to_string(height) + " pixels (expected " +
                std::to_string(expected) + ")");
    return Image{static_cast<int>(width), static_cast<int>(height), std::move(rgba)};
}

// A failure to get the data directory ends the call, while an unreadable executable link only
// drops the second directory. For an executable at /opt/x/bin/app the resource directory is
// /opt/x/share/<identifier>.
Result<std::vector<fs::path>> image_directories(AppHandle& app) {
    std::vector<fs::path> directories{TRY(app.app_data_dir())};
    std::error_code error;
    auto executable = fs::read_symlink("/proc/self/exe", error);
    if (!error)
        directories.push_back((executable.parent_path().parent_path() / "share" / app.identifier()).lexically_normal());
    return directories;
}

Result<Image> read_image_file(const fs::path& path, const std::vector<fs::path>& allowed) {
    auto shown = path.string();
    if (!path.is_absolute())
        return std::unexpected("path " + shown + " is not absolute");
    auto outside = [&] {
        return std::unexpected("path " + shown + " is outside the app's data and resource directories");
    };
    // Judge the written path first, so that a refused path reveals nothing about the file system.
    auto normal = path.lexically_normal();
    bool lexically_inside = false;
    for (auto const& directory : allowed)
        lexically_inside = lexically_inside || is_inside(normal, directory.lexically_normal());
    if (!lexically_inside)
        return outside();
    std::error_code error;
    // canonical fails on a file that does not exist, so a path that is lexically inside but absent
    // reports the system's message, such as "No such file or directory".
    auto real = fs::canonical(path, error);
    if (error)
        return std::unexpected(shown + ": " + error.message());
    // Then judge where the links lead: a link inside the data directory must not reach out of it.
    bool really_inside = false;
    // The allowed directories are canonicalized too, so a data directory reached through a link
    // still matches; a directory that cannot be resolved is skipped rather than failing the call.
    for (auto const& directory : allowed) {
        auto real_directory = fs::canonical(directory, error);
        really_inside = really_inside || (!error && is_inside(real, real_directory));
    }
    if (!really_inside)
        return outside();
    if (!fs::is_regular_file(real, error))
        return std::unexpected(shown + ": not a file");
    // The size is checked before reading, so an oversized file is never loaded into memory.
    auto size = fs::file_size(real, error);
    if (error)
        return std::unexpected(shown + ": " + error.message());
    if (size > k_max_image_bytes)
        return std::unexpected(shown + ": larger than " + std::to_string(k_max_image_bytes) + " bytes");
    std::ifstream file(real, std::ios::binary);
    std::vector<std::uint8_t> bytes(size);
    if (!file || !file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        return std::unexpected(shown + ": " + std::strerror(errno));
    // decode_image's message gets the path in front of it, giving for example "<path>: image: png:
    // …".
    auto decoded = decode_image(bytes);
    if (!decoded)
        return std::unexpected(shown + ": " + decoded.error());
    return decoded;
}

// g_bytes_new copies the pixels, and the pixbuf keeps its own reference to that copy, so the
// autoptr only drops this function's reference and the result never shares memory with image.rgba.
GdkPixbuf* new_pixbuf(const Image& image, int max_side) {
    g_autoptr(GBytes) bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
    g_autoptr(GdkPixbuf) pixbuf =
            gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height, image.width * 4);
    if (max_side <= 0 || (image.width <= max_side && image.height <= max_side))
        return static_cast<GdkPixbuf*>(g_steal_pointer(&pixbuf));
    // The longer side becomes max_side and the other side is scaled by integer division, with a
    // minimum of 1: 300 × 100 with max_side 64 gives 64 × 21, and a square gives max_side on both
    // sides.
    int width = image.width >= image.height ? max_side : std::max(1, image.width * max_side / image.height);
    int height = image.height >= image.width ? max_side : std::max(1, image.height * max_side / image.width);
    // scale_simple returns a new pixbuf, and the autoptr releases the unscaled one.
    return gdk_pixbuf_scale_simple(pixbuf, width, height, GDK_INTERP_BILINEAR);
}

// The resource table does the lookup and the type check, so an unknown rid, or one that holds
// another kind of value, comes back as an error.
Result<std::shared_ptr<Image>> image_resource(AppHandle& app, std::uint32_t rid) {
    return app.resources().get<Image>(rid);
}

Plugin image_plugin() {
    Plugin plugin;
    plugin.name = "image";
    // Each TRY returns the first argument or decoding error unchanged, so a caller sees "width:
    // expected …" before the rgba length is ever compared.
    plugin.commands = {
            on_window_thread("new",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto rgba = TRY(bytes_arg(call.args, "rgba"));
                        auto width = TRY(dimension_arg(call.args, "width"));
                        auto height = TRY(dimension_arg(call.args, "height"));
                        return created(app, TRY(image_from_rgba(std::move(rgba), width, height)));
                    }),
            on_window_thread("from_bytes",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto bytes = TRY(bytes_arg(call.args, "bytes"));
                        return created(app, TRY(decode_image(bytes)));
                    }),
            on_window_thread("from_path",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto path = TRY(internal::text_arg(call.args, "path"));
                        auto directories = TRY(image_directories(app));
                        return created(app, TRY(read_image_file(path, directories)));
                    }),
            on_window_thread("rgba",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto rid = TRY(internal::rid_arg(call.args));
                        auto image = TRY(image_resource(app, rid));
                        // Answers with the pixels as a flat JSON array of numbers, the same shape
                        // that `new` accepts.
                        return Json(image->rgba);
                    }),
            on_window_thread("size",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto rid = TRY(internal::rid_arg(call.args));
                        auto image = TRY(image_resource(app, rid));
                        return Json{{"width", image->width}, {"height", image->height}};
                    }),
    };
    return plugin;
}

}
