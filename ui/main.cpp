#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "Unit1.h"

namespace {
// Qt aborts with a terse message when there is no display to open; say how to get one instead.
bool displayAvailable(int argc, char** argv) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    const auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    if (set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM")) return true;
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "-platform") return true;
    return false;
#else
    (void)argc;
    (void)argv;
    return true;
#endif
}
}  // namespace

int main(int argc, char** argv) {
    if (!displayAvailable(argc, argv)) {
        std::fputs(
            "sumpleks: there is no display to open the window on.\n"
            "Start it from a desktop session, or give it a virtual screen: xvfb-run -a sumpleks\n",
            stderr);
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Сумплекс"));
    // Ties the window to the installed desktop entry (taskbar name and icon).
    QGuiApplication::setDesktopFileName(QStringLiteral(SUMPLEKS_APP_ID));

    TForm1 Form1;
    Form1.setWindowIconText(QApplication::applicationName());
    Form1.show();
    return app.exec();
}
