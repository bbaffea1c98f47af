// The command line against the plainest ways to do its work:
// cli_plan_1m: `namesmith -R -t '{原名}_{编号}' DIR` (the plan) against the
//   window's engine filling the same list the same way (目录's scan, fill,
//   命名模板, the marks), each in a process of its own, time and peak memory;
// cli_rename: `namesmith -E -r ^f g -a DIR` renaming 100,000 files against a
//   readdir listing of the folder and a renameat2 loop.
#include "bench.h"
#include "benchfiles.h"

#include "core/filenamebytes.h"
#include "core/namechecks.h"
#include "core/nametemplate.h"
#include "core/renamelist.h"
#include "platform/dirscan.h"
#include "platform/posixfileops.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

namespace {

struct ChildCost {
    double ms = 0;
    double peakMiB = 0;
    int status = -1;
};

// Runs a program with its output thrown away; wall time and peak resident memory.
ChildCost runChild(const QStringList &args, const QByteArray &stateHome)
{
    std::vector<QByteArray> bytes;
    for (const QString &a : args)
        bytes.push_back(encodeFileName(a));
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envBytes;
    for (char **e = environ; *e; ++e) {
        if (std::strncmp(*e, "XDG_STATE_HOME=", 15) != 0)
            envBytes.emplace_back(*e);
    }
    envBytes.push_back("XDG_STATE_HOME=" + stateHome);
    std::vector<char *> envp;
    for (QByteArray &b : envBytes)
        envp.push_back(b.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ChildCost cost;
    QElapsedTimer t;
    t.start();
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        std::perror("posix_spawn");
        posix_spawn_file_actions_destroy(&actions);
        return cost;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    struct rusage usage = {};
    ::wait4(pid, &status, 0, &usage);
    cost.ms = double(t.nsecsElapsed()) / 1e6;
    cost.peakMiB = double(usage.ru_maxrss) / 1024.0;
    cost.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return cost;
}

QString program(const char *name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}

void benchCliPlan()
{
    const int n = 1000000;
    const QString root = benchTempDir("cliplan");
    const QByteArray state = encodeFileName(benchTempDir("clistate"));
    std::fprintf(stderr, "cli_plan_1m: making %d files...\n", n);
    writeCopies(root, n, QByteArray(), QStringLiteral("IMG_%1.jpg"), 4, 7, "cli_plan_1m");
    const QString tmpl = QStringLiteral("{原名}_{编号}");
    std::vector<ChildCost> ours, base;
    for (int i = 0; i < 3; ++i) {
        ours.push_back(runChild({program("namesmith"), QStringLiteral("-R"), QStringLiteral("-t"), tmpl, root}, state));
        base.push_back(runChild({program("namesmith-bench"), QStringLiteral("--engine-fill"), root, tmpl}, state));
    }
    const auto median = [](std::vector<ChildCost> v, double ChildCost::*field) {
        std::sort(v.begin(), v.end(), [field](const ChildCost &a, const ChildCost &b) { return a.*field < b.*field; });
        return v[v.size() / 2].*field;
    };
    if (ours.front().status != 0 || base.front().status != 0)
        std::fprintf(stderr, "cli_plan_1m: exit statuses %d and %d\n", ours.front().status, base.front().status);
    reportBench("cli_plan_1m", n, median(ours, &ChildCost::ms), median(base, &ChildCost::ms));
    const double oursMiB = median(ours, &ChildCost::peakMiB);
    const double baseMiB = median(base, &ChildCost::peakMiB);
    std::printf("BENCH name=cli_plan_1m_memory n=%d ours_mib=%.0f base_mib=%.0f ratio=%.2f\n", n, oursMiB,
                baseMiB, baseMiB > 0 ? oursMiB / baseMiB : 0.0);
    std::fflush(stdout);
}

// The plainest fast rename of a folder's files: list it, rename each.
int plainRename(const QByteArray &dir, char from, char to)
{
    std::vector<QByteArray> names;
    if (DIR *d = ::opendir(dir.constData())) {
        while (const dirent *e = ::readdir(d)) {
            if (e->d_name[0] == from)
                names.emplace_back(e->d_name);
        }
        ::closedir(d);
    }
    int done = 0;
    for (const QByteArray &name : names) {
        QByteArray target = name;
        target[0] = to;
        if (::renameat2(AT_FDCWD, (dir + '/' + name).constData(), AT_FDCWD, (dir + '/' + target).constData(),
                        RENAME_NOREPLACE) == 0)
            ++done;
    }
    return done;
}

void benchCliRename()
{
    const int n = 100000;
    const QString root = benchTempDir("clirename");
    const QByteArray state = encodeFileName(benchTempDir("clistate"));
    const QString dir = root + QStringLiteral("/files");
    QDir().mkpath(dir);
    const QByteArray dirBytes = encodeFileName(dir);
    for (int i = 0; i < n; ++i) {
        const QByteArray path = dirBytes + "/f" + QByteArray::number(i).rightJustified(6, '0') + ".dat";
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    std::vector<double> ours, base;
    int failed = 0;
    for (int i = 0; i < 3; ++i) {
        const ChildCost c = runChild({program("namesmith"), QStringLiteral("-E"), QStringLiteral("-r"),
                                      QStringLiteral("^f"), QStringLiteral("g"), QStringLiteral("-a"), dir},
                                     state);
        failed += c.status != 0;
        ours.push_back(c.ms);
        int back = 0;
        base.push_back(timeMs([&] { back = plainRename(dirBytes, 'g', 'f'); }));
        failed += back != n;
    }
    if (failed)
        std::fprintf(stderr, "cli_rename: %d runs did not rename every file\n", failed);
    std::sort(ours.begin(), ours.end());
    std::sort(base.begin(), base.end());
    reportBench("cli_rename", n, ours[1], base[1]);
}

BenchRegistrar cliPlan("cli_plan_1m", benchCliPlan, true);
BenchRegistrar cliRename("cli_rename", benchCliRename);

} // namespace

// namesmith-bench --engine-fill DIR TEMPLATE: the window's engine fills its
// list from DIR and its subfolders as 目录 does, names it by the template as
// 命名模板 does, and marks it; the baseline of cli_plan_1m, in a process of
// its own so that its memory is measured alone.
int benchEngineFill(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const QString dir = decodeFileName(QByteArray(argv[2]));
    const NameTemplate t(decodeFileName(QByteArray(argv[3])));
    RenameList list;
    ScannedFiles files = scanFiles(dir, QStringLiteral("*.*"), true);
    const std::vector<quint32> order = scanOrder(files);
    list.fillRows(RenameRows::fromScan(files, order));
    files = {};
    const int last = list.RowCount() - 1;
    const std::vector<std::optional<QString>> names = templateNames(list, t, 1, last, {});
    writeTemplateNames(list, 1, names);
    PosixFileOps probe;
    NameChecks checks(&list, &probe);
    checks.checkAll();
    int marked = 0;
    for (int r = 1; r <= last; ++r)
        marked += checks.marks(r) != 0;
    return marked == 0 ? 0 : 1;
}
