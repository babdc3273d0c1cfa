#pragma once

#include "app/app.h"
#include "builtins/menu.h"

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The menu tree and its checks, without any widget: reading item descriptions and rids into
// nodes, and describing nodes to the page. Nothing here changes a menu that already exists.
namespace quorvel::shell::builtins::internal {

// "text 7", or "text \"save\"" for a node the page has no rid of yet.
std::string item_name(const MenuNode& node);
bool is_container(const MenuNode& node);
// Whether `needle` is `haystack` or lies anywhere below it.
bool contains(const MenuNode& haystack, const MenuNode* needle);

// The rid the page knows `node` by, given when the page first meets the node (again).
std::uint32_t rid_of(AppHandle& app, const std::shared_ptr<MenuNode>& node);
Json describe(AppHandle& app, const std::shared_ptr<MenuNode>& node);

[[nodiscard]] Result<std::shared_ptr<MenuNode>> node_arg(
        AppHandle& app, const Json& args, const std::string& key = "rid");
[[nodiscard]] Result<std::shared_ptr<MenuNode>> container_arg(AppHandle& app, const Json& args);
// A node of one of `kinds`, for a command about `what` ("text", "checked state").
[[nodiscard]] Result<std::shared_ptr<MenuNode>> item_arg(
        AppHandle& app, const Json& args, std::initializer_list<MenuKind> kinds, const char* what);
[[nodiscard]] Result<std::shared_ptr<Image>> icon_arg(AppHandle& app, const Json& args);
[[nodiscard]] Result<std::optional<Accelerator>> accelerator_arg(const Json& args);

// The items of `items` for the container `into` (null for a new one): rids of existing items, or
// descriptions of new ones.
[[nodiscard]] Result<std::vector<std::shared_ptr<MenuNode>>> items_arg(
        AppHandle& app, const Json& items, const MenuNode* into, int depth);
// A new node from an item description; `root` allows the kind "menu".
[[nodiscard]] Result<std::shared_ptr<MenuNode>> build_node(AppHandle& app, const Json& spec, bool root, int depth);
std::string past_the_end(std::size_t position, const MenuNode& container);

// The menu a window gets when the page asks for the default one: File, Edit, View, Window.
[[nodiscard]] Result<std::shared_ptr<MenuNode>> default_menu(AppHandle& app);

}
