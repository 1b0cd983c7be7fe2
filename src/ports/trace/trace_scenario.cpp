// The scenario language of qph-trace: one directive a line, parsed completely before a run.
#include "ports/trace/trace_scenario.h"

#include "automation/runtime_error.h"
#include "automation/text.h"
#include "ports/trace/trace_values.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace qph::trace {

namespace {

// Turns scenario text into a list of directives, or into the first error with its line number. The
// text is cut into lines, each directive line into tokens, and a Words reader hands these out in
// order while checking their form. Helpers report a problem by throwing this struct, and
// parseScenario turns it into a ParseError, so nothing half parsed reaches the caller. Most
// directives fit on one line; file contents may run over several, so the line index is passed by
// reference and moved forward.
struct Failure {
    std::string reason;
};

// The offsets count from the start of the line, with end one past the last character. In `var "x
// y" = 5` the string has begin 4 and end 9.
struct Token {
    std::string text; // as written, quotes included
    bool quoted = false;
    std::size_t begin = 0, end = 0;
};

// The element names of the design layout, and the control's own surface.
bool isElementName(const std::string &name)
{
    static const char *const names[] = {
        "UserControl", "LogScrollBar", "LogPic", "AuftragPic", "Auftrag", "AuftragBeschr", "Antwort1", "Timer",
        "ServicePic", "ServiceSym", "MaschinenPic", "MaschinenSym", "Antwort1Beschr", "Antwort2Beschr", "Antwort2",
        "ApparatPic", "Apparat", "ApparatBeschr", "StatusPic", "Status", "StatusBeschr", "VWSLanguage",
        "LogText(1)", "LogText(2)", "LogText(3)", "LogText(4)", "LogText(5)",
    };
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Blanks and tabs separate tokens, except inside quotes. Escapes are only stepped over here and
// decoded later, so the token text stays as written for error messages. A quote in the middle of a
// bare word is an ordinary character.
std::vector<Token> tokenize(std::string_view line)
{
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        Token token;
        token.begin = i;
        if (line[i] == '"') {
            token.quoted = true;
            std::size_t k = i + 1;
            while (k < line.size() && line[k] != '"')
                k += line[k] == '\\' && k + 1 < line.size() ? 2 : 1;
            if (k >= line.size())
                throw Failure{"unterminated string " + std::string(line.substr(i))};
            ++k;
            // A closing quote must be followed by a separator or the line end; "a"b is refused
            // rather than split into two tokens.
            if (k < line.size() && line[k] != ' ' && line[k] != '\t')
                throw Failure{"bad value '" + std::string(line.substr(i)) + "'"};
            i = k;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                ++i;
        }
        token.end = i;
        token.text = std::string(line.substr(token.begin, token.end - token.begin));
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// Reads the words of one directive in turn, with the checks every directive shares.
class Words {
public:
    Words(std::string_view line, std::vector<Token> tokens) : line_(line), tokens_(std::move(tokens)) {}

    bool atEnd() const { return next_ >= tokens_.size(); }
    std::size_t left() const { return tokens_.size() - next_; }

    // The reference stays valid as long as this reader, because the token list does not change
    // after construction. The argument is the wording for the error when the line has run out.
    const Token &take(const char *what)
    {
        if (atEnd())
            throw Failure{"missing " + std::string(what)};
        return tokens_[next_++];
    }
    const Token *peek() const { return atEnd() ? nullptr : &tokens_[next_]; }

    void expectWord(const char *word)
    {
        const Token &token = take(("'" + std::string(word) + "'").c_str());
        // The word must stand alone: in `var x=5` the name is read as x=5 and the '=' is then
        // missing.
        if (token.quoted || token.text != word)
            throw Failure{"expected '" + std::string(word) + "', not '" + token.text + "'"};
    }

    // Called at the end of a directive so that surplus words are an error and not silently
    // ignored.
    void done()
    {
        if (!atEnd())
            throw Failure{"unexpected '" + tokens_[next_].text + "'"};
    }

    // A name: a string or a bare word.
    std::string name(const char *what)
    {
        const Token &token = take(what);
        // Escapes are decoded in quoted names only; a bare word is taken literally, backslashes
        // included.
        return token.quoted ? unquoted(token) : token.text;
    }

    std::string string(const char *what)
    {
        const Token &token = take(what);
        if (!token.quoted)
            throw Failure{"bad value '" + token.text + "': " + what + " must be a string"};
        return unquoted(token);
    }

    Variant value(const char *what)
    {
        const Token &token = take(what);
        // The text goes in with its quotes, which lets the value parser tell the string "5" from
        // the number 5.
        std::optional<Variant> v = parseValue(token.text);
        if (!v)
            throw Failure{"bad value '" + token.text + "'"};
        return *v;
    }

    Int16 integer16(const char *what)
    {
        const Token &token = take(what);
        std::optional<Variant> v = parseValue(token.text);
        // The parsed type decides, so a number that was read as a Long or a Double is refused, not
        // narrowed.
        if (!v || v->type() != VarType::Integer)
            throw Failure{"bad value '" + token.text + "': " + what + " must be a 16-bit integer"};
        return v->integer();
    }

    Int32 integer32(const char *what)
    {
        const Token &token = take(what);
        std::optional<std::int64_t> v = parseInteger(token.text);
        if (!v)
            throw Failure{"bad value '" + token.text + "': " + what + " must be an integer"};
        return static_cast<Int32>(*v);
    }

    double number(const char *what)
    {
        const Token &token = take(what);
        std::optional<Variant> v = parseValue(token.text);
        // Any numeric type is accepted and widened to double; strings and other kinds of value are
        // errors.
        if (!v || !(v->type() == VarType::Integer || v->type() == VarType::Long || v->type() == VarType::Double))
            throw Failure{"bad value '" + token.text + "': " + what + " must be a number"};
        return toDouble(*v);
    }

    std::string element()
    {
        // The local variable hides the method of the same name, hence this->.
        std::string name = this->name("element");
        if (!isElementName(name))
            throw Failure{"unknown element '" + name + "'"};
        return name;
    }

    std::string property()
    {
        const Token &token = take("property");
        if (token.quoted)
            throw Failure{"bad value '" + token.text + "': a property is a name or a dispatch id"};
        // A bare token has at least one character, so text[0] exists. The cast is needed because
        // isdigit is undefined for negative char values.
        if (std::isdigit(static_cast<unsigned char>(token.text[0])) || token.text[0] == '-') {
            std::optional<std::int64_t> id = parseInteger(token.text);
            if (!id)
                throw Failure{"bad value '" + token.text + "': a dispatch id is a 32-bit integer"};
            // Printing the parsed number again gives one spelling per id, so the same id always
            // leads to the same key.
            return std::to_string(*id);
        }
        return token.text;
    }

    // The rest of the line from the next word on, as written.
    std::string_view rest() const { return atEnd() ? std::string_view() : trimmed(line_.substr(tokens_[next_].begin)); }

private:
    static std::string unquoted(const Token &token)
    {
        // tokenize guarantees an opening and a closing quote, so cutting one character from each
        // end is valid, and "" gives an empty text.
        std::optional<std::string> text =
            unescape(std::string_view(token.text).substr(1, token.text.size() - 2), HexEscape::CodePoint);
        if (!text)
            throw Failure{"bad value '" + token.text + "'"};
        return *text;
    }

    // A view, not a copy: the scenario text must outlive this reader. The tokens own their text.
    std::string_view line_;
    std::vector<Token> tokens_;
    std::size_t next_ = 0;
};

// Host actions, also the actions of "on pump".
bool parseHostAction(const std::string &keyword, Words &words, Directive &d)
{
    auto simple = [&](Op op) {
        d.op = op;
        words.done();
        return true;
    };
    if (keyword == "Maschine" || keyword == "Start" || keyword == "scroll") {
        d.op = keyword == "Maschine" ? Op::Maschine : keyword == "Start" ? Op::Start : Op::Scroll;
        const Int16 value = words.integer16(keyword == "scroll" ? "position" : "value");
        d.values.emplace_back(value);
        words.done();
        return true;
    }
    if (keyword == "Rahmen") {
        d.op = Op::Rahmen;
        d.values.push_back(words.value("X1"));
        d.values.push_back(words.value("Y1"));
        d.values.push_back(words.value("X2"));
        // The first three arguments may be of any value type, but the last must be a 16-bit
        // integer.
        const Int16 y2 = words.integer16("Y2");
        d.values.emplace_back(y2);
        words.done();
        return true;
    }
    if (keyword == "press") {
        d.op = Op::Press;
        d.name = words.name("key");
        // Checked while parsing, so a wrong key is reported with its line before anything runs.
        if (d.name != "Antwort1" && d.name != "Antwort2")
            throw Failure{"press takes Antwort1 or Antwort2, not '" + d.name + "'"};
        words.done();
        return true;
    }
    if (keyword == "language") {
        d.op = Op::Language;
        d.name = words.name("language code");
        words.done();
        return true;
    }
    if (keyword == "tick")
        return simple(Op::Tick);
    if (keyword == "resize")
        return simple(Op::Resize);
    if (keyword == "show")
        return simple(Op::Show);
    if (keyword == "terminate")
        return simple(Op::Terminate);
    if (keyword == "new")
        return simple(Op::New);
    return false;
}

// The optional number and description of "fail read/write NAME".
void parseFailureDetails(Words &words, Directive &d)
{
    // Three forms are accepted: no details, a number alone, or a number and a text. The defaults
    // are set first; a number replaces both, taking its standard description, and an explicit text
    // then replaces that description.
    d.number = err::Unspecified;
    d.text = "Unspecified error";
    if (words.atEnd())
        return;
    d.number = words.integer32("error number");
    d.text = std::string(standardDescription(d.number));
    if (!words.atEnd())
        d.text = words.string("description");
    words.done();
}

void parseFile(Words &words, Directive &d, const std::vector<std::string_view> &lines, std::size_t &index)
{
    d.name = words.name("path");
    const Token &what = words.take("file contents");
    // A bare << without an end word is too short for this branch and is reported as an unknown
    // file state.
    if (!what.quoted && what.text.starts_with("<<") && what.text.size() > 2) {
        words.done();
        d.op = Op::FileWrite;
        const std::string end = what.text.substr(2);
        // Lines up to the end word are content, including blank ones and ones that start with '#'.
        for (std::size_t k = index + 1; k < lines.size(); ++k) {
            // The whole line must equal the end word, so an indented one counts as content.
            if (lines[k] == end) {
                // Leaves the index on the end line, and the loop in parseScenario steps past it.
                // With `file a <<END` at index 4 and END at 7, parsing resumes at 8.
                index = k;
                return;
            }
            d.text += unescapeFileLine(lines[k]);
            // Each content line gets a CR LF whatever line ends the scenario uses, so a non-empty
            // body ends with one and an empty body makes an empty file.
            d.text += "\r\n";
        }
        throw Failure{"missing " + end + " after file " + quote(d.name)};
    }
    if (what.quoted)
        throw Failure{"bad value '" + what.text + "': expected <<END, raw, mtime, missing, hidden, unreadable or present"};
    if (what.text == "raw") {
        const Token &bytes = words.take("bytes");
        // Hex escapes stand for single bytes here, not code points as in other strings, and no
        // line end is added. An unquoted word is refused.
        std::optional<std::string> text =
            bytes.quoted ? unescape(std::string_view(bytes.text).substr(1, bytes.text.size() - 2), HexEscape::Byte)
                         : std::nullopt;
        if (!text)
            throw Failure{"bad value '" + bytes.text + "'"};
        d.op = Op::FileWrite;
        d.text = *text;
    } else if (what.text == "mtime") {
        d.op = Op::FileMtime;
        d.x = words.number("modification time");
    } else if (what.text == "missing") {
        d.op = Op::FileMissing;
    } else if (what.text == "hidden") {
        d.op = Op::FileHidden;
    } else if (what.text == "unreadable") {
        d.op = Op::FileUnreadable;
    } else if (what.text == "present") {
        d.op = Op::FilePresent;
    } else {
        throw Failure{"unknown file state '" + what.text + "'"};
    }
    words.done();
}

Op failOrHeal(bool fail, Op failOp, Op healOp) { return fail ? failOp : healOp; }

void parseFailHeal(const std::string &keyword, Words &words, Directive &d)
{
    const bool fail = keyword == "fail";
    const Token &what = words.take(fail ? "what fails" : "what heals");
    if (what.quoted)
        throw Failure{"unknown " + keyword + " '" + what.text + "'"};
    const std::string &w = what.text;
    if (w == "read" || w == "write") {
        d.op = w == "read" ? failOrHeal(fail, Op::FailRead, Op::HealRead) : failOrHeal(fail, Op::FailWrite, Op::HealWrite);
        // Any name is accepted, because variables are not known in advance; elements, in contrast,
        // are checked against the layout.
        d.name = words.name("variable name");
        // Only a failure carries a number and text. After heal, such extra words are caught by
        // done() below.
        if (fail)
            parseFailureDetails(words, d);
    } else if (w == "set" || w == "get") {
        d.op = w == "set" ? failOrHeal(fail, Op::FailSet, Op::HealSet) : failOrHeal(fail, Op::FailGet, Op::HealGet);
        d.name = words.element();
        d.prop = words.property();
    } else if (w == "varaccess") {
        d.op = failOrHeal(fail, Op::FailVarAccess, Op::HealVarAccess);
    } else if (w == "lookup") {
        d.op = failOrHeal(fail, Op::FailLookup, Op::HealLookup);
    } else if (w == "resolver") {
        d.op = failOrHeal(fail, Op::FailResolver, Op::HealResolver);
    } else if (w == "reporter") {
        d.op = failOrHeal(fail, Op::FailReporter, Op::HealReporter);
    } else if (w == "library") {
        d.op = failOrHeal(fail, Op::FailLibrary, Op::HealLibrary);
    } else {
        throw Failure{"unknown " + keyword + " '" + w + "'"};
    }
    words.done();
}

Directive parseLine(std::string_view line, const std::vector<std::string_view> &lines, std::size_t &index)
{
    Words words(line, tokenize(line));
    Directive d;
    // Kept as typed, without the outer blanks, for the transcript echo of host actions.
    d.written = std::string(trimmed(line));
    const Token &first = words.take("directive");
    const std::string keyword = first.quoted ? std::string() : first.text;
    if (first.quoted)
        throw Failure{"unknown directive '" + first.text + "'"};
    // Tried first because `on pump` below uses the same function for its action.
    if (parseHostAction(keyword, words, d))
        return d;
    if (keyword == "var") {
        d.op = Op::Var;
        d.name = words.name("variable name");
        words.expectWord("=");
        d.values.push_back(words.value("value"));
        words.done();
    } else if (keyword == "fail" || keyword == "heal") {
        parseFailHeal(keyword, words, d);
    } else if (keyword == "init") {
        d.op = Op::Init;
        d.name = words.element();
        d.prop = words.property();
        words.expectWord("=");
        d.values.push_back(words.value("value"));
        words.done();
    } else if (keyword == "text") {
        d.op = Op::Text;
        d.prop = words.name("language code");
        d.name = words.name("text id");
        words.expectWord("=");
        d.text = words.string("text");
        words.done();
    } else if (keyword == "picture") {
        d.op = Op::Picture;
        d.name = words.name("picture name");
        d.x = words.number("width");
        d.y = words.number("height");
        words.done();
    } else if (keyword == "file") {
        parseFile(words, d, lines, index);
    } else if (keyword == "library") {
        d.op = Op::Library;
        d.text = words.name("library name");
        words.done();
    } else if (keyword == "screen") {
        d.op = Op::Screen;
        d.x = words.number("twips per pixel");
        d.y = words.number("twips per pixel");
        words.done();
    } else if (keyword == "textwidth") {
        d.op = Op::TextWidth;
        d.x = words.number("twips per character");
        words.done();
    } else if (keyword == "on") {
        d.op = Op::OnPump;
        words.expectWord("pump");
        const Int32 k = words.integer32("count");
        // The pump adds one before it compares, so an action with count 0 would be stored under a
        // pass already over and would not run.
        if (k < 1)
            throw Failure{"bad value '" + std::to_string(k) + "': the count starts at 1"};
        d.count = k;
        const std::string_view rest = words.rest();
        // The rest is tokenized again so that its offsets fit the shorter line.
        Words actionWords(rest, tokenize(rest));
        Directive action;
        // Holds the action without its `on pump` part: for `on pump 2 tick` the echo reads ">
        // tick".
        action.written = std::string(rest);
        const Token &actionKeyword = actionWords.take("host action");
        // Platform directives and a nested `on pump` are refused here, since parseHostAction does
        // not know them. It also checks that no words are left over.
        if (actionKeyword.quoted || !parseHostAction(actionKeyword.text, actionWords, action))
            throw Failure{"on pump needs a host action, not '" + actionKeyword.text + "'"};
        // Shared and const, because the platform keeps the action in its waiting list and copies
        // the pointer when it falls due.
        d.action = std::make_shared<const Directive>(std::move(action));
    } else {
        throw Failure{"unknown directive '" + keyword + "'"};
    }
    return d;
}

bool isBlankOrComment(std::string_view line)
{
    const std::string_view t = trimmed(line);
    // '#' starts a comment only as the first character after leading blanks; later in a line it
    // belongs to a word.
    return t.empty() || t.front() == '#';
}

} // namespace

// Rests on the order of the enumerators: an op placed at or before New is run as a host action,
// one after it is not.
bool isHostAction(Op op) { return op <= Op::New; }

// Injected failures are stored and looked up through this same key, so letter case does not matter
// on either side.
std::string propertyKey(const std::string &prop) { return lowercased(prop); }

std::variant<std::vector<Directive>, ParseError> parseScenario(const std::string &text)
{
    std::vector<std::string_view> lines;
    // A newline at the end of the text adds no empty last line: start then equals the size and the
    // loop ends.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        // The lines are views into the scenario text, whereas the directives copy what they need
        // and can outlive it.
        std::string_view line(text.data() + start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }

    std::vector<Directive> directives;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (isBlankOrComment(lines[index]))
            continue;
        // Taken before parsing, because a file body moves the index. Directive and error both get
        // the line where the directive starts.
        const int lineNo = static_cast<int>(index) + 1;
        try {
            Directive d = parseLine(lines[index], lines, index);
            d.line = lineNo;
            directives.push_back(std::move(d));
        } catch (const Failure &failure) {
            return ParseError{lineNo, failure.reason};
        } catch (const AutomationError &error) {
            // An error raised by the automation helpers while a value is converted is reported
            // like any other parse error.
            return ParseError{lineNo, error.info().description};
        }
    }
    return directives;
}

} // namespace qph::trace
