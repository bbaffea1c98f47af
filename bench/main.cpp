/*
 * Benchmark driver. main keeps Qt offscreen unless a platform is already set, points run journals
 * at a temporary folder, and runs the cases in the list that benchCases holds: all of them except
 * onlyByName ones, or only those named. Cases time their work with timeMs or medianMs and print
 * one BENCH line each through reportBench. Folders from benchTempDir stay until the process ends.
 */
#include "bench.h"

#include "forms/application.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

std::vector<BenchCase> &benchCases()
{
    // As a function-local static, the list is built on the first call, whenever that call happens
    // during static initialisation.
    static std::vector<BenchCase> cases;
    return cases;
}

double timeMs(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

// setup runs before each timed run but outside its timing.
double medianMs(int runs, const std::function<void()> &setup, const std::function<void()> &f)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        if (setup)
            setup();
        times.push_back(timeMs(f));
    }
    std::sort(times.begin(), times.end());
    // This is the middle of the sorted times. With 4 runs it is the third smallest, the upper of
    // the two middle values.
    return times[times.size() / 2];
}

void reportBench(const char *name, long long n, double oursMs, double baseMs)
{
    // The ratio is ours over base, printed as 0 when base_ms is not positive.
    std::printf("BENCH name=%s n=%lld ours_ms=%.1f base_ms=%.1f ratio=%.2f\n", name, n, oursMs,
                baseMs, baseMs > 0 ? oursMs / baseMs : 0.0);
    std::fflush(stdout);
}

QString benchTempDir(const char *tag)
{
    // Each QTemporaryDir is kept until exit, because a QTemporaryDir deletes its folder when it is
    // destroyed.
    static std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    dirs.push_back(std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/namesmith-bench-")
                                                   + QLatin1String(tag) + QStringLiteral("-XXXXXX")));
    return dirs.back()->path();
}

int benchEngineFill(int argc, char **argv);

// namesmith-bench [name ...]: runs the named cases, or all of them.
int main(int argc, char **argv)
{
    // A baseline that runs in a process of its own (bench_cli.cpp).
    if (argc > 1 && std::strcmp(argv[1], "--engine-fill") == 0)
        return benchEngineFill(argc, argv);
    // This must run before the application object is built, or the platform choice would come too
    // late.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    NamesmithApp app(argc, argv);
    // Runs journal themselves as they do for the user, but never in the user's folder.
    qputenv("XDG_STATE_HOME", QFile::encodeName(benchTempDir("state")));
    for (const BenchCase &c : benchCases()) {
        // With no names given, every case not marked onlyByName runs. With names, only matching
        // cases run, onlyByName ones included.
        bool wanted = argc < 2 && !c.onlyByName;
        for (int i = 1; i < argc; ++i)
            wanted = wanted || std::strcmp(argv[i], c.name) == 0;
        if (wanted)
            c.run();
    }
    return 0;
}
