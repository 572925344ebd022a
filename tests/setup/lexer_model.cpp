/*
 * Drives a table of match rules over a text held in memory and collects the tokens, output and
 * error text in a Lexed. The run loop asks for one token at a time; each request makes matches
 * until one yields a token, and each match is handed to an action that may print, switch the rule
 * set or read a quoted string by hand. Matching and string reading share one position, one line
 * counter and one case-folding switch. Folding must be switched before the next character is first
 * read, because a character's stored form is settled at that moment.
 */
#include "setup/lexer_model.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "setup/lexer.h"
#include "setup/tokens.h"

namespace lexer_model {

namespace {

using lexer_run::Lexed;

constexpr std::size_t TOKEN_LIMIT = 100;
constexpr std::size_t STRING_LIMIT = 100;
constexpr int NO_TOKEN = -2;  // a match that hands the parser nothing

// Character classes of the stored (lower-case) form, over 0 to 127.
bool isAny(char c) {
    return uint8_t(c) < 128 && c != '\n';
}
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\f';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f');
}
// True for an empty text, which the callers rely on: "0x" counts as the start of a hex number
// because nothing after the prefix fails the test.
bool all(std::string_view s, bool (*is)(char)) {
    for (char c : s) {
        if (!is(c)) {
            return false;
        }
    }
    return true;
}

// What a rule does with its match.
enum class Action : uint8_t {
    Word,
    Decimal,
    Hex,
    String,
    Message,
    Skip,
    Newline,
    Unrecognised,
    MessageText,
    MessageEnd,
    UnknownText,
    UnknownEnd,
};

// A rule: whether a text is a whole match of it, and whether a longer
// match of it begins with the text.
struct Rule {
    // The two tests are independent: "no" is a whole match of one word and also begins "none",
    // while "non" only begins a longer one. A token of 0 marks rules whose result is decided by
    // their action.
    Action action;
    uint16_t token;
    std::function<bool(std::string_view)> whole;
    std::function<bool(std::string_view)> beginsLonger;
};

// The lambdas keep only a view of the word, so its characters must outlive the rule; the callers
// pass literals and the spelling table's texts.
Rule wordRule(Action action, uint16_t token, std::string_view word) {
    return {action, token, [word](std::string_view s) { return s == word; },
            [word](std::string_view s) { return word.size() > s.size() && word.starts_with(s); }};
}

// The order is part of the rules, since the first rule wins among matches of equal length. A lone
// ";" or blank fits the last rule too, and is skipped only because its own rule stands earlier.
std::vector<Rule> normalRules() {
    std::vector<Rule> rules;
    // 1: statement keywords and the value words that share their rule.
    for (const setup::TokenSpelling& s : setup::WORD_SPELLINGS) {
        if (s.token < setup::FIRST_VALUE_RULE_CODE) {
            rules.push_back(wordRule(Action::Word, s.token, s.text));
        }
    }
    // 2: [0-9]+
    rules.push_back({Action::Decimal, setup::NUMBER,
                     [](std::string_view s) { return !s.empty() && all(s, isDigit); },
                     [](std::string_view s) { return all(s, isDigit); }});
    // 3: 0x[0-9a-f]+ | [0-9a-f]+h
    rules.push_back({Action::Hex, setup::NUMBER,
                     [](std::string_view s) {
                         // Digits are required in both forms, so neither "0x" nor "h" is a number.
                         // In "0x1fh" the match ends at "0x1f", because x is no hex digit and the
                         // h form fails.
                         return (s.size() >= 3 && s.starts_with("0x") && all(s.substr(2), isHex)) ||
                                (s.size() >= 2 && s.back() == 'h' &&
                                 all(s.substr(0, s.size() - 1), isHex));
                     },
                     [](std::string_view s) {
                         // Bare hex digits such as "ff" are no match yet but may still gain an
                         // "h", so scanning goes on through them and they count towards the token
                         // limit.
                         return all(s, isHex) || (s.starts_with("0x") && all(s.substr(2), isHex));
                     }});
    // 4: a double quote
    rules.push_back(wordRule(Action::String, setup::STRING, "\""));
    // 5: the other value words
    for (const setup::TokenSpelling& s : setup::WORD_SPELLINGS) {
        if (s.token >= setup::FIRST_VALUE_RULE_CODE) {
            rules.push_back(wordRule(Action::Word, s.token, s.text));
        }
    }
    // 6
    rules.push_back(wordRule(Action::Message, 0, "message:"));
    // 7: ";" .*
    auto comment = [](std::string_view s) {
        return !s.empty() && s[0] == ';' && all(s.substr(1), isAny);
    };
    // One test serves both purposes: a comment can be extended at any length, so even a finished
    // one keeps the scanner asking for another character.
    rules.push_back({Action::Skip, 0, comment, comment});
    // 8: "\" .* "\n"
    rules.push_back(
        {Action::Skip, 0,
         [](std::string_view s) {
             // The shortest match is a backslash directly followed by a line feed. When the line
             // feed never comes, only the one-character rule has matched and the backslash is
             // unrecognised.
             return s.size() >= 2 && s[0] == '\\' && s.back() == '\n' &&
                    all(s.substr(1, s.size() - 2), isAny);
         },
         [](std::string_view s) { return !s.empty() && s[0] == '\\' && all(s.substr(1), isAny); }});
    // 9: [ \t\f]+
    auto blanks = [](std::string_view s) { return !s.empty() && all(s, isBlank); };
    rules.push_back({Action::Skip, 0, blanks, blanks});
    // 10: "\n"
    rules.push_back(wordRule(Action::Newline, setup::NEWLINE, "\n"));
    // 11: any one character
    rules.push_back({Action::Unrecognised, 0,
                     [](std::string_view s) { return s.size() == 1 && isAny(s[0]); },
                     [](std::string_view) { return false; }});
    return rules;
}

