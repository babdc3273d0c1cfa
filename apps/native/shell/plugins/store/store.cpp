/*
 * Keeps small JSON key-value stores for pages. A Store holds one file's values behind its own
 * mutex: reload reads the file into memory, and save writes the whole object back atomically. The
 * plugin's commands resolve a page-given path inside the app data directory, share one Store per
 * file through a Registry kept in app state, and give pages a resource id to pass back as "rid".
 * Commands that change values save at once when the store was loaded with autoSave.
 */
#include "plugins/store/store.h"

#include "files/atomic_write.h"
#include "files/read_file.h"
#include "log/logger.h"
#include "json/strict_json.h"

namespace quorvel::shell::store {

namespace fs = std::filesystem;

namespace {

constexpr const char* k_target = "quorvel::shell::store";

// A store holds settings and small records of the web client; a file this large is not one.
constexpr std::size_t k_max_store_bytes = 64 * 1024 * 1024;

// Parent directories are created first, so a nested store path works on the first save; each error
// is prefixed with the path it concerns.
Result<void> write_atomically(const fs::path& path, const std::string& text) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error)
        return std::unexpected(path.parent_path().string() + ": " + error.message());
    return with_prefix(path.string() + ": ", files::write_file_atomically(path, text));
}

}

// Defaults that are not an object become an empty object, so m_values always starts as an object.
// m_values can copy m_defaults here only because m_defaults is declared before it in the class.
Store::Store(fs::path path, Json defaults)
    : m_path(std::move(path)), m_defaults(defaults.is_object() ? std::move(defaults) : Json::object()),
      m_values(m_defaults) { }

// The new values are built without the lock and swapped in under it, so reading the file never
// blocks other calls. A readable object file replaces the defaults entirely rather than merging
// with them. The defaults therefore show only when the file is missing, unreadable, larger than
// k_max_store_bytes or not an object, and only the last case is logged.
void Store::reload() {
    Json values = m_defaults;
    // A missing file is a store that was never saved.
    if (auto text = files::read_file(m_path, k_max_store_bytes)) {
        // The strict reader keeps keys in file order and reports repeated keys; the tests show
        // that invalid UTF-8 and overly deep nesting fail here as well.
        auto parsed = parse_ordered_json(*text);
        if (parsed && parsed->root.is_object()) {
            // A repeated key keeps its last value, as it always has: refusing the file
            // would throw away every other setting in it.
            if (!parsed->duplicates.empty())
                log::warn(k_target, "store " + m_path.string() + " repeats keys; their last values count");
            values = std::move(parsed->root);
        } else {
            log::warn(k_target,
                    "store " + m_path.string() +
                            " is not a JSON object; it reads as empty and is replaced on the next save");
        }
    }
    std::lock_guard lock(m_mutex);
    m_values = std::move(values);
}

// Only serialising holds the lock; the file write happens outside it. dump uses a two-space
// indent, leaves non-ASCII unescaped, and replaces invalid UTF-8 with U+FFFD instead of throwing.
Result<void> Store::save() {
    std::string text;
    {
        std::lock_guard lock(m_mutex);
        text = m_values.dump(2, ' ', false, Json::error_handler_t::replace);
    }
    return write_atomically(m_path, text);
}

void Store::set(const std::string& key, Json value) {
    std::lock_guard lock(m_mutex);
    // A new key goes after the existing ones; setting an existing key replaces its value in place
    // and keeps its position.
    m_values[key] = std::move(value);
}

std::optional<Json> Store::get(const std::string& key) const {
    std::lock_guard lock(m_mutex);
    auto found = m_values.find(key);
    if (found == m_values.end())
        return std::nullopt;
    // Returns a copy, so the caller's value does not follow later changes to the store.
    return *found;
}

bool Store::has(const std::string& key) const {
    std::lock_guard lock(m_mutex);
    return m_values.contains(key);
}

bool Store::remove(const std::string& key) {
    std::lock_guard lock(m_mutex);
    return m_values.erase(key) > 0;
}

void Store::clear() {
    std::lock_guard lock(m_mutex);
    // Unlike reset, clear leaves no keys, not even the defaults.
    m_values = Json::object();
}

void Store::reset() {
    std::lock_guard lock(m_mutex);
    m_values = m_defaults;
}

// keys, values and entries each copy the values under the lock, in insertion order; entries gives
// [key, value] pairs.
Json Store::keys() const {
    std::lock_guard lock(m_mutex);
    Json list = Json::array();
    for (auto const& [key, value] : m_values.items())
        list.push_back(key);
    return list;
}

Json Store::values() const {
    std::lock_guard lock(m_mutex);
    Json list = Json::array();
    for (auto const& [key, value] : m_values.items())
        list.push_back(value);
    return list;
}

