// namesmith-metareader: reads the date taken, camera and size of photos, the
// tags of sequencing traces and the names in sequence files for 换名工坊, in a
// process of its own, so that a file that crashes or stalls a reader cannot
// take the program with it (see platform/metadata/metawire.h).
#include "platform/metadata/metachild.h"

#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    int fileCpu = 2;
    if (argc == 3 && std::strcmp(argv[1], "--file-cpu") == 0)
        fileCpu = std::atoi(argv[2]);
    return serveMetadata(fileCpu > 0 ? fileCpu : 2);
}
