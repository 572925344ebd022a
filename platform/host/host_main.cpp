// The process entry of BRENDAX and ZIRL on the host: one session over the
// simulated card in the current directory, handed to the program.
#include "platform/host/host_session.h"
#include "platform/program.h"

int main(int argc, char** argv) {
    platform::HostSession session(platform::PROGRAM_NAME, argc, argv);
    platform::Machine machine{session.dos(), session.rom(), session.hardware()};
    platform::runProgram(machine);
}
