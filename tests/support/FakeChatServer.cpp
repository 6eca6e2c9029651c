/*
 * Plays the chat services' side of HTTP over plain sockets and keeps what each client sent.
 * acceptLoop hands a new connection to a thread running serve, which reads the request, tells its
 * wire format from the path, records it, asks the handler for an HttpReply and plays that reply
 * out according to its shape. The static reply builders only fill in such an HttpReply; the
 * sending is all in serve. The handler, the recorded requests, the open sockets and the worker
 * list are shared under mutex_, and changed_ wakes those who wait for a request or for the stop.
 * stop() relies on its order: flag, socket shutdown, wake-up, accept thread, workers, listening
 * socket.
 */
#include "tests/support/FakeChatServer.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace jorv::test {

namespace {

using json = nlohmann::json;

std::string lower(std::string s)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char above 127 can be.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string trim(const std::string& s)
{
    const auto a = s.find_first_not_of(" \t\r\n");
    // A blank value ends here, so the search for the last character below is sure to find one.
    if (a == std::string::npos)
        return {};
    const auto b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// send() may take only a part, so the loop moves on by what was taken until nothing is left. False
// means the connection is of no more use; a size of 0 gives true without a send.
bool sendAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would by default end the whole test process.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool sendText(int fd, const std::string& text)
{
    return sendAll(fd, text.data(), text.size());
}

// A status with no entry here gets the word "Status", so the status line still has all its parts.
const char* reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    default:
        return "Status";
    }
}

// `length` is what Content-Length promises, not what gets sent: the truncated shape promises more
// than it delivers, and the huge shape has no stored body to measure. The caller must append the
// body itself.
std::string head(int status, const std::vector<std::pair<std::string, std::string>>& headers, size_t length)
{
    // A Date line first, as real services send: the framework's header reader passes over the
    // first header line of an answer.
    std::string out
        = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\nDate: Wed, 16 Dec 2026 12:00:00 GMT\r\n";
    bool typed = false;
    // A Content-Type among the reply's own headers, in any case, suppresses the JSON default
    // below, so the answer does not carry two.
    for (const auto& [n, v] : headers) {
        out += n + ": " + v + "\r\n";
        typed = typed || lower(n) == "content-type";
    }
    if (!typed)
        out += "Content-Type: application/json\r\n";
    out += "Content-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
    return out;
}

// Goes by the path alone, with the query cut off first; method and headers play no part.
Wire wireOf(const std::string& target)
{
    const std::string path = target.substr(0, target.find('?'));
    if (path == "/v1/chat/completions")
        return Wire::openai;
    if (path == "/v1/messages")
        return Wire::anthropic;
    const std::string prefix = "/v1beta/models/";
    const std::string suffix = ":generateContent";
    // The strict size comparison asks for at least one character of model name between prefix and
    // suffix. HttpRequest::model() counts on this when it subtracts both lengths.
    if (path.size() > prefix.size() + suffix.size() && path.compare(0, prefix.size(), prefix) == 0
        && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
        return Wire::gemini;
    return Wire::other;
}

// The false turns off exceptions, so a malformed body becomes a null value. The callers then see
// that it is no object and give their empty answer, and no exception leaves a connection thread.
json parsed(const std::string& body)
{
    json j = json::parse(body, nullptr, false);
    return j.is_discarded() ? json() : j;
}

std::string stringAt(const json& j)
{
    return j.is_string() ? j.get<std::string>() : std::string();
}

} // namespace

// ---- the request ----------------------------------------------------------------------------

std::optional<std::string> HttpRequest::header(const std::string& name) const
{
    // Both sides are lowered, since HTTP header names ignore case.
    const std::string wanted = lower(name);
    for (const auto& [n, v] : headers)
        if (lower(n) == wanted)
            return v;
    return std::nullopt;
}