Json Store::entries() const {
    std::lock_guard lock(m_mutex);
    Json list = Json::array();
    for (auto const& [key, value] : m_values.items())
        list.push_back(Json::array({key, value}));
    return list;
}

std::size_t Store::length() const {
    std::lock_guard lock(m_mutex);
    return m_values.size();
}

// Normalising first folds "." and inner ".." parts. "sub/./s.json" becomes "sub/s.json", while
// "sub/../../x.json" becomes "../x.json" and is then refused by the ".." check; "sub/" normalises
// to a path with no filename.
Result<fs::path> resolve_store_path(const fs::path& data_dir, const std::string& path) {
    if (path.empty())
        return std::unexpected(std::string("path: must not be empty"));
    auto relative = fs::path(path).lexically_normal();
    if (relative.is_absolute())
        return std::unexpected("store path " + path + " must be relative to the data directory");
    for (auto const& part : relative) {
        if (part == "..")
            return std::unexpected("store path " + path + " leaves the data directory");
    }
    if (!relative.has_filename())
        return std::unexpected("store path " + path + " names a directory");
    return data_dir / relative;
}

namespace {

// The stores a page has loaded, by resource id and by file, so that loading a file twice
// gives the same store.
struct Registry {
    std::mutex mutex;
    // Maps a resolved file path to the resource id of the store loaded for it.
    std::map<fs::path, std::uint32_t> by_path;
    // Weak references, so the registry by itself never keeps a store alive.
    std::map<std::uint32_t, std::weak_ptr<Store>> by_rid;
    // Whether changes made through this id are saved at once.
    std::map<std::uint32_t, bool> auto_save;
};

std::shared_ptr<Registry> registry(const AppHandle& app) {
    return app.state<Registry>();
}

Result<std::uint32_t> rid_arg(const Json& args) {
    auto rid = args.find("rid");
    // The id must be a non-negative integer that fits in 32 bits; -1, 1.5 and 4294967296 are all
    // refused.
    if (rid == args.end() || !rid->is_number_unsigned() || rid->get<std::uint64_t>() > UINT32_MAX)
        return std::unexpected(std::string("rid: expected a resource id"));
    return rid->get<std::uint32_t>();
}

Result<std::shared_ptr<Store>> store_of(AppHandle& app, const Json& args) {
    auto rid = TRY(rid_arg(args));
    auto stores = registry(app);
    std::lock_guard lock(stores->mutex);
    auto found = stores->by_rid.find(rid);
    auto store = found == stores->by_rid.end() ? nullptr : found->second.lock();
    // The page may have closed the resource; then the id is no longer a store.
    if (!store || !app.resources().holds(rid, store))
        return std::unexpected("unknown store resource id " + std::to_string(rid));
    return store;
}

Result<std::string> key_arg(const Json& args) {
    auto key = args.find("key");
    if (key == args.end() || !key->is_string())
        return std::unexpected(std::string("key: expected a string"));
    return key->get<std::string>();
}

// Looks up the auto-save flag by the same rid, and operator[] inserts false for an unknown id. The
// save happens after the registry lock is released, and a failed save becomes the command's error
// even though the change stays in memory.
Result<Json> after_change(AppHandle& app, const Json& args, const std::shared_ptr<Store>& store) {
    auto stores = registry(app);
    bool save = false;
    {
        std::lock_guard lock(stores->mutex);
        save = stores->auto_save[TRY(rid_arg(args))];
    }
    if (save)
        TRY_VOID(store->save());
    return Json(nullptr);
}

Result<Json> load(AppHandle& app, const Json& args) {
    auto path_arg = args.find("path");
    if (path_arg == args.end() || !path_arg->is_string())
        return std::unexpected(std::string("path: expected a string"));
    auto data_dir = TRY(app.app_data_dir());
    auto path = TRY(resolve_store_path(data_dir, path_arg->get<std::string>()));
    Json defaults = Json::object();
    bool auto_save = false;
    // Only an object "defaults" is used, and autoSave turns on for true or for any number,
    // including 0.
    if (auto options = args.find("options"); options != args.end() && options->is_object()) {
        if (auto found = options->find("defaults"); found != options->end() && found->is_object())
            defaults = *found;
        if (auto found = options->find("autoSave"); found != options->end())
            auto_save = (found->is_boolean() && found->get<bool>()) || found->is_number();
    }
    auto stores = registry(app);
    {
        std::lock_guard lock(stores->mutex);
        // The old id is reused only while the resources still hold that same store; otherwise a
        // fresh store replaces this path's entry below.
        if (auto known = stores->by_path.find(path); known != stores->by_path.end()) {
            auto existing = stores->by_rid[known->second].lock();
            if (existing && app.resources().holds(known->second, existing))
                return Json(known->second);
        }
    }
    // The file is read with the registry lock released, so a slow disk does not hold up other
    // store commands.
    auto store = std::make_shared<Store>(path, defaults);
    store->reload();
    auto rid = app.resources().add(store);
    std::lock_guard lock(stores->mutex);
    stores->by_path[path] = rid;
    stores->by_rid[rid] = store;
    stores->auto_save[rid] = auto_save;
    return Json(rid);
}

}

