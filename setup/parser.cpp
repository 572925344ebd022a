#include "setup/parser.h"

#include "setup/brendax.h"
#include "setup/messages.h"
#include "setup/statement_reports.h"
#include "setup/statements.h"

namespace setup {

namespace {

// How a statement's clause ended: its setting is complete and wants its
// NEWLINE, it was abandoned at a syntax error, or it ended the parse.
enum class Clause { COMPLETE, ABANDONED, FAILED };

// The look-ahead token, read from the lexer only when a decision needs it.
uint16_t peek(Brendax& b) {
    ParserState& p = b.parser;
    if (p.lookahead == NO_LOOKAHEAD) {
        p.lookahead = yylex(b.lexer);
        p.lookaheadValue = b.lexer.tokenValue;
    }
    return uint16_t(p.lookahead);
}

// Takes the look-ahead into the statement; returns its value. Every token
// taken brings the parser one step closer to reporting syntax errors again.
uint32_t take(Brendax& b) {
    ParserState& p = b.parser;
    p.lookahead = NO_LOOKAHEAD;
    if (p.recoveryCountdown > 0) {
        --p.recoveryCountdown;
    }
    return p.lookaheadValue;
}

// Drops the look-ahead unseen, during recovery.
void discard(Brendax& b) {
    b.parser.lookahead = NO_LOOKAHEAD;
}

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

// X_setting -> X_clause
// X_clause -> keyword value | keyword UNKNOWN_TEXT | keyword
Clause parseSetting(Brendax& b, const StatementRow& row) {
    uint16_t token = peek(b);
    if (token == UNKNOWN_TEXT) {
        take(b);
        failSilently(b);
        return Clause::FAILED;
    }
    bool isValue = (token == NUMBER && row.number != NumberValue::NOT_A_VALUE) ||
                   valueWordFor(row, token) != nullptr;
    if (!isValue) {
        // The keyword-alone production: the look-ahead is not taken.
        failStatement(b, row.missingValue);
        return Clause::FAILED;
    }
    uint32_t value = take(b);
    // The request goes out before the lexer scans anything after the value.
    return carryOutSetting(b, row, token, value) < 0 ? Clause::FAILED : Clause::COMPLETE;
}

// user_byte_list -> NUMBER | user_byte_list NUMBER
// The list ends at the first other token, which stays the look-ahead; the
// request goes out with that token already read.
Clause parseByteList(Brendax& b, uint32_t first) {
    if (takeFirstUserByte(b, first) < 0) {
        return Clause::FAILED;
    }
    while (peek(b) == NUMBER) {
        if (takeFurtherUserByte(b, take(b)) < 0) {
            return Clause::FAILED;
        }
    }
    return sendUserByteList(b) < 0 ? Clause::FAILED : Clause::COMPLETE;
}

// user_information_clause -> USER_INFORMATION user_string
//                          | USER_INFORMATION user_byte_list
//                          | USER_INFORMATION UNKNOWN_TEXT
// user_string -> STRING | UNTERMINATED_STRING | EOF_IN_STRING
// Without a value it is a syntax error: the statement has no missing-value
// message.
Clause parseUserInformation(Brendax& b) {
    uint16_t token = peek(b);
    switch (token) {
        case STRING:
        case UNTERMINATED_STRING:
        case EOF_IN_STRING:
            take(b);
            return carryOutUserString(b, token) < 0 ? Clause::FAILED : Clause::COMPLETE;
        case NUMBER:
            return parseByteList(b, take(b));
        case UNKNOWN_TEXT:
            take(b);
            failSilently(b);
            return Clause::FAILED;
        default:
            syntaxError(b);
            return Clause::ABANDONED;
    }
}

// statement -> X_setting NEWLINE
void finishSetting(Brendax& b) {
    if (peek(b) != NEWLINE) {
        syntaxError(b);
        return;
    }
    take(b);
    b.validParametersFound = 1;
}

}  // namespace

// setup_file -> (nothing) | setup_file statement
// statement -> X_setting NEWLINE | NEWLINE | UNKNOWN_TEXT | error
uint16_t parseSetupFile(Brendax& b) {
    for (;;) {
        uint16_t token = peek(b);
        if (const StatementRow* row = statementFor(token)) {
            take(b);
            Clause clause = row->item == platform::USER_INFO_ITEM ? parseUserInformation(b)
                                                                  : parseSetting(b, *row);
            if (clause == Clause::FAILED) {
                return 1;
            }
            if (clause == Clause::COMPLETE) {
                finishSetting(b);
            }
            continue;
        }
        switch (token) {
            case END_OF_INPUT:
                return 0;
            case NEWLINE:
            case UNKNOWN_TEXT:  // the lexer has reported it
                take(b);
                break;
            default:
                syntaxError(b);
                discard(b);
                break;
        }
    }
}

}  // namespace setup
