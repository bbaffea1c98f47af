#include "platform/settings.h"

#include "platform/fsnames.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringList>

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

// Whole numbers only, each within [lo, hi]; an empty list for anything else.
QList<int> readInts(const QVariant &v, int lo, int hi)
{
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

} // namespace

SettingsFile::SettingsFile(QString path)
    : m_path(std::move(path))
{
}

QString SettingsFile::userPath()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("namesmith"),
                     QStringLiteral("namesmith"))
        .fileName();
}

RememberedState SettingsFile::read() const
{
    RememberedState st;
    const QFileInfo info(m_path);
    if (!info.isFile() || !info.isReadable() || info.size() > kMaxFileSize)
        return st;
    const QSettings s(m_path, QSettings::IniFormat);
    if (s.status() != QSettings::NoError)
        return st;
    const QList<int> g = readInts(s.value(QLatin1String(kGeometry)), -kMaxExtent, kMaxExtent);
    if (g.size() == 4 && g[2] > 0 && g[3] > 0)
        st.geometry = QRect(g[0], g[1], g[2], g[3]);
    const QVariant max = s.value(QLatin1String(kMaximized));
    st.maximized = max.toString() == QLatin1String("true");
    st.columnWidths = readInts(s.value(QLatin1String(kColumns)), 0, kMaxExtent);
    st.tableDir = readDir(s, kTableDir);
    st.exportDir = readDir(s, kExportDir);
    st.failuresDir = readDir(s, kFailuresDir);
    st.numberCollisions = s.value(QLatin1String(kNumberCollisions)).toString() == QLatin1String("true");
    return st;
}

bool SettingsFile::write(const RememberedState &st) const
{
    // A damaged file is not merged with: the new content replaces it.
    const QFileInfo info(m_path);
    if (info.exists() && info.isFile()) {
        const QSettings old(m_path, QSettings::IniFormat);
        if (old.status() != QSettings::NoError || info.size() > kMaxFileSize)
            QFile::remove(m_path);
    }
    QSettings s(m_path, QSettings::IniFormat);
    s.clear();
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
    s.sync();
    return s.status() == QSettings::NoError;
}
