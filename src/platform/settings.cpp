#include "platform/settings.h"

#include "core/errortext.h"
#include "platform/fsnames.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <optional>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A settings file is a few hundred bytes; a large one is not ours to parse.
const qint64 kMaxFileSize = 64 * 1024;
const int kMaxExtent = 100000;  // pixels, for positions and sizes alike

const char kGeometry[] = "window/geometry";
const char kMaximized[] = "window/maximized";
const char kColumns[] = "grid/columnWidths";
const char kTableDir[] = "dialogs/tableDir";
const char kExportDir[] = "dialogs/exportDir";
const char kFailuresDir[] = "dialogs/failuresDir";
const char kNumberCollisions[] = "options/numberCollisions";
const char kRepairEncoding[] = "options/repairEncoding";

// Whole numbers only, each within [lo, hi]; an empty list for anything else.
QList<int> readInts(const QVariant &v, int lo, int hi)
{
    if (!v.isValid())
        return {};
    QStringList parts;
    if (v.userType() == QMetaType::QStringList)
        parts = v.toStringList();
    else if (v.canConvert<QString>())
        parts = v.toString().split(QLatin1Char(','));
    QList<int> out;
    for (const QString &p : parts) {
        bool ok = false;
        const int n = p.trimmed().toInt(&ok);
        if (!ok || n < lo || n > hi)
            return {};
        out << n;
    }
    return out;
}

QString intsText(const QList<int> &ints)
{
    QStringList parts;
    for (int n : ints)
        parts << QString::number(n);
    return parts.join(QLatin1Char(','));
}

// Folders go in as their bytes on disk, so that any name comes back whole.
QString readDir(const QSettings &s, const char *key)
{
    const QVariant v = s.value(QLatin1String(key));
    if (v.userType() != QMetaType::QByteArray)
        return {};
    const QString dir = decodeFileName(v.toByteArray());
    return dir.startsWith(QLatin1Char('/')) ? dir : QString();
}

// The file a path names once its links are followed (as many as the kernel
// follows); empty when the chain never ends or a link cannot be read.
QByteArray finalTarget(const QByteArray &path)
{
    QByteArray at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(at.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return at;
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(at.constData(), buf, sizeof buf);
        if (n <= 0 || size_t(n) >= sizeof buf)
            return {};
        QByteArray to(buf, n);
        if (!to.startsWith('/'))
            to.prepend(at.left(at.lastIndexOf('/') + 1));
        at = to;
    }
    return {};
}

// Moves a file aside to "NAME.damaged-YYYYMMDD-HHMMSS" (a number after it
// when that is taken): its bytes stay whole, under a name nobody else uses.
QByteArray moveAside(const QByteArray &path, int &err)
{
    const QByteArray stem = path + ".damaged-"
                            + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toLatin1();
    for (int i = 0; i < 100; ++i) {
        const QByteArray to = i == 0 ? stem : stem + '-' + QByteArray::number(i);
        if (::renameat2(AT_FDCWD, path.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return to;
        if (errno != EEXIST) {
            err = errno;
            return {};
        }
    }
    err = EEXIST;
    return {};
}

// The file's bytes when it is a regular file of at most limit bytes; never
// waits on a FIFO or device. err: errno, ErrNotRegularFile, or EFBIG.
std::optional<QByteArray> readSmallFile(const QByteArray &path, qint64 limit, int &err)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        err = errno;
        return std::nullopt;
    }
    struct stat st {};
    std::optional<QByteArray> out;
    if (::fstat(fd, &st) != 0) {
        err = errno;
    } else if (!S_ISREG(st.st_mode)) {
        err = ErrNotRegularFile;
    } else if (st.st_size > limit) {
        err = EFBIG;
    } else {
        QByteArray bytes(qsizetype(limit) + 1, Qt::Uninitialized);
        qsizetype have = 0;
        for (;;) {
            const ssize_t n = ::read(fd, bytes.data() + have, size_t(bytes.size() - have));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                err = errno;
                break;
            }
            have += n;
            if (n == 0 || have == bytes.size())
                break;
        }
        if (have > limit)
            err = EFBIG;  // grew while read
        else if (err == 0)
            out = bytes.left(have);
    }
    ::close(fd);
    return out;
}

} // namespace

