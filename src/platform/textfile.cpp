#include "platform/textfile.h"

#include "platform/fsnames.h"

#include <QSaveFile>
#include <QStringEncoder>
#include <langinfo.h>
#include <cstring>

QByteArray localeTextBytes(const QString &text)
{
    const char *codeset = nl_langinfo(CODESET);
    if (!codeset || std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "ANSI_X3.4-1968") == 0)
        return encodeFileName(text);
    QStringEncoder enc(QStringConverter::System);
    return enc.encode(text);
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = f.errorString();
        f.cancelWriting();
        return false;
    }
    return true;
}
