/*
 * Streams one zip entry through a pull XML reader chunk by chunk, handing each token to onToken
 * until it returns false or the document ends. Malformed XML, any DTD or entity reference, a zip
 * error, or an entry that ends before either stop becomes a BookFailure naming the entry.
 */
#include "platform/workbooks/xmlpump.h"

#include "platform/workbooks/book.h"

void pumpXml(const ZipArchive &zip, const QByteArray &entry,
             const std::function<bool(QXmlStreamReader &)> &onToken)
{
    const QString name = QString::fromUtf8(entry);
    QXmlStreamReader xml;
    bool stopped = false;
    const auto drain = [&] {
        while (!stopped) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::Invalid) {
                if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
                    return;  // wants more bytes
                throw BookFailure{damagedReason()
                                  + QStringLiteral("（“%1”第 %2 行：%3）")
                                        .arg(name).arg(xml.lineNumber()).arg(xml.errorString())};
            }
            if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
                throw BookFailure{QStringLiteral("“%1”中含有实体定义，不予读取").arg(name)};
            // A false from onToken and the end of the document both stop the loop, so later chunks
            // are never parsed.
            if (!onToken(xml) || token == QXmlStreamReader::EndDocument)
                stopped = true;
        }
    };
    try {
        zip.stream(entry, kMaxXmlBytes, [&](const char *data, qsizetype n) {
            xml.addData(QByteArray(data, n));
            drain();
            // Returning false here tells the zip stream to deliver no more chunks.
            return !stopped;
        });
    } catch (const ZipArchive::Error &e) {
        throw BookFailure{e.reason};
    }
    // The data ran out without a stop, so the entry was cut short.
    if (!stopped)
        throw BookFailure{damagedReason() + QStringLiteral("（“%1”不完整）").arg(name)};
}
