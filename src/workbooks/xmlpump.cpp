#include "workbooks/xmlpump.h"

#include "workbooks/book.h"

void pumpXml(const ZipArchive &zip, const QByteArray &entry,
             const std::function<bool(QXmlStreamReader &)> &onToken)
{
    const QString name = QString::fromUtf8(entry);
    QXmlStreamReader xml;
    bool stopped = false;
    bool ended = false;  // the document is whole: its checksum is still read
    qint64 tokens = 0;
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
            ++tokens;
            ended = token == QXmlStreamReader::EndDocument;
            if (!onToken(xml) || ended)
                stopped = true;
        }
    };
    qint64 sinceToken = 0;  // bytes fed since a piece that completed a token
    try {
        zip.stream(entry, kMaxXmlBytes, [&](const char *data, qsizetype n) {
            xml.addData(QByteArray(data, n));
            const qint64 before = tokens;
            drain();
            sinceToken = tokens > before ? n : sinceToken + n;
            if (sinceToken > kMaxXmlTokenBytes)
                throw BookFailure{QStringLiteral("“%1”中有超过 %2 MB 的一段内容不成单元格，不予读取")
                                      .arg(name).arg(kMaxXmlTokenBytes >> 20)};
            return !stopped || ended;
        });
    } catch (const ZipArchive::Error &e) {
        throw BookFailure{e.reason};
    }
    if (!stopped)
        throw BookFailure{damagedReason() + QStringLiteral("（“%1”不完整）").arg(name)};
}
