#include "flash/writer.h"

#include "flash/image.h"
#include "flash/rewrite.h"
#include "flash/writer_args.h"

namespace flash {

// The usage text and the argument errors come before the banner.
void runFlashWriter(FlashWriter& run) {
    if (!parseWriterArgs(run)) {
        printUsage(run.dos);
    }
    printWriterBanner(run.dos);
    checkRealMode(run);
    checkRomSignature(run);
    loadImage(run);
    rewriteFlash(run);
}

}  // namespace flash