std::string HttpRequest::model() const
{
    // The name is what lies between prefix and suffix: "/v1beta/models/m1:generateContent" has 33
    // characters, less 15 and 16 leaves the 2 of "m1".
    if (wire == Wire::gemini) {
        const std::string prefix = "/v1beta/models/";
        const std::string path = target.substr(0, target.find('?'));
        return path.substr(prefix.size(), path.size() - prefix.size() - std::strlen(":generateContent"));
    }
    const json j = parsed(body);
    // contains() has to come first: operator[] on a const json does not insert a missing key and
    // must not be asked for one. The same holds for the lookups in the methods below.
    return j.is_object() && j.contains("model") ? stringAt(j["model"]) : std::string();
}

std::string HttpRequest::systemPrompt() const
{
    const json j = parsed(body);
    if (!j.is_object())
        return {};
    switch (wire) {
    case Wire::openai:
        // The first system message decides, even when its content is no string; that gives "".
        if (j.contains("messages") && j["messages"].is_array())
            for (const auto& m : j["messages"])
                if (m.is_object() && m.value("role", "") == "system" && m.contains("content"))
                    return stringAt(m["content"]);
        return {};
    case Wire::anthropic:
        return j.contains("system") ? stringAt(j["system"]) : std::string();
    case Wire::gemini: {
        const json* parts = nullptr;
        if (j.contains("systemInstruction") && j["systemInstruction"].is_object()
            && j["systemInstruction"].contains("parts"))
            parts = &j["systemInstruction"]["parts"];
        // Only the first part is read; text in later parts is left out of the result.
        if (parts != nullptr && parts->is_array() && !parts->empty() && (*parts)[0].is_object()
            && (*parts)[0].contains("text"))
            return stringAt((*parts)[0]["text"]);
        return {};
    }
    case Wire::other:
        return {};
    }
    return {};
}

std::string HttpRequest::userPrompt() const
{
    const json j = parsed(body);
    if (!j.is_object())
        return {};
    switch (wire) {
    // Both formats keep the user's text in `messages`. The first user message is returned, not the
    // latest, which matters for a conversation of several turns.
    case Wire::openai:
    case Wire::anthropic:
        if (j.contains("messages") && j["messages"].is_array())
            for (const auto& m : j["messages"])
                if (m.is_object() && m.value("role", "") == "user" && m.contains("content"))
                    return stringAt(m["content"]);
        return {};
    case Wire::gemini:
        // Takes the first entry of `contents` without looking at its role, and only the first part
        // of it.
        if (j.contains("contents") && j["contents"].is_array() && !j["contents"].empty()) {
            const json& c = j["contents"][0];
            if (c.is_object() && c.contains("parts") && c["parts"].is_array() && !c["parts"].empty()
                && c["parts"][0].is_object() && c["parts"][0].contains("text"))
                return stringAt(c["parts"][0]["text"]);
        }
        return {};
    case Wire::other:
        return {};
    }
    return {};
}

// Tests that the field is there and ignores its value, so "reasoning_effort" set to "high" gives
// true as well.
bool HttpRequest::lowThinking() const
{
    const json j = parsed(body);
    if (!j.is_object())
        return false;
    if (wire == Wire::openai)
        return j.contains("reasoning_effort");
    if (wire == Wire::gemini)
        return j.contains("generationConfig") && j["generationConfig"].is_object()
            && j["generationConfig"].contains("thinkingConfig");
    if (wire == Wire::anthropic)
        return j.contains("thinking") || j.contains("reasoning_effort");
    return false;
}

std::string HttpRequest::apiKey() const
{
    switch (wire) {
    case Wire::openai: {
        const std::string v = header("Authorization").value_or("");
        // Drops the 7 characters of "Bearer ". A value without that exact prefix comes back whole,
        // so a test can see what was sent in its place.
        return v.rfind("Bearer ", 0) == 0 ? v.substr(7) : v;
    }
    case Wire::anthropic:
        return header("x-api-key").value_or("");
    case Wire::gemini:
        return header("x-goog-api-key").value_or("");
    case Wire::other:
        return {};
    }
    return {};
}

// ---- the answers ----------------------------------------------------------------------------