SettingsFile::SettingsFile(QString path)
    : m_path(std::move(path))
{
}

QString SettingsFile::userPath()
{
    // Where Qt's own settings would be, without letting QSettings open the
    // file (it reads it at once, and would wait for ever on a FIFO).
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/namesmith/namesmith.conf");
}

RememberedState SettingsFile::read() const
{
    RememberedState st;
    m_state = SettingsFileState::Refused;
    m_problem.clear();
    m_backup.clear();
    const QByteArray target = finalTarget(encodeFileName(m_path));
    if (target.isEmpty()) {
        m_problem = QStringLiteral("设置未读取：设置文件的链接无法解析，退出时也不改写它");
        return st;
    }
    int err = 0;
    const std::optional<QByteArray> bytes = readSmallFile(target, kMaxFileSize, err);
    if (!bytes && err == ENOENT) {
        m_state = SettingsFileState::Absent;
        return st;
    }
    if (!bytes && err != EFBIG) {
        m_problem = QStringLiteral("设置未读取：%1，退出时也不改写设置文件")
                        .arg(err == ErrNotRegularFile ? QStringLiteral("设置文件的位置上不是普通文件")
                                                      : QStringLiteral("无法读取设置文件（%1）").arg(systemErrorText(err)));
        return st;
    }

    bool damaged = !bytes;
    if (bytes && !bytes->isEmpty()) {
        // QSettings parses files only: it gets a private copy of the bytes.
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("read.conf"));
        QFile f(copy);
        if (!dir.isValid() || !f.open(QIODevice::WriteOnly) || f.write(*bytes) != bytes->size()) {
            m_problem = QStringLiteral("设置未读取：无法建立临时文件，退出时也不改写设置文件");
            return st;
        }
        f.close();
        const QSettings s(copy, QSettings::IniFormat);
        if (s.status() != QSettings::NoError) {
            damaged = true;
        } else {
            // A key that is there but holds no sound value is damage too: the
            // file goes aside before anything replaces it.
            const auto present = [&s](const char *key) { return s.contains(QLatin1String(key)); };
            const QList<int> g = readInts(s.value(QLatin1String(kGeometry)), -kMaxExtent, kMaxExtent);
            if (g.size() == 4 && g[2] > 0 && g[3] > 0)
                st.geometry = QRect(g[0], g[1], g[2], g[3]);
            else if (present(kGeometry))
                damaged = true;
            const QString max = s.value(QLatin1String(kMaximized)).toString();
            st.maximized = max == QLatin1String("true");
            if (present(kMaximized) && !st.maximized && max != QLatin1String("false"))
                damaged = true;
            st.columnWidths = readInts(s.value(QLatin1String(kColumns)), 0, kMaxExtent);
            if (present(kColumns) && st.columnWidths.isEmpty())
                damaged = true;
            st.tableDir = readDir(s, kTableDir);
            st.exportDir = readDir(s, kExportDir);
            st.failuresDir = readDir(s, kFailuresDir);
            const QString collide = s.value(QLatin1String(kNumberCollisions)).toString();
            st.numberCollisions = collide == QLatin1String("true");
            if (present(kNumberCollisions) && !st.numberCollisions && collide != QLatin1String("false"))
                damaged = true;
            const QString repair = s.value(QLatin1String(kRepairEncoding)).toString();
            if (repair == QLatin1String("gb18030") || repair == QLatin1String("big5")
                || repair == QLatin1String("shift-jis"))
                st.repairEncoding = repair;
            else if (present(kRepairEncoding))
                damaged = true;
            if ((present(kTableDir) && st.tableDir.isEmpty()) || (present(kExportDir) && st.exportDir.isEmpty())
                || (present(kFailuresDir) && st.failuresDir.isEmpty()))
                damaged = true;
            // Keys of no one we know would be lost by the next write.
            static const QStringList ours = {QLatin1String(kGeometry), QLatin1String(kMaximized),
                                             QLatin1String(kColumns),  QLatin1String(kTableDir),
                                             QLatin1String(kExportDir), QLatin1String(kFailuresDir),
                                             QLatin1String(kNumberCollisions), QLatin1String(kRepairEncoding)};
            for (const QString &key : s.allKeys())
                if (!ours.contains(key))
                    damaged = true;
        }
    }
    if (!damaged) {
        m_state = SettingsFileState::Read;
        return st;
    }
    const bool partly = !st.geometry.isNull() || st.maximized || !st.columnWidths.isEmpty()
                        || !st.tableDir.isEmpty() || !st.exportDir.isEmpty() || !st.failuresDir.isEmpty()
                        || st.numberCollisions || !st.repairEncoding.isEmpty();
    const QString what = !bytes ? QStringLiteral("设置文件过大")
                         : partly ? QStringLiteral("设置文件中有无效的值")
                                  : QStringLiteral("设置文件已损坏");
    int moveErr = 0;
    const QByteArray aside = moveAside(target, moveErr);
    if (aside.isEmpty()) {
        m_problem = QStringLiteral("设置未读取：%1，且无法另存（%2），退出时也不改写它")
                        .arg(what, systemErrorText(moveErr));
        return RememberedState();
    }
    m_state = SettingsFileState::Damaged;
    m_backup = decodeFileName(aside);
    m_problem = QStringLiteral("%1：%2，原文件已改名保存为 %3")
                    .arg(partly ? QStringLiteral("部分设置未读取") : QStringLiteral("设置未读取"), what,
                         QFileInfo(m_backup).fileName());
    return st;
}

