/*
 * Checks how requests are built and how their responses are read, without any network traffic.
 * Requests are filled through their setters, and moving the status by hand stands in for a running
 * transfer. Responses are put together in memory from one header and a body, then parsed as the
 * JSON callers would see. The free helpers for encoding, header lines, redaction and JSON fields
 * are checked with literal inputs, many of them malformed.
 */
#include "online/urlrequest.h"

#include <gtest/gtest.h>

#include <string>

#include "online/jsonfields.h"
#include "support/testsupport.h"

namespace {

// A null headerName gives a response with no headers at all, which is how the missing content type
// is tested; type is not used then. The body is written by its size, so an empty one is fine.
URLResponsePtr ResponseWith(const char* headerName, const char* type, const std::string& body) {
    auto response = std::make_shared<URLResponse>();
    if (headerName) response->AddHeader(headerName, type);
    response->GetBody().Write(body.data(), body.size());
    return response;
}

// The separator goes in only when data is already present, so the first parameter has no leading
// ampersand. The space in "a b" stays as it is: callers who need escaping must apply URLEncode
// themselves.
TEST(URLRequestTest, ParametersJoinWithAmpersandUnencoded) {
    auto request = URLRequest::Create();
    request->AddParameter("version", "12");
    EXPECT_EQ(request->GetData(), "version=12");
    request->AddParameter("name", "a b");
    EXPECT_EQ(request->GetData(), "version=12&name=a b");
    request->ClearData();
    EXPECT_EQ(request->GetData(), "");
}

TEST(URLRequestTest, SettersAreRefusedWhileRunningAndTheLogHidesTheQuery) {
    QvTest::LogRecorder log;
    auto request = URLRequest::Create();
    request->SetURL("http://user:pw@127.0.0.1:9/path?token=abc");
    request->SetMethod(URLRequest::GET);
    request->SetData("a=1");
    // From here on the request counts as running, so the five setter calls that follow must leave
    // the earlier values in place and only write to the log.
    request->SetStatus(Running);
    request->SetMethod(URLRequest::POST);
    request->SetData("b=2");
    request->AddParameter("c", "3");
    request->AddHeader("X", "y");
    request->SetURL("http://other/");
    EXPECT_EQ(request->GetMethod(), URLRequest::GET);
    EXPECT_EQ(request->GetData(), "a=1");
    EXPECT_EQ(request->GetURL(), "http://user:pw@127.0.0.1:9/path?token=abc");
    // The address in the message has lost both "user:pw@" and "?token=abc", while GetURL above
    // still returns it whole.
    EXPECT_TRUE(log.Contains("Cannot modify method of a running request [http://127.0.0.1:9/path]"));
    EXPECT_TRUE(log.Contains("Cannot modify data of a running request"));
    EXPECT_TRUE(log.Contains("Cannot modify headers of a running request"));
    EXPECT_TRUE(log.Contains("Cannot modify url of a running request"));
    EXPECT_FALSE(log.Contains("token=abc"));
    EXPECT_FALSE(log.Contains("pw@"));
    // A finished request is armed again by setting its address.
    request->SetStatus(Failed);
    request->SetURL("http://other/");
    EXPECT_EQ(request->GetStatus(), Pending);
}

// A byte outside the safe set becomes a percent sign and two upper-case hex digits, so a space
// (0x20) turns into %20. The slash is escaped too, which makes the function fit for single path
// elements or values, not for whole addresses.
TEST(URLRequestTest, URLEncodeKeepsOnlyTheSafeCharacters) {
    EXPECT_EQ(URLEncode("a b/c"), "a%20b%2Fc");
    EXPECT_EQ(URLEncode("$-_.+!*'(),"), "$-_.+!*'(),");
    EXPECT_EQ(URLEncode("x?y#z&w=%"), "x%3Fy%23z%26w%3D%25");
    // A byte above 0x7F must be treated as unsigned; sign extension of a negative char would spoil
    // the two digits.
    EXPECT_EQ(URLEncode("\xB5m"), "%B5m");
    // The length is passed explicitly because a plain literal would end at the zero byte and the
    // test would see just "a".
    EXPECT_EQ(URLEncode(std::string("a\0b", 3)), "a%00b");
}

TEST(URLRequestTest, JoinPathEndsEveryElementWithSlash) {
    EXPECT_EQ(JoinPath({"http://h/v1", "collection"}), "http://h/v1/collection/");
    EXPECT_EQ(JoinPath({}), "");
}

// Colons later in a value survive, as in "12:30:01", but those directly behind the first one are
// dropped along with surrounding spaces, so "::: v " yields "v". A line without a colon, such as
// the status line, is refused, while a lone colon is accepted with an empty name and value.
TEST(URLRequestTest, HeaderLinesSplitAtTheFirstColon) {
    struct Case {
        const char* line;
        bool ok;
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"Content-Type: application/json", true, "Content-Type", "application/json"},
        {"content-type:text/plain", true, "content-type", "text/plain"},
        {"X-Time: 12:30:01", true, "X-Time", "12:30:01"},
        {"X-Empty:", true, "X-Empty", ""},
        {"X-Colons::: v ", true, "X-Colons", "v"},
        {"HTTP/1.1 200 OK", false, "", ""},
        {"", false, "", ""},
        {":", true, "", ""},
    };
    for (const auto& c : cases) {
        std::string name, value;
        EXPECT_EQ(ParseHeaderLine(c.line, name, value), c.ok) << c.line;
        // For a refused line just the return value is checked; what the two output strings hold
        // then is left open.
        if (!c.ok) continue;
        EXPECT_EQ(name, c.name) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
    }
}