HttpReply FakeChatServer::success(Wire wire, const std::string& text)
{
    HttpReply r;
    json j;
    switch (wire) {
    case Wire::openai:
        // json::array is spelled out because nlohmann reads a braced list of string-led pairs as
        // an object; `choices` must be an array even with one element.
        j = {{"id", "chatcmpl-test"}, {"object", "chat.completion"},
            {"choices",
                json::array({{{"index", 0}, {"message", {{"role", "assistant"}, {"content", text}}},
                    {"finish_reason", "stop"}}})},
            {"usage", {{"prompt_tokens", 10}, {"completion_tokens", 5}}}};
        break;
    case Wire::anthropic:
        j = {{"id", "msg_test"}, {"type", "message"}, {"role", "assistant"},
            {"content", json::array({{{"type", "text"}, {"text", text}}})}, {"stop_reason", "end_turn"}};
        break;
    case Wire::gemini:
    case Wire::other:
        j = {{"candidates",
            json::array({{{"content", {{"role", "model"}, {"parts", json::array({{{"text", text}}})}}},
                {"finishReason", "STOP"}}})}};
        break;
    }
    r.body = j.dump();
    return r;
}

// The thinking block carries a `text` field too, so a client that takes the first `text` without
// checking `type` ends up with "not this".
HttpReply FakeChatServer::anthropicWithThinking(const std::string& text)
{
    HttpReply r;
    json j = {{"id", "msg_test"}, {"type", "message"}, {"role", "assistant"},
        {"content",
            json::array({{{"type", "thinking"}, {"thinking", "let me think"}, {"text", "not this"}},
                {{"type", "text"}, {"text", text}}})}};
    r.body = j.dump();
    return r;
}

// An empty `code` becomes null for OpenAI, "invalid_request_error" for Anthropic, and an empty
// reason for Gemini. The other type and status words are fixed and do not follow `status`.
HttpReply FakeChatServer::error(Wire wire, int status, const std::string& message, const std::string& code)
{
    HttpReply r;
    r.status = status;
    json j;
    switch (wire) {
    case Wire::openai:
        j = {{"error",
            {{"message", message}, {"type", "invalid_request_error"}, {"param", nullptr},
                {"code", code.empty() ? json(nullptr) : json(code)}}}};
        break;
    case Wire::anthropic:
        j = {{"type", "error"},
            {"error", {{"type", code.empty() ? "invalid_request_error" : code}, {"message", message}}}};
        break;
    case Wire::gemini:
    case Wire::other:
        j = {{"error",
            {{"code", status}, {"message", message}, {"status", "INVALID_ARGUMENT"},
                {"details",
                    json::array({{{"@type", "type.googleapis.com/google.rpc.ErrorInfo"}, {"reason", code}}})}}}};
        break;
    }
    r.body = j.dump();
    return r;
}

HttpReply FakeChatServer::rateLimited(Wire wire, const std::string& retryAfter)
{
    HttpReply r = error(wire, 429, "Rate limit reached for requests", "rate_limit_exceeded");
    r.headers.emplace_back("Retry-After", retryAfter);
    return r;
}

HttpReply FakeChatServer::slow(Wire wire, const std::string& text, int chunkBytes, int delayMs)
{
    HttpReply r = success(wire, text);
    r.shape = HttpReply::Shape::slow;
    // At least 1, because serve() steps through the body by this amount and would not get to its
    // end with 0.
    r.chunkBytes = std::max(1, chunkBytes);
    r.chunkDelayMs = delayMs;
    return r;
}

HttpReply FakeChatServer::truncated(Wire wire, const std::string& text, size_t keepBytes)
{
    HttpReply r = success(wire, text);
    r.shape = HttpReply::Shape::truncated;
    // Holds back at least one byte, however large keepBytes is: a body of 100 bytes with keepBytes
    // 500 sends 99.
    r.sendBytes = std::min(keepBytes, r.body.size() > 0 ? r.body.size() - 1 : 0);
    return r;
}

