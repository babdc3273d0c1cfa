/*
 * Drives the `image` commands through a CommandHarness, with input made by encode, which saves
 * RGBA pixels in a given format through gdk-pixbuf. The tests cover lossless round trips through
 * new, PNG and ICO, a lossy JPEG decode, the exact error text for bad input, closed and foreign
 * resource ids, and the directory confinement of from_path. Error strings are compared whole, so
 * changing a message in image.cpp means changing the matching case here.
 */
#include "builtins/image.h"

#include "builtins/internal/command_harness.h"
#include "testing/files.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace quorvel::shell;
using builtins::testing::CommandHarness;
using quorvel::test_support::TempDir;
using quorvel::test_support::write_file;

// A 3 × 2 picture whose every byte differs, with three levels of transparency.
std::vector<std::uint8_t> sample_rgba() {
    // The alpha values run 255, 60, 120, 255, 240, and for i = 5 the value 300 wraps to 44 in the
    // uint8_t cast.
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < 6; ++i)
        rgba.insert(rgba.end(),
                {std::uint8_t(10 * i), std::uint8_t(100 + i), std::uint8_t(200 + i),
                        std::uint8_t(i % 3 == 0 ? 255 : 60 * i)});
    return rgba;
}

// A save failure is reported through EXPECT_TRUE, and in that case the returned vector is empty.
std::vector<std::uint8_t> encode(const std::vector<std::uint8_t>& rgba, int width, int height, const char* format) {
    GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, width, height, width * 4);
    g_bytes_unref(bytes);
    if (std::string_view(format) == "jpeg") {
        // JPEG has no alpha channel: save the picture over opaque black.
        GdkPixbuf* opaque = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
        gdk_pixbuf_fill(opaque, 0x000000ff);
        // Compositing at an overall alpha of 255 blends each pixel over black by its own alpha, so
        // fully opaque input stays unchanged.
        gdk_pixbuf_composite(pixbuf, opaque, 0, 0, width, height, 0, 0, 1, 1, GDK_INTERP_NEAREST, 255);
        g_object_unref(pixbuf);
        pixbuf = opaque;
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format, &error, nullptr))
            << (error ? error->message : "");
    std::vector<std::uint8_t> encoded(
            reinterpret_cast<std::uint8_t*>(buffer), reinterpret_cast<std::uint8_t*>(buffer) + size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return encoded;
}

Json as_json(const std::vector<std::uint8_t>& bytes) {
    return Json(bytes);
}

// PNG and ICO are lossless, so the rgba answer must equal the input byte for byte, alpha included,
// which also shows that the stored pixels are not premultiplied.
TEST(Image, NewAndLosslessDecodingRoundTripThePixels) {
    CommandHarness shell;
    auto rgba = sample_rgba();
    struct Case {
        const char* what;
        std::string command;
        Json args;
    };
    Case const cases[] = {
            {"new", "plugin:image|new", {{"rgba", as_json(rgba)}, {"width", 3}, {"height", 2}}},
            {"png", "plugin:image|from_bytes", {{"bytes", as_json(encode(rgba, 3, 2, "png"))}}},
            {"ico", "plugin:image|from_bytes", {{"bytes", as_json(encode(rgba, 3, 2, "ico"))}}},
    };
    for (auto const& c : cases) {
        auto made = shell.call(c.command, c.args);
        ASSERT_TRUE(made) << c.what << ": " << made.error();
        EXPECT_EQ((*made)["width"], 3) << c.what;
        auto rid = (*made)["rid"];
        EXPECT_EQ(shell.call("plugin:image|size", {{"rid", rid}}).value(), (Json{{"width", 3}, {"height", 2}}))
                << c.what;
        EXPECT_EQ(shell.call("plugin:image|rgba", {{"rid", rid}}).value(), as_json(rgba)) << c.what;
    }
}

TEST(Image, JpegDecodesOpaque) {
    CommandHarness shell;
    std::vector<std::uint8_t> red;
    for (int i = 0; i < 16 * 8; ++i)
        red.insert(red.end(), {250, 0, 0, 255});
    auto made = shell.call("plugin:image|from_bytes", {{"bytes", as_json(encode(red, 16, 8, "jpeg"))}});
    ASSERT_TRUE(made) << made.error();
    auto rgba = shell.call("plugin:image|rgba", {{"rid", (*made)["rid"]}}).value();
    ASSERT_EQ(rgba.size(), 16u * 8 * 4);
    // JPEG is lossy, so red may drift by up to 8, but alpha must be exactly 255 because
    // decode_image gives a picture without alpha an opaque channel.
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        EXPECT_NEAR(rgba[i].get<int>(), 250, 8);
        EXPECT_EQ(rgba[i + 3], 255);
    }
}

