// BRENDAX on the host: the simulated card in the current directory stands
// behind the platform's DOS and ROM BIOS.
#include "platform/host/host_session.h"
#include "setup/brendax.h"
#include "setup/driver.h"

int main(int argc, char** argv) {
    platform::HostSession session("BRENDAX", argc, argv);
    setup::Brendax brendax(session.dos(), session.rom());
    setup::runBrendax(brendax);
}
