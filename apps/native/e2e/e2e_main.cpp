// The program as it ships around the end-to-end fixture bundle, with WebKit's mock capture
// devices switched on: test machines have no camera, and without a device WebKit refuses a
// camera request before the program's permission handler is asked.
#include "app/app.h"
#include "lib/embedded_bundle.h"
#include "lib/startup.h"
#include "runtime/runtime.h"

#include <webkit2/webkit2.h>

#include <chrono>

int main(int argc, char** argv) {
    quorvel::shell::Plugin mock_camera;
    mock_camera.name = "e2e-mock-camera";
    mock_camera.on_page_load = [](quorvel::shell::AppHandle& app, const quorvel::shell::PageLoadEvent& event) {
        if (auto* window = app.window(event.window_label); window && window->view)
            webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(window->view), TRUE);
    };
    std::vector<quorvel::shell::Plugin> extra;
    extra.push_back(std::move(mock_camera));
    int const status = quorvel::run(
            quorvel::embedded::bundle(), std::vector<std::string>(argv + 1, argv + argc), std::move(extra));
    quorvel::shell::Runtime::global().shutdown(std::chrono::seconds(3));
    return status;
}
