#pragma once

#include "app/app.h"

#include <string>

// Native modal message dialogs, used from native code only (no command is granted to pages).
namespace quorvel::shell::dialog {

enum class Kind {
    Info,
    Warning,
    Error,
};

struct MessageDialog {
    std::string title;
    std::string message;
    std::string accept_label;
    std::string decline_label;
    Kind kind = Kind::Info;
};

// Shows a modal two-button dialog over the main window and waits for the answer: true when
// the accept button was chosen, false when the decline button was chosen, the dialog was
// closed otherwise, or it could not be shown. Callable from any thread: off the window thread
// the dialog is shown there and the caller waits (call it from a blocking worker).
bool ask(const AppHandle& app, const MessageDialog& dialog);

Plugin plugin();

}
