// What the service takes from a panel: every field of every message checked, a malformed one
// answered with why and leaving no line, and one panel's trail written by one panel at a time.
#include "trail_service/client/service_trail.h"
#include "trail_service/wire/field_check.h"
#include "trail_service/wire/value_code.h"
#include "service_process.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

using namespace qph;
using namespace qph::trail_service;

namespace {

// A panel speaking to the service datagram by datagram.
class RawPanel {
public:
    // A constructor cannot stop a test with ASSERT, so a failed connect is kept in connected_. A
    // test that skips the check gets "" from ask(), since the send fails.
    explicit RawPanel(const std::string &socket)
    {
        // SOCK_SEQPACKET keeps message borders: one send is one request and one recv takes one
        // answer, with no length in front. The leading :: is needed because the parameter `socket`
        // hides the function.
        fd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // copy() writes no terminator. The zeroed address and the byte left over at the end supply
        // it; a longer path would be cut.
        socket.copy(address.sun_path, sizeof address.sun_path - 1);
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    }
    ~RawPanel() { ::close(fd_); }
    bool connected() const { return connected_; }
    // The answer's verb and first field: "ok", "no: why"; "" when none came.
    std::string ask(const std::string &datagram)
    {
        // Without MSG_NOSIGNAL, a service that has closed the connection would end the whole test
        // program with SIGPIPE instead of giving an error here.
        if (::send(fd_, datagram.data(), datagram.size(), MSG_NOSIGNAL) < 0)
            return "";
        // What does not fit the buffer of a SEQPACKET recv is dropped, so the buffer has to be
        // larger than the longest answer expected.
        std::string answer(70000, '\0');
        const ssize_t got = ::recv(fd_, answer.data(), answer.size(), 0);
        if (got <= 0)
            return "";
        answer.resize(static_cast<std::size_t>(got));
        const auto parts = decode(answer);
        if (!parts)
            return "no message";
        // A refusal carries its reason as first field, so verb "no" with field "panel name: empty"
        // becomes "no: panel name: empty".
        return parts->verb == "ok" ? "ok" : parts->verb + ": " + parts->field(0);
    }
    // For messages that can be encoded; datagrams broken on purpose go through the string
    // overload.
    std::string ask(const Message &message) { return ask(encode(message).value()); }

private:
    int fd_ = -1;
    bool connected_ = false;
};

TEST(ServiceMessages, AMalformedMessageIsAnsweredWithWhyAndLeavesNoLine)
{
    Service service;
    ASSERT_TRUE(service.process.start()) << service.process.said();
    RawPanel panel(service.socket());
    ASSERT_TRUE(panel.connected());
    // The three fields are well formed, so the missing open is the one thing left to refuse.
    EXPECT_EQ(panel.ask(Message{"sending", {"V", "I:8", "anyone"}}), "no: sending: no trail is open on this connection");
    // All seven go over one connection, so a refused open must leave it free for the next. \xC3 is
    // a lead byte without its continuation, \xC0\xAF an overlong form of "/", and 201 bytes is one
    // past the limit.
    const struct {
        Message open;
        const char *answer;
    } opens[] = {
        {{"open", {"line\n3", "/plant/project"}}, "no: panel name: holds a control character"},
        {{"open", {"line-3", "plant/project"}}, "no: project folder: not an absolute path"},
        {{"open", {"line-\xC3", "/plant/project"}}, "no: panel name: not UTF-8"},
        {{"open", {"line-\xC0\xAF", "/plant/project"}}, "no: panel name: not UTF-8"},
        {{"open", {"", "/plant/project"}}, "no: panel name: empty"},
        {{"open", {"line-3"}}, "no: open: takes 2 fields, not 1"},
        {{"open", {std::string(201, 'x'), "/plant/project"}}, "no: panel name: longer than 200 bytes"},
    };
    for (const auto &c : opens)
        EXPECT_EQ(panel.ask(c.open), c.answer) << c.open.field(0);
    // trails() lists the folders under "panels", so this shows that a refused open does not even
    // create one.
    EXPECT_TRUE(service.trails().empty());
    // The requests below need an open trail; without it they would be refused for that and never
    // reach the check they are meant for.
    ASSERT_EQ(panel.ask(Message{"open", {"line-3", "/plant/project"}}), "ok");
    // Another panel name, so the refusal comes from the connection having a trail and not from
    // line-3 being in use.
    EXPECT_EQ(panel.ask(Message{"open", {"line-4", "/plant/project"}}), "no: open: a trail is open on this connection already");

    // Kept as raw bytes because the last three rows are not encoded messages: an unended field,
    // 70000 bytes and forty zeros. I:99999 is refused just like X:8, while I:8 passes in the rows
    // that fail on a later field.
    const struct {
        std::string datagram;
        const char *answer;
    } requests[] = {
        {encode({"sending", {"V", "X:8", "anyone"}}).value(), "no: value: no value"},
        {encode({"sending", {"V", "I:99999", "anyone"}}).value(), "no: value: no value"},
        {encode({"sending", {"V", "I:8"}}).value(), "no: sending: takes 3 fields, not 2"},
        {encode({"sending", {"V\x01", "I:8", "anyone"}}).value(), "no: variable: holds a control character"},
        {encode({"record", {"V", "I:8", "delivered", "", "anyone", "7"}}).value(),
         "no: for seq: no sending line 7 waits for its outcome"},
        {encode({"record", {"V", "I:8", "lost", "", "anyone", ""}}).value(),
         "no: outcome: none of delivered, refused, unconfirmed"},
        {encode({"sign-out", {"anyone", "idle) (forged"}}).value(), "no: why: small letters, spaces and hyphens only"},
        {encode({"note", {"panel closed"}}).value(), "no: no such request: \"note\""},
        {std::string("reserve"), "no: the message does not end its last field"},
        {std::string(70000, 'x'), "no: the message is too long"},
        {std::string(40, '\0'), "no: the message has no verb"},
    };
    // The label is cut to 40 bytes so that a failure does not print the 70000-byte row.
    for (const auto &c : requests)
        EXPECT_EQ(panel.ask(c.datagram), c.answer) << c.datagram.substr(0, 40);
    // The trail has been open since "line-3" was accepted, so this also shows that opening alone
    // writes no line.
    EXPECT_TRUE(service.lines().empty());
    // The connection is still served.
    EXPECT_EQ(panel.ask(Message{"sending", {"V", "T:quoted \"\n\" text", "anyone"}}), "ok");
    // The quotes and the line break in the value are escaped, which keeps the record on one line
    // of the file.
    EXPECT_EQ(service.lastLine().value, "\"quoted \\\"\\n\\\" text\"");
}

TEST(ServiceMessages, ASecondPanelOnTheSameTrailIsRefusedNamingTheFirst)
{
    Service service;
    ASSERT_TRUE(service.process.start()) << service.process.said();
    ServiceTrail first(service.socket(), "line-3", "/plant/project");
    // The trail must be held before the second client asks, or there would be nothing to refuse.
    ASSERT_TRUE(first.reserve());
    ServiceTrail second(service.socket(), "line-3", "/plant/project");
    EXPECT_FALSE(second.reserve());
    const std::string problem = second.status().problem;
    // Both clients live in this test process, so the first panel's pid is the test's own.
    EXPECT_NE(problem.find("in use by another panel (pid " + std::to_string(::getpid())), std::string::npos) << problem;
    // Another panel name is another trail.
    EXPECT_TRUE(ServiceTrail(service.socket(), "line-4", "/plant/project").reserve());
}

TEST(ServiceMessages, AnAccountOpensABoundedNumberOfTrails)
{
    Service service;
    ASSERT_TRUE(service.process.start()) << service.process.said();
    // Each RawPanel is a temporary that closes its connection at the end of the statement. The
    // limit therefore counts trails that exist, not panels connected: line-0 to line-255 make 256.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(RawPanel(service.socket()).ask(Message{"open", {"line-" + std::to_string(i), "/plant/project"}}), "ok")
            << i;
    // The 257th name is refused. The uid is the test's own, as the test is the one connecting.
    EXPECT_EQ(RawPanel(service.socket()).ask(Message{"open", {"line-256", "/plant/project"}}),
              "no: the account with uid " + std::to_string(::getuid()) +
                  " has 256 panels' trails already, as many as one account may");
    // Its trails it still opens.
    EXPECT_EQ(RawPanel(service.socket()).ask(Message{"open", {"line-3", "/plant/project"}}), "ok");
}

TEST(ServiceMessages, AValueReachesTheServiceAsTheValueThePanelSent)
{
    // The integers sit at the ends of their ranges. 0.1f and 1.0 / 3 have no exact binary form, so
    // coding them with too few digits would give back another number. Bool16(5) is a boolean made
    // from neither 0 nor 1.
    const Variant values[] = {Variant(),
                              Variant::null(),
                              Variant(Int16(-32768)),
                              Variant(Int32(2147483647)),
                              Variant(0.1f),
                              Variant(1.0 / 3),
                              Variant::boolean(True),
                              Variant::boolean(Bool16(5)),
                              Variant::date(45000.25),
                              Variant(std::string("Ölstand \"hoch\"\n"))};
    for (const Variant &value : values) {
        const auto coded = encodeValue(value);
        // The next line dereferences the result, so an empty one has to end the test here.
        ASSERT_TRUE(coded);
        EXPECT_EQ(decodeValue(*coded), std::optional<Variant>(value)) << *coded;
    }
    // nothing() has no coding at all, unlike the default and null values above, which make the
    // round trip.
    EXPECT_FALSE(encodeValue(Variant::nothing()));
}

TEST(ServiceMessages, OnlyWellFormedUtf8IsText)
{
    // \xC0\x80 is an overlong zero, \xED\xA0\x80 the surrogate U+D800, \xF4\x90\x80\x80 is
    // U+110000, one past the last code point, \xE2\x82 lacks its third byte and \x80 has no lead
    // byte.
    const struct {
        std::string text;
        bool utf8;
    } cases[] = {
        {"Ölstand ☃ 𝄞", true}, {"\xC3", false},          {"\xC0\x80", false}, {"\xED\xA0\x80", false},
        {"\xF4\x90\x80\x80", false}, {"\xE2\x82", false}, {"\x80", false},     {"\xF0\x9F\x98\x80", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isUtf8(c.text), c.utf8) << c.text;
}

} // namespace
