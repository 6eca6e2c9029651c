// A share service on the loopback interface for tests: the JSON endpoint "<origin>/api/community"
// ("begin", "finish", "delete") and one PUT address per file, over the loopback HTTP server of
// FakeChatServer. The share job (ui/share/ShareJob) is pointed at endpoint() through the
// test-only variable JORV_TEST_SHARE_ENDPOINT (ScopedShareEndpoint below); the share panel's
// end-to-end test runs it in a small program of its own (tests/e2e).
//
// By default it behaves as a working service: "begin" checks the credential and answers a
// share id and an upload address per announced file, each PUT is stored whole, "finish"
// answers the public link "<origin>/play?s=<id>", "delete" forgets the share. `misbehave`
// swaps in the hostile and refusing answers: a refused begin or finish, 429, an upload list
// that lacks a file or names another kind of address, a refused or redirected PUT, and slow or
// silent answers. Everything it receives is recorded for the tests to check. JUCE-free.
#pragma once

#include "tests/support/FakeChatServer.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace jorv::test {

class FakeShareService {
public:
    // What the service does differently; every field at its default is a working service.
    struct Misbehave {
        std::optional<HttpReply> begin; // answered to "begin" in place of the usual reply
        std::optional<HttpReply> finish; // answered to "finish"
        std::optional<HttpReply> put; // answered to every PUT (the body is still recorded)
        std::string putFailsFor; // with `put`: only this file's PUT gets it
        std::string leaveOut; // this file gets no upload address
        std::map<std::string, std::string> uploadUrl; // file name -> the address answered for it
        std::function<void()> duringBegin; // runs before "begin" is answered
    };

    struct Share {
        std::string id;
        std::string key; // the credential that began it
        std::string title, artist;
        std::string manifest; // the "manifest" member, as JSON text
        std::vector<std::pair<std::string, long long>> announced; // "files": name, bytes
        std::map<std::string, std::string> uploaded; // name -> body as received
        std::map<std::string, std::string> contentType; // name -> Content-Type of its PUT
        bool finished = false;
        bool deleted = false;
    };

    // `key` is the credential it accepts (any other is refused with "invalid_key").
    explicit FakeShareService(std::string key = "test-share-key");
    ~FakeShareService();
    FakeShareService(const FakeShareService&) = delete;
    FakeShareService& operator=(const FakeShareService&) = delete;

    bool ok() const { return server_.ok(); }
    std::string origin() const { return server_.origin(); }
    std::string endpoint() const { return origin() + "/api/community"; }

    void misbehave(Misbehave how);
    std::vector<Share> shares() const;
    // Every request's action ("begin", "finish", "delete", "PUT <name>"), in arrival order.
    std::vector<std::string> actions() const;
    std::vector<HttpRequest> requests() const { return server_.requests(); }
    void stop() { server_.stop(); }

    // Answers.
    static HttpReply json(int status, const std::string& body);
    static HttpReply refusal(int status, const std::string& code, const std::string& why);

private:
    HttpReply answer(const HttpRequest& request);

    std::string key_;
    mutable std::mutex mutex_;
    Misbehave how_;
    std::vector<Share> shares_;
    std::vector<std::string> actions_;
    FakeChatServer server_;
};

// Sets JORV_TEST_SHARE_ENDPOINT for the life of a test and puts it back after.
class ScopedShareEndpoint {
public:
    explicit ScopedShareEndpoint(const std::string& endpoint);
    ~ScopedShareEndpoint();
    ScopedShareEndpoint(const ScopedShareEndpoint&) = delete;
    ScopedShareEndpoint& operator=(const ScopedShareEndpoint&) = delete;

private:
    std::optional<std::string> saved_;
};

} // namespace jorv::test
