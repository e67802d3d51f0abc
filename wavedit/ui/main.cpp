/*
 * Runs only the crash-message mode when argv[1] is its option, otherwise the application with
 * crash reports enabled.
 */
#include <cstring>

#include "platform/crash_report.h"
#include "wavedit/ui/fentaro_app.h"

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], platform::kCrashMessageOption) == 0)
        return fentaro::RunCrashMessage(argc, argv);
    platform::EnableCrashReports();
    fentaro::CfentaroApp app(argc, argv);
    if (!app.InitInstance()) return 1;
    return app.Run();
}
