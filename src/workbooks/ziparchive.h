// The entries of a zip archive (.xlsx and .ods are zips), read with bounds:
// the central directory must lie inside the file, an entry inflates to at most
// a given number of bytes, and a damaged entry is an error rather than garbage.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

class ZipArchive
{
public:
    // Why an archive or an entry could not be read, in the user's words.
    struct Error {
        QString reason;
    };

    // Reads the central directory of the file. Throws Error.
    explicit ZipArchive(const QByteArray &path);
    ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    bool contains(const QByteArray &name) const { return find(name) >= 0; }

    // The whole entry, at most limit bytes once inflated. Throws Error.
    QByteArray read(const QByteArray &name, qint64 limit) const;

    // The entry in pieces of inflated bytes as they come; sink returns false
    // to stop early. Throws Error when the entry is damaged, grows past limit
    // or, read to its end, does not match its CRC-32.
    void stream(const QByteArray &name, qint64 limit,
                const std::function<bool(const char *, qsizetype)> &sink) const;

private:
    struct Entry {
        QByteArray name;
        quint16 method = 0;
        quint64 compressed = 0;
        quint64 size = 0;
        quint64 localHeader = 0;
        quint32 crc = 0;
    };
    int find(const QByteArray &name) const;
    bool readAt(quint64 at, char *buf, qint64 n) const;

    int m_fd = -1;
    quint64 m_fileSize = 0;
    std::vector<Entry> m_entries;
};