Plugin plugin() {
    Plugin plugin;
    plugin.name = "store";
    // Puts in app state the Registry that every command reaches through registry(), so this hook
    // must run before any store command.
    plugin.setup = [](AppHandle& app) -> Result<void> {
        app.manage(std::make_shared<Registry>());
        return {};
    };
    // Wraps the commands that need no auto-save. It resolves rid to the store first, so a bad or
    // closed id fails before the body reads its own arguments.
    auto on_store = [](std::function<Result<Json>(AppHandle&, const Json&, Store&)> body) {
        return [body = std::move(body)](AppHandle& app, const Invocation& call) -> Result<Json> {
            auto store = TRY(store_of(app, call.args));
            return body(app, call.args, *store);
        };
    };
    plugin.commands = {
            {"load", [](AppHandle& app, const Invocation& call) { return load(app, call.args); }, Runs::OnBlockingPool},
            {"get_store",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto path_arg = call.args.find("path");
                        if (path_arg == call.args.end() || !path_arg->is_string())
                            return std::unexpected(std::string("path: expected a string"));
                        auto data_dir = TRY(app.app_data_dir());
                        auto path = TRY(resolve_store_path(data_dir, path_arg->get<std::string>()));
                        auto stores = registry(app);
                        std::lock_guard lock(stores->mutex);
                        auto known = stores->by_path.find(path);
                        // Unlike load, this only reports an id: it gives null when the path was
                        // never loaded or its resource is gone, and it never reads the file.
                        if (known == stores->by_path.end() || !app.resources().contains(known->second))
                            return Json(nullptr);
                        return Json(known->second);
                    }},
            {"set",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto store = TRY(store_of(app, call.args));
                        auto value = call.args.find("value");
                        // store_of runs before key_arg, so a bad rid is reported ahead of a bad
                        // key; a missing "value" stores null.
                        store->set(TRY(key_arg(call.args)), value == call.args.end() ? Json(nullptr) : *value);
                        return after_change(app, call.args, store);
                    }},
            {"get", on_store([](AppHandle&, const Json& args, Store& store) -> Result<Json> {
                 auto value = store.get(TRY(key_arg(args)));
                 // The flag lets a page tell a stored null ([null, true]) from an absent key
                 // ([null, false]).
                 return value ? Json::array({*value, true}) : Json::array({nullptr, false});
             })},
            {"has", on_store([](AppHandle&, const Json& args, Store& store) -> Result<Json> {
                 return Json(store.has(TRY(key_arg(args))));
             })},
            {"delete",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto store = TRY(store_of(app, call.args));
                        bool removed = store->remove(TRY(key_arg(call.args)));
                        // The auto-save runs even when nothing was removed, and its null result is
                        // dropped in favour of whether a key was removed.
                        TRY(after_change(app, call.args, store));
                        return Json(removed);
                    }},
            {"clear",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto store = TRY(store_of(app, call.args));
                        store->clear();
                        return after_change(app, call.args, store);
                    }},
            {"reset",
                    [](AppHandle& app, const Invocation& call) -> Result<Json> {
                        auto store = TRY(store_of(app, call.args));
                        store->reset();
                        return after_change(app, call.args, store);
                    }},
            {"keys", on_store([](AppHandle&, const Json&, Store& store) -> Result<Json> { return store.keys(); })},
            {"values", on_store([](AppHandle&, const Json&, Store& store) -> Result<Json> { return store.values(); })},
            {"entries",
                    on_store([](AppHandle&, const Json&, Store& store) -> Result<Json> { return store.entries(); })},
            {"length", on_store([](AppHandle&, const Json&, Store& store) -> Result<Json> {
                 return Json(store.length());
             })},
            {"reload", on_store([](AppHandle&, const Json&, Store& store) -> Result<Json> {
                 store.reload();
                 return Json(nullptr);
             }),
                    Runs::OnBlockingPool},
            {"save", on_store([](AppHandle&, const Json&, Store& store) -> Result<Json> {
                 TRY_VOID(store.save());
                 return Json(nullptr);
             }),
                    Runs::OnBlockingPool},
    };
    return plugin;
}

}
