/*
 * Drives QXmlStreamReader over XML that arrives in pieces, either a zip entry as it inflates or a
 * plain file in 64 KiB reads, and hands each token to a callback. pump adds each piece, drains
 * every token the piece completes, and tells the source whether to go on; pumpXml also turns
 * archive errors into BookFailure. Entity definitions and references are refused, a stretch of
 * input without a token is capped, and input that ends before the document does counts as damaged.
 */
#include "workbooks/xmlpump.h"

#include "workbooks/book.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Feeds the pieces a source gives to the parser; source calls its argument
// with each piece and stops when it returns false.
void pump(const QString &name,
          const std::function<void(const std::function<bool(const char *, qsizetype)> &)> &source,
          const std::function<bool(QXmlStreamReader &)> &onToken)
{
    QXmlStreamReader xml;
    bool stopped = false;
    bool ended = false;  // the document is whole: its checksum is still read
    qint64 tokens = 0;
    const auto drain = [&] {
        while (!stopped) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::Invalid) {
                // While pieces are still coming, this error only means the piece ended mid-token;
                // draining pauses until more data arrives.
                if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
                    return;  // wants more bytes
                throw BookFailure{damagedReason()
                                  + QStringLiteral("（“%1”第 %2 行：%3）")
                                        .arg(name).arg(xml.lineNumber()).arg(xml.errorString())};
            }
            // A DTD is refused outright, since any internal subset can define entities.
            if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
                throw BookFailure{QStringLiteral("“%1”中含有实体定义，不予读取").arg(name)};
            ++tokens;
            ended = token == QXmlStreamReader::EndDocument;
            if (!onToken(xml) || ended)
                stopped = true;
        }
    };
    qint64 sinceToken = 0;  // bytes fed since a piece that completed a token
    source([&](const char *data, qsizetype n) {
        xml.addData(QByteArray(data, n));
        const qint64 before = tokens;
        drain();
        // Resets to this piece's size when a token completed, and otherwise accumulates. With 64
        // KiB pieces, the 1025th piece in a row without a token passes 64 MiB.
        sinceToken = tokens > before ? n : sinceToken + n;
        if (sinceToken > kMaxXmlTokenBytes)
            throw BookFailure{QStringLiteral("“%1”中有超过 %2 MB 的一段内容不成单元格，不予读取")
                                  .arg(name).arg(kMaxXmlTokenBytes >> 20)};
        // After EndDocument the source is told to go on, so a zip entry is read to its end and its
        // CRC is checked, while drain no longer reads tokens.
        return !stopped || ended;
    });
    // The source ran out while the callback still wanted tokens, so the document was truncated.
    if (!stopped)
        throw BookFailure{damagedReason() + QStringLiteral("（“%1”不完整）").arg(name)};
}

} // namespace

void pumpXml(const ZipArchive &zip, const QByteArray &entry,
             const std::function<bool(QXmlStreamReader &)> &onToken)
{
    try {
        pump(QString::fromUtf8(entry),
             [&](const std::function<bool(const char *, qsizetype)> &piece) { zip.stream(entry, kMaxXmlBytes, piece); },
             onToken);
    } catch (const ZipArchive::Error &e) {
        throw BookFailure{e.reason};
    }
}

void pumpXmlFile(const QByteArray &path, const std::function<bool(QXmlStreamReader &)> &onToken)
{
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly))
        throw BookFailure{QStringLiteral("无法读取文件（%1）").arg(file.errorString())};
    // The size is checked before any reading, since a plain file has no inflation limit of its
    // own.
    if (file.size() > kMaxXmlBytes)
        throw BookFailure{QStringLiteral("文件超过 %1 MB，不予读取").arg(kMaxXmlBytes >> 20)};
    const QString name = QFileInfo(file.fileName()).fileName();
    pump(name,
         [&](const std::function<bool(const char *, qsizetype)> &piece) {
             QByteArray buffer(1 << 16, Qt::Uninitialized);
             for (;;) {
                 const qint64 n = file.read(buffer.data(), buffer.size());
                 if (n < 0)
                     throw BookFailure{QStringLiteral("无法读取文件（%1）").arg(file.errorString())};
                 // A read of zero bytes is end of file; a false from the piece means the parser
                 // needs no more.
                 if (n == 0 || !piece(buffer.constData(), n))
                     return;
             }
         },
         onToken);
}