// The header name is matched without regard to case but printed as it was written; for credential
// headers the value is replaced as a whole.
TEST(URLRequestTest, CredentialHeadersAreHiddenInTheLog) {
    EXPECT_EQ(RedactHeaderLine("Authorization: Token wrenko"), "Authorization: <hidden>");
    EXPECT_EQ(RedactHeaderLine("set-cookie: id=1"), "set-cookie: <hidden>");
    EXPECT_EQ(RedactHeaderLine("Content-Length: 5"), "Content-Length: 5");
    // User info, query and fragment go, while host, port and path stay useful in the log.
    EXPECT_EQ(RedactURL("https://u:p@host:1/a/b?token=x#f"), "https://host:1/a/b");
    // An @ behind the first slash of the path belongs to the path and must not be taken for the
    // end of user info.
    EXPECT_EQ(RedactURL("http://host/a@b"), "http://host/a@b");
}

// Both conditions must hold: a JSON media type and a body that parses completely. A +json suffix
// counts as JSON, but "application/jsonp" does not, so comparing just the beginning of the type
// would be wrong.
TEST(URLResponseTest, JSONIsReadForJSONContentTypesOnly) {
    struct Case {
        const char* headerName;
        const char* type;
        const char* body;
        bool parses;
    };
    const Case cases[] = {
        {"Content-Type", "application/json; charset=utf-8", "{\"a\":1}", true},
        {"Content-type", "application/json", "{\"a\":1}", true},
        // HTTP/2 servers send names in lower case; media types compare without case too.
        {"content-type", "Application/JSON", "{\"a\":1}", true},
        {"Content-Type", "application/vnd.api+json", "{\"a\":1}", true},
        {"Content-Type", "text/plain", "{\"a\":1}", false},
        {"Content-Type", "application/jsonp", "{\"a\":1}", false},
        {nullptr, nullptr, "{\"a\":1}", false},
        // A damaged body gives null rather than half a value.
        {"Content-Type", "application/json", "{\"a\":1, \"b\":", false},
        {"Content-Type", "application/json", "{\"a\":1} trailing", false},
        {"Content-Type", "application/json", "", false},
    };
    for (const auto& c : cases) {
        const Json::Value value = ResponseWith(c.headerName, c.type, c.body)->GetJSON();
        // The row without a header has a null type, and streaming a null char pointer is
        // undefined, hence the replacement text.
        EXPECT_EQ(value.isObject(), c.parses) << (c.type ? c.type : "none") << " " << c.body;
        if (c.parses) {
            EXPECT_EQ(value["a"].asInt(), 1);
        }
    }
}

