// export_xls: the list of 60,000 rows exported as .xls, against libxlsxwriter
// writing the same 60,000 x 7 texts as .xlsx in constant-memory mode.
#include "bench.h"

#include "core/listexport.h"
#include "core/renamelist.h"
#include "platform/workbooks/workbookwriter.h"

#include <QStringList>
#include <cstdio>
#include <string>
#include <vector>
#include <xlsxwriter.h>

namespace {

const int kRows = 60000;

void benchExportXls()
{
    QStringList paths;
    paths.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        paths << QStringLiteral("/home/user/照片/相册%1/IMG_%2 样本.jpg")
                     .arg(i / 1000, 3, 10, QLatin1Char('0'))
                     .arg(i, 5, 10, QLatin1Char('0'));
    }
    RenameList list;
    list.fillGrid(paths);
    for (int r = 1; r < list.RowCount(); ++r) {
        list.setCellQuiet(ColNewName, r, QStringLiteral("新名称%1").arg(r));
        list.setCellQuiet(ColResult, r, r % 7 ? QStringLiteral("成功") : QStringLiteral("失败,文件重复"));
    }
    const QString dir = benchTempDir("export");
    const QString xls = dir + QStringLiteral("/list.xls");

    const double ours = medianMs(5, nullptr, [&] {
        QString error;
        if (!WorkbookWriter::save(xls, exportBlock(list), &error))
            std::fprintf(stderr, "export_xls: %s\n", qPrintable(error));
    });

    // The same texts, ready as UTF-8, handed straight to libxlsxwriter.
    const TextBlock block = exportBlock(list);
    std::vector<std::string> utf8;
    utf8.reserve(block.cells.size());
    for (const QString &cell : block.cells)
        utf8.push_back(cell.toStdString());
    const std::string xlsx = (dir + QStringLiteral("/base.xlsx")).toStdString();
    const double base = medianMs(5, nullptr, [&] {
        lxw_workbook_options options = {};
        options.constant_memory = LXW_TRUE;
        lxw_workbook *wb = workbook_new_opt(xlsx.c_str(), &options);
        lxw_worksheet *ws = workbook_add_worksheet(wb, "Sheet1");
        for (int r = 0; r < block.rows; ++r) {
            for (int c = 0; c < block.cols; ++c) {
                const std::string &text = utf8[size_t(r) * size_t(block.cols) + size_t(c)];
                if (!text.empty())
                    worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), text.c_str(), nullptr);
            }
        }
        workbook_close(wb);
    });
    reportBench("export_xls", list.RowCount() - 1, ours, base);
}

BenchRegistrar exportXls("export_xls", benchExportXls);

} // namespace
