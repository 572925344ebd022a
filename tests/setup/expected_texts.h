// BRENDAX's texts as the tests expect them, byte for byte: written out here
// once for the unit and the end-to-end tests, never taken from the program.
#pragma once

#include <string>

namespace expected {

// A namespace-scope const has internal linkage, so each source file that includes this gets its
// own copy, initialised ahead of the tables that join these strings.
const std::string BANNER = "\nBRENDAX version 1.2\nTarvik Electronics 7Q24 setup utility.\n";
const std::string USAGE =
    "\nBRENDAX program usage:\nBRENDAX [[path]filename[.ext]][ /d][ /n][ /q]"
    "\nWhere: [path]filename[.ext] specifies the name of the ASCII text file"
    "\n  containing the setup parameters with which the 7Q24 is to be loaded."
    "\n/d forces the 7Q24 setup to its default (as-shipped) state.  Any file name"
    "\n  specification or /n option will be ignored."
    "\n/n causes the setup file to modify the default (as-shipped) 7Q24 setup.  If"
    "\n  this option isn't specified, the existing 7Q24 setup is modified."
    "\n/q disables user query before setup information is recorded."
    "\nPurpose: 7Q24 CPU configuration set-up.\n";
const std::string STAMP = "\nProgram built Oct 16 2003 - 12:21:30.\n";
const std::string NOT_CARD =
    "\n\aThis program is configured for the Tarvik Electronics 7Q24 CPU card and will not"
    "\n  operate correctly on other systems.\n";
// Fits only the card's usual revision, 1.2a; a test that sets another one writes the text out
// itself.
const std::string NO_SETUP = "\n\aThis ROMBIOS (revision 1.2a) doesn't support setup.\n";
const std::string NEED_NAME = "\n\aA setup file name must be specified.\n";
const std::string USING_DEFAULTS = "\nUsing default setup parameters.\n";
const std::string LOADING = "\nLoading setup parameters...";
// Ends without a line feed because the answer is typed on the same line.
const std::string QUESTION = "\nReady to store CPU setup information.  Continue? (Y/[N]) -> ";
// Follows QUESTION directly in captured output, since piped input isn't echoed.
const std::string AGAIN = "\aPlease enter a Y or N. (Y/[N]) -> ";
// A failed store prints only the first of these lines, so that case can't use the constant.
const std::string STORED =
    "\nSaving setup parameters...\nFunction complete."
    "\nParameters will take effect after the next system reset.\n";
const std::string ABORTED = "\nAborted.\n";
// Comes after a `Line N:` message, whose own line feed it adds to.
const std::string NOT_RECORDED = "\n\n\aSetup information not recorded.\n";

}  // namespace expected
