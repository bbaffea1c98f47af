// table_lookup: the correspondence fill of 100,000 rows from a 100,000-row
// .xlsx sheet, against reading the sheet's two columns with orcus into a
// std::unordered_map and looking each old name up.
#include "bench.h"

#include "core/lookup.h"
#include "core/renamelist.h"
#include "platform/workbooks/workbookhost.h"

#include <QFile>
#include <QStringList>
#include <cstdio>
#include <ixion/address.hpp>
#include <ixion/cell_access.hpp>
#include <ixion/model_context.hpp>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/document.hpp>
#include <orcus/spreadsheet/factory.hpp>
#include <orcus/spreadsheet/sheet.hpp>
#include <string>
#include <unordered_map>
#include <xlsxwriter.h>

namespace {

const int kRows = 100000;

QString oldName(int i)
{
    return QStringLiteral("IMG_%1 样本").arg(i, 6, 10, QLatin1Char('0'));
}

// The sheet lists the old names in a shuffled order, each with its new name.
QString writeWorkbook()
{
    const QString path = benchTempDir("table") + QStringLiteral("/对应表.xlsx");
    lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, "对应表");
    worksheet_write_string(ws, 0, 0, "原名", nullptr);
    worksheet_write_string(ws, 0, 1, "新名", nullptr);
    for (int i = 0; i < kRows; ++i) {
        const int n = int((qint64(i) * 7919) % kRows);
        worksheet_write_string(ws, i + 1, 0, oldName(n).toUtf8().constData(), nullptr);
        worksheet_write_string(ws, i + 1, 1, QStringLiteral("新名_%1").arg(n).toUtf8().constData(), nullptr);
    }
    if (workbook_close(wb) != LXW_NO_ERROR)
        std::fprintf(stderr, "table_lookup: cannot write %s\n", qPrintable(path));
    return path;
}

// 100,000 files, about one in eleven without a row in the sheet.
QStringList listPaths()
{
    QStringList paths;
    paths.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        paths << QStringLiteral("/home/user/照片/相册%1/").arg(i / 1000)
                     + oldName(int((qint64(i) * 31) % 110000)) + QStringLiteral(".jpg");
    return paths;
}

void benchTableLookup()
{
    const QString path = writeWorkbook();
    const QStringList paths = listPaths();
    RenameList list;
    int matched = 0;
    const double ours = medianMs(5, [&] { list.fillGrid(paths); }, [&] {
        WorkbookHost reader;  // the program's own way: the helper process reads the file
        reader.open(path);
        reader.openSheet(QStringLiteral("对应表"));
        matched = fillFromTable(list, reader, QStringLiteral("原名"), QStringLiteral("新名"));
    });

    int baseMatched = 0;
    const std::string file = QFile::encodeName(path).toStdString();
    const double base = medianMs(5, [&] { list.fillGrid(paths); }, [&] {
        namespace ss = orcus::spreadsheet;
        ss::document doc(ss::range_size_t{1048576, 16384});
        ss::import_factory factory(doc);
        orcus::orcus_xlsx filter(&factory);
        filter.read_file(file);
        const ixion::model_context &cx = doc.get_model_context();
        const ixion::abs_range_t range = doc.get_sheet(0)->get_data_range();
        std::unordered_map<std::string, std::string> map;
        map.reserve(size_t(range.last.row));
        for (int r = 1; r <= range.last.row; ++r) {
            const std::string_view k = cx.get_cell_access(ixion::abs_address_t(0, r, 0)).get_string_value();
            const std::string_view v = cx.get_cell_access(ixion::abs_address_t(0, r, 1)).get_string_value();
            map.emplace(std::string(k), std::string(v));
        }
        const int n = list.RowCount() - 1;
        std::vector<QString> out(static_cast<size_t>(n));
        baseMatched = 0;
        for (int r = 1; r <= n; ++r) {
            const auto it = map.find(list.Cells(ColOldName, r).toStdString());
            if (it != map.end()) {
                out[size_t(r - 1)] = QString::fromStdString(it->second);
                ++baseMatched;
            }
        }
    });
    if (matched != baseMatched)
        std::fprintf(stderr, "table_lookup: %d matches against %d\n", matched, baseMatched);
    reportBench("table_lookup", kRows, ours, base);
}

BenchRegistrar tableLookup("table_lookup", benchTableLookup);

} // namespace
