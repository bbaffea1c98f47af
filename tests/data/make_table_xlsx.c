/* Writes table.xlsx, the correspondence fixture in the Excel 2007+ format, with
 * libxlsxwriter (an independent writer). Build and run from this directory:
 *   gcc -o /tmp/make_table_xlsx make_table_xlsx.c -lxlsxwriter && /tmp/make_table_xlsx
 */
#include <xlsxwriter.h>

static void text(lxw_worksheet *ws, int row, int col, const char *s)
{
    worksheet_write_string(ws, row, col, s, NULL);
}

int main(void)
{
    lxw_workbook *wb = workbook_new("table.xlsx");
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format *stamp = workbook_add_format(wb);
    format_set_num_format(stamp, "yyyy-mm-dd hh:mm:ss");
    lxw_format *builtinDate = workbook_add_format(wb);
    format_set_num_format_index(builtinDate, 14); /* built-in m/d/yyyy */
    lxw_datetime leap = {2024, 2, 29, 0, 0, 0};
    lxw_datetime leapAfternoon = {2024, 2, 29, 13, 45, 0};

    lxw_worksheet *ws = workbook_add_worksheet(wb, "对应表");
    /* The third header cell stays empty on purpose: readers name it F3. */
    text(ws, 0, 0, "原名");
    text(ws, 0, 1, "新名");
    text(ws, 0, 3, "说明");

    text(ws, 1, 0, "IMG_0001");
    text(ws, 1, 1, "春节_01");
    worksheet_write_number(ws, 1, 2, 1, NULL);
    text(ws, 1, 3, "备注一");
    text(ws, 2, 0, "照片二");
    text(ws, 2, 1, "夏天");
    worksheet_write_number(ws, 2, 2, 3.5, NULL);
    worksheet_write_formula_num(ws, 2, 3, "=1+2", NULL, 3);
    worksheet_write_number(ws, 3, 0, 12345, NULL);
    text(ws, 3, 1, "数字名");
    worksheet_write_number(ws, 3, 2, 12345678901.0, NULL);
    worksheet_write_datetime(ws, 4, 0, &leap, date);
    text(ws, 4, 1, "日期名");
    worksheet_write_boolean(ws, 4, 2, 1, NULL);
    worksheet_write_datetime(ws, 4, 3, &leap, builtinDate);
    text(ws, 5, 0, "空新名");
    worksheet_write_datetime(ws, 5, 2, &leapAfternoon, stamp);
    text(ws, 6, 0, "重复");
    text(ws, 6, 1, "第一");
    worksheet_write_boolean(ws, 6, 2, 0, NULL);
    text(ws, 7, 0, "重复");
    text(ws, 7, 1, "第二");
    text(ws, 8, 0, "IMG_0002.jpg");
    text(ws, 8, 1, "带后缀.jpg");
    text(ws, 9, 0, "Case");
    text(ws, 9, 1, "大写");
    text(ws, 10, 0, "长名称ABC");
    text(ws, 10, 1, "前缀不算");

    /* The second sheet's table starts at B2. */
    lxw_worksheet *ws2 = workbook_add_worksheet(wb, "第二页");
    text(ws2, 1, 1, "旧");
    text(ws2, 1, 2, "新");
    text(ws2, 2, 1, "IMG_0001");
    text(ws2, 2, 2, "换页");

    return workbook_close(wb) == LXW_NO_ERROR ? 0 : 1;
}
