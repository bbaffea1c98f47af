// Name templates: literal text with fields in braces ({原名}, {编号:001},
// {拍摄时间:yyyyMMdd}, ...) filled from each row and from what is known about
// its file. Parsing and filling are pure; the facts come from elsewhere.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <vector>

class RenameList;

// A date and time as written in the file, without a time zone: EXIF and
// trace dates are local times of the camera or sequencer.
struct DateStamp {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool operator==(const DateStamp &) const = default;
};

// Groups of facts, each read in one go for a file.
enum FactGroup : quint8 {
    FactsModified = 1,   // the file's modification time
    FactsPhoto = 2,      // date taken, camera, pixel size
    FactsTrace = 4,      // sample name, well, run date, instrument
    FactsSequence = 8,   // the name in the first header line
    FactsAudio = 16,     // a music file's tags and length
};

// What is known about one file; a field the file lacks stays empty.
struct FileFacts {
    quint8 groups = 0;  // the groups that were read
    std::optional<DateStamp> modified;
    std::optional<DateStamp> taken;
    std::optional<QString> camera;
    std::optional<int> width, height;
    std::optional<QString> sample, well, instrument;
    std::optional<DateStamp> runDate;
    std::optional<QString> seqName;
    std::optional<qint64> duration;  // whole seconds, videos and music
    std::optional<QString> title, artist, album;
    std::optional<int> track, year;
};

// "YYYY:MM:DD HH:MM:SS" as EXIF writes it (also with "-" between the date's
// parts and a "T" before the time, as XMP does; seconds and time optional).
std::optional<DateStamp> parseExifDateTime(QStringView text);

// The name of a sequence file's first record: the word after the first line
// that starts with ">" (FASTA, lines before it skipped), or after LOCUS
// (GenBank) or ID (EMBL) on the first line; nothing when there is none.
std::optional<QString> sequenceName(const QByteArray &head);

class NameTemplate
{
public:
    explicit NameTemplate(const QString &text);

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    // FactGroup bits of what the fields need beyond the row itself.
    quint8 groups() const { return m_groups; }
    bool usesNumber() const { return m_usesNumber; }

    struct Row {
        QStringView oldName;
        QStringView ext;   // with its dot, as in the list
        QStringView dir;   // with its trailing "/"
        const FileFacts *facts = nullptr;
    };
    // The name for row, with running numbers at their k-th value (k counts
    // the rows written before). Nothing when the row lacks a field it needs.
    // Cut to kNewNameMax characters: longer is too long in any case.
    std::optional<QString> fill(const Row &row, qint64 k) const;

private:
    enum class Kind : quint8 {
        Literal, OldName, Ext, Dir, Number, Modified, Taken, Camera, Width, Height,
        Sample, Well, RunDate, Instrument, SeqName,
        Duration, Title, Artist, Album, Track, Year,
    };
    struct DatePart {
        enum What : quint8 { Text, Year, Month, Day, Hour, Minute, Second } what = Text;
        QString text;
    };
    struct Part {
        Kind kind = Kind::Literal;
        QString text;                  // literal
        qint64 from = 1, to = -1;      // range of {原名}; 0 in to: to the end
        bool ranged = false;
        qint64 start = 1, step = 1;    // {编号}
        int width = 1;
        std::vector<DatePart> format;  // date fields
    };
    bool parseField(const QString &body, Part &part);
    void checkLength();

    std::vector<Part> m_parts;
    QString m_error;
    quint8 m_groups = 0;
    bool m_usesNumber = false;
};

// What a template run did.
struct TemplateCount {
    int written = 0;
    int lacking = 0;  // rows whose file lacks a field, left as they were
};

// The names for rows first..last (swapped when reversed, clamped to the list),
// facts[i] belonging to row first + i; nothing for a row that lacks a field.
// Pure, so it can run on a worker thread.
std::vector<std::optional<QString>> templateNames(const RenameList &list, const NameTemplate &t,
                                                  int first, int last,
                                                  const std::vector<const FileFacts *> &facts);

// Writes names made by templateNames into ColNewName of rows first.. on,
// calling tick now and then so that the caller's window can paint.
TemplateCount writeTemplateNames(RenameList &list, int first,
                                 const std::vector<std::optional<QString>> &names,
                                 const std::function<void()> &tick = {});

// Both steps at once, for callers that hold the facts already.
TemplateCount applyTemplate(RenameList &list, const NameTemplate &t, int first, int last,
                            const std::vector<const FileFacts *> &facts);

// The rows' range as the command uses it: swapped when reversed and clamped.
void clampRowRange(const RenameList &list, int &first, int &last);
