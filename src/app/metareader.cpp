// namesmith-metareader: reads the date taken, camera and size of photos, the
// tags of sequencing traces and the names in sequence files for 换名工坊, in a
// process of its own, so that a file that crashes or stalls a reader cannot
// take the program with it (see platform/metadata/metawire.h).
#include "platform/metadata/metachild.h"

int main()
{
    return serveMetadata();
}
