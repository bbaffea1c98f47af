#!/usr/bin/python3
# Writes the text tables: UTF-8 with commas, UTF-8 with a byte-order mark and
# semicolons, GB18030 with tabs; quoted separators, doubled quotes, line
# breaks inside quotes, CR LF and LF line ends, "0012" kept as written. Run
# with /usr/bin/python3 from this directory.
rows = [
    ["原名", "新名", "说明"],
    ["a", "新a", "逗号, 分号; 制表\t在引号里"],
    ["0012", "零零一二", '他说"好"'],
    ["b", "", "两行\n文字"],
    ["", "新空", " 前后空格 "],
]


def line(row, sep):
    out = []
    for cell in row:
        if any(ch in cell for ch in ',;\t"\n'):
            cell = '"' + cell.replace('"', '""') + '"'
        out.append(cell)
    return sep.join(out)


with open("utf8.csv", "wb") as f:
    f.write("\r\n".join(line(r, ",") for r in rows).encode("utf-8") + b"\r\n")
with open("bom_semicolon.csv", "wb") as f:
    f.write(b"\xef\xbb\xbf" + "\n".join(line(r, ";") for r in rows).encode("utf-8"))
with open("gb18030_tab.csv", "wb") as f:
    f.write("\r\n".join(line(r, "\t") for r in rows).encode("gb18030") + b"\r\n")
