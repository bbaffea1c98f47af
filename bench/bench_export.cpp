// export_xls: the list of 60,000 rows exported as .xls; export_xlsx: 100,000
// rows exported as .xlsx. Both against plain libxlsxwriter in constant-memory
// mode writing the same cells, each text converted to UTF-8 in the timed run.
#include "bench.h"

#include "core/listexport.h"
#include "core/renamelist.h"
#include "platform/workbooksave.h"

#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include <xlsxwriter.h>

namespace {

void fillList(RenameList &list, int rows)
{
    QStringList paths;
    paths.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        paths << QStringLiteral("/home/user/照片/相册%1/IMG_%2 样本.jpg")
                     .arg(i / 1000, 3, 10, QLatin1Char('0'))
                     .arg(i, 6, 10, QLatin1Char('0'));
    }
    list.fillGrid(paths);
    for (int r = 1; r < list.RowCount(); ++r) {
        list.setCellQuiet(ColNewName, r, QStringLiteral("新名称%1").arg(r));
        list.setCellQuiet(ColResult, r, r % 7 ? QStringLiteral("成功") : QStringLiteral("失败,文件重复"));
    }
}

// The list's cells straight into libxlsxwriter, the plain way.
void plainXlsx(const RenameList &list, const std::string &path)
{
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *wb = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Sheet1");
    for (int r = 0; r < list.RowCount(); ++r) {
        for (int c = 0; c < ColCount; ++c) {
            const QString text = list.Cells(c, r);
            if (!text.isEmpty())
                worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), text.toUtf8().constData(), nullptr);
        }
    }
    workbook_close(wb);
}

void benchExport(const char *name, int rows, const char *suffix)
{
    RenameList list;
    fillList(list, rows);
    const QString dir = benchTempDir("export");
    const QString ours = dir + QStringLiteral("/list.") + QLatin1String(suffix);
    const std::string base = (dir + QStringLiteral("/base.xlsx")).toStdString();
    std::vector<double> a, b;
    // In turn, so that changing load on the machine hits both alike.
    for (int i = 0; i < 5; ++i) {
        a.push_back(timeMs([&] {
            QString error;
            if (!saveWorkbook(ours, exportBlock(list), &error))
                std::fprintf(stderr, "%s: %s\n", name, qPrintable(error));
        }));
        b.push_back(timeMs([&] { plainXlsx(list, base); }));
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    reportBench(name, list.RowCount() - 1, a[2], b[2]);
}

BenchRegistrar exportXls("export_xls", [] { benchExport("export_xls", 60000, "xls"); });
BenchRegistrar exportXlsx("export_xlsx", [] { benchExport("export_xlsx", 100000, "xlsx"); });

} // namespace
