#include "setup/parser.h"

#include "setup/brendax.h"
#include "setup/lexer_rules.h"
#include "setup/messages.h"
#include "setup/statement_reports.h"
#include "setup/statements.h"

namespace setup {

namespace {

// Where the parse stands: what the next token may be.
enum class Expect : uint8_t {
    STATEMENT,   // between statements
    VALUE,       // a setting's keyword has been taken
    USER_VALUE,  // "user_information:" has been taken
    MORE_BYTES,  // a byte list has begun
    LINE_END,    // a setting is complete and wants its NEWLINE
};

// A token that no decision takes. Only the first of a run of errors is
// reported: until three tokens have been taken since the last one, further
// errors pass in silence. The statement in progress is abandoned (what its
// steps sent stays sent) and the parser is between statements again, with
// the same look-ahead.
void syntaxError(Brendax& b) {
    if (b.parser.recoveryCountdown == 0) {
        reportError(b.lexer, text::SYNTAX_ERROR);
    }
    b.parser.recoveryCountdown = 3;
}

}  // namespace

// setup_file -> (nothing) | setup_file statement
// statement -> X_setting NEWLINE | NEWLINE | UNKNOWN_TEXT | error
// X_setting -> X_clause
// X_clause -> keyword value | keyword UNKNOWN_TEXT | keyword
// user_information_clause -> USER_INFORMATION user_string
//                          | USER_INFORMATION user_byte_list
//                          | USER_INFORMATION UNKNOWN_TEXT
// user_string -> STRING | UNTERMINATED_STRING | EOF_IN_STRING
// user_byte_list -> NUMBER | user_byte_list NUMBER
//
// One loop over the tokens, with the one place where the lexer is asked for
// the look-ahead, and only when a decision needs it: the scanner's code is
// taken into the loop there, and the look-ahead and its value stay in
// registers. Each request goes out before the lexer scans anything after
// the value that completes it; a byte list's goes out with the token after
// the list already read.
uint16_t parseSetupFile(Brendax& b) {
    Lexer& lexer = b.lexer;
    Expect expect = Expect::STATEMENT;
    const StatementRow* row = nullptr;
    bool held = false;  // a look-ahead has been read and not yet taken
    uint16_t token = 0;
    uint32_t value = 0;
    // Takes the look-ahead into the statement. Every token taken brings the
    // parser one step closer to reporting syntax errors again.
    auto take = [&b, &held] {
        held = false;
        if (b.parser.recoveryCountdown > 0) {
            --b.parser.recoveryCountdown;
        }
    };
    for (;;) {
        if (!held) {
            token = lexer_rules::scanToken(lexer);
            value = lexer.tokenValue;
            held = true;
        }
        switch (expect) {
            case Expect::STATEMENT:
                if ((row = statementFor(token)) != nullptr) {
                    take();
                    expect = row->item == rom::USER_INFO_ITEM ? Expect::USER_VALUE : Expect::VALUE;
                    break;
                }
                if (token == END_OF_INPUT) {
                    return 0;
                }
                if (token == NEWLINE || token == UNKNOWN_TEXT) {  // the lexer has reported it
                    take();
                    break;
                }
                syntaxError(b);
                held = false;  // dropped unseen, during recovery
                break;
            case Expect::VALUE:
                if (token == UNKNOWN_TEXT) {
                    take();
                    failSilently(b);
                    return 1;
                }
                if (!((token == NUMBER && row->encoding != rom::ItemEncoding::Words) ||
                      valueWordFor(*row, token) != nullptr)) {
                    // The keyword-alone production: the look-ahead is not taken.
                    failStatement(b, row->missingValue);
                    return 1;
                }
                take();
                if (carryOutSetting(b, *row, token, value) < 0) {
                    return 1;
                }
                expect = Expect::LINE_END;
                break;
            case Expect::USER_VALUE:
                switch (token) {
                    case STRING:
                    case UNTERMINATED_STRING:
                    case EOF_IN_STRING:
                        take();
                        if (carryOutUserString(b, token) < 0) {
                            return 1;
                        }
                        expect = Expect::LINE_END;
                        break;
                    case NUMBER:
                        take();
                        if (takeFirstUserByte(b, value) < 0) {
                            return 1;
                        }
                        expect = Expect::MORE_BYTES;
                        break;
                    case UNKNOWN_TEXT:
                        take();
                        failSilently(b);
                        return 1;
                    default:
                        // Without a value it is a syntax error: the statement
                        // has no missing-value message.
                        syntaxError(b);
                        expect = Expect::STATEMENT;
                        break;
                }
                break;
            case Expect::MORE_BYTES:
                if (token == NUMBER) {
                    take();
                    if (takeFurtherUserByte(b, value) < 0) {
                        return 1;
                    }
                    break;
                }
                if (sendUserByteList(b) < 0) {
                    return 1;
                }
                expect = Expect::LINE_END;
                break;
            case Expect::LINE_END:
                if (token == NEWLINE) {
                    take();
                    b.validParametersFound = 1;
                } else {
                    syntaxError(b);
                }
                expect = Expect::STATEMENT;
                break;
        }
    }
}

}  // namespace setup
