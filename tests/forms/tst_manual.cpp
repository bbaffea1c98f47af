// SPDX-License-Identifier: GPL-3.0-or-later
// The manuals say what the window does: every menu command, with the keys that
// really reach it, is in both manual pages, in the keyboard tables of both
// READMEs and in the how-to panel.
#include "forms/main.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTextBrowser>
#include <QtTest>

namespace {

QString readText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// The menu commands with their captions and keys, as the user sees them.
struct Command {
    QString caption;
    QStringList keys;
};

QList<Command> menuCommands(TfrmMain &w)
{
    QList<Command> out;
    for (QAction *menu : w.menuBar()->actions()) {
        for (QAction *a : menu->menu()->actions()) {
            if (a->isSeparator())
                continue;
            Command c{a->text(), {}};
            for (const QKeySequence &k : a->shortcuts())
                c.keys << k.toString(QKeySequence::PortableText);
            out << c;
        }
    }
    return out;
}

// A line of text naming the caption and every key; a manual page writes
// its hyphens as "\-" and may say "Delete" where Qt says "Del".
bool someLineNames(const QString &text, const Command &c)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line.replace(QLatin1String("\\-"), QLatin1String("-"));
        if (!line.contains(c.caption))
            continue;
        bool all = true;
        for (QString key : c.keys) {
            if (!line.contains(key)) {
                key.replace(QLatin1String("Del"), QLatin1String("Delete"));
                all = all && line.contains(key);
            }
        }
        if (all)
            return true;
    }
    return false;
}

} // namespace

class TestManual : public QObject
{
    Q_OBJECT
private slots:
    void everyCommandIsDocumented_data();
    void everyCommandIsDocumented();
};

void TestManual::everyCommandIsDocumented_data()
{
    QTest::addColumn<QString>("file");
    const QString root = QStringLiteral(TEST_DATA_DIR "/../../");
    for (const char *f : {"docs/namesmith.1", "docs/namesmith.zh_CN.1", "README.md", "README.zh-CN.md"})
        QTest::newRow(f) << root + QLatin1String(f);
    QTest::newRow("how-to panel") << QString();
}

void TestManual::everyCommandIsDocumented()
{
    QFETCH(QString, file);
    TfrmMain w;
    const QString text = file.isEmpty() ? w.Memo1->toPlainText() : readText(file);
    QVERIFY2(!text.isEmpty(), qPrintable(file));
    const QList<Command> commands = menuCommands(w);
    QVERIFY(commands.size() >= 18);
    QStringList missing;
    for (const Command &c : commands) {
        QVERIFY2(!c.keys.isEmpty(), qPrintable(c.caption + QStringLiteral(" has no shortcut")));
        if (!someLineNames(text, c))
            missing << c.caption + QLatin1Char(' ') + c.keys.join(QLatin1Char('/'));
    }
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not named with their keys: ") + missing.join(u", ")));
}

QTEST_MAIN(TestManual)
#include "tst_manual.moc"
