// How long the button takes on a big text, and how fast the window comes up.
//
//   window_bench                      (offscreen unless DISPLAY is set and QT_QPA_PLATFORM says xcb)
//
// FirstPress: a fresh window, 1 MiB of Russian text put into the input area (as a
// paste does), then one press, timed from the click to the output being set.
// StressPress: the same for the huge and hostile texts of the stress tests.
// StartupToShown: a new process from exec to the window's first expose.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "Unit1.h"
#include "russian_text.h"
#include "stress_texts.h"

namespace {

const QString& oneMiB() {
    static const QString text = QString::fromStdU16String(russianText(1 << 20));
    return text;
}

double peakRssMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void FirstPress(benchmark::State& state) {
    int outputLines = 0;
    for (auto _ : state) {
        TForm1 form;
        form.show();
        if (!QTest::qWaitForWindowExposed(&form)) state.SkipWithError("window not exposed");
        form.Memo1->setText(oneMiB());
        QCoreApplication::processEvents();

        const auto start = std::chrono::steady_clock::now();
        form.Button1->click();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());

        outputLines = form.Memo2->blockCount() - 1;
    }
    state.counters["displayed_lines"] = outputLines;
    state.counters["peak_rss_MB"] = peakRssMB();
}
BENCHMARK(FirstPress)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The press on each of the stress texts, first press in a fresh window.
void StressPress(benchmark::State& state) {
    static const auto cases = stress::cases();
    const auto& [name, text] = cases[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(name);
    for (auto _ : state) {
        TForm1 form;
        form.show();
        if (!QTest::qWaitForWindowExposed(&form)) state.SkipWithError("window not exposed");
        form.Memo1->setText(text);
        QCoreApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        form.Button1->click();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        state.counters["output_lines"] = form.Memo2->blockCount() - 1;
    }
}
BENCHMARK(StressPress)->DenseRange(0, 6)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// The child side of StartupToShown: what main() does, then report the first expose.
int startupProbe(int argc, char** argv, int fd) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Сумплекс"));
    TForm1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    const char done = 1;
    if (write(fd, &done, 1) != 1) return 1;
    std::printf("%.1f\n", peakRssMB());
    return 0;
}

std::string selfPath;

void StartupToShown(benchmark::State& state) {
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) state.SkipWithError("pipe");
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execl(selfPath.c_str(), selfPath.c_str(), "--startup-probe", fd.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char done = 0;
        const bool shown = read(fds[0], &done, 1) == 1;
        const auto end = std::chrono::steady_clock::now();
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!shown) state.SkipWithError("window never shown");
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(StartupToShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--startup-probe") == 0) {
        int qargc = 1;
        return startupProbe(qargc, argv, std::atoi(argv[2]));
    }
    selfPath = "/proc/self/exe";
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) selfPath.assign(buf, static_cast<std::size_t>(n));
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
