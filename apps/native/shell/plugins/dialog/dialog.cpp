#include "plugins/dialog/dialog.h"

#include <future>
#include <gtk/gtk.h>

namespace quorvel::shell::dialog {

namespace {

GtkMessageType message_type(Kind kind) {
    switch (kind) {
    case Kind::Warning:
        return GTK_MESSAGE_WARNING;
    case Kind::Error:
        return GTK_MESSAGE_ERROR;
    case Kind::Info:
        break;
    }
    return GTK_MESSAGE_INFO;
}

bool ask_here(const AppHandle& app, const MessageDialog& dialog) {
    if (!gdk_display_get_default())
        return false;
    GtkWidget* widget =
            gtk_message_dialog_new(app.main_window(), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                    message_type(dialog.kind), GTK_BUTTONS_NONE, "%s", dialog.message.c_str());
    if (!widget)
        return false;
    gtk_window_set_title(GTK_WINDOW(widget), dialog.title.c_str());
    gtk_dialog_add_button(GTK_DIALOG(widget), dialog.decline_label.c_str(), GTK_RESPONSE_REJECT);
    gtk_dialog_add_button(GTK_DIALOG(widget), dialog.accept_label.c_str(), GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(widget), GTK_RESPONSE_ACCEPT);
    int response = gtk_dialog_run(GTK_DIALOG(widget));
    gtk_widget_destroy(widget);
    return response == GTK_RESPONSE_ACCEPT;
}

}

bool ask(const AppHandle& app, const MessageDialog& dialog) {
    if (app.on_window_thread())
        return ask_here(app, dialog);
    auto answer = std::make_shared<std::promise<bool>>();
    auto future = answer->get_future();
    app.run_on_window_thread([app, dialog, answer] { answer->set_value(ask_here(app, dialog)); });
    return future.get();
}

// No command of this plugin is granted to pages; it exists so that native code finds it in the
// plugin order and so that a page asking for it is refused by name.
Plugin plugin() {
    Plugin plugin;
    plugin.name = "dialog";
    return plugin;
}

}