// The two rules cover each byte below 128 between them, so a line in either special mode always
// has a match.
std::vector<Rule> lineRules(Action text, Action end) {
    auto any = [](std::string_view s) { return !s.empty() && all(s, isAny); };
    return {{text, 0, any, any}, wordRule(end, 0, "\n")};
}

struct Overflow {};

class Model {
  public:
    explicit Model(const std::string& text) : raw_(text), stored_(text.size(), '\0') {}

    Lexed run() {
        Lexed lexed;
        try {
            for (;;) {
                const int token = nextToken();
                // The line number is read before the match's own line feeds are added, so a
                // NEWLINE shows the line it ends: "on\n" gives ON@1 NEWLINE@1 END_OF_INPUT@2.
                lexed.add(lexer_run::shownToken(uint16_t(token), tokenValue_, stringBuffer_,
                                                lineNumber_));
                if (token == setup::END_OF_INPUT) {
                    for (int again = 0; again < 2; ++again) {
                        if (nextToken() != setup::END_OF_INPUT) {
                            lexed.add("not-END_OF_INPUT-again");
                        }
                    }
                    break;
                }
            }
        } catch (const Overflow&) {
            // Tokens and output gathered before the overflow are kept; only the message and the
            // exit mark are added.
            err_ += "yylex: Token buffer overflow\n";
            lexed.add("exit:1");
        }
        lexed.out = out_;
        lexed.err = err_;
        return lexed;
    }

  private:
    enum class Mode : uint8_t { Normal, Message, Unknown };

    // The character at `at` as the scanner takes it: folded to lower case,
    // if folding is on, when it is first read; -1 past the end.
    int charAt(std::size_t at) {
        // Positions must be reached in order, with no gap after readEnd_. Looking ahead therefore
        // fixes a character's case for good, even if folding changes before it is taken.
        if (at >= raw_.size()) {
            return -1;
        }
        if (at >= readEnd_) {
            const char c = raw_[at];
            stored_[at] = caseFolding_ && c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
            readEnd_ = at + 1;
        }
        return uint8_t(stored_[at]);
    }

    // Counts a line feed at once, unlike a rule's match. The end of input moves nothing, so a
    // result of -1 must not be pushed back.
    int readChar() {
        const int c = charAt(pos_);
        if (c >= 0) {
            ++pos_;
            lineNumber_ = uint16_t(lineNumber_ + (c == '\n' ? 1 : 0));
        }
        return c;
    }

    // Undoes one readChar, line count included. Because readEnd_ stays put, the character is not
    // folded when it is read again.
    void pushBack(int c) {
        stored_[--pos_] = char(c);
        lineNumber_ = uint16_t(lineNumber_ - (c == '\n' ? 1 : 0));
    }

    void reportError(const std::string& message) {
        err_ += "\nLine " + std::to_string(lineNumber_) + ": " + message + "\n";
    }

    int nextToken() {
        for (;;) {
            const int token = scanOne();
            if (token != NO_TOKEN) {
                return token;
            }
        }
    }