HttpReply FakeChatServer::redirect(const std::string& location, int status)
{
    HttpReply r;
    r.status = status;
    r.headers.emplace_back("Location", location);
    r.body = "{}";
    return r;
}

HttpReply FakeChatServer::huge(size_t bytes)
{
    HttpReply r;
    r.shape = HttpReply::Shape::huge;
    // The two quotes of the JSON string are part of the count, and serve() subtracts them from
    // this unsigned number; below 2 that would wrap round.
    r.hugeBytes = std::max<size_t>(bytes, 2);
    return r;
}

HttpReply FakeChatServer::deeplyNested(int depth)
{
    HttpReply r;
    // A depth of 3 gives "[[[]]]". The depth must not be negative, as it is cast to an unsigned
    // size.
    r.body = std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
    return r;
}

HttpReply FakeChatServer::silent()
{
    HttpReply r;
    r.shape = HttpReply::Shape::silent;
    return r;
}

HttpReply FakeChatServer::htmlPage()
{
    HttpReply r;
    r.headers.emplace_back("Content-Type", "text/html");
    r.body = "<!DOCTYPE html><html><head><title>Welcome</title></head><body><h1>It works</h1></body></html>";
    return r;
}

// Connections run on their own threads, so `answer` may be called for several requests at once;
// state it captures by reference needs its own locking.
FakeChatServer::Handler FakeChatServer::answering(std::function<std::string(const HttpRequest&)> answer)
{
    return [answer = std::move(answer)](const HttpRequest& request) { return success(request.wire, answer(request)); };
}

// ---- the server -----------------------------------------------------------------------------

FakeChatServer::FakeChatServer()
    : handler_([](const HttpRequest& r) { return success(r.wire, "{}"); })
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        return;
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one, so servers can run side by side. getsockname below
    // reads back which it was.
    address.sin_port = 0;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::listen(listenFd_, 128) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        return;
    }
    socklen_t length = sizeof(address);
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, once the socket listens and port_ is set. On the early returns above port_
    // stays 0, which is how ok() reports the failure.
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

FakeChatServer::~FakeChatServer()
{
    // The threads use this object's members, and destroying a std::thread that is still joinable
    // ends the program, so all are joined here.
    stop();
}

std::string FakeChatServer::origin() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

void FakeChatServer::setHandler(Handler handler)
{
    // A request that has already copied the old handler is still answered by it.
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
}

std::vector<HttpRequest> FakeChatServer::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

size_t FakeChatServer::requestCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.size();
}

void FakeChatServer::clearRequests()
{
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

// Counts the requests since the last clearRequests(). A request counts once it is recorded, before
// its answer is sent. stop() ends the wait early, and the check after the wait then tells whether
// enough had come.
bool FakeChatServer::waitForRequests(size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return requests_.size() >= count || stopping_.load();
    }) && requests_.size() >= count;
}

int FakeChatServer::serveUntilSignalled(const char* name, const std::string& originFile, Handler handler)
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr); // the server's threads inherit the mask

    FakeChatServer server;
    if (!server.ok()) {
        std::fprintf(stderr, "%s: could not listen\n", name);
        return 1;
    }
    // Set before the origin is written, so whoever waits for the file does not meet the default
    // handler.
    server.setHandler(std::move(handler));
    {
        // The inner scope closes the stream, and so flushes the file, before the wait for a signal
        // begins.
        std::ofstream out(originFile, std::ios::binary | std::ios::trunc);
        out << server.origin() << "\n";
    }
    int signal = 0;
    // The signals are blocked, so one that arrives before this call stays pending and is taken
    // here.
    sigwait(&stopSignals, &signal);
    server.stop();
    return 0;
}

