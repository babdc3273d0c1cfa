/*
 * Checks which event names pass validation, including empty, space, quote, newline and non-ASCII
 * names that must fail.
 */
#include "events/events.h"

#include <gtest/gtest.h>

namespace {

using quorvel::shell::events::validate_event_name;

TEST(Events, EventNames) {
    for (auto good : {"deep-link://new-url", "e2e:ping", "ota_status", "Tab-1/2"})
        EXPECT_TRUE(validate_event_name(good)) << good;
    for (auto bad : {"", "a b", "x\");alert(1)//", "ping\n", "naïve"})
        EXPECT_FALSE(validate_event_name(bad)) << bad;
}

}
