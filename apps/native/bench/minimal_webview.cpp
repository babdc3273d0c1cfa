// The floor of the stack: the smallest WebKitGTK program that shows the same bundle from
// memory (the same GResource the program embeds), with no shell, bridge, policy or plugins.
// Prints "loaded <unix seconds with nanoseconds>" when the first page has finished loading.
#include "asset/embedded_provider.h"
#include "lib/embedded_bundle.h"

#include <cstdio>
#include <ctime>
#include <gtk/gtk.h>
#include <string>
#include <webkit2/webkit2.h>

namespace {

GResource* g_bundle = nullptr;

void serve(WebKitURISchemeRequest* request, gpointer) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/")
        path = "/index.html";
    std::string resource = "/bundle" + path;
    GBytes* bytes = g_resource_lookup_data(g_bundle, resource.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    // A missing resource finishes the request with a not-found error, so the page sees a failed
    // load rather than a pending one.
    if (!bytes) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The type comes from the suffix alone; anything other than .html, .js or .css is served as
    // application/octet-stream.
    const char* type = g_str_has_suffix(path.c_str(), ".html") ? "text/html"
            : g_str_has_suffix(path.c_str(), ".js")            ? "text/javascript"
            : g_str_has_suffix(path.c_str(), ".css")           ? "text/css"
                                                               : "application/octet-stream";
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)), type);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    // Function-static, so only the first finished load is timed and every later one prints
    // nothing.
    static bool reported = false;
    if (event != WEBKIT_LOAD_FINISHED || reported)
        return;
    reported = true;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::printf("loaded %lld.%09ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec);
    std::fflush(stdout);
}

}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    auto bundle = quorvel::embedded::bundle();
    // The embedded data lives for the whole program, which lets it be wrapped without copying; the
    // resource keeps its own reference, so this one is dropped at once.
    GBytes* data = g_bytes_new_static(bundle.resource_data.data(), bundle.resource_data.size());
    g_bundle = g_resource_new_from_data(data, nullptr);
    g_bytes_unref(data);
    // Data that does not parse as a GResource ends the program with status 1 before any window
    // opens.
    if (!g_bundle)
        return 1;

    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, "bench", serve, nullptr, nullptr);
    // Registered as secure and CORS-enabled so pages from this scheme are not treated as insecure
    // content.
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "bench");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(
            webkit_web_context_get_security_manager(context), "bench");
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 840);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    // The load starts before the window is shown; the timing hook only watches for
    // WEBKIT_LOAD_FINISHED, so the order does not change what is reported.
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://localhost/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
