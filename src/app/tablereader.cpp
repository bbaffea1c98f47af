// namesmith-tablereader: reads one workbook for 换名工坊 in a process of its
// own, started by the program with the file and a socket (see tablewire.h).
#include "workbooks/tablechild.h"

int main(int argc, char **argv)
{
    return serveWorkbook(argc > 1 ? argv[1] : nullptr);
}
