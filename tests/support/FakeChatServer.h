// A chat-model service on the loopback interface for tests: an HTTP/1.1 server on
// 127.0.0.1 (a port of its own) that speaks each provider's wire format, so that tests drive
// the real chat client (services/ai/AiChat.h) against it. Point the client at it with the origin
// variables (JORV_AI_ORIGIN_OPENAI, ..._ANTHROPIC, ..._GEMINI = origin()), or with
// ScopedChatOrigins below.
//
// Every request is recorded (method, target, headers, body, which wire format its path
// belongs to) and answered by the handler, which may be changed at any time. The replies
// below build each provider's answers: a success envelope around a reply text, the
// providers' error bodies, 429 with Retry-After, and the hostile ones: a slow body, a body
// cut short, a redirect, a huge body, a deeply nested one, and a service that never answers.
//
// Each connection has its own thread; one request per connection ("Connection: close").
// The destructor (or stop()) wakes every slow or silent answer, closes the sockets and joins
// every thread. JUCE-free.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace jorv::test {

// The wire format of a request, told by its path.
enum class Wire { openai, anthropic, gemini, other };

struct HttpRequest {
    std::string method;
    std::string target; // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers; // in the order sent
    std::string body;
    Wire wire = Wire::other;

    // The first header of that name (ignoring case); none when absent.
    std::optional<std::string> header(const std::string& name) const;
    // Read from the body and path in the request's wire format ("" when absent): the model
    // (Gemini: from the path), the system and user prompts.
    std::string model() const;
    std::string systemPrompt() const;
    std::string userPrompt() const;
    // Whether the body carries the low-thinking field of its wire format.
    bool lowThinking() const;
    // The API key the request carries in its wire format's header ("" when none).
    std::string apiKey() const;
};

struct HttpReply {
    enum class Shape {
        whole, // status, headers, body, then close
        slow, // headers at once, then the body in pieces of chunkBytes every chunkDelayMs
        truncated, // a Content-Length of the whole body, but only sendBytes of it, then close
        silent, // reads the request and never answers (until the server stops)
        huge, // status 200 and hugeBytes of generated JSON text, streamed
    };
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers; // Content-Length is added
    std::string body;
    Shape shape = Shape::whole;
    int chunkBytes = 1;
    int chunkDelayMs = 50;
    std::size_t sendBytes = 0;
    std::size_t hugeBytes = 0;
    int delayMs = 0; // before anything is sent (any shape)
};

class FakeChatServer {
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;

    // Listens at once; ok() tells whether it does. The default handler answers every request
    // with success(its wire, "{}").
    FakeChatServer();
    ~FakeChatServer();
    FakeChatServer(const FakeChatServer&) = delete;
    FakeChatServer& operator=(const FakeChatServer&) = delete;

    bool ok() const { return port_ > 0; }
    int port() const { return port_; }
    std::string origin() const; // "http://127.0.0.1:<port>"

    void setHandler(Handler handler);
    std::vector<HttpRequest> requests() const;
    std::size_t requestCount() const;
    void clearRequests();
    // Waits until `count` requests have arrived (up to timeoutMs); true when they have.
    bool waitForRequests(std::size_t count, int timeoutMs = 20000) const;

    // Stops accepting, wakes every waiting answer, closes every connection and joins.
    void stop();

    // The end-to-end services' whole life: listens with `handler`, writes the origin and a line
    // feed to `originFile`, and serves until SIGTERM or SIGINT. SIGTERM and SIGINT are blocked
    // first, so the server's threads never take them. The exit status: 0 after a signal, 1 when
    // it could not listen (said on the standard error under `name`).
    static int serveUntilSignalled(const char* name, const std::string& originFile, Handler handler);

    // The answers. `text` is the model's reply text.
    static HttpReply success(Wire wire, const std::string& text);
    // An Anthropic answer whose content holds a thinking block before the text block.
    static HttpReply anthropicWithThinking(const std::string& text);
    // The provider's error body with that status; `code` goes where the provider puts its
    // error code or reason (OpenAI "code", Anthropic error "type", Gemini details "reason").
    static HttpReply error(Wire wire, int status, const std::string& message, const std::string& code = "");
    // 429 with "Retry-After: <retryAfter>" (a number of seconds or a date) and the provider's
    // rate-limit body.
    static HttpReply rateLimited(Wire wire, const std::string& retryAfter);
    // A success whose body arrives `chunkBytes` at a time, one piece every `delayMs`.
    static HttpReply slow(Wire wire, const std::string& text, int chunkBytes, int delayMs);
    // A success body cut after `keepBytes` while its Content-Length promises all of it.
    static HttpReply truncated(Wire wire, const std::string& text, std::size_t keepBytes);
    // A redirect with that status to `location`.
    static HttpReply redirect(const std::string& location, int status = 307);
    // Status 200 and `bytes` bytes of one JSON string value.
    static HttpReply huge(std::size_t bytes);
    // Status 200 and a JSON body nested `depth` arrays deep.
    static HttpReply deeplyNested(int depth);
    // Never answers.
    static HttpReply silent();
    // An HTML page with status 200.
    static HttpReply htmlPage();

    // A handler that answers each request with success(its wire, answer(request)).
    static Handler answering(std::function<std::string(const HttpRequest&)> answer);

private:
    struct Connection;
    void acceptLoop();
    void serve(int fd);
    bool sleepOrStop(int ms) const; // true when stopping

    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_ {false};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Handler handler_;
    std::vector<HttpRequest> requests_;
    std::vector<int> openFds_;
    std::vector<std::thread> workers_;
    std::thread acceptThread_;
};

// Points the chat client's three origin variables at a server for the life of a test, and
// puts them back after.
class ScopedChatOrigins {
public:
    explicit ScopedChatOrigins(const std::string& origin);
    ~ScopedChatOrigins();
    ScopedChatOrigins(const ScopedChatOrigins&) = delete;
    ScopedChatOrigins& operator=(const ScopedChatOrigins&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace jorv::test
