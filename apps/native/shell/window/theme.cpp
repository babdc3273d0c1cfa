/*
 * Keeps GTK's dark-theme preference in step with the desktop settings portal over D-Bus.
 * follow_desktop asks for the session bus asynchronously; on_bus then subscribes to the portal's
 * SettingChanged signal and reads the current colour-scheme value, and both answers go through
 * apply, which unwraps the value and sets the prefer-dark flag. A bus or portal that cannot be
 * reached leaves the setting as it was.
 */
#include "window/theme.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

namespace quorvel::shell::theme {

namespace {

constexpr const char* k_portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* k_portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* k_settings_interface = "org.freedesktop.portal.Settings";

// The portal's "color-scheme": 0 no preference, 1 prefer dark, 2 prefer light.
// Takes over `owned_value`.
void apply(GVariant* owned_value) {
    g_autoptr(GVariant) value = owned_value;
    // The value may come wrapped in one or more variant layers; each turn takes a new reference to
    // the inner value and drops the outer one.
    while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
        g_autoptr(GVariant) outer = g_steal_pointer(&value);
        value = g_variant_get_variant(outer);
    }
    if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
        // Only 1 turns dark on; 0 and 2 both turn it off, and a value of another type changes
        // nothing.
        bool dark = g_variant_get_uint32(value) == 1;
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
    }
}

void on_setting_changed(
        GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters, gpointer) {
    const char* name_space = nullptr;
    const char* key = nullptr;
    g_autoptr(GVariant) value = nullptr;
    // The strings are borrowed from `parameters`; the value is a new reference, released by
    // g_autoptr unless apply takes it.
    g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
    if (g_strcmp0(name_space, "org.freedesktop.appearance") == 0 && g_strcmp0(key, "color-scheme") == 0)
        apply(g_steal_pointer(&value));
}

void on_read(GObject* source, GAsyncResult* result, gpointer) {
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    if (!reply)
        return;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    apply(value);
}

void on_bus(GObject*, GAsyncResult* result, gpointer) {
    GDBusConnection* bus = g_bus_get_finish(result, nullptr);
    if (!bus)
        return;
    g_dbus_connection_signal_subscribe(bus, k_portal_name, k_settings_interface, "SettingChanged", k_portal_path,
            nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, nullptr, nullptr);
    g_dbus_connection_call(bus, k_portal_name, k_portal_path, k_settings_interface, "Read",
            g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, on_read, nullptr);
    // The subscription lives as long as the process, and with it the connection.
}

}

void follow_desktop() {
    static bool started = false;
    if (started)
        return;
    started = true;
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, nullptr);
}

}
