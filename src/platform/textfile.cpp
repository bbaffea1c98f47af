#include "platform/textfile.h"
#include "core/errortext.h"

#include "platform/fsnames.h"
#include "platform/savefile.h"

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
    // Not QSaveFile: it commits a short write (a full disk, a size limit) as if
    // it had succeeded.
    SaveFile file(encodeFileName(path));
    if (file.open() && file.writeAll(bytes.constData(), bytes.size()) && file.commit())
        return true;
    if (error)
        *error = systemErrorText(file.error());
    return false;
}