bool SettingsFile::write(const RememberedState &st) const
{
    if (m_state == SettingsFileState::Refused)
        return false;
    const QByteArray target = finalTarget(encodeFileName(m_path));
    if (target.isEmpty())
        return false;
    // Only a file of our own that can be read is replaced; whatever else
    // stands there now (a folder, a FIFO, another user's file) stays.
    struct stat now {};
    if (::lstat(target.constData(), &now) == 0) {
        if (!S_ISREG(now.st_mode) || now.st_uid != ::geteuid())
            return false;
        const int fd = ::open(target.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            return false;
        ::close(fd);
    } else if (errno != ENOENT) {
        return false;
    }
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return false;
    const QString draft = scratch.filePath(QStringLiteral("write.conf"));
    QSettings s(draft, QSettings::IniFormat);
    if (!st.geometry.isNull())
        s.setValue(QLatin1String(kGeometry),
                   intsText({st.geometry.x(), st.geometry.y(), st.geometry.width(), st.geometry.height()}));
    s.setValue(QLatin1String(kMaximized), st.maximized);
    if (!st.columnWidths.isEmpty())
        s.setValue(QLatin1String(kColumns), intsText(st.columnWidths));
    const auto dir = [&s](const char *key, const QString &d) {
        if (!d.isEmpty())
            s.setValue(QLatin1String(key), encodeFileName(d));
    };
    dir(kTableDir, st.tableDir);
    dir(kExportDir, st.exportDir);
    dir(kFailuresDir, st.failuresDir);
    if (st.numberCollisions)
        s.setValue(QLatin1String(kNumberCollisions), true);
    if (!st.repairEncoding.isEmpty())
        s.setValue(QLatin1String(kRepairEncoding), st.repairEncoding);
    s.sync();
    if (s.status() != QSettings::NoError)
        return false;
    QFile made(draft);
    if (!made.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = made.readAll();
    // Written to the link's target, so a link to a kept dotfile stays a link.
    QSaveFile out(decodeFileName(target));
    return out.open(QIODevice::WriteOnly) && out.write(content) == content.size() && out.commit();
}
