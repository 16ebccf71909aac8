/*
 * Tests reading a camera's model over HTTP Digest, parsing the model reply, and the limits of the
 * HTTP fetch helper underneath. ModelCamera runs a FakeHttpServer on loopback. Its handler logs
 * every request target under a mutex and answers 401 with a digest challenge until the fixed
 * credentials check out. After that it returns its canned reply only for the model query path.
 * FetchMakerModel runs against it, ParseModelReply runs directly on strings, and HttpFetch is
 * checked for argument refusals and truncation against a server that returns 100 bytes.
 */
#include "FakeHttpServer.h"
#include "onvif/HttpFetch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

namespace {

// A maker camera that answers the model query behind HTTP Digest.
class ModelCamera {
public:
    explicit ModelCamera(std::string reply)
        : m_reply(std::move(reply)), m_server([this](const HttpRequest& r) { return Handle(r); }) {}
    int Port() const { return m_server.Port(); }
    // Returns a copy taken under m_lock, the same lock Handle appends under, so a caller never
    // reads the string while the handler is growing it.
    std::string Targets() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_targets;
    }

private:
    // The target is logged before the credentials are checked, so the challenged first request is
    // recorded as well as the authorised one; the address checks in the tests cover both.
    HttpResponse Handle(const HttpRequest& req) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_targets += req.target + "\n";
        }
        HttpResponse r;
        r.contentType = "text/plain";
        // The password holds ':' and '@', characters with a meaning in the user part of an
        // address, so it could not be carried there unchanged.
        if (!CheckHttpDigest(req, "admin", "pw:1@x", "cam", "n0nce")) {
            r.status = 401;
            r.extraHeaders = DigestChallenge("cam", "n0nce");
            return r;
        }
        // Any other path passes authentication but gets an empty 200 body.
        r.body = req.target == "/vb.htm?paratest=productmodel" ? m_reply : "";
        return r;
    }
    std::string m_reply;
    std::mutex m_lock;
    std::string m_targets;
    // Declared last, so the server starts only after the reply, lock and log it calls into exist,
    // and it is destroyed first, before them.
    FakeHttpServer m_server;
};

TEST(ModelQuery, DigestCameraAnswersModel) {
    struct Case {
        const char* reply;
        const char* model;
    };
    // One reply ends in CRLF and one in LF only; both must yield the bare value with no line
    // ending left in it.
    const Case cases[] = {{"productmodel=M2100\r\n", "M2100"}, {"productmodel=IPC\n", "IPC"}};
    for (const Case& c : cases) {
        ModelCamera cam(c.reply);
        char model[64];
        ASSERT_EQ(0, FetchMakerModel("127.0.0.1", cam.Port(), "admin", "pw:1@x", model, sizeof model));
        EXPECT_STREQ(c.model, model);
        // Credentials never ride in the address.
        EXPECT_EQ(std::string::npos, cam.Targets().find("pw"));
        EXPECT_EQ(std::string::npos, cam.Targets().find("user="));
    }
}

TEST(ModelQuery, WrongPasswordAndBadHostFail) {
    ModelCamera cam("productmodel=M2100\n");
    char model[64];
    // A wrong password is challenged every time, so the call fails and the output is left as an
    // empty string rather than holding stale text.
    EXPECT_EQ(-1, FetchMakerModel("127.0.0.1", cam.Port(), "admin", "nope", model, sizeof model));
    EXPECT_EQ('\0', model[0]);
    // A host carrying '/' and '?' is refused, and so is port 0.
    EXPECT_EQ(-1, FetchMakerModel("127.0.0.1/x?", cam.Port(), "admin", "pw:1@x", model, sizeof model));
    EXPECT_EQ(-1, FetchMakerModel("127.0.0.1", 0, "admin", "pw:1@x", model, sizeof model));
}

TEST(ModelQuery, ParseReply) {
    struct Case {
        const char* reply;
        int rc;
        const char* out;
    };
    // The value is split at the first '=' ("a=b=c" gives "b=c") and ends at the first CR or LF. A
    // reply with no '=', an empty value or empty input fails and leaves out empty.
    const Case cases[] = {{"productmodel=M2100\r\nnext=1", 0, "M2100"},
                          {"a=b=c", 0, "b=c"},
                          {"no equals sign", -1, ""},
                          {"productmodel=\n", -1, ""},
                          {"", -1, ""}};
    for (const Case& c : cases) {
        char reply[64];
        // Copied into a writable buffer so the check below can show that the parser leaves its
        // input unchanged.
        std::strcpy(reply, c.reply);
        char out[16];
        EXPECT_EQ(c.rc, ParseModelReply(reply, out, sizeof out)) << c.reply;
        EXPECT_STREQ(c.out, out);
        EXPECT_STREQ(c.reply, reply);  // the reply is read, never written
    }
    // "M21000" does not fit in 4 bytes: 3 characters and the terminator are kept, giving "M21",
    // and the call still succeeds.
    char small[4];
    EXPECT_EQ(0, ParseModelReply("k=M21000", small, sizeof small));
    EXPECT_STREQ("M21", small);
}

TEST(HttpFetch, ContractEdges) {
    char buf[16];
    // A null URL, a null buffer and a non-http scheme each fail before any connection is made.
    EXPECT_EQ(-1, HttpFetch(nullptr, buf, sizeof buf));
    EXPECT_EQ(-1, HttpFetch("http://127.0.0.1/", nullptr, 16));
    EXPECT_EQ(-1, HttpFetch("file:///etc/passwd", buf, sizeof buf));

    FakeHttpServer server([](const HttpRequest&) {
        HttpResponse r;
        r.contentType = "text/plain";
        r.body = std::string(100, 'z');
        return r;
    });
    // Zeroing first lets strlen show where writing stopped: the 100-byte body into 16 bytes leaves
    // 15 characters and a terminator.
    std::memset(buf, 0, sizeof buf);
    ASSERT_EQ(0, HttpFetch(server.Url("/x").c_str(), buf, sizeof buf));
    EXPECT_EQ(15u, std::strlen(buf));  // at most size-1 bytes, the last one untouched
}

}  // namespace
