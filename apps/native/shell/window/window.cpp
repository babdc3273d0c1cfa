/*
 * Builds one application window: a GTK toplevel holding a WebKit web view set up from a
 * WindowConfig, registered with the application under its label and loading the app's own URL.
 * Handlers connected in create tie view and window back to the application: load and focus changes
 * become plugin notifications through a weak handle, navigation stays within the own origin with
 * followed external links going to the desktop, and capture-device requests are judged by the
 * media rules against the window's grants. Per-window handler data lives on the heap and is freed
 * through a destroy notify on a connection; the policy handler instead borrows the scheme from the
 * application context.
 */
#include "window/window.h"

#include "asset/protocol.h"
#include "bridge/bridge.h"
#include "events/events.h"
#include "log/logger.h"
#include "plugins/opener/opener.h"
#include "window/media.h"
#include "window/theme.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quorvel::shell::window {

namespace {

constexpr const char* k_target = "quorvel::shell::window";

// A weak handle plus the window's label: a signal arriving after the application has gone finds
// nothing to lock and does nothing.
struct WindowLink {
    WeakAppHandle app;
    std::string label;
};

void notify_page_load(AppHandle& app, const std::string& label, PageLoadEvent::Kind kind, const char* uri) {
    app.notify_plugins(PageLoadEvent{kind, label, uri ? uri : ""});
}

// Repeats of the same state are dropped: two focus-in events in a row send one WindowFocus
// notification.
void notify_focus(AppHandle& app, WindowState& window, bool focused) {
    if (window.focused == focused)
        return;
    window.focused = focused;
    app.notify_plugins(AppEvent{AppEvent::Kind::WindowFocus, window.config.label, focused});
}

// Only the start and the finish of a load are reported; redirects and other load events are passed
// over.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent load_event, gpointer user_data) {
    auto* link = static_cast<WindowLink*>(user_data);
    auto app = link->app.lock();
    if (!app)
        return;
    switch (load_event) {
    case WEBKIT_LOAD_STARTED:
        notify_page_load(*app, link->label, PageLoadEvent::Kind::Started, webkit_web_view_get_uri(view));
        break;
    case WEBKIT_LOAD_COMMITTED:
        // A new document: the callbacks of the old one are gone with it.
        events::clear_page_listeners(*app, link->label);
        break;
    case WEBKIT_LOAD_FINISHED:
        notify_page_load(*app, link->label, PageLoadEvent::Kind::Finished, webkit_web_view_get_uri(view));
        break;
    default:
        break;
    }
}

// Prefixes are compared as written, so only lower-case schemes count as external.
bool is_external_scheme(std::string_view uri) {
    return uri.starts_with("http:") || uri.starts_with("https:") || uri.starts_with("mailto:") ||
            uri.starts_with("tel:");
}

// The window never leaves the program's own origin: a followed link to the web or to a mail
// or phone address goes to the desktop's handler, and anything else (a dropped file, for
// example, which the web view would otherwise open in place of the app) is ignored.
gboolean on_decide_policy(
        WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer scheme_data) {
    auto const& scheme = *static_cast<const std::string*>(scheme_data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    auto* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    if (!uri)
        return FALSE;
    // Only navigation within the view may stay on the own origin; a request for a new window never
    // opens one, even for an own page, and falls through to be ignored or handed out below.
    if (protocol::is_own_origin(scheme, uri) && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    if (std::string_view(uri) == "about:blank" && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    // A link goes to the desktop's handler only when the user followed it; a script's own
    // navigation to the same address is just ignored.
    if (is_external_scheme(uri) && webkit_navigation_action_is_user_gesture(action)) {
        if (auto opened = opener::open_url(uri); !opened)
            log::warn(k_target, "could not open " + std::string(uri) + ": " + opened.error());
    }
    // Every request reaching here is ignored in the view, including one just passed to the opener;
    // TRUE tells WebKit the decision is made.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// The window's own copy of the scheme and its grants, freed with the permission-request
// connection.
struct MediaLink {
    std::string scheme;
    MediaGrants grants;
};

// Answers the page's requests for capture devices. WebKit keeps a granted request for the
// page's lifetime only, and we store nothing, so a grant never outlives the session.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer user_data) {
    auto const& link = *static_cast<const MediaLink*>(user_data);
    const char* uri = webkit_web_view_get_uri(view);
    std::string_view const page = uri ? uri : "";
    MediaDecision decision;
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        decision = decide_user_media(link.scheme, link.grants,
                {page, webkit_user_media_permission_is_for_audio_device(media) != FALSE,
                        webkit_user_media_permission_is_for_video_device(media) != FALSE,
                        webkit_user_media_permission_is_for_display_device(media) != FALSE});
        log::info(k_target,
                std::string("camera or microphone request ") +
                        (decision == MediaDecision::Allow ? "granted" : "refused") + " for " + std::string(page));
    } else if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
        decision = decide_device_info(link.scheme, link.grants, page);
    } else {
        // Every other kind keeps WebKit's default answer, which is a refusal.
        return FALSE;
    }
    if (decision == MediaDecision::Allow)
        webkit_permission_request_allow(request);
    else
        webkit_permission_request_deny(request);
    return TRUE;
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer user_data) {
    auto* link = static_cast<WindowLink*>(user_data);
    auto app = link->app.lock();
    // The window may already be gone from the application, and then the event is ignored; FALSE
    // lets GTK's own handling go on.
    if (auto* window = app ? app->window(link->label) : nullptr)
        notify_focus(*app, *window, true);
    return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer user_data) {
    auto* link = static_cast<WindowLink*>(user_data);
    auto app = link->app.lock();
    if (auto* window = app ? app->window(link->label) : nullptr)
        notify_focus(*app, *window, false);
    return FALSE;
}

void set_icon(GtkWindow* window, const Icon& icon) {
    // The pixels must be tightly packed RGBA, 4 bytes each: a 32 by 32 icon needs exactly 4096
    // bytes, and any other size leaves the window without this icon.
    if (icon.width <= 0 || icon.height <= 0 ||
            icon.rgba.size() != static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4)
        return;
    // g_bytes_new_static does not copy, so the pixbuf reads the context's pixels for as long as
    // the window keeps it.
    g_autoptr(GBytes) bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
    g_autoptr(GdkPixbuf) pixbuf =
            gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
    gtk_window_set_icon(window, pixbuf);
}

}