// Only the first call does the work, so the destructor may follow an explicit stop(). It waits for
// running handlers to return, and a handler must not call it, since it would join its own thread.
void FakeChatServer::stop()
{
    if (stopping_.exchange(true))
        return;
    {
        // Shutting the sockets down ends a blocked recv or send in the workers. Taking the lock
        // after setting the flag also means that a waiter has either seen the flag or is already
        // asleep when notify_all comes.
        std::lock_guard<std::mutex> lock(mutex_);
        for (int fd : openFds_)
            ::shutdown(fd, SHUT_RDWR);
    }
    changed_.notify_all();
    if (acceptThread_.joinable())
        acceptThread_.join();
    // With the accept thread joined the list can grow no more. It is moved out so that the joins
    // run without the lock, which the workers need in order to finish.
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        workers.swap(workers_);
    }
    for (auto& w : workers)
        if (w.joinable())
            w.join();
    if (listenFd_ >= 0)
        ::close(listenFd_);
    listenFd_ = -1;
}

bool FakeChatServer::sleepOrStop(int ms) const
{
    if (ms <= 0)
        return stopping_.load();
    std::unique_lock<std::mutex> lock(mutex_);
    // New requests signal changed_ as well; the predicate sends the sleeper back to wait for the
    // rest of its time.
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
}

void FakeChatServer::acceptLoop()
{
    while (!stopping_.load()) {
        pollfd p {listenFd_, POLLIN, 0};
        // Waits at most 50 ms at a time, so the loop looks at the stop flag even when nobody
        // connects.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard<std::mutex> lock(mutex_);
        // Checked again under the lock: stop() may have gone through openFds_ already, and a
        // socket added now would miss its shutdown. If the flag is not yet set here, stop() will
        // find the socket in the list.
        if (stopping_.load()) {
            ::close(fd);
            break;
        }
        openFds_.push_back(fd);
        // A finished worker stays in the list until stop() joins it.
        workers_.emplace_back([this, fd] { serve(fd); });
    }
}