// With 100000 levels, a parser that recurses without a limit could exhaust the stack. The brackets
// are balanced, so the refusal is due to the depth and not to a syntax error.
TEST(URLResponseTest, DeeplyNestedJSONIsRefusedWithoutCrashing) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_TRUE(ResponseWith("Content-Type", "application/json", deep)->GetJSON().isNull());
}

TEST(URLResponseTest, HeadersReplaceRegardlessOfCase) {
    URLResponse response;
    response.AddHeader("Content-Type", "text/plain");
    response.AddHeader("content-type", "application/json");
    // The pointer is asserted first because the string comparison after it needs a header that
    // exists.
    ASSERT_NE(response.GetHeader("CONTENT-TYPE"), nullptr);
    EXPECT_STREQ(response.GetHeader("Content-Type"), "application/json");
    EXPECT_EQ(response.GetHeaders().size(), 1u);
    EXPECT_EQ(response.GetHeader("Missing"), nullptr);
}

// One object holds a member of each awkward kind, and the three readers must either convert it or
// report failure without throwing. Text falls back to an empty string; the numeric readers return
// false.
TEST(JsonFieldsTest, MembersOfUnexpectedTypesGiveTheFallback) {
    Json::Value value;
    std::string errors;
    const std::string text = R"({"s":"1500","i":1500,"d":1500.0,"f":0.5,"o":{},"b":true,"n":null,"big":1e300})";
    ASSERT_TRUE(ParseJSON(text.data(), text.data() + text.size(), value, &errors)) << errors;
    EXPECT_EQ(JsonMemberText(value, "s"), "1500");
    EXPECT_EQ(JsonMemberText(value, "i"), "1500");
    // A whole number stored as a double is printed without its fraction, so "1500", 1500 and
    // 1500.0 all give the same text.
    EXPECT_EQ(JsonMemberText(value, "d"), "1500");
    EXPECT_EQ(JsonMemberText(value, "o"), "");
    EXPECT_EQ(JsonMemberText(value, "missing"), "");
    EXPECT_EQ(JsonMemberText(Json::Value("not an object"), "s"), "");
    // Starts at a value that does not occur in the data, so the check for 1500 proves that the
    // numeric string was really converted.
    int64_t integer = -7;
    EXPECT_TRUE(JsonInteger(JsonMember(value, "s"), integer));
    EXPECT_EQ(integer, 1500);
    EXPECT_TRUE(JsonInteger(JsonMember(value, "d"), integer));
    // Refused in turn: a fraction, which would be cut off; a boolean, which jsoncpp would
    // otherwise convert to 1; 1e300, which exceeds int64_t; and an object.
    EXPECT_FALSE(JsonInteger(JsonMember(value, "f"), integer));
    EXPECT_FALSE(JsonInteger(JsonMember(value, "b"), integer));
    EXPECT_FALSE(JsonInteger(JsonMember(value, "big"), integer));
    EXPECT_FALSE(JsonInteger(JsonMember(value, "o"), integer));
    double number = 0;
    EXPECT_TRUE(JsonNumber(JsonMember(value, "f"), number));
    // 0.5 has an exact binary form, so plain equality is enough.
    EXPECT_EQ(number, 0.5);
    EXPECT_FALSE(JsonNumber(JsonMember(value, "n"), number));
    EXPECT_FALSE(JsonNumber(JsonMember(value, "b"), number));
}

}  // namespace
