#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "Unit1.h"

namespace {
constexpr const char* kUsage =
    "Usage: sumpleks [--help | --version] [Qt options]\n"
    "\n"
    "Opens the Sumpleks window, which recodes Russian text for the Radio-86RK:\n"
    "type or paste the text into the left area, press \"Перекодировать\", and copy\n"
    "the machine's text from the right area.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "      --version  print the version and exit\n"
    "\n"
    "Other arguments go to Qt (for example -platform offscreen). For files, pipes\n"
    "and assembler sources use sumpleks-cli. See sumpleks(1).\n";

// --help and --version answer on the terminal without opening the window (or
// needing a display); any other argument is left to Qt.
bool answeredOnTerminal(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return true;
        }
        if (arg == "--version") {
            std::puts("sumpleks " SUMPLEKS_VERSION);
            return true;
        }
    }
    return false;
}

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
    if (answeredOnTerminal(argc, argv)) return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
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
