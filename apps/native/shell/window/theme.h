#pragma once

namespace quorvel::shell::theme {

// Makes the windows follow the desktop's colour scheme (light or dark) as the desktop
// settings portal reports it, now and whenever it changes. Without a portal the GTK theme's
// own choice stays. Safe to call more than once (window thread).
void follow_desktop();

}
