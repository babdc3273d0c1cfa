/*
 * Checks that the resource table returns a resource only under the type it was added with, that a
 * closed id stops resolving, and that new ids keep rising past old ones.
 */
#include "app/resource_table.h"

#include <gtest/gtest.h>

namespace {

using quorvel::shell::ResourceTable;

struct Picture {
    // This text is what `get` appends to its refusal message, giving "is not a picture" below.
    static constexpr const char* k_resource_kind = "a picture";
    int width = 0;
};

struct Sound {
    static constexpr const char* k_resource_kind = "a sound";
};

TEST(ResourceTable, TypedLookupRefusesOtherKindsAndClosedIds) {
    ResourceTable table;
    auto picture = std::make_shared<Picture>(Picture{7});
    auto picture_rid = table.add(picture);
    auto sound_rid = table.add(std::make_shared<Sound>());

    EXPECT_EQ(table.get<Picture>(picture_rid).value()->width, 7);
    EXPECT_EQ(table.get<Picture>(sound_rid).error(), "resource " + std::to_string(sound_rid) + " is not a picture");
    EXPECT_TRUE(table.holds(picture_rid, picture));
    // `holds` compares pointer identity, not value, so an equal but separate Picture does not
    // match the rid.
    EXPECT_FALSE(table.holds(picture_rid, std::make_shared<Picture>(Picture{7})));

    EXPECT_TRUE(table.close(picture_rid));
    EXPECT_FALSE(table.close(picture_rid));
    EXPECT_EQ(table.get<Picture>(picture_rid).error(), "unknown resource id " + std::to_string(picture_rid));
    EXPECT_FALSE(table.holds(picture_rid, picture));
    // Ids are never reused, so a page's stale rid cannot reach a newer resource.
    EXPECT_GT(table.add(picture), sound_rid);
}

}