    // One match: characters are taken while some rule can go on, the
    // longest whole match wins (the earlier rule on a tie), and what was read
    // beyond it stays pending.
    int scanOne() {
        // Line feeds of the previous match are counted only now, so its token was shown with the
        // line on which the match began.
        lineNumber_ = uint16_t(lineNumber_ + matchLines_);
        matchLines_ = 0;
        const int first = charAt(pos_);
        if (first < 0) {
            return setup::END_OF_INPUT;
        }
        // Handled before the rules in each mode and without leaving it, so a message or
        // unrecognised text carries on after such a byte.
        if (first >= 128) {
            ++pos_;
            out_ += char(first);
            return NO_TOKEN;
        }
        const std::vector<Rule>& rules = mode_ == Mode::Normal    ? normal_
                                         : mode_ == Mode::Message ? message_
                                                                  : unknown_;
        std::string s;
        const Rule* best = nullptr;
        std::size_t bestLength = 0;
        for (;;) {
            bool canGoOn = s.empty();
            for (const Rule& r : rules) {
                canGoOn = canGoOn || r.beginsLonger(s);
            }
            if (!canGoOn) {
                break;
            }
            // Tested before looking for more input: 99 blanks and a letter pass, since the letter
            // is the 100th character and ends the match, but 100 blanks throw even at the end of
            // the input.
            if (s.size() >= TOKEN_LIMIT) {
                throw Overflow{};
            }
            const int c = charAt(pos_ + s.size());
            if (c < 0) {
                break;
            }
            s.push_back(char(c));
            bool begun = false;
            for (const Rule& r : rules) {
                begun = begun || r.whole(s) || r.beginsLonger(s);
            }
            // The character that fits no rule is already in s but not in bestLength, so it is left
            // for the next match.
            if (!begun) {
                break;
            }
            // The text only grows, so a later match replaces a shorter one. For "non" and a line
            // feed, "no" is the last whole match: pos_ moves by 2 and the second "n" is scanned
            // again.
            for (const Rule& r : rules) {
                if (r.whole(s)) {
                    best = &r;
                    bestLength = s.size();
                    break;
                }
            }
        }
        const std::string text = s.substr(0, bestLength);
        pos_ += bestLength;
        for (char c : text) {
            matchLines_ += c == '\n' ? 1 : 0;
        }
        // best is set by now: the first character is below 128, and each rule set matches any such
        // character on its own.
        return act(*best, text);
    }

    // Expects lower-case digits. The value is at most 0xFFFFFFFF before each step, so the 64-bit
    // product cannot wrap; 100000000h passes the limit at its ninth digit and gives 4294967295.
    static uint32_t numberValue(std::string_view digits, unsigned base) {
        uint64_t value = 0;
        for (char c : digits) {
            value = value * base + uint64_t(isDigit(c) ? c - '0' : c - 'a' + 10);
            if (value > 0xFFFFFFFFu) {
                return 0xFFFFFFFFu;
            }
        }
        return uint32_t(value);
    }

    int act(const Rule& rule, const std::string& text) {
        switch (rule.action) {
            case Action::Word:
            case Action::Newline:
                return rule.token;
            case Action::Decimal:
                tokenValue_ = numberValue(text, 10);
                return setup::NUMBER;
            case Action::Hex:
                tokenValue_ = numberValue(text.starts_with("0x")
                                              ? std::string_view(text).substr(2)
                                              : std::string_view(text).substr(0, text.size() - 1),
                                          16);
                return setup::NUMBER;
            case Action::String:
                return readString();
            case Action::Message:
                // Early enough for the first letter of the message, because "message:" cannot go
                // on and so nothing after it has been read.
                caseFolding_ = false;
                out_ += "\n";
                mode_ = Mode::Message;
                return NO_TOKEN;
            case Action::Skip:
                return NO_TOKEN;
            case Action::Unrecognised:
                // The quote stays open here. For "maybe" this writes the "m", UnknownText adds
                // "aybe" and UnknownEnd closes it; if the input ends first, it is never closed.
                err_ += "\nLine " + std::to_string(lineNumber_) + ": I don't know what \"" + text;
                mode_ = Mode::Unknown;
                return NO_TOKEN;
            case Action::MessageText:
                out_ += text;
                return NO_TOKEN;
            case Action::MessageEnd:
                caseFolding_ = true;
                mode_ = Mode::Normal;
                return NO_TOKEN;
            case Action::UnknownText:
                err_ += text;
                return NO_TOKEN;
            case Action::UnknownEnd:
                err_ += "\" means.";
                mode_ = Mode::Normal;
                // The line feed is used up by this token, so no NEWLINE follows unrecognised text.
                return setup::UNKNOWN_TEXT;
        }
        return NO_TOKEN;
    }

