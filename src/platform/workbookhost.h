// A workbook read in a helper process (namesmith-tablereader): the parsers
// behind the readers are not ours, and a file that makes one of them crash,
// abort or run away ends only the helper, never the program. The helper lives
// while the workbook is open; the program keeps the columns it asked for.
// Text tables (.csv, .txt) and web tables are read there too, under the same
// limits: a file made to stall a reader stalls only the helper.
#pragma once

#include "core/lookup.h"
#include "platform/childprocess.h"
#include "workbooks/workbookreader.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class WorkbookHost final : public RecordTable
{
public:
    using Format = WorkbookReader::Format;

    struct Limits {
        quint64 addressSpace = 0;  // 0: 1 GiB, more for a large file
        int cpuSeconds = 20;
    };

    WorkbookHost();
    explicit WorkbookHost(Limits limits);
    ~WorkbookHost() override;
    WorkbookHost(const WorkbookHost &) = delete;
    WorkbookHost &operator=(const WorkbookHost &) = delete;

    // Called at least every 50 ms while the helper is at work, so that the
    // window can keep painting.
    void setWaitTick(std::function<void()> tick) { m_tick = std::move(tick); }

    // As WorkbookReader: each throws CommandError naming the file and the
    // reason, also when the helper crashed, hit a limit or answered nonsense;
    // UnknownTextEncoding for a text file in no encoding the reader knows.
    void open(const QString &path);
    void close();
    bool isOpen() const { return m_child.pid > 0; }
    Format format() const { return m_format; }
    QString path() const { return m_path; }
    QStringList sheetNames() const { return m_sheets; }

    void openSheet(const QString &name, int headerRow = 1);
    bool isSheetOpen() const { return m_sheetOpen; }

    QStringList fieldNames() const override { return m_fields; }
    qsizetype recordCount() const override { return m_sheetOpen ? m_records : 0; }
    QString cellText(qsizetype record, int field) const override;
    void prepareField(int field) const override;
    void prefetchField(int field) const override;
    bool viewsCells() const override { return true; }
    QStringView cellView(qsizetype record, int field) const override;
    // Kept until another sheet or workbook opens: the cells do not change.
    std::shared_ptr<const RecordIndex> recordIndex(int field,
                                                   const std::function<void()> &tick = {}) const override;

    // Of a field read by now: cells that hold a formula whose result the file
    // does not carry, and how many distinct non-empty texts occur in more
    // than one record.
    int uncomputedCount(int field) const override;
    int repeatedCount(int field) const;

    qsizetype findRecord(const QString &field, const QString &key) const;
    QString fieldText(qsizetype record, const QString &field) const;

    // How the last helper ended (processor time, peak memory), once closed.
    ChildEnd lastEnd() const { return m_lastEnd; }

    // The helper beside the running program, or where it is installed.
    static QString helperPath();

private:
    struct Column {
        QString text;                // the cells one after another
        std::vector<quint32> ends;   // where each cell ends in text
        QString error;               // the column could not be read
        int uncomputed = 0;
    };
    class Channel;

    [[noreturn]] void fail(const QString &context, const QString &reason);
    QString childReason();
    void closeSheet();
    const Column &column(int field) const;
    void requestColumn(int field) const;
    void readColumnAnswer(Column &col) const;

    Limits m_limits;
    std::function<void()> m_tick;
    LimitedChild m_child;
    std::unique_ptr<Channel> m_channel;
    QString m_path;
    QString m_childPath;  // the file's name in the helper's messages
    Format m_format = Format::None;
    QStringList m_sheets;
    bool m_sheetOpen = false;
    QString m_sheetName;
    QStringList m_fields;
    qsizetype m_records = 0;
    mutable std::vector<std::unique_ptr<Column>> m_columns;
    mutable std::deque<int> m_requested;  // columns asked for, not yet read
    mutable qint64 m_held = 0;
    mutable std::shared_ptr<const RecordIndex> m_index;
    mutable int m_indexField = -1;
    ChildEnd m_lastEnd;
    bool m_timedOut = false;
};