TEST(Image, BadArgumentsAndBytesAreRefused) {
    CommandHarness shell;
    auto png = encode(sample_rgba(), 3, 2, "png");
    auto truncated = std::vector<std::uint8_t>(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
    // 5000 × 1 stays far under the byte limit but exceeds the 4096 side limit, so it exercises the
    // size-prepared guard.
    std::vector<std::uint8_t> wide_rgba(5000 * 4, 128);
    auto too_wide = encode(wide_rgba, 5000, 1, "png");
    // These bytes match none of the three signatures, so the refusal comes from sniffing and not
    // from a decoder.
    auto gif = std::vector<std::uint8_t>{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
    struct Case {
        std::string command;
        Json args;
        std::string error;
    };
    // Arguments are parsed in order, so in the width-0 case the empty rgba array is accepted first
    // and the width check then fails.
    Case const cases[] = {
            {"new", {{"rgba", as_json(std::vector<std::uint8_t>(23))}, {"width", 3}, {"height", 2}},
                    "image: 23 bytes do not match 3 × 2 pixels (expected 24)"},
            {"new", {{"rgba", Json::array()}, {"width", 0}, {"height", 2}},
                    "width: expected a whole number from 1 to 4096"},
            {"new", {{"rgba", {1, 2, 256, 4}}, {"width", 1}, {"height", 1}},
                    "rgba: expected an array of byte values 0-255 (Array.from a Uint8Array)"},
            // A Uint8Array passed as it is arrives as an object of indexes.
            {"from_bytes", {{"bytes", {{"0", 137}}}},
                    "bytes: expected an array of byte values 0-255 (Array.from a Uint8Array)"},
            {"from_bytes", {{"bytes", Json::array()}}, "image: no bytes"},
            {"from_bytes", {{"bytes", as_json(gif)}}, "image: unsupported format (expected PNG, JPEG or ICO)"},
            {"from_bytes", {{"bytes", as_json(too_wide)}},
                    "image: 5000 × 1 pixels is too large (at most 4096 on each side)"},
            {"rgba", Json::object(), "rid: expected a resource id"},
            {"size", {{"rid", 999}}, "unknown resource id 999"},
    };
    for (auto const& c : cases) {
        auto answer = shell.call("plugin:image|" + c.command, c.args);
        ASSERT_FALSE(answer) << c.command << " " << c.args.dump().substr(0, 80);
        EXPECT_EQ(answer.error(), c.error);
    }
    // A cut-off file is a decoding error, whatever words the decoder uses for it.
    auto cut = shell.call("plugin:image|from_bytes", {{"bytes", as_json(truncated)}});
    ASSERT_FALSE(cut);
    EXPECT_TRUE(cut.error().starts_with("image: png: ")) << cut.error();
}

TEST(Image, ClosedAndForeignResourcesAreRefused) {
    CommandHarness shell;
    auto rid = shell.call("plugin:image|new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}).value()["rid"];
    // Closing through the resources plugin removes the rid, so a later lookup reports it as
    // unknown.
    ASSERT_TRUE(shell.call("plugin:resources|close", {{"rid", rid}}));
    EXPECT_EQ(shell.call("plugin:image|size", {{"rid", rid}}).error(), "unknown resource id " + rid.dump());
    // Another plugin's resource (a store, say) is never taken for an image.
    auto app = shell.app();
    // A string stored in the shared table gets an rid of the same kind, and the image commands
    // must refuse it by its type.
    auto foreign = app.resources().add(std::make_shared<std::string>("store"));
    EXPECT_EQ(shell.call("plugin:image|rgba", {{"rid", foreign}}).error(),
            "resource " + std::to_string(foreign) + " is not an image");
}

TEST(Image, FromPathReadsOnlyInsideTheAppDirectories) {
    TempDir home;
    std::string saved = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    // Pointing XDG_DATA_HOME at the temporary directory places the harness's data directory at
    // home/<identifier>, the path the test builds as data.
    setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    CommandHarness shell;
    auto data = home.path() / "dev.tallowin.quorvel.test";
    auto png = encode(sample_rgba(), 3, 2, "png");
    std::string png_text(png.begin(), png.end());
    write_file(data / "icons" / "tray.png", png_text);
    write_file(home.path() / "outside.png", png_text);
    // The link lies inside the data directory but leads outside it, so only the second check in
    // read_image_file, on canonical paths, refuses it.
    std::filesystem::create_symlink(home.path() / "outside.png", data / "icons" / "link.png");

    auto read = shell.call("plugin:image|from_path", {{"path", (data / "icons" / "tray.png").string()}});
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ((*read)["width"], 3);

    auto outside = [](const std::filesystem::path& path) {
        return "path " + path.string() + " is outside the app's data and resource directories";
    };
    struct Case {
        std::string path;
        std::string error;
    };
    // Every way out is refused with the same text: a plain outside path, a ".." that normalizes
    // out, a link, and a system file. A relative path and a missing file inside the directory fail
    // with their own messages.
    Case const cases[] = {
            {(home.path() / "outside.png").string(), outside(home.path() / "outside.png")},
            {(data / ".." / "outside.png").string(), outside(data / ".." / "outside.png")},
            {(data / "icons" / "link.png").string(), outside(data / "icons" / "link.png")},
            {"/etc/passwd", outside("/etc/passwd")},
            {"icons/tray.png", "path icons/tray.png is not absolute"},
            {(data / "icons" / "missing.png").string(),
                    (data / "icons" / "missing.png").string() + ": No such file or directory"},
    };
    for (auto const& c : cases) {
        auto answer = shell.call("plugin:image|from_path", {{"path", c.path}});
        ASSERT_FALSE(answer) << c.path;
        EXPECT_EQ(answer.error(), c.error);
    }
    // An unset variable was saved as empty, so both cases are restored by unsetting it.
    if (saved.empty())
        unsetenv("XDG_DATA_HOME");
    else
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

}
