// The benchmark program: each case measures our code and a plain baseline in the
// same run and prints one BENCH line with their ratio.
#pragma once

#include <QString>
#include <functional>
#include <vector>

struct BenchCase {
    const char *name;
    std::function<void()> run;
    bool onlyByName;  // measured alone, so not part of a run of every case
};

std::vector<BenchCase> &benchCases();

struct BenchRegistrar {
    BenchRegistrar(const char *name, std::function<void()> run, bool onlyByName = false)
    {
        benchCases().push_back({name, std::move(run), onlyByName});
    }
};

// Milliseconds of one call of f.
double timeMs(const std::function<void()> &f);

// Median of `runs` timings; setup runs before each timing, untimed.
double medianMs(int runs, const std::function<void()> &setup, const std::function<void()> &f);

// BENCH name=<name> n=<n> ours_ms=<t> base_ms=<t> ratio=<ours/base>
void reportBench(const char *name, long long n, double oursMs, double baseMs);

// A fresh empty directory below the system's temporary directory.
QString benchTempDir(const char *tag);

// The plain way to list a folder tree in the scan's order: a single-threaded
// readdir walk, the scan's own collation keys and one sort. Returns the count.
int plainScan(const QString &root);
