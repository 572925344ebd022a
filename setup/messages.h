// Every text that BRENDAX writes, byte for byte. Texts with a conversion are
// formats of the program's own; text from the setup file or the command line
// only ever goes in as an argument, never as a format. The formats that go
// through formatText are character arrays, so that the compiler checks each
// one against the arguments it is given; the "%s" texts of the driver are
// filled by its own writer, which writes the argument as it is.
#pragma once

#include <array>
#include <string_view>

namespace setup::text {

// The driver: banner, usage, command line.
constexpr std::string_view PROGRAM_NAME = "BRENDAX";
constexpr std::string_view BANNER = "\nBRENDAX version 1.2\n";
constexpr std::string_view BANNER_PURPOSE = "Tarvik Electronics 7Q24 setup utility.\n";
// Both "%s" of the first line take PROGRAM_NAME.
constexpr std::array<std::string_view, 9> USAGE{{
    "\n%s program usage:\n%s [[path]filename[.ext]][ /d][ /n][ /q]",
    "\nWhere: [path]filename[.ext] specifies the name of the ASCII text file",
    "\n  containing the setup parameters with which the 7Q24 is to be loaded.",
    "\n/d forces the 7Q24 setup to its default (as-shipped) state.  Any file name",
    "\n  specification or /n option will be ignored.",
    "\n/n causes the setup file to modify the default (as-shipped) 7Q24 setup.  If",
    "\n  this option isn't specified, the existing 7Q24 setup is modified.",
    "\n/q disables user query before setup information is recorded.",
    "\nPurpose: 7Q24 CPU configuration set-up.\n",
}};
constexpr std::string_view BUILD_STAMP_LINE = "\n%s\n";
// A fixed text and not built from __DATE__ and __TIME__, so a rebuild leaves its bytes as they
// are.
constexpr std::string_view BUILD_STAMP = "Program built Oct 16 2003 - 12:21:30.";
constexpr std::string_view NOT_THE_CARD =
    "\n\aThis program is configured for the Tarvik Electronics 7Q24 CPU card and will not"
    "\n  operate correctly on other systems.\n";
// As a string_view this format gets no compiler check against its argument: its single %s has to
// be kept in step with the call by hand.
constexpr std::string_view INVALID_SWITCH = "\n\aInvalid switch: %s\n";
constexpr std::string_view ONE_FILE_NAME = "\n\aOnly one file name may be specified.\n";
// Takes two unsigned numbers and a character, in that order: 1, 2 and 'A' print as "revision
// 1.2A".
constexpr char NO_SETUP_SUPPORT[] = "\n\aThis ROMBIOS (revision %u.%u%c) doesn't support setup.\n";
constexpr std::string_view FILE_NAME_REQUIRED = "\n\aA setup file name must be specified.\n";

// The driver: defaults, compile, confirmation, store.
constexpr std::string_view DEFAULTS_NOT_LOADED =
    "\n\aUnable to load default setup.  Continuing with current setup.";
constexpr std::string_view USING_DEFAULTS = "\nUsing default setup parameters.\n";
constexpr std::string_view CANNOT_OPEN_FILE = "\n\aUnable to open setup file: %s\n";
// Ends without a newline, so output stays behind the dots; a text such as NO_VALID_PARAMETERS
// brings its line breaks at its own start.
constexpr std::string_view LOADING = "\nLoading setup parameters...";
constexpr std::string_view NOT_RECORDED_LINE = "\n\n\a%s\n";
constexpr std::string_view NOT_RECORDED = "Setup information not recorded.";
// The parser sets validParametersFound only when it takes the NEWLINE after a complete setting, so
// blank lines and unknown text alone don't count as parameters.
constexpr std::string_view NO_VALID_PARAMETERS =
    "\n\n\aNo valid parameters found - setup unchanged.\n";
constexpr std::string_view READY_TO_STORE = "\nReady to store CPU setup information.  Continue? ";
constexpr std::string_view YES_NO_PROMPT = "(Y/[N]) -> ";
constexpr std::string_view ENTER_Y_OR_N = "\aPlease enter a Y or N. ";
constexpr std::string_view ABORTED = "\nAborted.\n";
constexpr std::string_view SAVING = "\nSaving setup parameters...";
constexpr std::string_view STORE_FAILED = "\n\aUnable to update setup information.\n";
constexpr std::string_view FUNCTION_COMPLETE = "\nFunction complete.";
constexpr std::string_view TAKES_EFFECT =
    "\nParameters will take effect after the next system reset.\n";
constexpr std::string_view OUT_OF_MEMORY = "\n\aOut of memory.\n";

// The parser.
constexpr std::string_view SYNTAX_ERROR = "Syntax error";

// The statements: missing value, failed request, value checks.
constexpr std::string_view MISSING_SERIAL_CONSOLE = "Missing serial console xable setting.";
// The statement texts from here on hold no newline, because the report functions put each message
// on a line of its own.
constexpr std::string_view UNABLE_SERIAL_CONSOLE = "Unable to set serial console xable.";
// A Missing text also answers a value of the wrong kind: the parser takes a number only where the
// row's encoding isn't Words, and a word only where valueWordFor finds it for that row.
constexpr std::string_view MISSING_BAUD_RATE = "Missing baud rate.";
// The number isn't in the table that findBaudRate searches. This is decided before sendSetItem, so
// the ROM gets no request for the statement.
constexpr std::string_view INVALID_BAUD_RATE = "Invalid baud rate.";
// The rate is in the table, but the ROM answered with SETUP_STATUS_UNSUPPORTED; another failure
// status gets the row's general text instead.
constexpr std::string_view UNSUPPORTED_BAUD_RATE = "Unsupported baud rate.";
constexpr std::string_view UNABLE_BAUD_RATE = "Unable to set initial baud rate.";
constexpr std::string_view MISSING_COM_PORT = "Missing COM port location selector.";
constexpr std::string_view UNABLE_COM_PORT = "Unable to set COM port location.";
constexpr std::string_view MISSING_LPT_PORT = "Missing LPT port location selector.";
// The l in %04lX is why checkNumber casts its uint32_t to unsigned long. Four digits are the least
// printed, not the most: 5 shows as 0x0005, 0x12345 in full.
constexpr char INVALID_LPT_ADDRESS[] = "Invalid LPT port address: 0x%04lX.";
constexpr std::string_view UNABLE_LPT_PORT = "Unable to set LPT port location.";
constexpr std::string_view MISSING_KEYBOARD_LOCK = "Missing keyboard lock setting.";
constexpr std::string_view UNABLE_KEYBOARD_LOCK = "Unable to set keyboard lock.";
constexpr std::string_view MISSING_KEYBOARD_TEST = "Missing keyboard test xable setting.";
constexpr std::string_view UNABLE_KEYBOARD_TEST = "Unable to set keyboard test xable.";
constexpr std::string_view MISSING_PRIMARY_IDE = "Missing primary IDE drive check xable setting.";
constexpr std::string_view UNABLE_PRIMARY_IDE = "Unable to set primary IDE interface check xable.";
constexpr std::string_view MISSING_SECONDARY_IDE =
    "Missing secondary IDE drive check xable setting.";
constexpr std::string_view UNABLE_SECONDARY_IDE =
    "Unable to set secondary IDE interface check xable.";
constexpr std::string_view MISSING_BOOT_SWAP = "Missing boot device swap setting.";
constexpr std::string_view UNABLE_BOOT_SWAP = "Unable to set boot device swap setting.";
constexpr std::string_view MISSING_FLOPPY = "Missing floppy disk drive detection xable setting.";
constexpr std::string_view UNABLE_FLOPPY = "Unable to set floppy disk drive detection mode.";
constexpr std::string_view MISSING_VIDEO_MEMORY = "Missing video memory size.";
// The limit is typed into the text, so a change to rom::VIDEO_MEMORY_MAX_KB needs one here too.
// 4096 itself passes; 4100 gets this message and not the one about multiples.
constexpr std::string_view VIDEO_MEMORY_TOO_LARGE =
    "Maximum video memory allocation is 4096 Kbytes.";
// With steps of 128, 200 leaves a remainder of 72 and is refused, while 0 leaves none and is sent
// to the ROM as a valid size.
constexpr std::string_view VIDEO_MEMORY_NOT_MULTIPLE =
    "Video memory allocation must be a multiple of 128 Kbytes.";
constexpr std::string_view UNABLE_VIDEO_MEMORY = "Unable to set video memory allocation.";
constexpr std::string_view MISSING_VIDEO = "Missing video xable setting.";
constexpr std::string_view UNABLE_VIDEO = "Unable to set video enable.";
constexpr std::string_view MISSING_USB = "Missing USB xable setting.";
constexpr std::string_view UNABLE_USB = "Unable to set USB enable.";

// The user-information statement.
constexpr std::string_view EOF_IN_USER_STRING = "Unexpected end of file in user string.";
// Ends the parse when heapAlloc yields no block for the user information. A byte list needs that
// block whenever the capacity isn't 0, a string only when the capacity exceeds the lexer's string
// buffer.
constexpr std::string_view USER_INFO_OUT_OF_MEMORY = "Out of memory.";
// 256 is the first value refused. The check runs only when the ROM supports user information;
// without support a 300 in the list is skipped unseen.
constexpr char USER_BYTE_TOO_LARGE[] = "User information byte value exceeds 255 - %lu.";
constexpr std::string_view UNABLE_USER_INFO = "Unable to set user information.";
// Only a warning: the text read so far is still sent.
constexpr std::string_view UNTERMINATED_USER_STRING =
    "Warning: Unterminated user information string.";
// The number is the ROM's capacity, not the length given. A string draws this once, a byte list
// once for each byte dropped: ten bytes against a capacity of 8 warn twice.
constexpr char USER_INFO_TRUNCATED[] =
    "Warning: User information too long - truncated to %u bytes.";
// Comes at the sending step, so a whole byte list draws it once, and the parse goes on with the
// next statement.
constexpr std::string_view USER_INFO_NOT_SUPPORTED =
    "Warning: User information not supported by this ROMBIOS version.";

}  // namespace setup::text
