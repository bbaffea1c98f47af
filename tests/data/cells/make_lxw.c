/* Writes lxw.xlsx and lxw_constmem.xlsx with libxlsxwriter, in its usual mode
 * (shared strings) and in its constant-memory mode (inline strings, as the
 * program's own export may write them). Build and run from this directory:
 *   gcc -o /tmp/make_lxw make_lxw.c -lxlsxwriter && /tmp/make_lxw
 */
#include <xlsxwriter.h>

static int write(const char *path, int constantMemory)
{
    lxw_workbook_options options = {.constant_memory = constantMemory, .tmpdir = NULL};
    lxw_workbook *wb = workbook_new_opt(path, &options);
    lxw_format *pad4 = workbook_add_format(wb);
    format_set_num_format(pad4, "0000");
    lxw_format *prefixed = workbook_add_format(wb);
    format_set_num_format(prefixed, "\"S\"000");
    lxw_format *fixed = workbook_add_format(wb);
    format_set_num_format(fixed, "0.00");
    lxw_format *builtinFixed = workbook_add_format(wb);
    format_set_num_format_index(builtinFixed, 2); /* built-in 0.00 */
    lxw_format *percent = workbook_add_format(wb);
    format_set_num_format(percent, "0%");
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_datetime leap = {2024, 2, 29, 0, 0, 0};

    lxw_worksheet *ws = workbook_add_worksheet(wb, "对应表");
    /* Rows go top to bottom: constant-memory mode writes each row once. */
    worksheet_write_string(ws, 0, 0, "原名", NULL);
    worksheet_write_string(ws, 0, 1, "名称", NULL);
    worksheet_write_string(ws, 0, 2, "名称", NULL);
    worksheet_write_string(ws, 0, 3, "说明", NULL);
    worksheet_write_string(ws, 1, 0, "a", NULL);
    worksheet_write_string(ws, 1, 1, "新a", NULL);
    worksheet_write_string(ws, 1, 2, "第二a", NULL);
    worksheet_write_string(ws, 1, 3, "两个  空格", NULL);
    worksheet_write_string(ws, 2, 0, "b", NULL);
    worksheet_write_string(ws, 2, 1, "", NULL); /* written as a blank, not a text */
    worksheet_write_string(ws, 2, 2, "第二b", NULL);
    worksheet_write_string(ws, 2, 3, "两行\n文字", NULL);
    worksheet_write_number(ws, 3, 0, 12, pad4);
    worksheet_write_number(ws, 3, 1, 7, prefixed);
    worksheet_write_number(ws, 3, 2, 3.5, fixed);
    worksheet_write_number(ws, 3, 3, 1.005, builtinFixed);
    worksheet_write_number(ws, 4, 0, 0.5, percent);
    worksheet_write_datetime(ws, 4, 1, &leap, date);
    worksheet_write_boolean(ws, 4, 2, 1, NULL);
    worksheet_write_formula_str(ws, 4, 3, "=\"公式\"&\"文字\"", NULL, "公式文字");
    worksheet_write_string(ws, 5, 0, " 前后空格 ", NULL);
    worksheet_write_formula_num(ws, 5, 1, "=2+3", NULL, 5);
    worksheet_write_number(ws, 5, 2, 12345678901.0, NULL);
    worksheet_write_number(ws, 5, 3, 0.1, NULL);
    worksheet_set_row_opt(ws, 5, LXW_DEF_ROW_HEIGHT, NULL, &(lxw_row_col_options){.hidden = 1});

    lxw_worksheet *ws2 = workbook_add_worksheet(wb, "第二页");
    worksheet_write_string(ws2, 0, 0, "旧", NULL);
    worksheet_write_string(ws2, 0, 1, "新", NULL);
    worksheet_write_string(ws2, 1, 0, "IMG_0001", NULL);
    worksheet_write_string(ws2, 1, 1, "换页", NULL);
    return workbook_close(wb) == LXW_NO_ERROR ? 0 : 1;
}

int main(void)
{
    return write("lxw.xlsx", 0) | write("lxw_constmem.xlsx", 1);
}
