// What the command line prints for each file: a line of a table for people,
// a JSON object or a CSV line for scripts.
#pragma once

#include "core/commandline.h"

#include <QByteArray>
#include <QString>
#include <cstdio>

struct OutRow {
    QString dir;      // ends with "/"
    QString oldName;  // with the extension
    QString newName;  // with the extension; empty when the file keeps its name
    QString status;   // the mark or outcome, in the window's words
    QString reason;   // why, where there is more to say
};

class RowWriter
{
public:
    // cwd: folders below it are shown relative to it in the table.
    RowWriter(CommandLine::Output format, FILE *to, const QString &cwd);
    ~RowWriter();
    void row(const OutRow &r);
    // Writes out what is buffered; false when the output failed.
    bool flush();

private:
    void tableRow(const OutRow &r);
    void jsonRow(const OutRow &r);
    void csvRow(const OutRow &r);
    CommandLine::Output m_format;
    FILE *m_to;
    QString m_cwd;  // ends with "/"
    QByteArray m_buf;
    bool m_failed = false;
    bool m_headed = false;
};

// A JSON string literal of text (quotes included), in UTF-8.
void appendJsonString(QByteArray &out, QStringView text);