void FakeChatServer::serve(int fd)
{
    // The descriptor leaves the list before it is closed. The system may reuse its number at once,
    // and stop() would then shut down a stranger's socket.
    auto finish = [this, fd] {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            openFds_.erase(std::remove(openFds_.begin(), openFds_.end(), fd), openFds_.end());
        }
        ::close(fd);
    };
    std::string data;
    char buffer[16384];
    size_t headerEnd = std::string::npos;
    // The blank line may arrive split over two reads, so the whole of `data` is searched again. A
    // client that closes, or headers that run past about 1 MiB, end the connection without a
    // record.
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0 || data.size() > (1u << 20))
            return finish();
        data.append(buffer, static_cast<size_t>(n));
    }
    HttpRequest request;
    {
        const std::string headText = data.substr(0, headerEnd);
        size_t lineEnd = headText.find("\r\n");
        const std::string first = headText.substr(0, lineEnd);
        // For "POST /v1/messages HTTP/1.1" the spaces are at 4 and 17, so the target is the 12
        // characters from 5 on.
        const size_t s1 = first.find(' ');
        const size_t s2 = first.find(' ', s1 + 1);
        request.method = first.substr(0, s1);
        request.target = first.substr(s1 + 1, s2 - s1 - 1);
        size_t at = lineEnd == std::string::npos ? headText.size() : lineEnd + 2;
        while (at < headText.size()) {
            size_t end = headText.find("\r\n", at);
            // The last header line has no line break of its own, because headText stops before the
            // blank line.
            if (end == std::string::npos)
                end = headText.size();
            const std::string line = headText.substr(at, end - at);
            const size_t colon = line.find(':');
            if (colon != std::string::npos)
                request.headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
            at = end + 2;
        }
    }
    request.wire = wireOf(request.target);
    size_t length = 0;
    if (const auto l = request.header("Content-Length"))
        length = static_cast<size_t>(std::strtoull(l->c_str(), nullptr, 10));
    // A client that sent this header may hold its body back until it gets the interim answer, and
    // the read below would wait for it.
    if (lower(request.header("Expect").value_or("")) == "100-continue"
        && !sendText(fd, "HTTP/1.1 100 Continue\r\n\r\n"))
        return finish();
    // The reads for the headers may have brought the start of the body along; it counts towards
    // Content-Length.
    request.body = data.substr(headerEnd + 4);
    while (request.body.size() < length && length < (64u << 20)) {
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return finish();
        request.body.append(buffer, static_cast<size_t>(n));
    }
    Handler handler;
    {
        // Recording and copying the handler share one lock, but the handler runs outside it. It
        // may therefore call requests() or setHandler(), which lock the same mutex, and a slow one
        // does not hold up other connections.
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
        handler = handler_;
    }
    changed_.notify_all();
    const HttpReply reply = handler(request);
    if (sleepOrStop(reply.delayMs))
        return finish();
    switch (reply.shape) {
    case HttpReply::Shape::whole:
        sendText(fd, head(reply.status, reply.headers, reply.body.size()) + reply.body);
        break;
    case HttpReply::Shape::slow: {
        if (!sendText(fd, head(reply.status, reply.headers, reply.body.size())))
            break;
        for (size_t at = 0; at < reply.body.size(); at += static_cast<size_t>(reply.chunkBytes)) {
            // The pause comes before each piece, the first one included, so the client has the
            // headers well before any body.
            if (sleepOrStop(reply.chunkDelayMs))
                break;
            const size_t n = std::min(static_cast<size_t>(reply.chunkBytes), reply.body.size() - at);
            if (!sendAll(fd, reply.body.data() + at, n))
                break;
        }
        break;
    }
    case HttpReply::Shape::truncated:
        sendText(fd, head(reply.status, reply.headers, reply.body.size()) + reply.body.substr(0, reply.sendBytes));
        break;
    case HttpReply::Shape::silent:
        // Until the client gives up or the server stops.
        while (!stopping_.load()) {
            pollfd p {fd, POLLIN, 0};
            // A result of 0 or less means that the client has gone; bytes that still arrive are
            // dropped and the silence goes on.
            if (::poll(&p, 1, 100) > 0 && ::recv(fd, buffer, sizeof(buffer), 0) <= 0)
                break;
        }
        break;
    case HttpReply::Shape::huge: {
        if (!sendText(fd, head(reply.status, reply.headers, reply.hugeBytes) + "\""))
            break;
        const std::string piece(65536, 'a');
        // With hugeBytes 100000, 99998 letters go out as 65536 and 34462, between the two quotes.
        // One piece is reused, so memory stays small whatever the size.
        size_t left = reply.hugeBytes - 2;
        while (left > 0 && !stopping_.load()) {
            const size_t n = std::min(left, piece.size());
            if (!sendAll(fd, piece.data(), n))
                break;
            left -= n;
        }
        if (left == 0)
            sendText(fd, "\"");
        break;
    }
    }
    ::shutdown(fd, SHUT_WR);
    // Let the client read to the end before the socket goes.
    pollfd p {fd, POLLIN, 0};
    // Closing a socket with unread input can reset the connection and cost the client the end of
    // the answer. The loop therefore reads until the client closes, for at most 50 rounds of up to
    // 100 ms, about five seconds.
    for (int i = 0; i < 50 && !stopping_.load(); ++i) {
        if (::poll(&p, 1, 100) > 0) {
            if (::recv(fd, buffer, sizeof(buffer), 0) <= 0)
                break;
        }
    }
    finish();
}

// ---- origins --------------------------------------------------------------------------------

ScopedChatOrigins::ScopedChatOrigins(const std::string& origin)
{
    for (const char* name : {"JORV_AI_ORIGIN_OPENAI", "JORV_AI_ORIGIN_ANTHROPIC", "JORV_AI_ORIGIN_GEMINI"}) {
        const char* old = std::getenv(name);
        // Copied before setenv, which may invalidate the pointer from getenv. An unset variable is
        // kept as nullopt, apart from one set to "", so the destructor can remove it again.
        saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, origin.c_str(), 1);
    }
}

// The environment belongs to the whole process, so overlapping instances must end in the reverse
// order of their creation, or an outdated origin is put back.
ScopedChatOrigins::~ScopedChatOrigins()
{
    for (const auto& [name, value] : saved_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

} // namespace jorv::test
