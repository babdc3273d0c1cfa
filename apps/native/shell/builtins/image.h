#pragma once

#include "plugin/plugin.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

typedef struct _GdkPixbuf GdkPixbuf;

namespace quorvel::shell {
class AppHandle;
}

// The `image` command set: pictures for menu items and tray icons, held in the resource table.
namespace quorvel::shell::builtins {

// Encoded images larger than this are refused before decoding, and so are pictures with a side
// longer than k_max_image_side: menu and tray icons are small, and a page must not be able to
// make the program allocate gigabytes with a few bytes of crafted header.
inline constexpr std::size_t k_max_image_bytes = 16 * 1024 * 1024;
inline constexpr int k_max_image_side = 4096;

// A decoded picture: width × height pixels of 4 bytes, red, green, blue and alpha, row by row,
// not premultiplied.
struct Image {
    static constexpr const char* k_resource_kind = "an image";

    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Decodes PNG, JPEG or ICO bytes; every other format is refused without reaching a decoder.
[[nodiscard]] Result<Image> decode_image(std::span<const std::uint8_t> bytes);

// Checks that `rgba` holds exactly width × height × 4 bytes.
[[nodiscard]] Result<Image> image_from_rgba(std::vector<std::uint8_t> rgba, std::int64_t width, std::int64_t height);

// The directories `from_path` reads from: the app's data directory and its resource directory
// (`share/<identifier>` beside the directory of the executable).
[[nodiscard]] Result<std::vector<std::filesystem::path>> image_directories(AppHandle& app);

// Reads and decodes an image file that lies (after following links) inside one of `allowed`.
[[nodiscard]] Result<Image> read_image_file(
        const std::filesystem::path& path, const std::vector<std::filesystem::path>& allowed);

// A new pixbuf with the image's pixels (the caller owns the reference). With `max_side` above
// zero, larger pictures are scaled down to fit, keeping their proportions.
GdkPixbuf* new_pixbuf(const Image& image, int max_side = 0);

// The image behind an rid of the resource table.
[[nodiscard]] Result<std::shared_ptr<Image>> image_resource(AppHandle& app, std::uint32_t rid);

Plugin image_plugin();

}