    // After the opening quote. The lexer's own choices: characters past the
    // 100th are dropped with one report, a result of -1 stores nothing, and
    // a 0 byte ends the string after its report.
    int readString() {
        caseFolding_ = false;
        // Clears what an earlier, longer string left, which would otherwise show behind a shorter
        // one.
        std::fill(std::begin(stringBuffer_), std::end(stringBuffer_), '\0');
        tokenValue_ = 0;
        std::size_t count = 0;
        bool truncated = false;
        int token = 0;
        while (token == 0) {
            const int ch = readChar();
            if (ch < 0) {
                token = setup::EOF_IN_STRING;
            } else if (ch == '\n') {
                // Returned to the scanner, which then gives a NEWLINE on the same line as the
                // unterminated string.
                pushBack(ch);
                token = setup::UNTERMINATED_STRING;
            } else if (ch == '"') {
                token = setup::STRING;
            } else {
                // Only a bare quote or line feed ends the string above; an escaped one is taken
                // inside readStringChar and never reaches those tests.
                pushBack(ch);
                const int value = readStringChar();
                if (value < 0) {
                    // Looks at what caused the -1. A 0 byte is used up here, a line feed goes back
                    // to end the string on the next round, and the end of input is met again
                    // there.
                    const int after = readChar();
                    if (after == 0) {
                        token = setup::UNTERMINATED_STRING;
                    } else if (after > 0) {
                        pushBack(after);
                    }
                } else if (count < STRING_LIMIT) {
                    // Keeps the low byte only: \x414 is 1044 and is stored as 0x14.
                    stringBuffer_[count++] = char(value);
                } else if (!truncated) {
                    truncated = true;
                    reportError("String too long - truncated to 100 characters.");
                }
            }
        }
        caseFolding_ = true;
        return token;
    }

    int readStringChar() {
        const int ch = readChar();
        if (ch < 0) {
            return -1;
        }
        if (ch == 0 || ch == '\n') {
            // Reported before the push back, so a line feed is already counted: the message names
            // the line after the one shown with the token.
            reportError("unterminated string");
            pushBack(ch);
            return -1;
        }
        if (ch != '\\') {
            return ch;
        }
        const int n = readChar();
        switch (n) {
            case '\n':
                // The character after a continued line is read as content, so a quote there is
                // stored instead of closing the string.
                return readStringChar();
            case 'a':
                return 7;
            case 'b':
                return 8;
            case 'f':
                return 12;
            case 'n':
                return 10;
            case 'r':
                return 13;
            case 't':
                return 9;
            case 'v':
                return 11;
            case 'x':
                return hexEscape();
            default:
                break;
        }
        // Takes at most three octal digits: \1234 is 1*64 + 2*8 + 3 = 83, an "S", followed by a
        // plain "4".
        if (n >= '0' && n <= '7') {
            int value = n - '0';
            for (int digits = 1; digits < 3; ++digits) {
                const int c = readChar();
                if (c < '0' || c > '7') {
                    if (c >= 0) {
                        pushBack(c);
                    }
                    break;
                }
                value = value * 8 + (c - '0');
            }
            return value;
        }
        // Any other escaped character stands for itself, a 0 byte included; at the end of input
        // this passes on -1.
        return n;
    }

    int hexEscape() {
        int value = 0;
        int digits = 0;
        while (digits < 3) {
            const int c = readChar();
            int digit = -1;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            }
            if (digit < 0) {
                if (c >= 0) {
                    pushBack(c);
                }
                break;
            }
            value = value * 16 + digit;
            ++digits;
        }
        // Without a digit the escape is just its letter: \xg gives "xg".
        return digits == 0 ? 'x' : value;
    }

    // A reference, so the text must outlive the model.
    const std::string& raw_;
    std::string stored_;
    std::size_t pos_ = 0;      // the next character to take
    std::size_t readEnd_ = 0;  // end of the characters read so far
    bool caseFolding_ = true;
    Mode mode_ = Mode::Normal;
    uint16_t lineNumber_ = 1;  // wraps as the lexer's does
    unsigned matchLines_ = 0;
    uint32_t tokenValue_ = 0;
    char stringBuffer_[STRING_LIMIT + 1] = {};
    std::string out_;
    std::string err_;
    // Built once and never changed, so the scanner's pointer to the best rule stays valid while an
    // action switches modes.
    const std::vector<Rule> normal_ = normalRules();
    const std::vector<Rule> message_ = lineRules(Action::MessageText, Action::MessageEnd);
    const std::vector<Rule> unknown_ = lineRules(Action::UnknownText, Action::UnknownEnd);
};

}  // namespace

Lexed lex(const std::string& text) {
    return Model(text).run();
}

}  // namespace lexer_model
