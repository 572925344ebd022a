// ZIRL on the host: the simulated card in the current directory stands
// behind the platform's DOS and hardware.
#include "flash/writer.h"
#include "platform/host/host_session.h"

int main(int argc, char** argv) {
    platform::HostSession session("ZIRL", argc, argv);
    flash::FlashWriter writer(session.dos(), session.hardware());
    flash::runFlashWriter(writer);
}