Result<WindowState*> create(AppHandle& app, const WindowConfig& config) {
    // A window whose label is taken is refused before anything is built.
    if (app.window(config.label))
        return std::unexpected("a window labelled " + config.label + " already exists");
    auto state = std::make_unique<WindowState>();
    state->config = config;

    state->content_manager = webkit_user_content_manager_new();
    // bridge::install gets the state while it holds only the content manager, which the web view
    // is then created with.
    bridge::install(app, *state);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web_context(),
            "user-content-manager", state->content_manager, nullptr));
    if (!view)
        return std::unexpected(std::string("could not create the web view"));
    state->view = view;
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    // No inspector, no windows opened by script and no swipe navigation; media capture is switched
    // on only when the config grants a camera or microphone, and each request is still judged
    // below.
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_enable_media_stream(settings, config.media.camera || config.media.microphone);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!window)
        return std::unexpected(std::string("could not create the window"));
    state->window = GTK_WINDOW(window);
    gtk_window_set_title(state->window, config.title.c_str());
    gtk_window_set_default_size(state->window, config.width, config.height);
    // Minimum-size hints are set only when either minimum is given; the other then stays 0.
    if (config.min_width > 0 || config.min_height > 0) {
        GdkGeometry hints{};
        hints.min_width = config.min_width;
        hints.min_height = config.min_height;
        gtk_window_set_geometry_hints(state->window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(state->window, config.resizable);
    if (config.center)
        gtk_window_set_position(state->window, GTK_WIN_POS_CENTER);
    set_icon(state->window, app.context().icon);
    // Without file drops the view accepts no drag at all, so a dropped file never reaches it.
    if (!config.file_drop_enabled)
        gtk_drag_dest_unset(GTK_WIDGET(view));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

    auto* link = new WindowLink{WeakAppHandle(app), config.label};
    auto free_link = [](gpointer owned, GClosure*) { delete static_cast<WindowLink*>(owned); };
    // GLib deletes the link through free_link when this handler is disconnected.
    g_signal_connect_data(view, "load-changed", G_CALLBACK(on_load_changed), link, free_link, GConnectFlags(0));
    // The context, and with it the scheme, lives as long as the application.
    g_signal_connect(
            view, "decide-policy", G_CALLBACK(on_decide_policy), const_cast<std::string*>(&app.context().names.scheme));
    auto* media_link = new MediaLink{app.context().names.scheme, config.media};
    g_signal_connect_data(
            view, "permission-request", G_CALLBACK(on_permission_request), media_link,
            [](gpointer owned, GClosure*) { delete static_cast<MediaLink*>(owned); }, GConnectFlags(0));
    // One link serves both focus handlers; only the focus-in connection owns and frees it.
    auto* focus_link = new WindowLink{WeakAppHandle(app), config.label};
    g_signal_connect_data(window, "focus-in-event", G_CALLBACK(on_focus_in), focus_link, free_link, GConnectFlags(0));
    g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), focus_link);
    // Destroying any window created here ends the GTK main loop.
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);

    // Starts following the desktop's colour scheme with the first window; later calls return at
    // once.
    theme::follow_desktop();
    auto url = protocol::app_url(app.context().names.scheme, config.url);
    webkit_web_view_load_uri(view, url.c_str());
    gtk_widget_show_all(window);
    gtk_window_present(state->window);
    // The application takes the state, and the pointer handed back refers to it as the application
    // now holds it.
    return &app.add_window(std::move(state));
}

}
